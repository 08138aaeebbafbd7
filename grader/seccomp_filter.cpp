#include "grader/seccomp_filter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <utility>
#include <vector>

namespace {

// A seccomp filter with jumps to labels, resolved once the program is whole.
struct filter {
    enum label : std::uint32_t { allow, refuse, next_arch };
    std::vector<sock_filter> code;
    std::vector<std::pair<std::size_t, label>> jumps;    // conditional jumps whose true branch goes to a label
    std::size_t arch_check = 0;

    void load(std::uint32_t offset) { code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void refuse_if(std::uint32_t op, std::uint32_t value)
    {
        jumps.emplace_back(code.size(), refuse);
        code.push_back(BPF_JUMP(BPF_JMP | op | BPF_K, value, 0, 0));
    }
    // Refuses call nr when its first argument (an int) is one of values.
    void refuse_call_on(std::uint32_t nr, std::initializer_list<std::uint32_t> values)
    {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, static_cast<std::uint8_t>(values.size() + 2)));
        load(offsetof(struct seccomp_data, args[0]));    // the low half: an int on a little-endian machine
        for (std::uint32_t v : values)
            refuse_if(BPF_JEQ, v);
        jumps.emplace_back(code.size(), allow);
        code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    }
    bool install()
    {
        std::size_t allow_at = code.size(), refuse_at = allow_at + 1;
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
        for (auto [at, to] : jumps) {
            std::size_t target = to == allow ? allow_at : to == refuse ? refuse_at : arch_check;
            std::size_t offset = target - at - 1;
            if (BPF_OP(code[at].code) == BPF_JA)
                code[at].k = static_cast<std::uint32_t>(offset);
            else if (offset <= 255)
                code[at].jt = static_cast<std::uint8_t>(offset);
            else
                return false;
        }
        struct sock_fprog prog = {static_cast<unsigned short>(code.size()), code.data()};
        return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
    }
};

} // namespace

// The contestant's filter. The key management calls are refused, so that no keyring
// carries data from one test to the next (its user outlives the test); so are the
// calls that would signal or limit the supervisor, which may share its user.
bool install_filter(pid_t supervisor)
{
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
    constexpr std::uint32_t native = AUDIT_ARCH_X86_64, compat = AUDIT_ARCH_I386;
    constexpr std::uint32_t compat_keys[] = {286, 287, 288};   // add_key, request_key, keyctl on i386
#else
    constexpr std::uint32_t native = AUDIT_ARCH_AARCH64, compat = AUDIT_ARCH_ARM;
    constexpr std::uint32_t compat_keys[] = {309, 310, 311};
#endif
    auto self = static_cast<std::uint32_t>(supervisor), group = static_cast<std::uint32_t>(-supervisor),
         everyone = static_cast<std::uint32_t>(-1);
    std::uint32_t init = 1;
    filter f;
    f.load(offsetof(struct seccomp_data, arch));
    f.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native, 1, 0));
    f.jumps.emplace_back(f.code.size(), filter::next_arch);
    f.code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    f.load(offsetof(struct seccomp_data, nr));
#if defined(__x86_64__)
    f.refuse_if(BPF_JGE, 0x40000000);     // the x32 calls: no contest program needs them
#endif
    // a pidfd may come from opening /proc/PID: whose it is, the filter cannot see
    for (std::uint32_t nr : {__NR_add_key, __NR_request_key, __NR_keyctl, __NR_pidfd_send_signal})
        f.refuse_if(BPF_JEQ, nr);
    f.refuse_call_on(__NR_kill, {self, group, everyone, init});
    for (std::uint32_t nr : {__NR_tkill, __NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo,
                             __NR_pidfd_open, __NR_prlimit64})
        f.refuse_call_on(nr, {self, init});
    f.jumps.emplace_back(f.code.size(), filter::allow);
    f.code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    // a 32-bit program: its keyring calls refused
    f.arch_check = f.code.size();
    f.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, compat, 1, 0));
    f.jumps.emplace_back(f.code.size(), filter::allow);
    f.code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    f.load(offsetof(struct seccomp_data, nr));
    for (std::uint32_t nr : compat_keys)
        f.refuse_if(BPF_JEQ, nr);
    return f.install();
#else
    (void)supervisor;
    return false;
#endif
}
