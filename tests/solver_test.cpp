// The solver end to end: whole answer files, exit codes and standard error.
#include "harness.h"
#include "two_runs.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string solver = DUODIGIT_BIN;

struct solve_case {
    const char* name;
    std::string input;     // whole duodigit.in
    // Compared byte for byte, with no line end after the numbers. When the exit code is 1 it is
    // empty, but the file must still be there.
    std::string answer;    // whole duodigit.out afterwards
    // Also settles standard error: nothing for 0, exactly one line otherwise.
    int code;
};

void PrintTo(const solve_case& c, std::ostream* os)
{
    *os << c.name;
}

class SolverCase : public ::testing::TestWithParam<solve_case> {};

// Each case gets a folder of its own, so no answer of an earlier case can be taken for this one's.
TEST_P(SolverCase, WritesWholeAnswerFile)
{
    const solve_case& c = GetParam();
    temp_dir dir;
    run_result r = run_in(dir.path, solver, {.files = {{"duodigit.in", c.input}}});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    if (c.code == 0)
        EXPECT_EQ(r.err, "");
    else
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Checked before the lookup below, since indexing a standard map with a missing name yields an
    // empty string, which would pass for the empty answer of a failing case.
    ASSERT_TRUE(r.files.count("duodigit.out"));
    EXPECT_TRUE(same_bytes(c.answer, r.files["duodigit.out"]));
}

