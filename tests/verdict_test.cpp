// The one reader of the checker's verdict line: over lines written by hand, and over
// what the built checker says, so that the reader and the checker cannot drift apart.
#include "harness.h"
#include "verdict.h"

#include <optional>

namespace {

// The test, points and message are compared only when the outcome is judged; in the other rows
// they are fillers.
struct line_case {
    const char* name;
    int code;
    std::string said;
    checker_outcome how;
    int test, points;
    std::string message;
};

TEST(VerdictReader, ReadsWhatTheCheckerSays)
{
    using enum checker_outcome;
    // The message is what stands between the test number and the points, less one separating
    // blank. So "puncte   10" with three blanks gives "puncte  " with two, and "Prea multe nr  0"
    // keeps one.
    const line_case cases[] = {
        {"absent", 0, "Test 3 Fisier de iesire absent 0 puncte\r\n", judged, 3, 0, "Fisier de iesire absent"},
        {"empty", 0, "Test 3 Fisier de iesire vid 0 puncte\r\n", judged, 3, 0, "Fisier de iesire vid"},
        {"different", 0, "Test 9 Valori diferite 0 puncte\r\n", judged, 9, 0, "Valori diferite"},
        {"surplus", 0, "Test 3 Prea multe nr  0 puncte\r\n", judged, 3, 0, "Prea multe nr "},
        {"full", 0, "Test 0 puncte   10 puncte\r\n", judged, 0, 10, "puncte  "},
        {"half", 0, "Test 3 puncte   5 puncte\r\n", judged, 3, 5, "puncte  "},
        {"none", 0, "Test 3 puncte   0 puncte\r\n", judged, 3, 0, "puncte  "},
        {"bad_number", 106, "Runtime error 106 at 0003:0029.\r\n", bad_number, 0, 0, ""},
        // What no checker of ours says is a failure, never a score.
        {"no_line_end", 0, "Test 3 puncte   10 puncte", failed, 0, 0, ""},
        {"lf_only", 0, "Test 3 puncte   10 puncte\n", failed, 0, 0, ""},
        {"two_lines", 0, "Test 3 puncte   10 puncte\r\nTest 3 puncte   10 puncte\r\n", failed, 0, 0, ""},
        {"bad_test_number_line_first", 0, "nr. test \r\nTest 0 puncte   10 puncte\r\n", failed, 0, 0, ""},
        {"unknown_message", 0, "Test 3 Bravo 10 puncte\r\n", failed, 0, 0, ""},
        {"points_without_blanks", 0, "Test 3 puncte 10 puncte\r\n", failed, 0, 0, ""},
        {"points_off_the_scale", 0, "Test 3 puncte   7 puncte\r\n", failed, 0, 0, ""},
        {"points_with_a_zero_verdict", 0, "Test 3 Valori diferite 5 puncte\r\n", failed, 0, 0, ""},
        {"points_not_a_number", 0, "Test 3 puncte   x puncte\r\n", failed, 0, 0, ""},
        {"no_test_number", 0, "Test  puncte   10 puncte\r\n", failed, 0, 0, ""},
        {"nothing_said", 0, "", failed, 0, 0, ""},
        {"verdict_with_stop_code", 105, "Test 3 puncte   10 puncte\r\n", failed, 0, 0, ""},
        {"stop_106_with_verdict_code", 0, "Runtime error 106 at 0003:0029.\r\n", failed, 0, 0, ""},
        {"stop_106_after_a_verdict", 106, "Test 3 puncte   10 puncte\r\nRuntime error 106 at 0002:0031.\r\n",
         failed, 0, 0, ""},
        {"other_stop", 2, "Runtime error 002 at 0001:005E.\r\n", failed, 0, 0, ""},
        {"killed", -1, "", failed, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        verdict_line v;
        // Exit code and text have to agree. A verdict line counts only with code 0 and the stop
        // line for 106 only with code 106; either one with the other's code is a failure, and so
        // is a stop line that follows a verdict.
        checker_outcome how = read_checker_run(c.code, c.said, v);
        // The enumerators are cast to int so that a mismatch is printed as plain numbers.
        EXPECT_EQ(static_cast<int>(how), static_cast<int>(c.how));
        if (how == judged) {
            EXPECT_EQ(v.test, c.test);
            EXPECT_EQ(v.points, c.points);
            EXPECT_TRUE(same_bytes(c.message, std::string(v.message)));
        }
    }
}

TEST(VerdictReader, AgreesWithTheBuiltChecker)
{
    using maybe = std::optional<std::string>;
    // Without a value in out, no output file is created, which is a different case from a file
    // with nothing but blanks. The half case matches the expected first pair, 3 1, but not the
    // second, and earns 5; in the none case neither pair matches. A fifth number changes the
    // message, not just the points.
    const struct {
        const char* name;
        std::string ok;
        maybe out;
        checker_outcome how;
        int points;
        std::string_view message;
    } cases[] = {
        {"full", "3 1 2 5", "3 1 2 5", checker_outcome::judged, 10, message_points},
        {"half", "3 1 2 5", "3 1 2 7", checker_outcome::judged, 5, message_points},
        {"none", "3 1 2 5", "1 3 5 2", checker_outcome::judged, 0, message_points},
        {"surplus", "3 1 2 5", "1 3 5 2 9", checker_outcome::judged, 0, message_surplus},
        {"different", "-1", "3 1 2 5", checker_outcome::judged, 0, message_different},
        {"absent", "3 1 2 5", std::nullopt, checker_outcome::judged, 0, message_absent},
        {"empty", "3 1 2 5", " \r\n", checker_outcome::judged, 0, message_empty},
        {"bad_number", "3 1 2 5", "3 x", checker_outcome::bad_number, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // The 7 is the test number given to the checker, and it has to come back in the verdict,
        // as checked below.
        run_options o{.args = {"duodigit", "7"}};
        o.files["duodigit.in"] = "11\r\n";
        o.files["duodigit.ok"] = c.ok;
        // Only the absent case skips this, so there the checker finds no duodigit.out in its
        // folder.
        if (c.out)
            o.files["duodigit.out"] = *c.out;
        run_result r = run_in(dir.path, CHECKER_BIN, o);
        verdict_line v;
        // A wrong outcome ends the whole test and prints what the checker said, as the fields of v
        // mean nothing without a verdict.
        ASSERT_EQ(static_cast<int>(read_checker_run(r.code, r.out, v)), static_cast<int>(c.how)) << r.out;
        if (c.how == checker_outcome::judged) {
            EXPECT_EQ(v.test, 7);
            EXPECT_EQ(v.points, c.points);
            // The expected messages are the named constants here, while the table in the test
            // above spells them out, so a changed wording has to agree with the constants, the
            // reader and the built checker.
            EXPECT_EQ(v.message, c.message);
        }
    }
}

} // namespace
