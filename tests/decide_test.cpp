// The verdict of one test from what was measured and what the checker said: every
// path of the decision, without a process.
#include "grader/common/protocol.h"
#include "grader/verdict/decide.h"
#include "grader/verdict/phrases.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

// Feeds hand-made measurements and checker lines to the grading decision and compares what comes
// back, so no program has to run. Small helpers build a wait status, the limits and a run report.
// The table combines these with canned checker results, and one loop passes each row to decide and
// checks kind, points, message and checker text. The remaining tests cover the Romanian wording,
// the condition for showing output to the checker, and two text forms, the report line and the
// limit words, which are written out and parsed back.
constexpr int exited(int code)
{
    // A Linux wait status keeps the exit code in bits 8 to 15 and the ending signal in the low 7
    // bits. So exited(3) is 768, while a bare signal number such as SIGSEGV given to ran() already
    // means killed by that signal.
    return code << 8;
}

struct verdict_case {
    const char* name;
    // False stands for a run that sent back no report. The row must then end as a grading failure,
    // even with a clean status and an output file present.
    bool reported;
    run_report m;
    run_limits lim;
    output_seen out;
    checker_said c;
    const char* verdict;
    int points;
    // A part of the expected message, not the whole of it: the loop searches for it with find.
    const char* message_holds;
};

// Only the group kind is set, so the limits stay at their defaults, which the rows' messages show:
// 1.000 s of CPU, 3.000 s of wall clock, 256 MiB of memory and 1 MiB of output.
run_limits with_groups()
{
    run_limits l;
    l.groups = group_kind::v1;
    return l;
}

// The default measures, 1000 microseconds and 500 KiB, lie far below the limits, so a row that
// gives only a status is decided by that status and not by a measure.
run_report ran(int status, std::int64_t cpu_us = 1000, std::int64_t mem_kib = 500)
{
    run_report m;
    m.status = status;
    m.cpu_us = cpu_us;
    m.mem_kib = mem_kib;
    return m;
}

// Takes the report by value, so the change touches only this row's copy. The parameter is a plain
// function pointer: a lambda passed here converts to it only while it captures nothing.
run_report with(run_report m, void (*change)(run_report&))
{
    change(m);
    return m;
}

// Each canned line names test 3, the number the loop gives to decide, and ends in CR LF. The last
// row of the table shows the effect of a line that names another test: a grading failure.
const checker_said full = {0, "Test 3 puncte   10 puncte\r\n"};
const checker_said half = {0, "Test 3 puncte   5 puncte\r\n"};
const checker_said none = {0, "Test 3 Fisier de iesire absent 0 puncte\r\n"};
const checker_said differs = {0, "Test 3 Valori diferite 0 puncte\r\n"};
// Named rather than built inside its row because the table keeps only the c_str() pointer, and a
// temporary string would be gone before the test reads it. It must also stay above the table,
// since these objects are initialised in order of definition.
const std::string cut_at_200 = "exit code 2: " + std::string(200, 'x');
const checker_said zero = {0, "Test 3 puncte   0 puncte\r\n"};
const checker_said surplus = {0, "Test 3 Prea multe nr  0 puncte\r\n"};
const checker_said empty = {0, "Test 3 Fisier de iesire vid 0 puncte\r\n"};
// This result and the next share exit code 106 and differ only in the address. The address alone
// decides whether the contestant's output is malformed or the expected answer is at fault, which
// is a grading failure.
const checker_said bad_token = {106, "Runtime error 106 at 0003:0083.\r\n"};
const checker_said bad_expected = {106, "Runtime error 106 at 0003:0016.\r\n"};
const checker_said broken = {2, "Runtime error 002 at 0000:0000.\r\n"};
// An output file that exists and holds 8 bytes. Rows with {} instead stand for a file that was not
// written, and {true, 0} for one written but empty.
const output_seen some = {true, 8};

