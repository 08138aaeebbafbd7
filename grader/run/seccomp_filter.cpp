#include "grader/run/seccomp_filter.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <map>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t native_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t native_arch = AUDIT_ARCH_AARCH64;
#endif

// Every flag that makes a namespace, as clone(2) takes them (CLONE_NEWTIME only unshare takes).
constexpr std::uint32_t new_namespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                         CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

sock_filter load(std::uint32_t offset)
{
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}

// A BPF program under assembly: jumps to a refusal (a return at the end, one per
// errno), to allowing and to a call's own rules are unconditional, so that their
// distance may be any; they are resolved once the program is whole.
struct program {
    enum class to : std::uint8_t { refusal, allowing, rules, notify };
    struct far_jump {
        std::size_t at;
        to where;
        std::uint32_t which;     // the errno, or the call whose rules
    };
    std::vector<sock_filter> code;
    std::vector<far_jump> jumps;
    std::map<std::uint32_t, std::size_t> rules_at;     // call -> where its rules begin

    void add(sock_filter s) { code.push_back(s); }
    void jump(to where, std::uint32_t which = 0)
    {
        jumps.push_back({code.size(), where, which});
        add(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    }
    void finish()
    {
        std::size_t allow_at = code.size();
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        std::size_t notify_at = code.size();
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        std::map<std::uint32_t, std::size_t> returns;
        for (const far_jump& j : jumps)
            if (j.where == to::refusal && returns.count(j.which) == 0) {
                returns[j.which] = code.size();
                add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (j.which & SECCOMP_RET_DATA)));
            }
        for (const far_jump& j : jumps) {
            std::size_t target = j.where == to::allowing ? allow_at
                               : j.where == to::notify ? notify_at
                               : j.where == to::refusal ? returns[j.which] : rules_at[j.which];
            code[j.at].k = static_cast<std::uint32_t>(target - j.at - 1);
        }
    }
};

// One rule of a call: falls through to the call's next rule unless it refuses.
void assemble(program& p, const filter_rule& r)
{
    auto small = [](std::size_t n) { return static_cast<std::uint8_t>(n); };
    std::size_t n = r.values.size();
    if (r.test == rule_test::always || r.test == rule_test::notify) {
        p.jump(r.test == rule_test::notify ? program::to::notify : program::to::refusal, r.error);
        return;
    }
    p.add(load(static_cast<std::uint32_t>(offsetof(struct seccomp_data, args) + 8 * r.arg)));
    if (r.test == rule_test::arg_is) {
        // a match jumps to the refusal; none, past it
        for (std::size_t i = 0; i < n; ++i)
            p.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.values[i], small(n - i), 0));
        p.add(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 1));
    } else if (r.test == rule_test::arg_is_not) {
        // a match jumps past the refusal; none, to it
        for (std::size_t i = 0; i < n; ++i)
            p.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.values[i], small(n - i + 1), 0));
        p.add(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    } else {
        p.add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, r.values.empty() ? 0 : r.values[0], 1, 0));
        p.add(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 1));
    }
    p.jump(program::to::refusal, r.error);
}

// Finds the call (in the accumulator) among calls[from, to) by halves, and jumps to
// its rules; any other call is allowed. The kernel works out, when the filter is
// installed, which calls are always allowed, by running it for every call: a
// search by halves keeps that short.
void dispatch(program& p, const std::vector<std::uint32_t>& calls, std::size_t from, std::size_t to)
{
    if (to - from <= 3) {
        for (std::size_t i = from; i < to; ++i) {
            p.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], 0, 1));
            p.jump(program::to::rules, calls[i]);
        }
        p.jump(program::to::allowing);
        return;
    }
    std::size_t mid = from + (to - from) / 2;
    std::size_t at = p.code.size();
    p.add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, calls[mid], 0, 0));
    dispatch(p, calls, from, mid);
    // the lower half is at most a few dozen instructions: a short jump reaches past it
    p.code[at].jt = static_cast<std::uint8_t>(p.code.size() - at - 1);
    dispatch(p, calls, mid, to);
}

} // namespace

