#include "grader/run/seccomp_filter.h"

#include "grader/run/bpf_program.h"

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

// Every flag that makes a namespace, as clone(2) takes them (CLONE_NEWTIME only unshare takes).
constexpr std::uint32_t new_namespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                         CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

sock_filter load(std::uint32_t offset)
{
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}

// Where each part of the filter goes: a return per errno, the wait for the
// listener, and a call's own rules, labels of one program.
struct targets {
    bpf_program& p;
    std::map<std::uint32_t, int> refusals;     // errno -> its return
    int notify = -1;

    int refusal(std::uint32_t error)
    {
        auto [it, made] = refusals.try_emplace(error, 0);
        if (made)
            it->second = p.label();
        return it->second;
    }
    int wait()
    {
        if (notify < 0)
            notify = p.label();
        return notify;
    }
};

// One rule of a call: falls through to the call's next rule unless it refuses.
void assemble(bpf_program& p, targets& to, const filter_rule& r)
{
    constexpr int next = bpf_program::next;
    if (r.test == rule_test::always || r.test == rule_test::notify) {
        p.jump(r.test == rule_test::notify ? to.wait() : to.refusal(r.error));
        return;
    }
    int refused = to.refusal(r.error);
    if (r.test == rule_test::arg_is_not && r.values.empty()) {
        p.jump(refused);
        return;
    }
    p.add(load(static_cast<std::uint32_t>(offsetof(struct seccomp_data, args) + 8 * r.arg)));
    if (r.test == rule_test::arg_is) {
        for (std::uint32_t v : r.values)
            p.jump_if(BPF_JEQ, v, refused, next);
    } else if (r.test == rule_test::arg_is_not) {
        // any of the values passes on to the next rule; none, to the refusal
        int passed = p.label();
        for (std::size_t i = 0; i < r.values.size(); ++i)
            p.jump_if(BPF_JEQ, r.values[i], passed, i + 1 < r.values.size() ? next : refused);
        p.bind(passed);
    } else {
        p.jump_if(BPF_JSET, r.values.empty() ? 0 : r.values[0], refused, next);
    }
}

// Finds the call (in the accumulator) among calls[from, to) by halves, and jumps to
// where it goes; any other call is allowed. The kernel works out, when the filter is
// installed, which calls are always allowed, by running it for every call: a
// search by halves keeps that short.
void dispatch(bpf_program& p, const std::vector<std::uint32_t>& calls, const std::map<std::uint32_t, int>& where,
              std::size_t from, std::size_t to)
{
    if (to - from <= 3) {
        for (std::size_t i = from; i < to; ++i)
            p.jump_if(BPF_JEQ, calls[i], where.at(calls[i]), bpf_program::next);
        p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        return;
    }
    std::size_t mid = from + (to - from) / 2;
    int upper = p.label();
    p.jump_if(BPF_JGE, calls[mid], upper, bpf_program::next);
    dispatch(p, calls, where, from, mid);
    p.bind(upper);
    dispatch(p, calls, where, mid, to);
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
    bpf_program p;
    targets to{p, {}, -1};
    p.add(load(offsetof(struct seccomp_data, arch)));
    p.jump_if(BPF_JEQ, native_arch, bpf_program::next, to.refusal(ENOSYS));
    p.add(load(offsetof(struct seccomp_data, nr)));
#if defined(__x86_64__)
    p.jump_if(BPF_JGE, 0x40000000, to.refusal(ENOSYS), bpf_program::next);    // the x32 calls
#endif
    std::vector<std::uint32_t> calls;
    for (const filter_rule& r : rules)
        if (std::find(calls.begin(), calls.end(), r.nr) == calls.end())
            calls.push_back(r.nr);
    std::sort(calls.begin(), calls.end());
    // A call whose one rule refuses it always (or waits) goes straight to that
    // return; any other, to its rules.
    std::map<std::uint32_t, int> where;
    std::vector<std::uint32_t> with_rules;
    for (std::uint32_t nr : calls) {
        std::vector<const filter_rule*> own;
        for (const filter_rule& r : rules)
            if (r.nr == nr)
                own.push_back(&r);
        if (own.size() == 1 && own[0]->test == rule_test::always)
            where[nr] = to.refusal(own[0]->error);
        else if (own.size() == 1 && own[0]->test == rule_test::notify)
            where[nr] = to.wait();
        else
            with_rules.push_back(nr);
    }
    for (std::uint32_t nr : with_rules)
        where[nr] = p.label();
    if (calls.empty())
        p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    else
        dispatch(p, calls, where, 0, calls.size());
    // each call's rules in the table's order, then allowed
    for (std::uint32_t nr : with_rules) {
        p.bind(where[nr]);
        for (const filter_rule& r : rules)
            if (r.nr == nr)
                assemble(p, to, r);
        p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    if (to.notify >= 0) {
        p.bind(to.notify);
        p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    for (const auto& [error, l] : to.refusals) {
        p.bind(l);
        p.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)));
    }
    std::vector<sock_filter> code = p.resolve();
    if (code.size() > BPF_MAXINSNS)
        return {};
    return code;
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
