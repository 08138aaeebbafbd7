// The checker end to end: standard output, exit code and both report files, byte for byte.
#include "harness.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string checker = CHECKER_BIN;
const std::string header = "Problema Numere Duodigit\r\n";
using maybe = std::optional<std::string>;

// With "puncte  ", which ends in two spaces, and 10 this gives "Test 3 puncte   10 puncte": three
// spaces before the points.
std::string verdict(int test, const std::string& message, int points)
{
    return "Test " + std::to_string(test) + " " + message + " " + std::to_string(points) + " puncte\r\n";
}

// Points first, then the test, the reverse of verdict: score_line(5, 4) is "5 4".
std::string score_line(int points, int test)
{
    return std::to_string(points) + " " + std::to_string(test) + "\r\n";
}

// Files for one test: the task input, the expected answer and the contestant's output,
// each left out when absent.
run_options test_files(const maybe& ok, const maybe& out, std::vector<std::string> args = {"duodigit", "3"})
{
    run_options o{.args = std::move(args)};
    o.files["duodigit.in"] = "11\r\n";
    if (ok)
        o.files["duodigit.ok"] = *ok;
    // No value leaves the file out, while an empty string creates an empty one: output_missing and
    // output_empty expect different verdicts.
    if (out)
        o.files["duodigit.out"] = *out;
    return o;
}

// For each report, no value means that it must not exist, "" that it must exist and be empty.
void expect_reports(run_result& r, const maybe& list, const maybe& sheet)
{
    for (auto [name, want] : {std::pair{"PUNCTAJ.TXT", list}, std::pair{"Borderou.rez", sheet}}) {
        SCOPED_TRACE(name);
        if (!want) {
            EXPECT_EQ(r.files.count(name), 0u) << "must not exist";
            continue;
        }
        // Without this stop, files[name] below would insert an empty entry, which would pass for
        // an expected empty report. It leaves this helper only, not the calling test.
        ASSERT_EQ(r.files.count(name), 1u) << "must exist";
        EXPECT_TRUE(same_bytes(*want, r.files[name]));
    }
}

// A judged test in a fresh directory: the whole standard output and, for a verdict,
// the two report files a first run leaves.
struct judged_case {
    const char* name;
    std::vector<std::string> args;
    maybe ok, out;
    std::string stdout_text;
    int code;
    maybe list, sheet;      // report files afterwards
};

void PrintTo(const judged_case& c, std::ostream* os)
{
    *os << c.name;
}

// A row that ends in a verdict with exit code 0. before goes to standard output only: for
// no_arguments the sheet still holds just the header and the verdict of test 0.
judged_case graded(const char* name, maybe ok, maybe out, const std::string& message, int points, int test = 3,
                   std::vector<std::string> args = {"duodigit", "3"}, const std::string& before = "")
{
    return {name, std::move(args), std::move(ok), std::move(out), before + verdict(test, message, points), 0,
            score_line(points, test), header + verdict(test, message, points)};
}

// A row that ends in a runtime error. With reports true both report files must exist but be empty,
// even of the header; with false neither may exist.
judged_case stopped(const char* name, maybe ok, maybe out, const std::string& line, int code, bool reports,
                    std::vector<std::string> args = {"duodigit", "3"}, const std::string& before = "")
{
    maybe empty = reports ? maybe("") : std::nullopt;
    return {name, std::move(args), std::move(ok), std::move(out), before + line, code, empty, empty};
}

// Two pairs, worth 5 points each: "3 1 2 7" keeps the leading pair and loses the trailing one, "4
// 1 2 5" the reverse, and "3 1" alone still earns 5.
const std::string expected = "3 1 2 5";
// Serves as expected answer and as output. The rows want it compared in 32 bits: $FFFFFFFF
// matches, 65535 and $FFFF do not.
const std::string none = "-1";
const std::string nr_test = "nr. test \r\n";

