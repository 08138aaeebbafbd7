/*
 * Takes down what a grading made, whether it ends normally, on a fault or by a signal. The signal
 * handler just notes the signal and kills the running sandboxes; stop_if_asked, called between
 * steps, later does the full clean-up and ends the process. It, grading_fault and the destructor
 * all go through release.
 */
#include "grader/grading/grading_owner.h"

#include "grader/common/files.h"
#include "grader/common/groups.h"
#include "grader/common/processes.h"
#include "grader/grading/judging.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stop_signal = 0;

extern "C" void on_stop(int sig)
{
    stop_signal = sig;
    kill_running_sandboxes();
}

} // namespace

work_disk choose_work_disk(bool root, isolation iso, std::uint64_t disk_bytes)
{
    if (disk_bytes == 0)
        return work_disk::folder;
    // in a sandbox grade-run makes each test's tmpfs, root or not (grader/run/world.h)
    if (root || iso == isolation::bubblewrap)
        return work_disk::tmpfs_per_test;
    return work_disk::folder;
}

grading_owner::grading_owner() = default;

grading_owner::~grading_owner()
{
    release();
}

// Names and lists are emptied once dealt with, so a second call, such as the destructor's after an
// explicit one, skips those removals.
void grading_owner::release()
{
    clear_checker_inputs();
    kill_running_sandboxes();
    stop_sandbox(box);
    for (sandbox& lane : lanes)
        stop_sandbox(lane);
    // what a grade-run that died left has come to us, once no lane's sandbox can be told from it
    if (!lanes.empty() || !box.config.sweeps)
        kill_own_children(200, 1000000);
    if (!work_base.empty()) {
        // without a sandbox a test's tmpfs is mounted on the host: never remove through it
        ::umount2((work_base + "/test").c_str(), MNT_DETACH);
        for (const sandbox& lane : lanes)
            if (!lane.config.setup.scratch.empty())
                ::umount2(lane.config.setup.scratch.c_str(), MNT_DETACH);
        remove_tree(work_base);
        work_base.clear();
    }
    if (!build_base.empty()) {
        remove_tree(build_base);
        build_base.clear();
    }
    // A control group that still holds processes cannot be removed, so this comes after the kills.
    for (const std::string& g : groups)
        remove_group_tree(g.c_str());
    groups.clear();
    lanes.clear();
}

void catch_stop_signals()
{
    struct sigaction stop = {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &stop, nullptr);
}

bool stop_asked()
{
    return stop_signal != 0;
}

void stop_if_asked(grading_owner& own)
{
    // Read once, so that a second signal cannot change the number before raise.
    int sig = stop_signal;
    if (sig == 0)
        return;
    own.release();
    if (own.unjudged_test >= 0)
        std::fprintf(stderr, "grade: stopped at test %d; no verdict recorded for it\n", own.unjudged_test);
    else
        std::fprintf(stderr, "grade: stopped\n");
    std::signal(sig, SIG_DFL);
    ::raise(sig);
    // Reached only if raise returns, as when the signal is blocked; SIGTERM (15) then gives exit
    // code 143.
    std::exit(128 + sig);
}

void grading_fault(grading_owner& own, const std::string& why, int code)
{
    // std::exit does not destroy the callers' local objects, so the owner's destructor would not
    // run.
    own.release();
    std::fprintf(stderr, "grade: %s\n", why.c_str());
    std::exit(code);
}