std::vector<filter_rule> contestant_rules(pid_t supervisor, pid_t self, bool end_heard)
{
    auto boss = static_cast<std::uint32_t>(supervisor), boss_group = static_cast<std::uint32_t>(-supervisor),
         me = static_cast<std::uint32_t>(self), everyone = static_cast<std::uint32_t>(-1);
    std::uint32_t init = 1;
    std::vector<filter_rule> rules;
    // a pidfd may come from opening /proc/PID: whose it is, the filter cannot see
    for (std::uint32_t nr : {__NR_add_key, __NR_request_key, __NR_keyctl, __NR_pidfd_send_signal, __NR_pidfd_getfd})
        rules.push_back({nr, rule_test::always});
    rules.push_back({__NR_kill, rule_test::arg_is, 0, {boss, boss_group, everyone, init}});
    for (std::uint32_t nr : {__NR_tkill, __NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo, __NR_pidfd_open,
                             __NR_prlimit64})
        rules.push_back({nr, rule_test::arg_is, 0, {boss, init}});
    // a descriptor's owner gets SIGIO (or any signal F_SETSIG names) without kill(2)
    for (std::uint32_t nr : {static_cast<std::uint32_t>(__NR_fcntl)})
        rules.push_back({nr, rule_test::arg_is, 1, {F_SETOWN, F_SETOWN_EX, F_SETSIG}});
    rules.push_back({__NR_ioctl, rule_test::arg_is, 1, {FIOSETOWN, SIOCSPGRP}});
    // its own priority only, never a neighbour's or the supervisor's; and its CPUs
    // are the grading's (a cpuset, or where none can be made the affinity alone,
    // which this call would undo)
    rules.push_back({__NR_sched_setaffinity, rule_test::always});
    for (std::uint32_t nr : {__NR_sched_setscheduler, __NR_sched_setparam, __NR_sched_setattr})
        rules.push_back({nr, rule_test::arg_is_not, 0, {0, me}});
    rules.push_back({__NR_setpriority, rule_test::arg_is_not, 0, {PRIO_PROCESS}});
    rules.push_back({__NR_setpriority, rule_test::arg_is_not, 1, {0, me}});
    // no namespace and no mount of its own; clone3 hides its flags in memory, so it
    // is refused as unknown, and the C library falls back to clone
    // but a view of its control groups, which it takes (still privileged) once in
    // them: without privilege the kernel refuses it anyway
    rules.push_back({__NR_unshare, rule_test::arg_is_not, 0, {CLONE_NEWCGROUP}});
    for (std::uint32_t nr : {__NR_setns, __NR_mount, __NR_umount2, __NR_pivot_root, __NR_open_tree,
                             __NR_move_mount, __NR_fsopen, __NR_fsconfig, __NR_fsmount, __NR_fspick,
                             __NR_mount_setattr})
        rules.push_back({nr, rule_test::always});
    rules.push_back({__NR_clone, rule_test::arg_has_bits, 0, {new_namespaces}});
    rules.push_back({__NR_clone3, rule_test::always, 0, {}, ENOSYS});
    // io_uring's polling thread is the kernel's, placed where the ring asks, beside
    // any cpuset; the rings and the old asynchronous I/O contexts are counted in
    // /proc/sys/fs for every sandbox to see. Refused as a kernel without them: a
    // library falls back to plain calls.
    for (std::uint32_t nr : {__NR_io_uring_setup, __NR_io_uring_enter, __NR_io_uring_register, __NR_io_setup})
        rules.push_back({nr, rule_test::always, 0, {}, ENOSYS});
    // a lock on a file every sandbox shows is seen by another grading's program: a
    // channel between contestants graded at once
    rules.push_back({__NR_flock, rule_test::always, 0, {}, ENOLCK});
    rules.push_back({static_cast<std::uint32_t>(__NR_fcntl), rule_test::arg_is, 1,
                     {F_GETLK, F_SETLK, F_SETLKW, F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW}, ENOLCK});
    // the init ends every other process of the test before the main one's end can
    // wake any (a pipe's end, a parent's death signal): what is judged was written
    // while the main process ran
    if (end_heard)
        rules.push_back({__NR_exit_group, rule_test::notify});
    return rules;
}

std::vector<sock_filter> assemble_rules(const std::vector<filter_rule>& rules)
{
#if defined(__x86_64__) || defined(__aarch64__)
    program p;
    p.add(load(offsetof(struct seccomp_data, arch)));
    p.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 1, 0));
    p.jump(program::to::refusal, ENOSYS);
    p.add(load(offsetof(struct seccomp_data, nr)));
#if defined(__x86_64__)
    p.add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));    // the x32 calls
    p.jump(program::to::refusal, ENOSYS);
#endif
    std::vector<std::uint32_t> calls;
    for (const filter_rule& r : rules)
        if (std::find(calls.begin(), calls.end(), r.nr) == calls.end())
            calls.push_back(r.nr);
    std::sort(calls.begin(), calls.end());
    if (!calls.empty())
        dispatch(p, calls, 0, calls.size());
    // each call's rules in the table's order, then allowed
    for (std::uint32_t nr : calls) {
        p.rules_at[nr] = p.code.size();
        for (const filter_rule& r : rules)
            if (r.nr == nr)
                assemble(p, r);
        p.jump(program::to::allowing);
    }
    p.finish();
    if (p.code.size() > BPF_MAXINSNS)
        return {};
    return p.code;
#else
    (void)rules;
    return {};
#endif
}

bool install_filter(const std::vector<sock_filter>& program, int* listener)
{
    if (program.empty())
        return false;
    struct sock_fprog prog = {static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data())};
    if (listener == nullptr)
        return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
    *listener = static_cast<int>(::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
    return *listener >= 0;
}

bool install_rules(const std::vector<filter_rule>& rules)
{
    return install_filter(assemble_rules(rules));
}
