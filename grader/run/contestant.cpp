#include "grader/run/contestant.h"

#include "grader/common/cpusets.h"
#include "grader/run/own_folder.h"
#include "grader/run/seccomp_filter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <linux/capability.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What a run's own processes add to the count of its user when no group counts it:
// two (grade-run and the test's init; without a sandbox, grade and grade-run). The
// table's "forks" attack holds the program to --pids with it, and fails with one more.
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

// Says in the plan which step failed, and why.
const char* step_fault(child_plan* plan, const char* step)
{
    std::snprintf(plan->why, sizeof plan->why, "%s: %s", step, std::strerror(errno));
    return plan->why;
}

// The grading's CPUs (inside its cpuset a backstop, without one the limit), then
// no_new_privs and the filter.
const char* fence_contestant(child_plan* plan)
{
    const run_setup& setup = plan->sv->setup;
    std::vector<int> cpus;
    std::string bad;
    if (!setup.cpus.empty() && (!parse_cpu_list(setup.cpus, cpus, bad) || !pin_to_cpus(cpus, bad))) {
        std::snprintf(plan->why, sizeof plan->why, "%s", bad.c_str());
        return plan->why;
    }
    pid_t self = ::getpid(), parent = ::getppid();
    bool made = !plan->sv->filter.empty() && self == world_contestant_pid && parent == world_init_pid;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        !(made ? install_filter(plan->sv->filter, &plan->listener) : install_rules(contestant_rules(parent, self)))) {
        std::snprintf(plan->why, sizeof plan->why, "seccomp: %s", std::strerror(errno));
        return plan->why;
    }
    if (made && !give_end_watch(plan->listener))
        return step_fault(plan, "the init's watch on the end");
    plan->fenced = true;
    return nullptr;
}

// The resource limits the kernel keeps for each process.
const char* set_up_limits(child_plan* plan)
{
    const serving& sv = *plan->sv;
    // With a group its time is the limit and this a backstop; without, this is the limit.
    rlim_t cpu_s = static_cast<rlim_t>((sv.lim.cpu_ms + 999) / 1000) + (sv.setup.groups != group_kind::none ? 1 : 0);
    struct rlimit cpu = {cpu_s, cpu_s + 1};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0)
        return step_fault(plan, "setrlimit CPU");
    // one byte more than the limit: a file of exactly the limit is allowed, and one
    // larger shows as larger (or its write is refused) rather than cut to the limit
    if (!set_limit(RLIMIT_FSIZE, sv.lim.fsize_bytes + 1))
        return step_fault(plan, "setrlimit FSIZE");
    if (!set_limit(RLIMIT_CORE, 0))
        return step_fault(plan, "setrlimit CORE");
    if (!set_limit(RLIMIT_STACK, sv.lim.mem_bytes))
        return step_fault(plan, "setrlimit STACK");
    if (!set_limit(RLIMIT_MSGQUEUE, 0))
        return step_fault(plan, "setrlimit MSGQUEUE");
    if (sv.setup.groups == group_kind::none) {
        // no group counts the tree: the user's processes counted
        if (!set_limit(RLIMIT_NPROC, static_cast<rlim_t>(sv.lim.pids + (sv.setup.uid < 0 ? own_processes : 0))))
            return step_fault(plan, "setrlimit NPROC");
    } else if (sv.setup.uid >= 0 && !set_limit(RLIMIT_NPROC, static_cast<rlim_t>(sv.lim.pids))) {
        // a backstop, where the user is the grading's alone
        return step_fault(plan, "setrlimit NPROC");
    }
    return nullptr;
}

// The contestant's own user, where it has one, and no other group.
const char* set_up_user(child_plan* plan)
{
    const serving& sv = *plan->sv;
    if (sv.setup.uid < 0)
        return nullptr;
    auto id = static_cast<uid_t>(sv.setup.uid);
    if (::setgroups(0, nullptr) != 0)
        return step_fault(plan, "setgroups");
    if (::setresgid(id, id, id) != 0)
        return step_fault(plan, "setgid");
    if (::setresuid(id, id, id) != 0)
        return step_fault(plan, "setuid");
    return nullptr;
}

