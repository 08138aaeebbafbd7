// The contestant's seccomp filter as assembled: run over every call, for the
// values its rules name and their neighbours, it decides as the table of rules
// says, the contestant's own table and one long enough that jumps go beyond a
// conditional jump's reach; and the kernel takes it.
#include "grader/run/seccomp_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program as the kernel would on data; a jump past the end or an
// instruction the assembler never makes fails the test.
std::uint32_t run(const std::vector<sock_filter>& prog, const seccomp_data& data)
{
    std::uint32_t acc = 0;
    for (std::size_t pc = 0; pc < prog.size(); ++pc) {
        const sock_filter& s = prog[pc];
        if (s.code == (BPF_LD | BPF_W | BPF_ABS)) {
            EXPECT_LE(s.k + 4, sizeof data);
            std::memcpy(&acc, reinterpret_cast<const char*>(&data) + s.k, 4);
        } else if (s.code == (BPF_RET | BPF_K)) {
            return s.k;
        } else if (s.code == (BPF_JMP | BPF_JA | BPF_K)) {
            pc += s.k;
        } else if (BPF_CLASS(s.code) == BPF_JMP && BPF_SRC(s.code) == BPF_K) {
            bool holds = BPF_OP(s.code) == BPF_JEQ ? acc == s.k : BPF_OP(s.code) == BPF_JGE ? acc >= s.k
                       : BPF_OP(s.code) == BPF_JSET ? (acc & s.k) != 0 : (ADD_FAILURE() << "op " << s.code, false);
            pc += holds ? s.jt : s.jf;
        } else {
            ADD_FAILURE() << "instruction " << s.code << " at " << pc;
            return 0;
        }
    }
    ADD_FAILURE() << "the program runs past its end";
    return 0;
}

// What the table says of the call, read rule by rule.
std::uint32_t decide(const std::vector<filter_rule>& rules, const seccomp_data& data)
{
    auto refuse = [](std::uint32_t e) { return SECCOMP_RET_ERRNO | e; };
    if (data.arch != native_arch)
        return refuse(ENOSYS);
#if defined(__x86_64__)
    if (static_cast<std::uint32_t>(data.nr) >= 0x40000000)
        return refuse(ENOSYS);
#endif
    for (const filter_rule& r : rules) {
        if (static_cast<std::uint32_t>(data.nr) != r.nr)
            continue;
        auto arg = static_cast<std::uint32_t>(data.args[r.arg]);
        bool named = std::find(r.values.begin(), r.values.end(), arg) != r.values.end();
        if (r.test == rule_test::always || (r.test == rule_test::arg_is && named) ||
            (r.test == rule_test::arg_is_not && !named) ||
            (r.test == rule_test::arg_has_bits && !r.values.empty() && (arg & r.values[0]) != 0))
            return refuse(r.error);
        if (r.test == rule_test::notify)
            return SECCOMP_RET_USER_NOTIF;
    }
    return SECCOMP_RET_ALLOW;
}

// Every call up to past the highest named (and the x32 ones), of both
// architectures, with each argument a rule looks at set in turn to each value
// named, its neighbours, 0 and all ones.
void expect_as_the_table(const std::vector<filter_rule>& rules)
{
    std::vector<sock_filter> prog = assemble_rules(rules);
    ASSERT_FALSE(prog.empty());
    std::uint32_t top = 0;
    std::vector<std::pair<int, std::uint32_t>> tried = {{0, 0}};
    for (const filter_rule& r : rules) {
        top = std::max(top, r.nr);
        for (std::uint32_t v : r.values)
            for (std::uint32_t near : {v - 1, v, v + 1, 0U, ~0U})
                tried.emplace_back(r.arg, near);
    }
    std::vector<int> calls;
    for (std::uint32_t nr = 0; nr <= top + 20; ++nr)
        calls.push_back(static_cast<int>(nr));
    calls.push_back(0x40000000 + 1);
    for (std::uint32_t arch : {native_arch, static_cast<std::uint32_t>(AUDIT_ARCH_I386)})
        for (int nr : calls)
            for (const auto& [arg, value] : tried) {
                seccomp_data data = {};
                data.nr = nr;
                data.arch = arch;
                data.args[arg] = value;
                SCOPED_TRACE("call " + std::to_string(nr) + " arg " + std::to_string(arg) + " = " +
                             std::to_string(value) + " arch " + std::to_string(arch));
                ASSERT_EQ(run(prog, data), decide(rules, data));
            }
}

TEST(Filter, DecidesAsTheContestantsRules)
{
    expect_as_the_table(contestant_rules(1, 2, true));
    expect_as_the_table(contestant_rules(7, 9, false));
}

TEST(Filter, FarTargetsDecideAsTheTable)
{
    // Sixty calls of long lists: the dispatch lies hundreds of instructions before
    // the returns and most rules, beyond a conditional jump's 255.
    std::vector<filter_rule> rules;
    for (std::uint32_t nr = 3; nr < 183; nr += 3) {
        std::vector<std::uint32_t> values;
        for (std::uint32_t v = 0; v < 9; ++v)
            values.push_back(nr * 100 + v);
        rule_test test = nr % 4 == 0 ? rule_test::arg_is : nr % 4 == 1 ? rule_test::arg_is_not
                       : nr % 4 == 2 ? rule_test::arg_has_bits : rule_test::always;
        rules.push_back({nr, test, static_cast<std::uint8_t>(nr % 6), values, nr % 2 == 0 ? 1U : 38U});
        if (nr % 5 == 0)
            rules.push_back({nr, rule_test::arg_is, 5, {7, 8}, 22});
    }
    rules.push_back({200, rule_test::notify});
    ASSERT_GT(assemble_rules(rules).size(), 600U);
    expect_as_the_table(rules);
}

TEST(Filter, KernelTakesItAndRefuses)
{
    std::vector<sock_filter> prog = assemble_rules(contestant_rules(1, getpid(), false));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !install_filter(prog))
            _exit(10);
        bool keyring = syscall(SYS_keyctl, 0, 0, 0, 0, 0) < 0 && errno == EPERM;
        bool clone3 = syscall(SYS_clone3, nullptr, 0) < 0 && errno == ENOSYS;
        bool own = getpid() > 0 && syscall(SYS_getppid) > 0;
        _exit(keyring && clone3 && own ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
