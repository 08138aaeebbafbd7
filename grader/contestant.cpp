#include "grader/contestant.h"

#include "grader/seccomp_filter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What a run's own processes add to the count of its user when no group counts it:
// grade-run and the sandbox's init.
constexpr long own_processes = 2;

bool set_limit(int what, rlim_t value)
{
    struct rlimit old;
    if (::getrlimit(what, &old) != 0)
        return false;
    // without privilege a limit may only go down
    if (::geteuid() != 0 && old.rlim_max != RLIM_INFINITY && value > old.rlim_max)
        value = old.rlim_max;
    struct rlimit lim = {value, value};
    return ::setrlimit(what, &lim) == 0;
}

// The steps after the groups, just before exec.
const char* limit_contestant(child_plan* plan)
{
    const serving& sv = *plan->sv;
    auto stop = [plan](const char* step) {
        std::snprintf(plan->why, sizeof plan->why, "%s: %s", step, std::strerror(errno));
        return plan->why;
    };
    // With a group its time is the limit and this a backstop; without, this is the limit.
    rlim_t cpu_s = static_cast<rlim_t>((sv.lim.cpu_ms + 999) / 1000) + (sv.setup.groups != group_kind::none ? 1 : 0);
    struct rlimit cpu = {cpu_s, cpu_s + 1};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0)
        return stop("setrlimit CPU");
    if (!set_limit(RLIMIT_FSIZE, sv.lim.fsize_bytes))
        return stop("setrlimit FSIZE");
    if (!set_limit(RLIMIT_CORE, 0))
        return stop("setrlimit CORE");
    if (!set_limit(RLIMIT_STACK, sv.lim.mem_bytes))
        return stop("setrlimit STACK");
    if (!set_limit(RLIMIT_MSGQUEUE, 0))
        return stop("setrlimit MSGQUEUE");
    if (sv.setup.groups == group_kind::none) {
        // no group counts the tree: the user's processes counted
        if (!set_limit(RLIMIT_NPROC, static_cast<rlim_t>(sv.lim.pids + (sv.setup.uid < 0 ? own_processes : 0))))
            return stop("setrlimit NPROC");
    } else if (sv.setup.uid >= 0 && !set_limit(RLIMIT_NPROC, static_cast<rlim_t>(sv.lim.pids))) {
        // a backstop, where the user is the grading's alone
        return stop("setrlimit NPROC");
    }
    if (sv.setup.uid >= 0) {
        auto id = static_cast<uid_t>(sv.setup.uid);
        if (::setgroups(0, nullptr) != 0)
            return stop("setgroups");
        if (::setresgid(id, id, id) != 0)
            return stop("setgid");
        if (::setresuid(id, id, id) != 0)
            return stop("setuid");
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return stop("no_new_privs");
    if (!install_filter(::getppid()))
        return stop("seccomp");
    // Last, as nothing of ours may need memory after it: each process under the memory
    // limit where no group counts the tree.
    if (sv.setup.groups == group_kind::none && !set_limit(RLIMIT_AS, sv.lim.mem_bytes))
        return stop("setrlimit AS");
    return nullptr;
}

} // namespace

static char contestant_path[] = "PATH=/usr/bin:/bin", contestant_lang[] = "LANG=C.UTF-8";
char* contestant_env[] = {contestant_path, contestant_lang, nullptr};

// In the contestant's child: every step that fails is the sandbox's fault.
const char* join_groups(void* arg)
{
    auto* plan = static_cast<child_plan*>(arg);
    return plan->sv->setup.groups != group_kind::none ? join_test_group(*plan->group) : nullptr;
}

// A child started at once.
const char* prepare_contestant(void* arg)
{
    if (const char* why = join_groups(arg))
        return why;
    return limit_contestant(static_cast<child_plan*>(arg));
}

// A held child waits in its groups, still root and without its limits, so that the
// test before it (under the contestant's user) can neither signal nor limit it; it
// takes its folder once released, as the test's tmpfs is mounted only then.
const char* release_contestant(void* arg)
{
    auto* plan = static_cast<child_plan*>(arg);
    if (::chdir(plan->dir) != 0) {
        std::snprintf(plan->why, sizeof plan->why, "chdir: %s", std::strerror(errno));
        return plan->why;
    }
    return limit_contestant(plan);
}
