// The contestant's seccomp filter: one table of rules, each refusing one system call
// always or on some values of one argument, assembled into a BPF program.
//
// What the rules keep from the contestant: the keyrings (a key outlives the test, its
// user too); the supervisor and init, by signal, limit, pidfd or a descriptor's
// owner (F_SETOWN and the like deliver signals without kill); the priority of any
// task but its own, and its CPUs; new namespaces and mounts; io_uring and the
// asynchronous I/O contexts; file locks. The calls of another
// architecture (x32, i386 through int 0x80) are refused whole: no contest program
// needs them, and the rules name the native calls only.
#pragma once
#include <cstdint>
#include <linux/audit.h>
#include <sys/types.h>
#include <vector>

// The architecture the rules name the calls of.
#if defined(__x86_64__)
constexpr std::uint32_t native_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t native_arch = AUDIT_ARCH_AARCH64;
#endif

enum class rule_test : std::uint8_t {
    always,         // the call is refused
    arg_is,         // refused when the argument is one of values
    arg_is_not,     // refused unless the argument is one of values
    arg_has_bits,   // refused when the argument has any bit of values[0]
    notify,         // waits until the filter's listener lets it go on
};

struct filter_rule {
    std::uint32_t nr;
    rule_test test;
    std::uint8_t arg = 0;                 // the argument tested, its low 32 bits
    std::vector<std::uint32_t> values{};
    std::uint32_t error = 1;              // errno of the refusal: EPERM, or ENOSYS where a fallback is due
};

// The rules for a contestant whose supervisor is supervisor and whose own pid is self;
// end_heard: its exit_group waits for the listener (its world's init, world.h).
std::vector<filter_rule> contestant_rules(pid_t supervisor, pid_t self, bool end_heard = false);

// The rules assembled into a BPF program; empty where it cannot be (too long, or
// an architecture without a table of its calls here).
struct sock_filter;
std::vector<sock_filter> assemble_rules(const std::vector<filter_rule>& rules);

// Installs an assembled program as the calling thread's filter (no_new_privs set
// already); only a system call, so that a child may install one made before it.
// With listener, the filter's listener is made and put there.
bool install_filter(const std::vector<sock_filter>& program, int* listener = nullptr);

// Both at once.
bool install_rules(const std::vector<filter_rule>& rules);
