// The test set: every committed expected answer is the reference solver's, and every
// wrong solution of tests/wrong_solution.c loses points on it.
#include "harness.h"

#include <sys/stat.h>

#include <array>
#include <sstream>

namespace {

const std::string tests = TESTSET_DIR;

TEST(TestSet, ExpectedAnswersAreTheSolvers)
{
    for (int k = 0; k <= 9; ++k) {
        std::string folder = tests + "/" + std::to_string(k);
        SCOPED_TRACE(folder);
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << "ten tests, 0 to 9";
        std::string in = read_file(folder + "/duodigit.in");
        // Three bytes leave at least one before the CR LF, and keep size() - 2 below from wrapping
        // around on a file that is too short.
        ASSERT_GE(in.size(), 3u);
        EXPECT_EQ(in.substr(in.size() - 2), "\r\n");
        // A fresh folder for each test means that a duodigit.out found afterwards was written by
        // this run.
        temp_dir dir;
        run_result r = run_in(dir.path, DUODIGIT_BIN, {.files = {{"duodigit.in", in}}});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(same_bytes(read_file(folder + "/duodigit.ok"), r.files["duodigit.out"]));
    }
}

// Each a mode of wrong_solution; "right" is the control that must score 100.
struct wrong_case {
    const char* mode;
    const char* mistake;
};

// The order matters: all_judged keeps its results by index in this array. The mistake texts are
// copied word for word into the table compared with README, so a change to a row here needs the
// same change there.
const wrong_case wrong_cases[] = {
    {"right", "none: the control"},
    {"cap_10000", "gives up (-1) after 10,000 multiples"},
    {"cap_100000", "gives up (-1) after 100,000 multiples"},
    {"cap_1000000", "gives up (-1) after 1,000,000 multiples"},
    {"bound_excluded", "999,999,990 itself excluded (`<`)"},
    {"bound_1e9", "bound 1,000,000,000"},
    {"nine_digits", "every nine-digit number searched (bound 999,999,999)"},
    {"eight_digits", "at most eight digits searched"},
    {"one_run", "one-run numbers (7, 555) accepted"},
    {"n_skipped", "the first multiple, N itself, skipped"},
    {"trailing_first", "trailing run reported first (`n t m s`)"},
    {"digits_swapped", "the two digits swapped (`m t n s`)"},
    {"zeros_dropped", "trailing zeros cut off before the runs are counted"},
};

struct judged {
    std::array<int, 10> points{};
    int total = 0;
};

// As a harness does: each test in a fresh folder with its duodigit.in and
// duodigit.ok, the program, then the checker, whose score line gives the points.
judged judge(const std::string& mode)
{
    judged j;
    for (int k = 0; k <= 9; ++k) {
        SCOPED_TRACE(mode + " on test " + std::to_string(k));
        std::string folder = tests + "/" + std::to_string(k);
        temp_dir dir;
        write_file(dir / "duodigit.in", read_file(folder + "/duodigit.in"));
        write_file(dir / "duodigit.ok", read_file(folder + "/duodigit.ok"));
        // The program must run before the checker, in the same folder, because the checker judges
        // the duodigit.out it leaves there.
        run_result r = run_in(dir.path, WRONG_SOLUTION_BIN, {.args = {mode}});
        EXPECT_EQ(r.code, 0) << r.err;
        r = run_in(dir.path, CHECKER_BIN, {.args = {"duodigit", std::to_string(k)}});
        EXPECT_EQ(r.code, 0) << r.out;
        std::istringstream line(r.files["PUNCTAJ.TXT"]);
        // The score line holds the points first and then the test number. An empty line leaves
        // both at -1, so the comparison with k fails even for test 0 instead of passing as a score
        // of zero.
        int points = -1, test = -1;
        line >> points >> test;
        EXPECT_EQ(test, k) << r.files["PUNCTAJ.TXT"];
        j.points[k] = points;
        j.total += points;
    }
    return j;
}

const std::vector<judged>& all_judged()
{
    // The static is filled on the first call, so two tests share one round of runs, at two
    // processes per test and mode. A failure inside judge is therefore reported under whichever
    // test called first.
    static const std::vector<judged> all = [] {
        std::vector<judged> v;
        for (const wrong_case& c : wrong_cases)
            v.push_back(judge(c.mode));
        return v;
    }();
    return all;
}

TEST(WrongSolutions, EveryOneLosesPoints)
{
    const auto& all = all_judged();
    for (std::size_t c = 0; c < all.size(); ++c) {
        // Kept as a std::string so that == compares the text; two const char pointers would be
        // compared by address.
        std::string mode = wrong_cases[c].mode;
        if (mode == "right")
            EXPECT_EQ(all[c].total, 100) << "the control scores " << all[c].total;
        else
            EXPECT_LT(all[c].total, 100) << "wrong solution " << mode << " (" << wrong_cases[c].mistake
                                         << ") survives: it scores 100 of 100, no test catches it";
    }
}

// This text both locates the table in README and begins the measured one, so the heading there
// must match it byte for byte.
const std::string table_head = "| mode | the mistake | score | loses points on tests |\n|---|---|---|---|\n";

std::string measured_table()
{
    const auto& all = all_judged();
    std::string table = table_head;
    for (std::size_t c = 0; c < all.size(); ++c) {
        std::string lost;
        // A partial score counts as lost too: points of 10, 5 and 0 on tests 0, 1 and 2 add "1, 2"
        // to the row.
        for (int k = 0; k <= 9; ++k)
            if (all[c].points[k] < 10)
                lost += (lost.empty() ? "" : ", ") + std::to_string(k);
        table += std::string("| `") + wrong_cases[c].mode + "` | " + wrong_cases[c].mistake + " | " +
                 std::to_string(all[c].total) + " | " + (lost.empty() ? "none" : lost) + " |\n";
    }
    return table;
}

// README's table of wrong solutions is what the runs above measured.
TEST(WrongSolutions, ReadmeTableIsTrue)
{
    std::string readme = read_file(README_PATH), table;
    std::size_t at = readme.find(table_head);
    ASSERT_NE(at, std::string::npos) << "README has no table of wrong solutions; it should read:\n"
                                     << measured_table();
    // Starts at the heading and takes whole lines for as long as they begin with '|', so the
    // heading is part of the comparison and the first other line ends the table.
    while (at < readme.size() && readme[at] == '|') {
        std::size_t end = readme.find('\n', at);
        // Each piece keeps its newline. A last line without one is taken to the end of the file,
        // and then differs from the measured table, whose rows all end in a newline.
        end = end == std::string::npos ? readme.size() : end + 1;
        table += readme.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(table, measured_table()) << "README's table of wrong solutions should read:\n"
                                       << measured_table();
}

} // namespace