// The test number is the first digit of the second word, split at blanks: "12" gives 1, and the
// single argument "x 7" gives 7. 65539 is 65536 + 3 and would equal 3 in 16 bits, so its row
// expects the leading pair lost. "\x1a" is kept apart from a digit after it, because a hex escape
// takes in every hex digit that follows.
const judged_case judged_cases[] = {
    // the test number from the command line
    graded("test_seven", expected, expected, "puncte  ", 10, 7, {"duodigit", "7"}),
    graded("first_digit_only", expected, expected, "puncte  ", 10, 1, {"duodigit", "12"}),
    graded("words_split_at_blanks", expected, expected, "puncte  ", 10, 7, {"x 7"}),
    graded("words_split_at_tabs", expected, expected, "puncte  ", 10, 8, {"x\t8"}),
    graded("no_arguments", expected, expected, "puncte  ", 10, 0, {}, nr_test),
    graded("one_argument", expected, expected, "puncte  ", 10, 0, {"duodigit"}, nr_test),
    graded("empty_argument_is_no_word", expected, expected, "puncte  ", 10, 0, {"", "7"}, nr_test),
    graded("letter_first", expected, expected, "puncte  ", 10, 0, {"a", "x5"}, nr_test),
    graded("minus_first", expected, expected, "puncte  ", 10, 0, {"a", "-3"}, nr_test),
    graded("plus_alone", expected, expected, "puncte  ", 10, 0, {"a", "+"}, nr_test),
    graded("dollar_alone", expected, expected, "puncte  ", 10, 0, {"a", "$"}, nr_test),
    // the files that must be there
    stopped("ok_missing", std::nullopt, expected, "Runtime error 002 at 0001:005E.\r\n", 2, false),
    stopped("ok_missing_and_no_test_number", std::nullopt, expected, "Runtime error 002 at 0001:005E.\r\n", 2,
            false, {}, nr_test),
    // the verdicts that need no number
    graded("output_missing", expected, std::nullopt, "Fisier de iesire absent", 0),
    graded("output_empty", expected, "", "Fisier de iesire vid", 0),
    graded("output_blanks_only", expected, " \r\n\t\r\n", "Fisier de iesire vid", 0),
    graded("output_ctrl_z_first", expected, "\x1a" "3 1 2 5", "Fisier de iesire vid", 0),
    stopped("output_a_word", expected, "abc", "Runtime error 106 at 0003:0029.\r\n", 106, true),
    // scoring against "3 1 2 5"
    graded("exact", expected, expected, "puncte  ", 10),
    graded("exact_then_blank_lines", expected, "3 1 2 5\r\n\r\n", "puncte  ", 10),
    graded("exact_then_anything", expected, "3 1 2 5 x y 5x", "puncte  ", 10),
    graded("other_blanks", expected, "\r\n3\t1\r\n2  5", "puncte  ", 10),
    graded("signs_zeros_hex", expected, "+3 01 $2 5", "puncte  ", 10),
    graded("trailing_digit_wrong", expected, "3 1 2 7", "puncte  ", 5),
    graded("leading_length_wrong", expected, "4 1 2 5", "puncte  ", 5),
    graded("leading_digit_wrong", expected, "3 2 2 5", "puncte  ", 5),
    graded("two_values", expected, "3 1", "puncte  ", 5),
    graded("three_values", expected, "3 1 2", "puncte  ", 5),
    graded("both_wrong", expected, "1 3 5 2", "puncte  ", 0),
    graded("both_wrong_then_more", expected, "1 3 5 2 9", "Prea multe nr ", 0),
    graded("both_wrong_then_word", expected, "1 3 5 2 x", "Prea multe nr ", 0),
    graded("both_wrong_then_blank_lines", expected, "1 3 5 2\r\n\r\n", "puncte  ", 0),
    graded("both_wrong_then_ctrl_z", expected, "1 3 5 2\x1a 9", "puncte  ", 0),
    graded("minus_one_against_answer", expected, none, "puncte  ", 0),
    graded("minus_one_pair_then_trailing", expected, "-1 1 2 5", "puncte  ", 5),
    graded("wraps_in_16_bits_only", expected, "65539 1 2 5", "puncte  ", 5),
    stopped("bad_fourth_token", expected, "3 1 2 5x", "Runtime error 106 at 0003:00D0.\r\n", 106, true),
    stopped("bad_second_token", expected, "3 x", "Runtime error 106 at 0003:0083.\r\n", 106, true),
    stopped("bad_expected_first", "x", expected, "Runtime error 106 at 0003:0016.\r\n", 106, true),
    stopped("bad_expected_trailing", "3 1 2 y", expected, "Runtime error 106 at 0003:00B5.\r\n", 106, true),
    // scoring against "-1"
    graded("none_none", none, none, "puncte  ", 10),
    graded("none_then_anything", none, "-1 7 7 x", "puncte  ", 10),
    graded("none_as_minus_hex", none, "-$1", "puncte  ", 10),
    graded("none_as_32_bit_hex", none, "$FFFFFFFF", "puncte  ", 10),
    graded("none_is_not_65535", none, "65535", "Valori diferite", 0),
    graded("none_is_not_hex_ffff", none, "$FFFF", "Valori diferite", 0),
    graded("none_against_zero", none, "0", "Valori diferite", 0),
    graded("none_against_answer", none, expected, "Valori diferite", 0),
};

