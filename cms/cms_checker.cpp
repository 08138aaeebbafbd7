// cms-checker INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT: our checker as a CMS comparator.
// Judges in a private folder inside the working directory (the sandbox's, which CMS
// makes writable; /tmp only where that fails), so that it needs no outside folder and
// leaves no report file behind, and writes the outcome (0.0 to 1.0) on standard output and one message line on
// standard error. A fault of the jury's files exits 1.
#include "expected.h"
#include "jury_folder.h"
#include "run.h"
#include "spawn/child.h"
#include "textfile.h"
#include "verdict.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    reset_checker(1);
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
    // what a judge left open (under isolate's 64 files, others' 16) is not ours
    close_descriptors(3);
    // never $TMPDIR, which is the Worker's and need not exist inside the sandbox
    if (!make_jury_folder({".", "/tmp"}, "duodigit-cms")) {
        std::fprintf(stderr, "jury error: cannot make a private folder: %s\n", std::strerror(errno));
        return 1;
    }
    if (!copy_in(argv[1], "duodigit.in"))
        jury_fault(std::string("cannot read the input ") + argv[1]);
    if (!copy_in(argv[2], "duodigit.ok"))
        jury_fault(std::string("cannot read the expected answer ") + argv[2]);
    copy_in(argv[3], "duodigit.out");     // a missing output is the checker's verdict to give
    // Checked alone first: a stop with 106 later can only be the contestant's.
    std::string fault = expected_answer_fault((jury_folder() + "/duodigit.ok").c_str());
    if (!fault.empty())
        jury_fault(fault);

    owned_fd said_end, says_end;
    if (!make_pipe(said_end, says_end, O_CLOEXEC))
        jury_fault("cannot make a pipe");
    child_setup setup;
    setup.dir = jury_folder().c_str();
    give_fd(setup, says_end.get(), 1);
    child_start started = start_function(setup, judge, nullptr);
    says_end.reset();
    if (started.pid <= 0)
        jury_fault("cannot start the checker: " +
                   (started.fault.empty() ? std::string(std::strerror(started.exec_errno)) : started.fault));
    owned_child checker_run(started.pid);
    std::string said = read_all(said_end.get());
    said_end.reset();
    int status = checker_run.wait();
    remove_jury_folder();
    int code = exit_code(status);

    verdict_line v;
    switch (read_checker_run(code, said, v)) {
    case checker_outcome::bad_number:
        std::printf("0.0\n");
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message_malformed.size()), message_malformed.data());
        return 0;
    case checker_outcome::judged:
        if (v.test == 0)
            break;
        [[fallthrough]];
    case checker_outcome::failed:
        std::fprintf(stderr, "jury error: the checker failed (exit code %d): %s\n", code, one_line(said).c_str());
        return 1;
    }
    // CMS shows the message on one line: blanks run together, as they read.
    std::string message = one_line(std::string(v.message) + " " + std::to_string(v.points) + " puncte");
    std::printf("%.1f\n", v.points / static_cast<double>(points_full));
    std::fprintf(stderr, "%s\n", message.c_str());
    return 0;
}