// Many rows fix which fact wins when several hold: an out-of-memory kill beats both a passed CPU
// limit and a clean exit, and a failing checker beats the contestant's SIGSEGV. Others fix the
// edges: 1000001 microseconds is over the 1 s limit, and 1048576 bytes of output is accepted where
// one more is not. A peak of 250000 KiB, just under the 262144 allowed, means a memory limit only
// without groups; with them exit code 1 stays a run-time error.
const verdict_case cases[] = {
    {"accepted", true, ran(exited(0)), with_groups(), some, full, "accepted", 10, "right answer"},
    {"partial", true, ran(exited(0)), with_groups(), some, half, "partial", 5, "one run right, the other wrong"},
    {"wrong", true, ran(exited(0)), with_groups(), some, differs, "wrong", 0, "values differ: the answer is -1"},
    {"both runs wrong", true, ran(exited(0)), with_groups(), some, zero, "wrong", 0, "values differ: both runs wrong"},
    {"too many numbers", true, ran(exited(0)), with_groups(), some, surplus, "wrong", 0, "too many numbers"},
    {"empty output", true, ran(exited(0)), with_groups(), {true, 0}, empty, "wrong", 0, "duodigit.out is empty"},
    {"answer on standard output", true, with(ran(exited(0)), [](run_report& m) { m.out = "8 8 1 5"; }),
     with_groups(), {}, none, "no output", 0, "duodigit.out not written; the program wrote 7 bytes to standard output"},
    {"read standard input", true, with(ran(exited(0)), [](run_report& m) { m.read_stdin = true; }), with_groups(),
     {}, none, "no output", 0, "duodigit.out not written; the program read standard input"},
    {"no output", true, ran(exited(0)), with_groups(), {}, none, "no output", 0, "duodigit.out not written"},
    {"malformed", true, ran(exited(0)), with_groups(), some, bad_token, "malformed output", 0,
     "duodigit.out: a token that is not a number, at the second number"},
    {"a token not a number in the expected answer", true, ran(exited(0)), with_groups(), some, bad_expected,
     "grading failure", 0, "the expected answer duodigit.ok holds a token that is not a number"},
    {"cpu over the group's limit", true, with(ran(exited(0), 1500000), [](run_report& m) { m.cpu_over = true; }),
     with_groups(), some, none, "time limit", 0, "CPU > 1.000 s"},
    {"cpu counted above the limit", true, ran(exited(0), 1000001), with_groups(), some, full, "time limit", 0, "CPU > 1.000 s"},
    {"SIGXCPU backstop", true, ran(SIGXCPU, 10), with_groups(), {}, none, "time limit", 0, "CPU > 1.000 s"},
    {"wall", true, with(ran(SIGKILL), [](run_report& m) { m.wall_over = true; }), with_groups(), {}, none,
     "wall limit", 0, "wall clock > 3.000 s"},
    {"output limit by signal", true, ran(SIGXFSZ), with_groups(), some, none, "output limit", 0,
     "a file written past 1 MiB"},
    {"output limit by size", true, ran(exited(0)), with_groups(), {true, (1u << 20) + 1}, none, "output limit", 0,
     "duodigit.out > 1 MiB"},
    {"exactly the file size limit", true, ran(exited(0)), with_groups(), {true, 1u << 20}, full, "accepted", 10,
     "right answer"},
    {"oom kill in the group", true, with(ran(SIGKILL, 1000, 262144), [](run_report& m) { m.oom = true; }),
     with_groups(), {}, none, "memory limit", 0, "memory > 256 MiB"},
    {"oom while over the CPU limit", true, with(ran(SIGKILL, 1500000), [](run_report& m) { m.oom = m.cpu_over = true; }),
     with_groups(), {}, none, "memory limit", 0, "memory > 256 MiB"},
    {"oom even after a clean exit", true, with(ran(exited(0)), [](run_report& m) { m.oom = true; }), with_groups(),
     some, full, "memory limit", 0, "memory > 256 MiB"},
    {"near the limit is no verdict with groups", true, ran(exited(1), 1000, 250000), with_groups(), {}, none,
     "run-time error", 0, "exit code 1"},
    {"near the limit per process", true, ran(exited(1), 1000, 250000), run_limits{}, {}, none, "memory limit", 0, "memory > 256 MiB"},
    {"signal", true, ran(SIGSEGV), with_groups(), some, none, "run-time error", 0,
     "killed by SIGSEGV (Segmentation fault)"},
    {"exit code and the last line of standard error", true,
     with(ran(exited(1)), [](run_report& m) { m.err = "Traceback (most recent call last):\n  File \"sol.py\"\n"
                                                      "ValueError: boom 1\n\n  \n"; }),
     with_groups(), {}, none, "run-time error", 0, "exit code 1: ValueError: boom 1"},
    {"a long last line is cut at 200 bytes", true,
     with(ran(exited(2)), [](run_report& m) { m.err = std::string(300, 'x'); }), with_groups(), {}, none,
     "run-time error", 0, cut_at_200.c_str()},
    {"exit code", true, ran(exited(3)), with_groups(), some, none, "run-time error", 0, "exit code 3"},
    {"cannot start", true, with(ran(0), [](run_report& m) { m.exec_errno = ENOENT; }), with_groups(), {}, none,
     "run-time error", 0, "cannot start"},
    {"cannot load within the limit", true, with(ran(0), [](run_report& m) { m.exec_errno = ENOMEM; }),
     with_groups(), {}, none, "memory limit", 0, "cannot start"},
    {"sandbox fault is not the contestant's", true,
     with(ran(exited(0)), [](run_report& m) { m.fault = "setuid: Operation not permitted"; }), with_groups(), some,
     none, "grading failure", 0, "sandbox: setuid"},
    {"no report", false, ran(exited(0)), with_groups(), some, none, "grading failure", 0, "reported nothing"},
    {"no report, and why", false, with(ran(exited(0)), [](run_report& m) { m.fault = "cannot start grade-run: pipe"; }),
     with_groups(), some, none, "grading failure", 0, "sandbox: cannot start grade-run: pipe"},
    {"checker fails", true, ran(exited(0)), with_groups(), some, broken, "grading failure", 0, "exit code 2"},
    {"checker fails after a limit", true, ran(SIGSEGV), with_groups(), {}, broken, "grading failure", 0, "checker exit code 2"},
    {"checker line of another test", true, ran(exited(0)), with_groups(), some, {0, "Test 4 puncte 10 puncte\r\n"},
     "grading failure", 0, "Test 4"},
};

