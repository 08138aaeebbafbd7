// A step of the sandbox that fails is the grading's failure, with its reason, never
// the contestant's: each step made to fail for real (a pipe, the folder, a step of
// the caller's), beside a program that cannot be started, which is the program's.
#include "grader/verdict/decide.h"
#include "spawn/child.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const char* no_step(void*)
{
    return nullptr;
}

const char* failing_step(void*)
{
    return "setuid: Operation not permitted";
}

// Holds every free descriptor below a low limit while it lives, so that no pipe can be made.
struct descriptors_used_up {
    struct rlimit old = {};
    std::vector<int> held;
    descriptors_used_up()
    {
        ::getrlimit(RLIMIT_NOFILE, &old);
        struct rlimit low = {256, old.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;)
            held.push_back(fd);
    }
    ~descriptors_used_up()
    {
        for (int fd : held)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old);
    }
};

struct fault_case {
    const char* name;
    const char* program;
    const char* dir;
    const char* (*prepare)(void*);
    bool no_pipes;
    int exec_errno;              // 0: a fault of the sandbox
    const char* fault_holds;     // with the verdict "grading failure"
    int fds_given = 0;           // descriptors given besides the streams
};

const fault_case cases[] = {
    {"a program that is not there, spawned plainly", "/nonexistent/program", nullptr, nullptr, false, ENOENT, ""},
    {"a program that is not there, after steps", "/nonexistent/program", nullptr, no_step, false, ENOENT, ""},
    {"a folder that is not there, spawned plainly", "/bin/true", "/nonexistent/folder", nullptr, false, 0, "chdir"},
    {"a folder that is not there, after steps", "/bin/true", "/nonexistent/folder", no_step, false, 0, "chdir"},
    {"a step of the caller's", "/bin/true", nullptr, failing_step, false, 0, "setuid"},
    {"no pipe to report the start on", "/bin/true", nullptr, no_step, true, 0, "pipe"},
    // the last one given would be missing, and another found at its number
    {"one descriptor more than a child takes", "/bin/true", nullptr, no_step, false, 0, "more descriptors",
     max_child_fds + 1},
};

TEST(SandboxFault, EverySetUpStepThatFailsIsAGradingFailureWithItsReason)
{
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string program = c.program;
        char* argv[] = {program.data(), nullptr};
        child_setup setup;
        setup.dir = c.dir;
        setup.prepare = c.prepare;
        for (int i = 0; i < c.fds_given; ++i)
            give_fd(setup, 2, 3 + i);
        child_start started;
        {
            std::unique_ptr<descriptors_used_up> used = c.no_pipes ? std::make_unique<descriptors_used_up>() : nullptr;
            started = start_program(setup, argv);
        }
        ASSERT_LE(started.pid, 0);
        EXPECT_EQ(started.exec_errno, c.exec_errno) << std::strerror(started.exec_errno);
        if (c.exec_errno != 0)
            EXPECT_EQ(started.fault, "");
        else
            EXPECT_NE(started.fault.find(c.fault_holds), std::string::npos) << started.fault;

        // as grade-run reports such a start, and as grade decides it
        run_report m;
        m.exec_errno = started.exec_errno;
        m.fault = started.fault;
        run_limits held;
        held.groups = group_kind::v1;
        verdict v = decide(3, true, m, held, {}, {0, "Test 3 Fisier de iesire absent 0 puncte\r\n"});
        EXPECT_STREQ(verdict_name(v.kind), c.exec_errno != 0 ? "run-time error" : "grading failure");
        EXPECT_NE(v.message.find(c.exec_errno != 0 ? "cannot start" : c.fault_holds), std::string::npos) << v.message;
    }
}

} // namespace
