// cms-checker INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT: our checker as a CMS comparator.
// Judges in a private temporary folder, so that no report file is left behind, and
// writes the outcome (0.0 to 1.0) on standard output and one message line on
// standard error. A fault of the jury's files exits 1.
#include "run.h"
#include "scan.h"
#include "child.h"
#include "status.h"
#include "textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folder;

int remove_entry(const char* p, const struct stat*, int, struct FTW*)
{
    return ::remove(p);
}

void clean_up()
{
    if (!folder.empty())
        ::nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

[[noreturn]] void jury_fault(const std::string& why)
{
    clean_up();
    std::fprintf(stderr, "jury error: %s\n", why.c_str());
    std::exit(1);
}

// Copies from into the folder as name; false when from cannot be read as a file.
bool copy_in(const char* from, const char* name)
{
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    int out = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char block[65536];
    for (ssize_t got; ok && (got = ::read(in, block, sizeof block)) != 0;)
        ok = got > 0 && ::write(out, block, static_cast<std::size_t>(got)) == got;
    ::close(in);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

// Reads the expected answer alone, so that a 106 later can only be the contestant's.
void check_expected()
{
    std::string path = folder + "/duodigit.ok";
    text_file ok;
    assign(ok, path.c_str());
    open_read(ok);
    while (io_status == 0 && !at_end_of_data(ok))
        read_number(ok);
    std::uint16_t number = query_io_status();
    if (ok.fd >= 0)
        close(ok);
    query_io_status();
    if (number == error_bad_number)
        jury_fault("the expected answer holds a token that is not a number");
    if (number != 0)
        jury_fault("cannot read the expected answer (error " + std::to_string(number) + ")");
}

// One line, without control characters or runs of blanks.
std::string one_line(const std::string& text)
{
    std::string line;
    for (char c : text) {
        bool blank = static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The checker itself, in the child, in the private folder.
int judge(void*)
{
    start_text_files();
    char arg0[] = "checker", arg1[] = "duodigit", arg2[] = "0";
    char* args[] = {arg0, arg1, arg2, nullptr};
    run_checker(3, args);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: cms-checker INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/duodigit-cms-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "jury error: cannot make a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    folder = pattern;
    if (!copy_in(argv[1], "duodigit.in"))
        jury_fault(std::string("cannot read the input ") + argv[1]);
    if (!copy_in(argv[2], "duodigit.ok"))
        jury_fault(std::string("cannot read the expected answer ") + argv[2]);
    copy_in(argv[3], "duodigit.out");     // a missing output is the checker's verdict to give
    check_expected();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        jury_fault("cannot make a pipe");
    child_setup setup;
    setup.dir = folder.c_str();
    give_fd(setup, fds[1], 1);
    child_start started = start_function(setup, judge, nullptr);
    ::close(fds[1]);
    std::string said = read_all(fds[0]);
    ::close(fds[0]);
    int status = started.pid > 0 ? reap(started.pid) : -1;
    clean_up();
    int code = exit_code(status);

    if (code == error_bad_number) {
        std::printf("0.0\n");
        std::fprintf(stderr, "malformed output: a token that is not a number\n");
        return 0;
    }
    // "Test 0 MESSAGE P puncte"
    std::string line = one_line(said);
    std::size_t last = line.rfind(' ');
    std::size_t before = last == std::string::npos ? last : line.rfind(' ', last - 1);
    if (code != 0 || line.compare(0, 7, "Test 0 ") != 0 || before == std::string::npos || before < 7) {
        std::fprintf(stderr, "jury error: the checker failed (exit code %d): %s\n", code, line.c_str());
        return 1;
    }
    int points = std::atoi(line.c_str() + before + 1);
    std::printf("%.1f\n", points / 10.0);
    std::fprintf(stderr, "%s\n", line.substr(7).c_str());
    return 0;
}
