// One grading's resources, owned by one object whose clean-up runs on every path
// (a signal's too), and the choices made for it once: what the tests' work folder is.
#pragma once
#include "grader/common/protocol.h"
#include "grader/grading/sandbox.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The work disk of every test: a tmpfs for each, made by grade-run in a sandbox
// (grader/run/world.h) or, without one, mounted by root; otherwise (or without a size)
// the work folder is a plain folder, removed whole.
work_disk choose_work_disk(bool root, isolation iso, std::uint64_t disk_bytes);

// What a grading made and must take away again: its work and build folders, its
// control groups, the running sandbox. (The user slot's lock lasts as long as
// the process.) Only one lives at a time: the signal handler reaches it.
struct grading_owner {
    std::string work_base, build_base;
    std::vector<std::string> groups;     // the control groups, the cpuset's too
    std::string group_name;              // the grading's groups' name, which its lanes' extend
    std::int64_t first_uid = -1;         // where its user slots are looked for (root only)
    sandbox box;
    std::deque<sandbox> lanes;           // more sandboxes, each on a CPU of its own (lanes.h)
    int unjudged_test = -1;     // the test under way, which a stop leaves without a verdict

    grading_owner();
    ~grading_owner();
    grading_owner(const grading_owner&) = delete;
    grading_owner& operator=(const grading_owner&) = delete;

    // Ends the sandbox and removes all the grading made; safe to call again.
    void release();
};

// Ctrl-C, SIGTERM and SIGHUP stop the grading: the sandbox is killed at once, the
// rest cleaned up at the next stop_if_asked.
void catch_stop_signals();

// Whether a stop signal came.
bool stop_asked();

// After a stop signal: nothing of the grading stays, we say which test got no
// verdict, and we end by that signal.
void stop_if_asked(grading_owner& own);

// Cleans up, says why on standard error, and exits with code.
[[noreturn]] void grading_fault(grading_owner& own, const std::string& why, int code = 2);