class Judged : public ::testing::TestWithParam<judged_case> {};

TEST_P(Judged, WholeOutputAndReports)
{
    const judged_case& c = GetParam();
    // A new folder for each row, since reports left by another row would be continued.
    temp_dir dir;
    run_result r = run_in(dir.path, checker, test_files(c.ok, c.out, c.args));
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(same_bytes(c.stdout_text, r.out));
    EXPECT_EQ(r.err, "");
    expect_reports(r, c.list, c.sheet);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Judged, ::testing::ValuesIn(judged_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// duodigit.ok is present, so the stop is the input's own: offset 0078, not the 005E of the
// ok_missing rows.
TEST(Checker, InputMissingStopsAtItsOwnCheck)
{
    temp_dir dir;
    run_options o = test_files(expected, expected);
    o.files.erase("duodigit.in");
    run_result r = run_in(dir.path, checker, o);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(same_bytes("Runtime error 002 at 0001:0078.\r\n", r.out));
    expect_reports(r, std::nullopt, std::nullopt);
}

// Report files over several runs.
TEST(Reports, BuildUpOverRunsWithOneHeader)
{
    temp_dir dir;
    // This result is not kept: the reports read after the second run, in the same folder, must
    // hold the lines of both.
    run_in(dir.path, checker, test_files(expected, expected, {"duodigit", "1"}));
    run_result r = run_in(dir.path, checker, test_files(none, expected, {"duodigit", "2"}));
    EXPECT_EQ(r.code, 0);
    expect_reports(r, score_line(10, 1) + score_line(0, 2),
                   header + verdict(1, "puncte  ", 10) + verdict(2, "Valori diferite", 0));
}

TEST(Reports, ExistingFilesAreContinued)
{
    // Puts Ctrl-Z at offset 200. With 127 bytes after it the file has 328, so it is the first of
    // the last 128 and the text is cut there; with 128 after it, it lies one byte too early and
    // stays.
    const std::string earlier(200, 'e');
    struct {
        const char* name;
        std::string list_before, sheet_before;
        // What survives of the earlier text. No line end is added: "10 3" followed by "5 4"
        // becomes "10 35 4".
        std::string list_after, sheet_after;    // the run's own lines follow
    } cases[] = {
        {"empty_sheet_gets_no_header", "", "", "", ""},
        {"no_line_end_is_continued", "10 3", "Test 3", "10 3", "Test 3"},
        {"ctrl_z_cut", "10 1\r\n\x1a junk", "x\x1a", "10 1\r\n", "x"},
        {"ctrl_z_first_of_last_128", earlier + "\x1a" + std::string(127, 'j'), "\x1a", earlier, ""},
        {"ctrl_z_before_last_128_stays", earlier + "\x1a" + std::string(128, 'j'), "",
         earlier + "\x1a" + std::string(128, 'j'), ""},
        {"first_ctrl_z_of_last_128", std::string(10, 'a') + "\x1a" "b\x1a", "", std::string(10, 'a'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_options o = test_files(expected, "3 1 2 7", {"duodigit", "4"});
        o.files["PUNCTAJ.TXT"] = c.list_before;
        o.files["Borderou.rez"] = c.sheet_before;
        run_result r = run_in(dir.path, checker, o);
        EXPECT_EQ(r.code, 0);
        expect_reports(r, c.list_after + score_line(5, 4), c.sheet_after + verdict(4, "puncte  ", 5));
    }
}

// Faults, each made for real.
TEST(Faults, DirectoryInPlaceOfEachFile)
{
    const std::string full = verdict(3, "puncte  ", 10);
    // The verdict is expected before a report fails, and a directory named PUNCTAJ.TXT still
    // leaves an empty Borderou.rez. A directory named duodigit.out counts as an absent output,
    // with exit code 0.
    struct {
        const char* name;
        std::string out;
        int code;
        maybe list, sheet;
    } cases[] = {
        {"duodigit.ok", "Runtime error 005 at 0001:005E.\r\n", 5, std::nullopt, std::nullopt},
        {"duodigit.in", "Runtime error 005 at 0001:0078.\r\n", 5, std::nullopt, std::nullopt},
        {"duodigit.out", verdict(3, "Fisier de iesire absent", 0), 0, score_line(0, 3),
         header + verdict(3, "Fisier de iesire absent", 0)},
        {"PUNCTAJ.TXT", full + "Runtime error 105 at 0002:0058.\r\n", 105, std::nullopt, ""},
        {"Borderou.rez", full + "Runtime error 105 at 0002:008B.\r\n", 105, score_line(10, 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_options o = test_files(expected, expected);
        // A file and a directory cannot share a name; for the two reports there is nothing to
        // erase.
        o.files.erase(c.name);
        o.dirs = {c.name};
        run_result r = run_in(dir.path, checker, o);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(same_bytes(c.out, r.out));
        expect_reports(r, c.list, c.sheet);
    }
}

// Runs the child as nobody when we are root; otherwise permission bits do the work.
void drop_to_nobody()
{
    // The group goes first: once the user is no longer root, setgid to another group is refused.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(125);
}

// Root may read a file whatever its mode, so the child gives up root before the checker runs.
TEST(Faults, ReportFileThatMayBeWrittenButNotRead)
{
    const std::string earlier_list = score_line(10, 1), earlier_sheet = header + verdict(1, "puncte  ", 10);
    temp_dir copy;
    ASSERT_EQ(::chmod(copy.path.c_str(), 0755), 0);
    const std::string their_checker = copy / "checker";
    copy_reachable(checker, their_checker);
    for (const char* name : {"PUNCTAJ.TXT", "Borderou.rez"}) {
        SCOPED_TRACE(name);
        temp_dir dir;
        ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
        run_options o = test_files(expected, expected);
        o.files["PUNCTAJ.TXT"] = earlier_list;
        o.files["Borderou.rez"] = earlier_sheet;
        // chown needs root, so the drop comes last. The bare names count on the child being in the
        // test folder already. Mode 0222 goes to one report at a time.
        o.in_child = [&] {
            if (::geteuid() == 0 && (::chown("PUNCTAJ.TXT", 65534, 65534) != 0 ||
                                     ::chown("Borderou.rez", 65534, 65534) != 0))
                ::_exit(125);
            ::chmod(name, 0222);
            drop_to_nobody();
        };
        run_result r = run_in(dir.path, their_checker, o);
        // 125 comes from the steps above, 126 and 127 by custom from a failed exec: none tells
        // anything about the reports.
        if (r.code == 125 || r.code == 126 || r.code == 127)
            GTEST_SKIP() << "cannot run the checker as an unprivileged user from " << copy.path << " (exit "
                         << r.code << "): TMPDIR lies in a folder that user cannot enter";
        const std::string full = verdict(3, "puncte  ", 10);
        // An unreadable list stops the run before either report gains a line; with an unreadable
        // sheet the list already has its "10 3".
        if (std::string(name) == "PUNCTAJ.TXT") {
            EXPECT_TRUE(same_bytes(full + "Runtime error 105 at 0002:0058.\r\n", r.out));
            ::chmod((dir / name).c_str(), 0644);
            // Read again under mode 0644: the run's own copy was taken while the file was still
            // 0222.
            r.files[name] = read_file(dir / name);
            expect_reports(r, earlier_list, earlier_sheet);
        } else {
            EXPECT_TRUE(same_bytes(full + "Runtime error 105 at 0002:008B.\r\n", r.out));
            ::chmod((dir / name).c_str(), 0644);
            r.files[name] = read_file(dir / name);
            expect_reports(r, earlier_list + score_line(10, 3), earlier_sheet);
        }
        EXPECT_EQ(r.code, 105);
    }
}

TEST(Faults, NoFreeHandleIs004)
{
    temp_dir dir;
    run_options o = test_files(expected, expected);
    o.in_child = [] {
        // A limit of 4 allows descriptors 0 to 3. With duodigit.ok on 3, opening duodigit.in is
        // what fails, hence offset 0078. The test process keeps its own limit.
        struct rlimit lim = {4, 4};     // standard files and duodigit.ok only
        ::setrlimit(RLIMIT_NOFILE, &lim);
    };
    run_result r = run_in(dir.path, checker, o);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(same_bytes("Runtime error 004 at 0001:0078.\r\n", r.out));
}

TEST(Faults, StandardOutputOnAFullDevice)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not there";
    temp_dir dir;
    run_options o = test_files(expected, expected);
    o.stdout_path = "/dev/full";
    run_result r = run_in(dir.path, checker, o);
    EXPECT_EQ(r.code, 101);
    expect_reports(r, "", "");   // created, and nothing reached them
}

TEST(Faults, FullDiskAtTheClose)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    temp_dir dir;
    // The mount hides what the folder held, so the test's files are written after it and not
    // handed to run_in.
    if (::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    for (const auto& [name, bytes] : test_files(expected, expected).files)
        ASSERT_TRUE(write_file(dir / name, bytes));
    {
        // fill the disk to the last byte
        std::string block(4096, 'f');
        FILE* fill = std::fopen((dir / "fill").c_str(), "wb");
        ASSERT_NE(fill, nullptr);
        // Unbuffered, so that each fwrite reaches the disk at once and its count tells whether the
        // bytes fitted.
        std::setvbuf(fill, nullptr, _IONBF, 0);
        // Whole blocks until one does not fit, then single bytes: a smaller gap left over could
        // take the short report lines.
        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size()) {
        }
        while (std::fwrite("f", 1, 1, fill) == 1) {
        }
        std::fclose(fill);
    }
    run_result r = run_in(dir.path, checker, {.args = {"duodigit", "3"}});
    ::umount(dir.path.c_str());
    EXPECT_EQ(r.code, 101);
    EXPECT_TRUE(same_bytes(verdict(3, "puncte  ", 10) + "Runtime error 101 at 0002:0064.\r\n", r.out));
}

TEST(Faults, BreakWhileBlockedOnAFifo)
{
    for (bool with_number : {true, false}) {
        SCOPED_TRACE(with_number ? "test 3" : "no test number");
        temp_dir dir, capture;
        ASSERT_EQ(::mkfifo((dir / "duodigit.out").c_str(), 0644), 0);
        // No regular output file is asked for, since the FIFO already has that name.
        run_options o = test_files(expected, std::nullopt, with_number ? std::vector<std::string>{"duodigit", "3"}
                                                                       : std::vector<std::string>{});
        int pid = start_in(dir.path, checker, o, capture.path);
        // stopped once the kernel holds it in the FIFO's open, waiting for a writer
        std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
        // Polls 6000 times at 10 ms, one minute at most. An earlier signal could end the checker
        // before it opens its output.
        for (int i = 0; i < 6000 && read_file(wchan) != "wait_for_partner"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // EXPECT and not ASSERT, so that the child is still interrupted and waited for when this
        // fails.
        EXPECT_EQ(read_file(wchan), "wait_for_partner") << "the checker never opened its output";
        ::kill(pid, SIGINT);
        run_result r = wait_run(pid, dir.path, capture.path, o);
        EXPECT_EQ(r.code, 255);
        EXPECT_TRUE(same_bytes(with_number ? "" : nr_test, r.out));
        // Both reports must exist although the output's open never finished: they are created
        // before it.
        expect_reports(r, "", "");
    }
}

TEST(Checker, ThirtyMegabytesOfBlanksBeforeTheAnswer)
{
    std::string padded;
    // 7,864,320 pieces of four bytes, two kinds in turn, make 31,457,280 bytes of blanks.
    for (int i = 0; i < 30 * 1024 * 1024 / 4; ++i)
        padded += i % 2 ? "  \r\n" : " \t  ";
    temp_dir dir;
    run_result r = run_in(dir.path, checker, test_files(expected, padded + expected));
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(same_bytes(verdict(3, "puncte  ", 10), r.out));
}

} // namespace