// No capability of ours past this point (not root, grade-run holds some in the
// sandbox's user namespace): the jury's check after it is the contestant's.
const char* drop_capabilities(child_plan* plan)
{
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    struct __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct none[2] = {};
    if (::syscall(SYS_capset, &head, none) != 0)
        return step_fault(plan, "dropping capabilities");
    return nullptr;
}

// Its CPUs and filter, unless a world of its own set them already.
const char* set_up_fence(child_plan* plan)
{
    return plan->fenced ? nullptr : fence_contestant(plan);
}

// What the jury owns is out of sight: checked as the contestant, every start. And
// what reached the groups (own_folder.h) is not the program's to keep.
const char* check_jury_hidden(child_plan* plan)
{
    for (int fd : held_fds())
        ::close(fd);
    for (const std::string& path : plan->sv->setup.hidden) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            std::snprintf(plan->why, sizeof plan->why, "the sandbox shows the jury's %s", path.c_str());
            return plan->why;
        }
    }
    return nullptr;
}

// Each process under the memory limit where no group counts the tree: last, as
// nothing of ours may need memory after it.
const char* set_up_address_space(child_plan* plan)
{
    const serving& sv = *plan->sv;
    if (sv.setup.groups == group_kind::none && !set_limit(RLIMIT_AS, sv.lim.mem_bytes))
        return step_fault(plan, "setrlimit AS");
    return nullptr;
}

// The steps after the groups, just before exec, in their order.
const char* limit_contestant(child_plan* plan)
{
    using step = const char* (*)(child_plan*);
    for (step s : {set_up_limits, set_up_user, drop_capabilities, set_up_fence, check_jury_hidden, set_up_address_space})
        if (const char* why = s(plan))
            return why;
    return nullptr;
}

} // namespace

char** run_env(const run_setup& setup)
{
    static char path[] = "PATH=/usr/bin:/bin", lang[] = "LANG=C.UTF-8";
    static char* plain[] = {path, lang, nullptr};
    if (setup.tmpdir.empty())
        return plain;
    // a build's, one in a grade-run
    static std::string tmpdir;
    static char* with_tmpdir[] = {path, lang, nullptr, nullptr};
    tmpdir = "TMPDIR=" + setup.tmpdir;
    with_tmpdir[2] = tmpdir.data();
    return with_tmpdir;
}

// In the contestant's child: every step that fails is the sandbox's fault.
const char* join_groups(void* arg)
{
    auto* plan = static_cast<child_plan*>(arg);
    if (plan->sv->setup.groups != group_kind::none)
        if (const char* why = join_test_group(*plan->group))
            return why;
    if (!plan->sv->setup.cpuset_group.empty())
        if (const char* why = join_cpuset(plan->sv->setup.cpuset_group.c_str()))
            return why;
    return nullptr;
}

// A child started at once. In a sandbox of ours it starts its own world first, and
// is fenced before it joins its groups: what that costs is neither the test's time
// nor on its CPU.
const char* prepare_contestant(void* arg)
{
    auto* plan = static_cast<child_plan*>(arg);
    if (plan->sv->setup.own_sandbox)
        if (const char* why = enter_test_world(plan->world); why != nullptr || (why = fence_contestant(plan)) != nullptr)
            return why;
    if (const char* why = join_groups(arg))
        return why;
    // In its groups, it is the root of a view of them of its own, which names
    // nothing of the grading nor of the test.
    if (plan->sv->setup.own_sandbox && ::unshare(CLONE_NEWCGROUP) != 0)
        return step_fault(plan, "a view of its own groups");
    return limit_contestant(plan);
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