// An answer is length and digit of the first run, then of the second, for the smallest multiple
// made of two runs: 123 gives "1 3 3 4" because 123 * 28 = 3444. Multiples count up to 999999990,
// so 999999998 gets -1 though it has two runs itself. Numerals are taken modulo 2^32: 4294967297
// becomes 1, whose first such multiple is 10, while -1 becomes 4294967295, above the bound. A
// leading 0 means octal, so "018" stops at the 8 and also leaves 1.
const solve_case solve_cases[] = {
    {"one", "1", "1 1 1 0", 0},
    {"seven", "7", "1 1 1 4", 0},
    {"ten_itself", "10", "1 1 1 0", 0},
    {"eleven_after_one_runs", "11", "2 1 1 0", 0},
    {"twenty_five_itself", "25", "1 2 1 5", 0},
    {"two_trailing_zeros", "100", "1 1 2 0", 0},
    {"hundred_tenth_multiple", "101", "4 1 1 0", 0},
    {"leading_run_of_one", "123", "1 3 3 4", 0},
    {"tenth_multiple_is_bound", "99999999", "8 9 1 0", 0},
    {"bound_itself", "999999990", "8 9 1 0", 0},
    {"first_product_above_bound", "999999991", "-1", 0},
    {"two_run_above_bound", "999999998", "-1", 0},
    {"only_one_run_multiples", "111111111", "-1", 0},
    {"worst_case", "170", "-1", 0},
    {"only_first_number", "12 7", "1 1 1 2", 0},
    {"octal", "010", "1 1 1 6", 0},
    {"hex", "0x19", "1 2 1 5", 0},
    {"hex_upper_prefix", "0XaB", "1 8 2 5", 0},  // 171: 855
    {"minus_one_wraps", "-1", "-1", 0},
    {"wraps_to_one", "4294967297", "1 1 1 0", 0},
    {"minus_hex", "-0x19", "-1", 0},
    {"blanks_before_sign", " \t\r\n\v\f +25", "1 2 1 5", 0},
    {"line_end_after", "25\r\n", "1 2 1 5", 0},
    {"cr_inside_numeral_dropped", "2\r5", "1 2 1 5", 0},
    {"ctrl_z_ends_numeral", "2\x1a" "5", "1 1 1 0", 0},
    {"letters_end_numeral", "25abc", "1 2 1 5", 0},
    {"octal_stops_at_eight", "018", "1 1 1 0", 0},
    // N = 0 has no positive multiple
    {"zero", "0", "-1", 0},
    {"zero_then_eight", "08", "-1", 0},
    {"zero_then_x_alone", "0xg", "", 1},
    {"wraps_to_zero", "4294967296", "-1", 0},
    {"minus_zero", "-0", "-1", 0},
    // no number at all
    {"empty", "", "", 1},
    {"blanks_only", " \r\n\t ", "", 1},
    {"blank_after_sign", "+ 25", "", 1},
    {"sign_alone", "-", "", 1},
    {"hex_prefix_alone", "0x", "", 1},
    {"letter_first", "x25", "", 1},
    {"ctrl_z_first", "\x1a" "25", "", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, SolverCase, ::testing::ValuesIn(solve_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The old text is longer than the new answer; written over without being emptied, the file would
// keep " and more text" after "2 1 1 0".
TEST(Solver, LongerStaleAnswerIsEmptiedFirst)
{
    temp_dir dir;
    run_result r = run_in(dir.path, solver,
                          {.files = {{"duodigit.in", "11"}, {"duodigit.out", "8 9 1 0 and more text\r\n"}}});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(same_bytes("2 1 1 0", r.files["duodigit.out"]));
}

// On Linux a directory can be opened for reading and fails only when read, so the two rounds reach
// different failures.
TEST(Solver, NoInputLeavesEmptyAnswerAndSaysWhy)
{
    for (bool as_dir : {false, true}) {
        SCOPED_TRACE(as_dir ? "duodigit.in is a directory" : "duodigit.in missing");
        temp_dir dir;
        // A believable old answer is put there first, so that a solver that stops before emptying
        // the file is caught.
        run_options o{.files = {{"duodigit.out", "1 1 1 0"}}};
        if (as_dir)
            o.dirs = {"duodigit.in"};
        run_result r = run_in(dir.path, solver, o);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("duodigit.in"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(same_bytes("", r.files["duodigit.out"]));
    }
}

// The two blocks fail at different moments: a directory cannot be opened for writing, while
// /dev/full opens well and refuses the data, which may show only when buffered output is flushed.
TEST(Solver, AnswerThatCannotBeWrittenIsAFailure)
{
    {
        SCOPED_TRACE("duodigit.out is a directory");
        temp_dir dir;
        run_result r = run_in(dir.path, solver, {.files = {{"duodigit.in", "11"}}, .dirs = {"duodigit.out"}});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("duodigit.out"), std::string::npos) << r.err;
    }
    // Comes after the directory block, so that a skip still leaves that block run.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not there to stand for a full disk";
    {
        SCOPED_TRACE("duodigit.out on a full disk");
        temp_dir dir;
        ASSERT_EQ(::symlink("/dev/full", (dir / "duodigit.out").c_str()), 0);
        run_result r = run_in(dir.path, solver, {.files = {{"duodigit.in", "11"}}});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("duodigit.out"), std::string::npos) << r.err;
    }
}

// Lengths 2 to 9 have 1 + 2 + ... + 8 = 36 places to split, with 9 leading digits and 9 different
// trailing ones: 36 * 81 = 2916.
TEST(SolverSweep, TwoRunTableIsComplete)
{
    EXPECT_EQ(all_two_runs().size(), 2916u);
}

class SolverSweep : public ::testing::TestWithParam<int> {};

TEST_P(SolverSweep, AgreesWithTwoRunTable)
{
    // Block k covers 250k + 1 to 250k + 250, so block 7 is 1751 to 2000. A block stops at its
    // first wrong N, and the others still run.
    const std::uint32_t first = static_cast<std::uint32_t>(GetParam()) * 250 + 1;
    temp_dir dir;
    for (std::uint32_t n = first; n < first + 250; ++n) {
        SCOPED_TRACE("N = " + std::to_string(n));
        run_result r = run_in(dir.path, solver, {.files = {{"duodigit.in", std::to_string(n) + "\r\n"}}});
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(r.files["duodigit.out"], expected_answer(n));
    }
}

// Range leaves out its end, so the blocks are 0 to 7; changing the count changes the span named in
// the prefix.
INSTANTIATE_TEST_SUITE_P(Ns1To2000, SolverSweep, ::testing::Range(0, 8));

} // namespace