TEST(Verdict, FromMeasuresAndTheCheckersWord)
{
    for (const verdict_case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string is found at position 0 of any message, so a row without this text would
        // pass the search below whatever decide said.
        EXPECT_STRNE(c.message_holds, "") << "each row says what its message holds";
        verdict v = decide(3, c.reported, c.m, c.lim, c.out, c.c);
        EXPECT_STREQ(verdict_name(v.kind), c.verdict);
        EXPECT_EQ(v.points, c.points);
        EXPECT_NE(v.message.find(c.message_holds), std::string::npos) << v.message;
        // The verdict is a C string, so one side is made a std::string to compare the text and not
        // the pointers.
        if (c.c.code == 0 && c.verdict != std::string("grading failure")) {
            // "Test 3 " takes 7 characters, so the checker's message must start right after it. An
            // empty message would be found at 0 and fail here.
            EXPECT_EQ(c.c.text.find(v.checker_message), 7u) << v.checker_message;
        }
    }
}

// The sheet's Romanian: decide's words translated, the program's own kept.
TEST(Verdict, MessagesInRomanian)
{
    // Two rows place translatable words inside foreign text. In "exit code 1: exit code 2 at the
    // first number" only the part before the colon is translated, and a compilation error keeps
    // its "exit code" because the whole message is the compiler's.
    struct {
        const char* verdict;
        const char* en;
        const char* ro;
    } cases[] = {
        {"accepted", "right answer", "răspuns corect"},
        {"no output", "duodigit.out not written; the program wrote at least 65536 bytes to standard output and read standard input",
         "duodigit.out nu a fost scris; programul a scris cel puțin 65536 octeți la ieșirea standard și a citit intrarea standard"},
        {"malformed output", "duodigit.out: a token that is not a number, at the third or fourth number",
         "duodigit.out: un element care nu este număr, la al treilea sau al patrulea număr"},
        {"time limit", "CPU > 1.000 s", "timp CPU > 1.000 s"},
        {"run-time error", "exit code 1: exit code 2 at the first number", "cod de ieșire 1: exit code 2 at the first number"},
        {"run-time error", "killed by SIGSEGV (Segmentation fault)", "oprit de SIGSEGV (Segmentation fault)"},
        {"compilation error", "sol.c:1: error: exit code", "sol.c:1: error: exit code"},
    };
    for (const auto& c : cases)
    {
        verdict_kind kind = verdict_kind::grading_failure;
        // The name is turned into a kind first because the translation depends on it. An unknown
        // name ends the test here, before a message is translated under the starting value.
        ASSERT_TRUE(verdict_named(c.verdict, kind)) << c.verdict;
        EXPECT_EQ(message_in_romanian(kind, c.en), c.ro);
    }
}

// The first call has everything in order, and each later one spoils a single condition: no output
// file, death by a signal, no report.
TEST(Verdict, OutputGoesToTheCheckerOnlyAfterACleanRun)
{
    EXPECT_TRUE(output_counts(true, ran(exited(0)), with_groups(), some));
    EXPECT_FALSE(output_counts(true, ran(exited(0)), with_groups(), {}));
    EXPECT_FALSE(output_counts(true, ran(SIGSEGV), with_groups(), some));
    EXPECT_FALSE(output_counts(false, ran(exited(0)), with_groups(), some));
}

} // namespace
