// Output validator of the problem package: our checker, judging exactly as it does.
//   validate_output INPUT ANSWER FEEDBACK_DIR [FLAGS...] < CONTESTANT_OUTPUT
// The checker runs in a private folder on copies of the three files. Its verdict
// line, less "Test 0 ", goes to FEEDBACK_DIR/judgemessage.txt; 10 or 5 points exit
// 42 with the points in FEEDBACK_DIR/score.txt, 0 points and a malformed output 43.
// A fault of the jury's files (or of the checker) exits 1 with one line on stderr.
#include "expected.h"
#include "jury_folder.h"
#include "run.h"
#include "textfile.h"
#include "verdict.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The format's exit codes: accepted (with a score), rejected; any other is the jury's.
constexpr int exit_accepted = 42;
constexpr int exit_rejected = 43;
constexpr int exit_jury = 1;

void write_feedback(const std::string& feedback, const char* name, const std::string& text)
{
    std::string path = feedback + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !write_all(fd, text.data(), text.size()) || ::close(fd) != 0)
        jury_fault("cannot write " + path + ": " + std::strerror(errno));
}

// The checker's child could not be set up: it says why on its standard output.
constexpr int exit_set_up = 126;

// In the checker's child: one line on the pipe, then the set-up failure's exit code.
[[noreturn]] void step_fault(int report, const char* step)
{
    std::string why = std::string(step) + ": " + std::strerror(errno);
    ssize_t ignored = ::write(report, why.data(), why.size());
    (void)ignored;
    ::_exit(exit_set_up);
}

// Runs the checker for test 0 in the folder; yields its exit code (-1 when it did
// not end by itself) and what it wrote on standard output.
int run_in_folder(std::string& said)
{
    int fds[2];
    if (::pipe(fds) != 0)
        jury_fault(std::string("cannot make a pipe: ") + std::strerror(errno));
    pid_t pid = ::fork();
    if (pid < 0)
        jury_fault(std::string("cannot start the checker: ") + std::strerror(errno));
    if (pid == 0) {
        ::close(fds[0]);
        // Descriptor 1 lies within any open-files limit: no number of ours is fixed.
        if (fds[1] != 1 && ::dup2(fds[1], 1) < 0)
            step_fault(fds[1], "moving a descriptor");
        if (fds[1] != 1)
            ::close(fds[1]);
        if (::chdir(jury_folder().c_str()) != 0)
            step_fault(1, "chdir");
        reset_checker(1);
        start_text_files();
        char arg0[] = "checker", arg1[] = "duodigit", arg2[] = "0";
        char* args[] = {arg0, arg1, arg2, nullptr};
        run_checker(3, args);
    }
    ::close(fds[1]);
    char block[512];
    for (ssize_t got; (got = ::read(fds[0], block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        said.append(block, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: validate_output INPUT ANSWER FEEDBACK_DIR [FLAGS...] < OUTPUT\n");
        return exit_jury;
    }
    // Descriptors a judge left open are none of ours, and under its open-files limit
    // they take the room the checker's start needs; one by one on a kernel without
    // close_range (this file is built by the judge alone, without our spawn library).
    if (::close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
    std::string feedback = argv[3];
    if (!make_jury_folder({feedback, "/tmp"}, "duodigit"))
        jury_fault(std::string("cannot make a private folder: ") + std::strerror(errno));
    if (!copy_in(argv[1], "duodigit.in"))
        jury_fault(std::string("cannot read the input ") + argv[1]);
    if (!copy_in(argv[2], "duodigit.ok"))
        jury_fault(std::string("cannot read the expected answer ") + argv[2]);
    std::string fault = expected_answer_fault((jury_folder() + "/duodigit.ok").c_str());
    if (!fault.empty())
        jury_fault(fault);
    // No standard input at all is an absent output, which the checker judges.
    if (::fcntl(0, F_GETFD) != -1 && !copy_fd(0, jury_folder() + "/duodigit.out"))
        jury_fault("cannot copy the contestant's output");

    std::string said;
    int code = run_in_folder(said);
    remove_jury_folder();
    if (code == exit_set_up)
        jury_fault("cannot set up the checker: " + said);

    verdict_line v;
    switch (read_checker_run(code, said, v)) {
    case checker_outcome::bad_number:
        write_feedback(feedback, "judgemessage.txt", std::string(message_malformed) + "\n");
        return exit_rejected;
    case checker_outcome::judged:
        if (v.test == 0)
            break;
        [[fallthrough]];
    case checker_outcome::failed:
        for (char& c : said)
            if (c == '\r' || c == '\n')
                c = ' ';
        jury_fault("the checker failed (exit code " + std::to_string(code) + "): " + said);
    }
    write_feedback(feedback, "judgemessage.txt", said.substr(said.find(' ', 5) + 1));
    if (v.points == 0)
        return exit_rejected;
    write_feedback(feedback, "score.txt", std::to_string(v.points) + "\n");
    return exit_accepted;
}
