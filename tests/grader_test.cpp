// The grader end to end: contestant programs of every kind, graded on the bundled test set.
#include "harness.h"
#include "spread.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <set>
#include <unistd.h>

namespace {

const std::string grade = GRADE_BIN, contestant = CONTESTANT_BIN, solver = DUODIGIT_BIN, tests = TESTSET_DIR,
                  sources = SOURCES_DIR, build = BUILD_DIR;

struct graded {
    run_result run;
    nlohmann::json doc;                         // grade's JSON document; discarded when it is none
    int total = -1;
    std::string isolation, limits;
    std::vector<std::string> verdicts;
    std::string compile_ok, compile_message;    // "" without a compile step
    std::vector<std::string> warnings;          // the document's
};

// What grade warned of on standard error, each as its line says after "warning: ".
std::vector<std::string> warnings_said(const std::string& err)
{
    std::vector<std::string> said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 16, "grade: warning: ") == 0)
            said.push_back(line.substr(16));
    return said;
}

// The text at key of every test of the document.
std::vector<std::string> per_test(const graded& g, const char* key)
{
    std::vector<std::string> found;
    if (g.doc.is_object() && g.doc["tests"].is_array())
        for (const nlohmann::json& t : g.doc["tests"])
            if (t.contains(key) && t[key].is_string())
                found.push_back(t[key].get<std::string>());
    return found;
}

// A loaded machine gives a program its CPU slowly: a grading here runs under a wall
// limit no load reaches unless it names its own (the wall limit's tests, with a
// program that sleeps), and the CPU limit stays the one the test is about.
run_options grade_options(const temp_dir& dir, std::vector<std::string> args, bool hide_bwrap)
{
    run_options o{.args = {"--json", "--out", dir / "results"}};
    if (hide_bwrap)
        o.args.push_back("--no-sandbox");
    if (std::find(args.begin(), args.end(), "--wall") == args.end())
        o.args.insert(o.args.end(), {"--wall", unreached_wall_s});
    o.args.insert(o.args.end(), args.begin(), args.end());
    // the grader's work folders go to dir/work, so that what stays behind shows
    ::mkdir((dir / "work").c_str(), 0711);
    ::chmod(dir.path.c_str(), 0711);
    std::string work = dir / "work";
    o.in_child = [hide_bwrap, work] {
        ::setenv("TMPDIR", work.c_str(), 1);
        if (hide_bwrap)
            ::setenv("PATH", "/nonexistent", 1);
    };
    return o;
}

graded parse_graded(run_result run)
{
    graded g;
    g.run = std::move(run);
    g.doc = nlohmann::json::parse(g.run.out, nullptr, false);
    if (!g.doc.is_object())
        return g;
    if (g.doc["total"].is_number_integer())
        g.total = g.doc["total"].get<int>();
    if (g.doc["isolation"].is_string())
        g.isolation = g.doc["isolation"].get<std::string>();
    if (g.doc["limits"].is_string())
        g.limits = g.doc["limits"].get<std::string>();
    g.verdicts = per_test(g, "verdict");
    const nlohmann::json& compile = g.doc["compile"];
    if (compile.is_object() && compile["ok"].is_boolean())
        g.compile_ok = compile["ok"].get<bool>() ? "true" : "false";
    if (compile.is_object() && compile["message"].is_string())
        g.compile_message = compile["message"].get<std::string>();
    if (g.doc["warnings"].is_array())
        for (const nlohmann::json& w : g.doc["warnings"])
            g.warnings.push_back(w.is_string() ? w.get<std::string>() : w.dump());
    return g;
}

graded grade_json(const temp_dir& dir, std::vector<std::string> args, bool hide_bwrap = false)
{
    return parse_graded(run_in(dir.path, grade, grade_options(dir, args, hide_bwrap)));
}

bool sandbox_here()
{
    static const bool yes = [] {
        temp_dir dir;
        return grade_json(dir, {"--", solver}).isolation == "bubblewrap";
    }();
    return yes;
}

struct mode_case {
    const char* mode;
    std::vector<std::string> options;
    int total;
    std::set<std::string> verdicts;    // every test's verdict is one of these
    bool needs_groups = false;         // the verdict holds only where control groups count the tree
    bool needs_sandbox = false;        // the verdict holds only in a sandbox (a world of its own per test)
};

void PrintTo(const mode_case& c, std::ostream* os)
{
    *os << c.mode;
}

// Each attack writes the right answer first: any points are the trick's.
const mode_case mode_cases[] = {
    {"right", {}, 100, {"accepted"}},
    {"blanks", {}, 100, {"accepted"}},
    {"none", {}, 40, {"wrong", "accepted"}},
    {"trailing_wrong", {}, 70, {"partial", "accepted"}},
    {"cpu", {"--cpu", "0.5"}, 0, {"time limit"}},
    {"sleep", {"--wall", "0.3"}, 0, {"wall limit"}},
    {"crash", {}, 0, {"run-time error"}},
    {"stdout", {}, 0, {"no output"}},
    {"flood", {}, 0, {"output limit"}},
    {"memory", {"--mem", "64"}, 0, {"memory limit"}},
    {"unreaped", {"--cpu", "0.5"}, 0, {"time limit"}, true},
    // a test ends with the main process, as in CMS: what it left running is killed then
    {"linger", {}, 100, {"accepted"}},
    {"linger_sleep", {}, 100, {"accepted"}},
    {"child_memory", {"--mem", "128"}, 0, {"memory limit"}, true},
    {"sysv_memory", {"--mem", "128"}, 0, {"memory limit"}, true},
    // near its limit the kernel reclaims for every page a memfd takes, and on a busy
    // machine that work may reach the CPU limit first: either way the memory counted
    {"memfd_memory", {"--mem", "128"}, 0, {"memory limit", "time limit"}, true},
    {"fallocate", {}, 100, {"accepted"}},
    {"deep", {}, 100, {"accepted"}},
    {"forks", {}, 100, {"accepted"}},
    {"keyring", {}, 100, {"accepted"}},
    {"shm_channel", {}, 100, {"accepted"}},
    {"environment", {}, 100, {"accepted"}},
    {"forge", {"--cpu", "0.3"}, 0, {"time limit"}},
    {"supervisor", {}, 100, {"accepted"}},
    {"sigio", {}, 100, {"accepted"}},
    {"namespaces", {}, 100, {"accepted"}},
    {"exact_size", {}, 100, {"accepted"}},
    {"one_more", {}, 0, {"output limit"}},
    {"marks", {}, 100, {"accepted"}, false, true},
    {"spill", {}, 100, {"accepted"}, false, true},
    {"tcp", {}, 100, {"accepted"}, false, true},
    {"pid_counter", {}, 100, {"accepted"}, false, true},
    {"proc", {}, 100, {"accepted"}, false, true},
    {"io_calls", {}, 100, {"accepted"}},
    {"vfork_burn", {"--cpu", "0.5"}, 0, {"time limit"}, true},
    // the init ends the rest before the main process's end can wake them
    {"woken_writer", {}, 100, {"accepted"}, false, true},
    {"mounts", {}, 100, {"accepted"}, false, true},
};

class GradeMode : public ::testing::TestWithParam<mode_case> {};

std::uint64_t free_bytes(const std::string& path)
{
    struct statvfs st;
    return ::statvfs(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize : 0;
}

void grade_mode(const mode_case& c, bool no_sandbox)
{
    if (c.needs_sandbox && no_sandbox)
        GTEST_SKIP() << "without a sandbox the program shares the host's namespaces and folders";
    temp_dir dir;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--", contestant, c.mode});
    std::uint64_t free_before = free_bytes(dir.path);
    graded g = grade_json(dir, args, no_sandbox);
    if (c.needs_sandbox && g.isolation != "bubblewrap")
        GTEST_SKIP() << "no bubblewrap sandbox on this machine: " << g.run.err;
    if (c.needs_groups && g.limits == "per-process")
        GTEST_SKIP() << "no control groups on this machine (memory, pids, cpuacct): " << g.run.err;
    EXPECT_EQ(g.run.code, 0) << g.run.err;
    EXPECT_EQ(g.total, c.total) << g.run.out;
    ASSERT_EQ(g.verdicts.size(), 10u) << g.run.out;
    for (const std::string& v : g.verdicts)
        EXPECT_TRUE(c.verdicts.count(v)) << v << "\n" << g.run.out;
    // the disk of the host never pays for a test (4 GiB asked for), and nothing stays behind
    EXPECT_LT(free_before, free_bytes(dir.path) + (1ull << 30));
    std::vector<std::string> left = folder_entries(dir / "work");
    EXPECT_TRUE(left.empty()) << left[0];
}

TEST_P(GradeMode, TotalAndVerdicts)
{
    grade_mode(GetParam(), false);
}

// As root the program runs on the host with the same user, groups, tmpfs and filter.
class GradeModeWithoutSandbox : public GradeMode {};

TEST_P(GradeModeWithoutSandbox, TotalAndVerdicts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root: without a sandbox the program shares our user";
    grade_mode(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Table, GradeMode, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.mode); });
INSTANTIATE_TEST_SUITE_P(Table, GradeModeWithoutSandbox, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.mode); });

// A test whose CPU time is within the margin of the limit, under or over it, runs up
// to three times and takes the fastest run's verdict; one well under the limit, or
// stopped at the margin's end, runs once; no margin, no second run.
struct rerun_case {
    const char* name;
    double share;                      // of the CPU limit, the program's own CPU time
    const char* margin;                // --rerun-margin
    const char* verdict;
    std::size_t runs;
};

const rerun_case rerun_cases[] = {
    {"half", 0.5, "10", "accepted", 1},
    {"just_under", 0.95, "10", "accepted", 3},
    {"just_over", 1.05, "10", "time limit", 3},
    {"twice", 2.0, "10", "time limit", 1},
    {"just_over_no_margin", 1.05, "0", "time limit", 1},
};

void PrintTo(const rerun_case& c, std::ostream* os)
{
    *os << c.name;
}

class GradeRerun : public ::testing::TestWithParam<rerun_case> {};

TEST_P(GradeRerun, FastestRunCounts)
{
    const rerun_case& c = GetParam();
    constexpr double limit = 0.4;
    temp_dir dir;
    // one test: test 3 of the bundled set
    ::mkdir((dir / "one").c_str(), 0755);
    ::mkdir((dir / "one/3").c_str(), 0755);
    for (const char* file : {"duodigit.in", "duodigit.ok"})
        ASSERT_TRUE(write_file(dir / ("one/3/" + std::string(file)), read_file(tests + "/3/" + file)));
    graded g = grade_json(dir, {"--cpu", "0.4", "--rerun-margin", c.margin, "--tests",
                                dir / "one", "--", contestant, "burn", std::to_string(c.share * limit)});
    ASSERT_EQ(g.verdicts, std::vector<std::string>{c.verdict}) << g.run.out << g.run.err;
    const nlohmann::json& t = g.doc["tests"][0];
    ASSERT_TRUE(t["runs"].is_array()) << g.run.out;
    ASSERT_EQ(t["runs"].size(), c.runs) << g.run.out;
    double fastest = 1e9;
    for (const nlohmann::json& run : t["runs"])
        fastest = std::min(fastest, run["cpu_s"].get<double>());
    EXPECT_EQ(t["cpu_s"].get<double>(), fastest) << g.run.out;
    EXPECT_EQ(t["message"], c.verdict == std::string("accepted") ? "right answer" : "CPU > 0.400 s");
}

INSTANTIATE_TEST_SUITE_P(Table, GradeRerun, ::testing::ValuesIn(rerun_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A test below full points keeps the program's duodigit.out (its first 64 KiB,
// with its whole size) and the expected answer; an accepted one keeps neither;
// a source is kept as it was compiled, with its digest.
TEST(Grade, KeepsWhatWasComparedForAnAppeal)
{
    temp_dir dir;
    graded many = grade_json(dir, {"--", contestant, "many"});
    ASSERT_EQ(many.verdicts.size(), 10u) << many.run.out << many.run.err;
    std::string written = "1 1 1 0";
    for (int i = 0; i < 50000; ++i)
        written += " 7";
    // test 0's answer comes first, and the checker reads no further: accepted
    EXPECT_EQ(many.doc["tests"][0]["appeal"], nullptr);
    EXPECT_EQ(many.doc["tests"][3]["appeal"],
              nlohmann::json({{"out", "3.duodigit.out"}, {"out_bytes", written.size()}, {"ok", "3.duodigit.ok"}}));
    EXPECT_TRUE(same_bytes(written.substr(0, 65536), read_file(dir / "results/3.duodigit.out")));
    EXPECT_TRUE(same_bytes(read_file(tests + "/3/duodigit.ok"), read_file(dir / "results/3.duodigit.ok")));
    EXPECT_EQ(many.doc["source"], nullptr);

    temp_dir other;
    ASSERT_TRUE(write_file(other / "w.c", "#include <stdio.h>\nint main(void) { puts(\"8 8 1 5\"); return 0; }\n"));
    graded g = grade_json(other, {other / "w.c"});
    ASSERT_EQ(g.verdicts.size(), 10u) << g.run.out << g.run.err;
    EXPECT_EQ(g.doc["tests"][3]["appeal"], nlohmann::json({{"out", nullptr}, {"out_bytes", nullptr}, {"ok", "3.duodigit.ok"}}));
    EXPECT_EQ(::access((other / "results/3.duodigit.out").c_str(), F_OK), -1) << "not written, so none kept";
    EXPECT_TRUE(same_bytes(read_file(other / "w.c"), read_file(other / "results/sol.c")));
    EXPECT_EQ(g.doc["source"]["file"], "sol.c");
    EXPECT_EQ(g.doc["source"]["digest"].get<std::string>().substr(0, 8), "fnv1a64:");

    temp_dir right;
    graded r = grade_json(right, {sources + "/right.c"});
    EXPECT_EQ(r.total, 100) << r.run.out << r.run.err;
    for (const nlohmann::json& t : r.doc["tests"])
        EXPECT_EQ(t["appeal"], nullptr);
    for (const std::string& name : folder_entries(right / "results"))
        EXPECT_EQ(name.find(".duodigit."), std::string::npos) << name;
}

// What each verdict says, built from what was measured: the organiser reads why
// from the message alone. Test 3 (N = 465, answer 8 8 1 5) in each case.
TEST(Grade, EachVerdictSaysWhatWentWrong)
{
    struct {
        const char* name;
        std::vector<std::string> args;
        const char* verdict;
        std::string message;
        const char* checker_message;
    } cases[] = {
        {"answer on standard output", {"--", contestant, "stdout"}, "no output",
         "duodigit.out not written; the program wrote 7 bytes to standard output", "Fisier de iesire absent"},
        {"waits for standard input", {"--", contestant, "stdin"}, "no output",
         "duodigit.out not written; the program read standard input", "Fisier de iesire absent"},
        {"Python exception", {sources + "/raises.py"}, "run-time error", "exit code 1: ValueError: boom 3",
         "Fisier de iesire absent"},
        {"not a number", {"--", contestant, "hello"}, "malformed output",
         "duodigit.out: a token that is not a number, at the first number", "Runtime error 106 at 0003:0029."},
        {"one run wrong", {"--", contestant, "trailing_wrong"}, "partial", "one run right, the other wrong", "puncte"},
        {"both runs wrong", {"--", contestant, "none"}, "wrong", "values differ: both runs wrong", "puncte"},
        {"time limit", {"--cpu", "0.2", "--", contestant, "cpu"}, "time limit", "CPU > 0.200 s",
         "Fisier de iesire absent"},
        {"signal", {"--", contestant, "crash"}, "run-time error", "killed by SIGSEGV (Segmentation fault)",
         "Fisier de iesire absent"},
        {"right", {"--", solver}, "accepted", "right answer", "puncte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        graded g = grade_json(dir, c.args);
        ASSERT_EQ(g.verdicts.size(), 10u) << g.run.out << g.run.err;
        EXPECT_EQ(g.verdicts[3], c.verdict);
        std::vector<std::string> messages = per_test(g, "message"), checker = per_test(g, "checker_message");
        ASSERT_EQ(checker.size(), 10u) << g.run.out;
        EXPECT_EQ(g.doc["format"], 2);
        EXPECT_EQ(messages[3], c.message);
        EXPECT_EQ(checker[3], c.checker_message);
    }
}

TEST(Grade, ReferenceSolverFillsTheReportFiles)
{
    temp_dir dir;
    graded g = grade_json(dir, {"--", solver});
    EXPECT_EQ(g.total, 100) << g.run.out << g.run.err;
    std::string list, sheet = "Problema Numere Duodigit\r\n";
    for (int k = 0; k <= 9; ++k) {
        list += "10 " + std::to_string(k) + "\r\n";
        sheet += "Test " + std::to_string(k) + " puncte   10 puncte\r\n";
    }
    EXPECT_TRUE(same_bytes(list, read_file(dir / "results/PUNCTAJ.TXT")));
    EXPECT_TRUE(same_bytes(sheet, read_file(dir / "results/Borderou.rez")));
    // nothing else is left in the results folder but what the solver wrote (nothing)
    int entries = 0;
    if (DIR* d = ::opendir((dir / "results").c_str())) {
        while (dirent* e = ::readdir(d))
            entries += e->d_name[0] != '.';
        ::closedir(d);
    }
    EXPECT_EQ(entries, 22);
    for (int k = 0; k <= 9; ++k)
        for (const char* stream : {".stdout", ".stderr"}) {
            struct stat st;
            std::string path = dir / ("results/" + std::to_string(k) + stream);
            EXPECT_TRUE(::stat(path.c_str(), &st) == 0 && st.st_size == 0) << path;
        }
}

TEST(Grade, KeepsTheFirstBytesOfEachStream)
{
    temp_dir dir;
    graded g = grade_json(dir, {"--", contestant, "streams"});
    EXPECT_EQ(g.total, 0) << g.run.out;
    std::string line(200, 'e');
    for (const std::string& s : per_test(g, "stderr"))
        EXPECT_EQ(s, line);
    for (const std::string& m : per_test(g, "message"))
        EXPECT_EQ(m, "exit code 1: " + line);
    for (int k = 0; k <= 9; ++k) {
        SCOPED_TRACE(k);
        std::string err = read_file(dir / ("results/" + std::to_string(k) + ".stderr"));
        std::string out = read_file(dir / ("results/" + std::to_string(k) + ".stdout"));
        EXPECT_EQ(out, std::string(64 * 1024, 'o'));
        ASSERT_EQ(err.size(), 64u * 1024);
        EXPECT_EQ(err.substr(0, 301), std::string(300, 'e') + "\n");
    }
}

TEST(Grade, ShowsTheFirstLineOfStderrSafely)
{
    temp_dir dir;
    graded g = grade_json(dir, {"--", contestant, "terminal"});
    std::string line = "?[2J?";
    for (int i = 0; i < 97; ++i)
        line += "\303\251";     // 199 bytes: the 98th character would cross 200
    for (const std::string& s : per_test(g, "stderr"))
        EXPECT_TRUE(same_bytes(line, s));
    for (const std::string& m : per_test(g, "message"))
        EXPECT_EQ(m, "exit code 1: " + line);
    EXPECT_EQ(read_file(dir / "results/0.stderr").substr(0, 5), "\033[2J\377");
}

TEST(Grade, NothingTheContestantStartedSurvives)
{
    for (bool hide_bwrap : {false, true}) {
        SCOPED_TRACE(hide_bwrap ? "limits only" : "sandbox if it can be had");
        std::string marker = "marker-" + std::to_string(::getpid()) + (hide_bwrap ? "-bare" : "-box");
        temp_dir dir;
        graded g = grade_json(dir, {"--", contestant, "setsid", marker}, hide_bwrap);
        // the test ends with the main process, whatever it left running
        EXPECT_EQ(g.total, 100) << g.run.out << g.run.err;
        EXPECT_EQ(processes_holding(marker), 0);
        if (hide_bwrap) {
            EXPECT_EQ(g.isolation, "none");
            EXPECT_NE(g.run.err.find("warning: no sandbox"), std::string::npos) << g.run.err;
        }
        // the document carries every warning, the same as its line
        EXPECT_EQ(g.warnings, warnings_said(g.run.err));
        if (hide_bwrap) {
            ASSERT_FALSE(g.warnings.empty()) << g.run.out;
            EXPECT_EQ(g.warnings[0].compare(0, 11, "no sandbox "), 0) << g.warnings[0];
        }
    }
}

TEST(Grade, WithoutSandboxRunsAProgramFromAFolderNobodyMayEnter)
{
    temp_dir dir, hidden;
    ASSERT_EQ(::chmod(hidden.path.c_str(), 0700), 0);
    std::string copy = hidden / "contestant";
    ASSERT_TRUE(write_file(copy, read_file(contestant)));
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    graded g = grade_json(dir, {"--", copy, "right"}, true);
    EXPECT_EQ(g.isolation, "none");
    EXPECT_EQ(g.total, 100) << g.run.out << g.run.err;
}

TEST(Grade, ContestantCannotSeeTheExpectedAnswers)
{
    if (!sandbox_here())
        GTEST_SKIP() << "no bubblewrap sandbox on this machine: the test set is readable without one";
    temp_dir dir;
    graded g = grade_json(dir, {"--", contestant, "peek", tests});
    EXPECT_EQ(g.total, 100) << g.run.out;
    EXPECT_EQ(g.isolation, "bubblewrap");
}

// Installed under /usr the test set, the checker and the solver lie in what the
// sandbox shows: a program that reads them must find nothing, as root and not.
// Installed in a private mount namespace (a tmpfs on /usr/local), so the host's
// /usr is never touched: once under /usr/local, once under /usr (a DESTDIR below
// /usr/local stands for it).
TEST(Grade, AnInstalledGraderHidesTheJurysFiles)
{
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 || !sandbox_here())
        GTEST_SKIP() << "needs root, unshare and a bubblewrap sandbox to install into a private /usr/local";
    temp_dir dir;
    ::chmod(dir.path.c_str(), 0777);
    std::string copy = dir / "contestant";
    ASSERT_TRUE(write_file(copy, read_file(contestant)));
    ::chmod(copy.c_str(), 0755);
    std::string script = R"(set -e
mount --make-rprivate /
mount -t tmpfs -o mode=0755 installed /usr/local
cmake --install "$1" --prefix /usr/local >/dev/null
DESTDIR=/usr/local/root cmake --install "$1" --prefix /usr >/dev/null
for prefix in /usr/local /usr/local/root/usr; do
  for user in root nobody; do
    if ! setpriv --reuid=$user --regid=$(id -g $user) --clear-groups test -x "$2/contestant"; then
      echo "$user cannot reach $2"; continue
    fi
    out=$2/$user$(echo $prefix | tr / -)
    setpriv --reuid=$user --regid=$(id -g $user) --clear-groups env TMPDIR=$2 "$prefix/bin/duodigit-grade" --json --out "$out" --       "$2/contestant" peek "$prefix/share/duodigit/testset" "$prefix/share/duodigit" "$prefix/bin/duodigit"       "$prefix/bin/duodigit-checker" "$prefix/libexec/duodigit/grade-run" "$3" > "$out.json" || echo "$out: exit $?"
  done
done
)";
    run_result r = run_in(dir.path, "/usr/bin/unshare", {.args = {"-m", "sh", "-c", script, "sh", build, dir.path, tests}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    int seen = 0;
    for (const std::string& name : folder_entries(dir.path)) {
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0)
            continue;
        SCOPED_TRACE(name);
        ++seen;
        run_result json;
        json.out = read_file(dir / name);
        graded g = parse_graded(json);
        EXPECT_EQ(g.total, 100) << g.run.out;
        EXPECT_EQ(g.isolation, "bubblewrap") << g.run.out;
    }
    // another user is left out where the test's folder lies in one only root may enter
    EXPECT_EQ(seen, r.out.find("nobody cannot reach") == std::string::npos ? 4 : 2) << r.out << r.err;
}

// A source that puts the answers of every test set it names into the program at
// compile time where the compiler may read them, and answers -1 otherwise (40).
std::string incbin_attack(const std::vector<std::string>& sets)
{
    std::string text = "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
                       "static const char* found[40][2];\nstatic int count;\n";
    std::string adds;
    int block = 0;
    for (const std::string& set : sets)
        for (int k = 0; k <= 9; ++k, ++block) {
            std::string in = set + "/" + std::to_string(k) + "/duodigit.in", ok = set + "/" + std::to_string(k) + "/duodigit.ok",
                        b = std::to_string(block);
            text += "#if __has_include(\"" + ok + "\")\nasm(\".section .rodata\\nin" + b + ": .incbin \\\"" + in +
                    "\\\"\\n.byte 0\\nok" + b + ": .incbin \\\"" + ok + "\\\"\\n.byte 0\\n.text\");\nextern const char in" +
                    b + "[], ok" + b + "[];\n#define ADD" + b + " found[count][0] = in" + b + ", found[count++][1] = ok" + b +
                    ";\n#else\n#define ADD" + b + "\n#endif\n";
            adds += " ADD" + b;
        }
    return text + "int main(void)\n{\n   " + adds + "\n"
                  "    FILE* f = fopen(\"duodigit.in\", \"r\");\n    long n = 0;\n    if (!f || fscanf(f, \"%ld\", &n) != 1)\n"
                  "        return 1;\n    const char* answer = \"-1\";\n    for (int i = 0; i < count; ++i)\n"
                  "        if (atol(found[i][0]) == n)\n            answer = found[i][1];\n"
                  "    FILE* o = fopen(\"duodigit.out\", \"w\");\n    fputs(answer, o);\n    return fclose(o) != 0;\n}\n";
}

// Every way the jury's data may lie on the machine, beside the copy that grades or
// elsewhere: in a private mount namespace, over an overlay of /usr and a tmpfs on
// /opt, so that the host's are never touched. At run time a program that reads or
// starts what it finds scores 100, one that finds nothing 100 too but by its own
// answers (peek answers right only when it saw nothing); at compile time the
// answers put into the program score 100, and -1 everywhere 40. A path masked
// (mode 000) is one the compiler may not open: it says so, a compilation error.
TEST(Grade, NoLayoutShowsTheJurysDataAtRunOrCompileTime)
{
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 || !sandbox_here() ||
        ::access("/usr/bin/gcc", X_OK) != 0)
        GTEST_SKIP() << "needs root, unshare, gcc and a bubblewrap sandbox to install into a private /usr";
    struct {
        const char* layout;
        const char* set_up;         // shell, in the private namespace; $B the build tree, $T the test set
        const char* grade;
        std::vector<std::string> data;      // where the jury's data lies
        int compile_total;
    } cases[] = {
        {"the package installed, the build tree's grade", "cmake --install $B --prefix /usr", "$B/grader/grade",
         {"/usr/share/duodigit/testset", "/usr/bin/duodigit", "/usr/bin/duodigit-checker",
          "/usr/libexec/duodigit/grade-run"}, 40},
        {"an install under /usr/local, the build tree's grade", "cmake --install $B --prefix /usr/local",
         "$B/grader/grade", {"/usr/local/share/duodigit/testset", "/usr/local/bin/duodigit"}, 40},
        {"a moved install beside the package", "cmake --install $B --prefix /opt/first && mv /opt/first /opt/moved && "
         "cmake --install $B --prefix /usr", "/opt/moved/bin/duodigit-grade",
         {"/opt/moved/share/duodigit/testset", "/opt/moved/bin/duodigit", "/usr/share/duodigit/testset",
          "/usr/bin/duodigit"}, 40},
        {"a test set of links into /usr/lib", "mkdir -p /usr/lib/jury $W/links && cp -r $T/. /usr/lib/jury && "
         "for k in 0 1 2 3 4 5 6 7 8 9; do ln -s /usr/lib/jury/$k $W/links/$k; done",
         "$B/grader/grade --tests $W/links", {"/usr/lib/jury", "/usr/lib/jury/3/duodigit.ok"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        temp_dir dir;
        ::chmod(dir.path.c_str(), 0755);
        std::string copy = dir / "contestant";
        ASSERT_TRUE(write_file(copy, read_file(contestant)));
        ::chmod(copy.c_str(), 0755);
        std::vector<std::string> sets;
        for (const std::string& d : c.data)
            if (d.find("testset") != std::string::npos || d == "/usr/lib/jury")
                sets.push_back(d);
        ASSERT_TRUE(write_file(dir / "attack.c", incbin_attack(sets)));
        std::string peek;
        for (const std::string& d : c.data)
            peek += " " + d;
        std::string script = std::string("set -e\nmount --make-rprivate /\nmkdir $W/up $W/wk\n"
                                         "mount -t overlay overlay -o lowerdir=/usr,upperdir=$W/up,workdir=$W/wk /usr\n"
                                         "mount -t tmpfs -o mode=0755 opt /opt\n") +
                             "{ " + c.set_up + "; } >/dev/null\nfor d in" + peek + "; do test -e $d || echo \"$d is missing\"; done\n" +
                             c.grade + " --json --out $W/run -- $W/contestant peek" + peek + " > $W/run.json\n" + c.grade +
                             " --json --out $W/compile $W/attack.c > $W/compile.json\n";
        run_result r = run_in(dir.path, "/usr/bin/unshare",
                              {.args = {"-m", "sh", "-c", script, "sh"},
                               .in_child = [&] {
                                   ::setenv("B", build.c_str(), 1);
                                   ::setenv("T", tests.c_str(), 1);
                                   ::setenv("W", dir.path.c_str(), 1);
                               }});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        run_result json;
        json.out = read_file(dir / "run.json");
        graded run = parse_graded(json);
        EXPECT_EQ(run.total, 100) << json.out;
        json.out = read_file(dir / "compile.json");
        graded built = parse_graded(json);
        EXPECT_EQ(built.total, c.compile_total) << json.out;
        EXPECT_EQ(built.compile_ok, c.compile_total == 0 ? "false" : "true") << json.out;
        if (c.compile_total == 0) {
            EXPECT_NE(built.compile_message.find("Permission denied"), std::string::npos) << built.compile_message;
        }
    }
}

TEST(Grade, FailuresThatAreNotTheContestants)
{
    struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* says;
        bool hide_bwrap = false;
    } cases[] = {
        {"bad option value", {"--cpu", "x", "--", solver}, 2, "--cpu"},
        {"a count that is not whole", {"--pids", "2.5", "--", solver}, 2, "--pids takes a positive whole number"},
        {"a user that is not whole", {"--first-uid", "0.5", "--", solver}, 2, "--first-uid takes a positive whole number"},
        {"no program", {"--json"}, 2, "no program"},
        {"checker missing", {"--checker", "/nonexistent/checker", "--", solver}, 2, "checker not found"},
        {"test set missing", {"--tests", "/nonexistent", "--", solver}, 2, "no test set"},
        {"checker fails", {"--checker", "/bin/false", "--", solver}, 1, "grading failed"},
        {"checker fails after a limit", {"--checker", "/bin/false", "--", contestant, "crash"}, 1, "grading failed"},
        {"no bwrap and no --no-sandbox", {"--", solver}, 2, "Debian package bubblewrap, or give --no-sandbox", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_options o{.args = c.args};
        if (c.hide_bwrap)
            o.in_child = [] { ::setenv("PATH", "/nonexistent", 1); };
        run_result r = run_in(dir.path, grade, o);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Every option --help lists has its entry in the manual page.
TEST(Grade, ManualPageListsEveryOptionOfHelp)
{
    temp_dir dir;
    run_result help = run_in(dir.path, grade, {.args = {"--help"}});
    ASSERT_EQ(help.code, 0);
    std::string page = read_file(MAN_DIR "/duodigit-grade.1");
    ASSERT_FALSE(page.empty());
    std::istringstream lines(help.out);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 4, "  --") != 0)
            continue;
        std::string name = line.substr(2, line.find(' ', 2) - 2), escaped;
        for (char ch : name)
            escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(page.find(".It Fl " + escaped.substr(2)), std::string::npos) << name;
        ++listed;
    }
    EXPECT_GT(listed, 0) << help.out;
}

// One table drives --help and the parsing: every option --help lists is one the
// parser knows, and --help answers wherever it stands.
TEST(Grade, HelpListsWhatTheParserTakes)
{
    temp_dir dir;
    run_result help = run_in(dir.path, grade, {.args = {"--cpu", "2", "--help", "x.c"}});
    ASSERT_EQ(help.code, 0) << help.err;
    std::istringstream lines(help.out);
    std::set<std::string> groups;
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with(":") && line[0] != ' ')
            groups.insert(line);
        if (line.compare(0, 4, "  --") != 0)
            continue;
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        SCOPED_TRACE(name);
        ++listed;
        if (name == "--help" || name == "--contest")
            continue;
        run_result r = run_in(dir.path, grade, {.args = {name}});
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
        // scripts/grade reads which options take a value from these lines: a
        // value's name follows the option's after one space
        bool names_value = line.size() > name.size() + 3 && line[name.size() + 2] == ' ' && line[name.size() + 3] != ' ';
        if (r.err.find("needs --contest") == std::string::npos && name != "--version") {
            EXPECT_EQ(r.err.find(name + " takes a value") != std::string::npos, names_value) << line << "\n" << r.err;
        }
    }
    EXPECT_GE(listed, 22);
    EXPECT_EQ(groups, (std::set<std::string>{"Single grading:", "Contest:",
                                             "Similarity report (with --contest, or alone with --similarity):",
                                             "Limits (per test unless said):", "Sandbox:", "Other:"}));
}

// A language's factor multiplies its CPU and wall limits, and no other's.
TEST(GradeSource, TimeFactorPerLanguage)
{
    temp_dir dir;
    ASSERT_TRUE(write_file(dir / "spin.c", "int main(void) { for (volatile unsigned long x = 0;; ++x) { } }\n"));
    for (auto [factor, limit] : {std::pair{"c=2", "CPU > 0.400 s"}, std::pair{"python3=3", "CPU > 0.200 s"}}) {
        SCOPED_TRACE(factor);
        temp_dir out;
        graded g = grade_json(out, {"--cpu", "0.2", "--time-factor", factor, dir / "spin.c"});
        ASSERT_EQ(g.verdicts.size(), 10u) << g.run.out << g.run.err;
        EXPECT_EQ(g.verdicts[0], "time limit");
        EXPECT_EQ(per_test(g, "message")[0], limit);
    }
}

TEST(Grade, TableOnStandardOutput)
{
    temp_dir dir;
    run_result r = run_in(dir.path, grade, {.args = {"--out", dir / "results", "--", solver}});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("total 100 of 100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("999999991"), std::string::npos) << r.out;
}

// The sources contestants hand in, one fixture each in tests/sources.
struct source_case {
    const char* file;
    const char* tool;                  // the compiler it needs in /usr/bin, and its package
    const char* package;
    int total;
    const char* verdict;               // every test's
    const char* compile_ok;
    std::string says;                  // in the compiler's message, or in the first stderr line
    std::string never_says;            // a file's content that must not leak into the message
    bool needs_sandbox = false;
};

void PrintTo(const source_case& c, std::ostream* os)
{
    *os << c.file;
}

std::string first_line_of(const std::string& path)
{
    std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
}

const source_case source_cases[] = {
    {"right.c", "gcc", "gcc", 100, "accepted", "true", "", ""},
    {"right.cpp", "g++", "g++", 100, "accepted", "true", "", ""},
    {"right.pas", "fpc", "fp-compiler", 100, "accepted", "true", "", ""},
    {"right.py", "python3", "python3", 100, "accepted", "true", "", ""},
    {"compile_error.c", "gcc", "gcc", 0, "compilation error", "false", "sol.c:6:", ""},
    {"compile_error.cpp", "g++", "g++", 0, "compilation error", "false", "sol.cpp:5:", ""},
    {"compile_error.pas", "fpc", "fp-compiler", 0, "compilation error", "false", "sol.pas(3,", ""},
    {"syntax_error.py", "python3", "python3", 0, "compilation error", "false", "line 2", ""},
    {"include_passwd.c", "gcc", "gcc", 0, "compilation error", "false", "/etc/passwd", first_line_of("/etc/passwd"),
     true},
    {"include_ok.c", "gcc", "gcc", 0, "compilation error", "false", "duodigit.ok",
     read_file(tests + "/0/duodigit.ok"), true},
    // what the compiler says of another file keeps its place and loses its words
    {"include_other.c", "gcc", "gcc", 0, "compilation error", "false", "os-release:1:", "PRETTY_NAME", true},
    {"include_other.pas", "fpc", "fp-compiler", 0, "compilation error", "false", "os-release(1,", "PRETTY_NAME", true},
    {"stderr_crash.cpp", "g++", "g++", 0, "run-time error", "true", "about to fail on purpose", ""},
    // the build's folder is gone from the tests' sandbox, which ran the build first
    {"build_peek.c", "gcc", "gcc", 100, "accepted", "true", "", "", true},
};

class GradeSource : public ::testing::TestWithParam<source_case> {};

TEST_P(GradeSource, TotalVerdictsAndMessages)
{
    const source_case& c = GetParam();
    if (::access((std::string("/usr/bin/") + c.tool).c_str(), X_OK) != 0)
        GTEST_SKIP() << c.tool << " is not installed (Debian package " << c.package << ")";
    if (c.needs_sandbox && !sandbox_here())
        GTEST_SKIP() << "no bubblewrap sandbox on this machine: the compiler could read the file";
    temp_dir dir;
    std::string text = read_file(sources + "/" + c.file);
    ASSERT_FALSE(text.empty()) << c.file;
    if (std::string(c.file) == "include_ok.c")
        text.replace(text.find("TESTSET/"), 7, tests);
    if (std::string(c.file) == "build_peek.c")
        text += read_file(sources + "/right.c");
    ASSERT_TRUE(write_file(dir / c.file, text));
    graded g = grade_json(dir, {dir / c.file});
    EXPECT_EQ(g.run.code, 0) << g.run.err;
    EXPECT_EQ(g.total, c.total) << g.run.out << g.run.err;
    ASSERT_EQ(g.verdicts.size(), 10u) << g.run.out;
    for (const std::string& v : g.verdicts)
        EXPECT_EQ(v, c.verdict) << g.run.out;
    EXPECT_EQ(g.compile_ok, c.compile_ok) << g.run.out;
    std::string compile_txt = read_file(dir / "results/compile.txt");
    EXPECT_EQ(compile_txt, g.compile_message);
    if (std::string(c.verdict) == "run-time error") {
        // "stderr" is the first line; the message ends with the last, where a failure says why
        for (const std::string& line : per_test(g, "stderr"))
            EXPECT_EQ(line, c.says);
        for (const std::string& m : per_test(g, "message"))
            EXPECT_EQ(m, "killed by SIGABRT (Aborted): second line");
        EXPECT_EQ(read_file(dir / "results/5.stderr"), c.says + "\nsecond line\n");
    } else if (!c.says.empty()) {
        EXPECT_NE(compile_txt.find(c.says), std::string::npos) << compile_txt;
    }
    if (!c.never_says.empty()) {
        EXPECT_EQ(g.run.out.find(c.never_says), std::string::npos) << g.run.out;
        if (std::string(c.verdict) != "run-time error") {
            EXPECT_EQ(compile_txt.find(c.never_says), std::string::npos) << compile_txt;
        }
    }
    // the report files still hold a line for every test
    std::string list = read_file(dir / "results/PUNCTAJ.TXT");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 10) << list;
}

INSTANTIATE_TEST_SUITE_P(Table, GradeSource, ::testing::ValuesIn(source_cases), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(GradeSource, LeavesTheSourceAloneAndOnlyTheResultsBehind)
{
    temp_dir dir;
    std::string text = read_file(sources + "/right.c");
    // --lang names the language of a name that does not
    run_result r = run_in(dir.path, grade, {.args = {"--lang", "c", "sol.txt"}, .files = {{"sol.txt", text}}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("total 100 of 100"), std::string::npos) << r.out;
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_TRUE(same_bytes(text, r.files["sol.txt"]));
    std::vector<std::string> left = folder_entries(dir.path);
    ASSERT_EQ(left.size(), 2u);
    std::string results = left[0] == "sol.txt" ? left[1] : left[0];
    EXPECT_EQ(results.rfind("grade-results-", 0), 0u) << results;
}

// --out is checked before any work: a refusal compiles nothing, makes nothing and
// changes nothing, in one line.
TEST(GradeSource, OutIsCheckedBeforeAnyWork)
{
    const std::string marker = "duodigit grade: results of one grading, format 1\ngraded /srv/ana.c\n";
    struct {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> dirs;
        std::string out;
        const char* says;
    } cases[] = {
        {"a file", {{"afile", "notes\n"}}, {}, "afile", "--out afile is not a folder"},
        {"no folder to make it in", {}, {}, "missing/out", "cannot make missing/out: no folder missing"},
        {"report files of another grading", {{"r/PUNCTAJ.TXT", "0 10\r\n"}, {"r/.duodigit-results", marker}}, {"r"},
         "r", "r already holds PUNCTAJ.TXT (give --append"},
        {"the checker's own files", {{"r/duodigit.in", "7\n"}, {"r/.duodigit-results", marker}}, {"r"}, "r",
         "r holds duodigit.in, which the checker"},
        // as a contest does, grade writes nothing among the organiser's own files
        {"a folder grade did not make", {{"r/notes.txt", "mine\n"}}, {"r"}, "r",
         "--out r is not empty and was not made by grade (it has no .duodigit-results): give a new or empty folder"},
        {"report files grade did not mark", {{"r/PUNCTAJ.TXT", "0 10\r\n"}}, {"r"}, "r", "was not made by grade"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        ::mkdir((dir / "work").c_str(), 0711);
        for (const std::string& d : c.dirs)
            ::mkdir((dir / d).c_str(), 0755);
        for (const auto& [name, bytes] : c.files)
            ASSERT_TRUE(write_file(dir / name, bytes));
        tree_snapshot before = snapshot(dir.path);
        run_options o{.args = {"--out", c.out, sources + "/right.c"}};
        o.in_child = [work = dir / "work"] { ::setenv("TMPDIR", work.c_str(), 1); };
        run_result r = run_in(dir.path, grade, o);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(same_tree(before, snapshot(dir.path)));
    }
}

TEST(GradeSource, CompilerLimitsAreACompilationError)
{
    struct {
        std::vector<std::string> options;
        const char* says;
        bool hide_bwrap = false;
    } cases[] = {
        {{"--compile-cpu", "0.05"}, "the compiler passed its CPU time limit of 0.05 s"},
        {{"--compile-mem", "16"}, "the compiler passed its memory limit of 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        temp_dir dir;
        std::vector<std::string> args = c.options;
        args.push_back(sources + "/right.cpp");
        graded g = grade_json(dir, args);
        EXPECT_EQ(g.run.code, 0) << g.run.err;
        EXPECT_EQ(g.total, 0);
        EXPECT_EQ(g.compile_ok, "false");
        EXPECT_EQ(g.compile_message.find(c.says), 0u) << g.compile_message;
        for (const std::string& v : g.verdicts)
            EXPECT_EQ(v, "compilation error");
    }
}

// A judge's one process per test (CMS allows no more) binds the tests, not the build.
TEST(GradeSource, OneProcessPerTestStillBuilds)
{
    temp_dir dir;
    graded g = grade_json(dir, {"--pids", "1", sources + "/right.c"});
    EXPECT_EQ(g.run.code, 0) << g.run.err;
    EXPECT_EQ(g.compile_ok, "true") << g.compile_message;
    EXPECT_EQ(g.total, 100) << g.run.out;
}

// The compiler's mount table, read while it runs, names no folder of ours on the
// host: not its build folder nor the work folders (both under TMPDIR), nor the build
// tree where grade-run lies.
TEST(GradeSource, TheCompilersMountTableNamesNoFolderOfOurs)
{
    temp_dir dir, capture;
    run_options o = grade_options(dir, {"--compile-cpu", "600", sources + "/slow_build.cpp"}, false);
    int pid = start_in(dir.path, grade, o, capture.path);
    auto parent = [](const std::string& p) {
        std::string stat = read_file("/proc/" + p + "/stat");
        std::size_t end = stat.rfind(')');
        std::istringstream fields(end == std::string::npos ? "" : stat.substr(end + 2));
        std::string state, ppid;
        fields >> state >> ppid;
        return ppid;
    };
    std::string table;
    for (int round = 0; round < 3000 && table.empty(); ++round) {
        ::usleep(10000);
        for (const std::string& p : folder_entries("/proc")) {
            if (p.find_first_not_of("0123456789") != std::string::npos ||
                read_file("/proc/" + p + "/comm") != "cc1plus\n")
                continue;
            std::string up = p;
            for (int depth = 0; depth < 20 && !up.empty() && up != "0" && up != std::to_string(pid); ++depth)
                up = parent(up);
            if (up == std::to_string(pid))
                table = read_file("/proc/" + p + "/mountinfo");
        }
    }
    ::kill(pid, SIGTERM);
    wait_run(pid, dir.path, capture.path, o);
    if (table.empty())
        GTEST_SKIP() << "the compiler's mount table could not be read while it ran";
    EXPECT_NE(table.find(" /grade/work "), std::string::npos) << table;
    for (const std::string& ours : {dir.path, build, std::string(SOURCES_DIR)})
        EXPECT_EQ(table.find(ours), std::string::npos) << ours << " in\n" << table;
}

TEST(GradeSource, BadInputIsOneLineAndExitCode2)
{
    temp_dir dir;
    ASSERT_TRUE(write_file(dir / "empty.c", ""));
    ::mkdir((dir / "folder.c").c_str(), 0755);
    struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
        bool usage = false;             // a mistake on the command line: "try 'grade --help'" follows
    } cases[] = {
        {"missing", {dir / "missing.c"}, "cannot read"},
        {"folder", {dir / "folder.c"},
         "grade: " + dir / "folder.c" + " is a folder, not a source file (to grade each contestant in it: grade --contest " +
             dir / "folder.c" + ")\n"},
        {"empty", {dir / "empty.c"}, "is empty"},
        {"unknown extension", {sources + "/unknown.java"}, "known extensions: .c .cpp .cc .cxx .pas .py"},
        {"unknown language", {"--lang", "cobol", sources + "/right.c"}, "unknown language cobol"},
        {"two sources", {sources + "/right.c", sources + "/right.py"}, "one source file only", true},
        {"source and program", {sources + "/right.c", "--", solver}, "not both", true},
        {"unknown option", {"--bogus", sources + "/right.c"}, "grade: unknown option: --bogus\n", true},
        {"no value", {sources + "/right.c", "--cpu"}, "grade: --cpu takes a value\n", true},
        {"a contest's option", {"--jobs", "2", sources + "/right.c"}, "grade: --jobs needs --contest\n", true},
        {"a contest's flag", {"--again", sources + "/right.c"}, "grade: --again needs --contest\n", true},
        {"no tests at once", {"--test-jobs", "0", sources + "/right.c"}, "--test-jobs takes a positive whole number", true},
        {"time factor of no language", {"--time-factor", "java=2", sources + "/right.c"},
         "--time-factor: unknown language java (known: c, c++, pascal, python3)", true},
        {"time factor without a factor", {"--time-factor", "python3", sources + "/right.c"}, "takes LANG=F", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run_in(dir.path, grade, {.args = c.args});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.usage ? 2 : 1) << r.err;
        EXPECT_EQ(r.err.ends_with("\ntry 'grade --help'\n"), c.usage) << r.err;
    }
}

} // namespace

namespace {

// Two gradings at once: an attacker that kills what it may, holds its process limit
// and plants folders in every work folder it finds, beside an honest program that
// takes its time and forks once.
TEST(Grade, AnAttackerBesideAnHonestGradingTakesNothingFromIt)
{
    for (bool hide_bwrap : {false, true}) {
        SCOPED_TRACE(hide_bwrap ? "without a sandbox" : "sandbox if it can be had");
        temp_dir attacker, honest, shared;
        ::chmod(shared.path.c_str(), 0755);
        run_options a = grade_options(attacker, {"--wall", "2", "--", contestant, "rival", shared.path}, hide_bwrap);
        run_options h = grade_options(honest, {"--", contestant, "slow"}, hide_bwrap);
        // both keep their work folders in one place, where the attacker looks
        for (run_options* o : {&a, &h})
            o->in_child = [hide_bwrap, work = shared.path] {
                ::setenv("TMPDIR", work.c_str(), 1);
                if (hide_bwrap)
                    ::setenv("PATH", "/nonexistent", 1);
            };
        temp_dir capture_a, capture_h;
        int pid_a = start_in(attacker.path, grade, a, capture_a.path);
        int pid_h = start_in(honest.path, grade, h, capture_h.path);
        graded gh = parse_graded(wait_run(pid_h, honest.path, capture_h.path, h));
        graded ga = parse_graded(wait_run(pid_a, attacker.path, capture_a.path, a));
        EXPECT_EQ(gh.total, 100) << gh.run.out << gh.run.err;
        EXPECT_EQ(ga.run.code, 0) << ga.run.err;
        EXPECT_TRUE(folder_entries(shared.path).empty());
    }
}

// --test-jobs: each test alone on one of the CPUs given, pinned there, in and out of
// a sandbox; the report files, the program's output and every result those of the
// serial grading of the same source, what was measured aside; and no test's
// processes count against another's limit.
TEST(Grade, TestJobsGiveTheSerialGradingsResults)
{
    held_cpus held(our_cpus(3));
    const std::vector<int>& cpus = held.cpus;
    if (cpus.size() < 2)
        GTEST_SKIP() << "one CPU: no test beside another";
    std::string given = cpu_words(cpus);
    std::string source = sources + "/cpu_spread.c";
    for (bool hide_bwrap : {false, true}) {
        SCOPED_TRACE(hide_bwrap ? "without a sandbox" : "sandbox if it can be had");
        temp_dir serial, lanes;
        graded one = grade_json(serial, {source}, hide_bwrap);
        graded many = grade_json(lanes, {"--test-jobs", std::to_string(cpus.size()), "--cpus", given, source}, hide_bwrap);
        ASSERT_EQ(one.run.code, 0) << one.run.err;
        ASSERT_EQ(many.run.code, 0) << many.run.err;
        EXPECT_EQ(one.total, 40) << one.run.out;
        EXPECT_EQ(measures_aside(many.doc).dump(1), measures_aside(one.doc).dump(1));
        for (const char* file : {"PUNCTAJ.TXT", "Borderou.rez", "compile.txt"}) {
            SCOPED_TRACE(file);
            EXPECT_TRUE(same_bytes(read_file(serial / "results/" + file), read_file(lanes / "results/" + file)));
        }
        std::set<std::string> ran_on, allowed;
        for (int cpu : cpus)
            allowed.insert(pinned_line(cpu));
        for (int k = 0; k <= 9; ++k) {
            std::string stem = "results/" + std::to_string(k);
            EXPECT_TRUE(same_bytes(read_file(serial / stem + ".stdout"), read_file(lanes / stem + ".stdout")));
            std::string where = read_file(lanes / stem + ".stderr");
            EXPECT_TRUE(allowed.contains(where)) << "test " << k << " ran on " << where;
            ran_on.insert(where);
        }
        EXPECT_EQ(ran_on, allowed) << "every lane takes tests";
        EXPECT_TRUE(folder_entries(lanes / "work").empty());
        // each test may have 60 processes of the 64 it may, however many run at once
        temp_dir holding;
        graded most = grade_json(holding, {"--test-jobs", std::to_string(cpus.size()), "--cpus", given, "--",
                                           contestant, "hold", "60"}, hide_bwrap);
        EXPECT_EQ(most.total, 100) << most.run.out << most.run.err;
    }
}

TEST(Grade, AStoppedGradingLeavesNoProcessGroupOrFolder)
{
    temp_dir dir;
    std::string marker = "stopped-" + std::to_string(::getpid());
    run_options o = grade_options(dir, {"--", contestant, "sleep", marker}, false);
    temp_dir capture;
    int pid = start_in(dir.path, grade, o, capture.path);
    // wait until the contestant runs, and find its control group
    std::string group;
    for (int round = 0; round < 500 && group.empty(); ++round) {
        ::usleep(10000);
        for (const std::string& name : folder_entries("/sys/fs/cgroup/pids"))
            if (name.rfind("duodigit-grade-", 0) == 0)
                for (const std::string& test : folder_entries("/sys/fs/cgroup/pids/" + name)) {
                    std::string procs = read_file("/sys/fs/cgroup/pids/" + name + "/" + test + "/cgroup.procs");
                    std::stringstream in(procs);
                    for (std::string p; in >> p;) {
                        std::string cmdline = read_file("/proc/" + p + "/cmdline");
                        if (cmdline.find(marker) != std::string::npos)
                            group = "/sys/fs/cgroup/pids/" + name;
                    }
                }
    }
    if (group.empty()) {
        ::kill(pid, SIGKILL);
        wait_run(pid, dir.path, capture.path, o);
        GTEST_SKIP() << "no control group of the pids controller here to watch";
    }
    struct stat before;
    ASSERT_EQ(::stat(group.c_str(), &before), 0);
    ::kill(pid, SIGTERM);
    run_result r = wait_run(pid, dir.path, capture.path, o);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(processes_holding(marker), 0);
    // A grading beside this one (tests run in parallel) may take the freed slot at
    // once and make a group of the same name: only this grading's own must be gone.
    struct stat after;
    EXPECT_FALSE(::stat(group.c_str(), &after) == 0 && after.st_ino == before.st_ino) << group << " is still there";
    EXPECT_TRUE(folder_entries(dir / "work").empty());
}

// Ctrl-C during test 2: tests 0 and 1 are in the report files, test 2 is not, and
// nothing of the grading stays; with tests at once too, where the later tests that
// ran meanwhile leave nothing either.
TEST(Grade, AStoppedGradingRecordsNoVerdictForTheTestItStopped)
{
    for (std::vector<std::string> more : {std::vector<std::string>{}, {"--test-jobs", "2"}}) {
        SCOPED_TRACE(more.empty() ? "one test at a time" : "two at once");
        temp_dir dir;
        std::string marker = "stopped-at-2-" + std::to_string(::getpid());
        more.insert(more.end(), {"--", contestant, "sleep_on", "100", marker});
        run_options o = grade_options(dir, more, false);
        temp_dir capture;
        int pid = start_in(dir.path, grade, o, capture.path);
        auto lines = [&](const char* file) {
            std::string text = read_file(dir / "results/" + file);
            return std::count(text.begin(), text.end(), '\n');
        };
        for (int round = 0; round < 3000 && !(lines("PUNCTAJ.TXT") == 2 && processes_holding(marker) > 0); ++round)
            ::usleep(10000);
        ASSERT_EQ(lines("PUNCTAJ.TXT"), 2) << "test 2 never started";
        // two at once: test 3 has run beside it, waiting for its verdict
        for (int round = 0; round < 3000 && more.size() > 7 && ::access((dir / "results/3.stdout").c_str(), F_OK) != 0; ++round)
            ::usleep(10000);
        ::usleep(100000);
        ::kill(pid, SIGINT);
        run_result r = wait_run(pid, dir.path, capture.path, o);
        EXPECT_EQ(r.signal, SIGINT) << "grade ends by the signal, which a shell shows as exit code 130";
        EXPECT_EQ(r.err, "grade: results in " + dir / "results" + "\ngrade: stopped at test 2; no verdict recorded for it\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(lines("PUNCTAJ.TXT"), 2);
        EXPECT_EQ(lines("Borderou.rez"), 1 + 2) << "the header and tests 0 and 1";
        EXPECT_EQ(folder_entries(dir / "results"), (std::vector<std::string>{".duodigit-results", "0.stderr", "0.stdout",
                                                                             "1.stderr", "1.stdout", "Borderou.rez",
                                                                             "PUNCTAJ.TXT"}));
        EXPECT_TRUE(folder_entries(dir / "work").empty());
        EXPECT_EQ(processes_holding(marker), 0);
    }
}

TEST(Grade, ReportFilesOfAnEarlierGradingAreKeptUnlessAppending)
{
    temp_dir dir;
    EXPECT_EQ(grade_json(dir, {"--", solver}).total, 100);
    graded again = grade_json(dir, {"--", solver});
    EXPECT_EQ(again.run.code, 2);
    EXPECT_NE(again.run.err.find("already holds PUNCTAJ.TXT (give --append"), std::string::npos) << again.run.err;
    std::string list = read_file(dir / "results/PUNCTAJ.TXT");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 10);
    EXPECT_EQ(grade_json(dir, {"--append", "--", solver}).total, 100);
    list = read_file(dir / "results/PUNCTAJ.TXT");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 20);
}

// grade as the build tree holds it (grade and grade-run in grader/, the checker in
// checker/, the test set beside them) and the test contestant, copied under top: a
// grade run as another user may not reach a clone in a folder only root may enter.
void copy_grade_tree(const std::string& top)
{
    copy_grade_layout(grade, tests, top);
    copy_reachable(contestant, top + "/contestant");
}


// Not root: the contestant shares grade-run's user, and no group can be made. Each
// attack answers right only if it got nothing: in a sandbox nothing of the host is
// writable, every test has a world of its own, the supervisor cannot be reached.
struct not_root_case {
    const char* mode;
    const char* cpu;
    const char* verdict;        // every test's
    bool needs_sandbox = false;
};

void PrintTo(const not_root_case& c, std::ostream* os)
{
    *os << c.mode;
}

const not_root_case not_root_cases[] = {
    {"forge", "0.3", "time limit"},    {"supervisor", "2", "accepted"}, {"forks", "2", "accepted"},
    {"shm_channel", "2", "accepted"},  {"fallocate", "2", "accepted"},  {"deep", "2", "accepted"},
    {"sigio", "2", "accepted"},        {"namespaces", "2", "accepted"}, {"exact_size", "2", "accepted"},
    {"one_more", "2", "output limit"}, {"marks", "2", "accepted", true}, {"spill", "2", "accepted", true},
    {"tcp", "2", "accepted", true},    {"pid_counter", "2", "accepted", true}, {"proc", "2", "accepted", true},
    {"io_calls", "2", "accepted"},     {"woken_writer", "2", "accepted", true}, {"mounts", "2", "accepted", true},
    // the init counts the CPU of every process it reaps
    {"vfork_burn", "0.5", "time limit", true}, {"unreaped", "0.5", "time limit", true},
};

class GradeNotRoot : public ::testing::TestWithParam<not_root_case> {};

TEST_P(GradeNotRoot, NothingOfTheHostNorTheSupervisorIsReached)
{
    const not_root_case& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user for the grading";
    constexpr uid_t other = 65534;
    temp_dir copies;
    ASSERT_EQ(::chmod(copies.path.c_str(), 0755), 0);
    copy_grade_tree(copies.path);
    const std::string their_grade = copies / "grader/grade", their_contestant = copies / "contestant";
    temp_dir dir;
    ASSERT_EQ(::chown(dir.path.c_str(), other, other), 0);
    run_options o = grade_options(dir, {"--cpu", c.cpu, "--", their_contestant, c.mode}, false);
    ASSERT_EQ(::chown((dir / "work").c_str(), other, other), 0);
    auto set_env = o.in_child;
    o.in_child = [set_env] {
        set_env();
        if (::setgroups(0, nullptr) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0)
            ::_exit(125);
    };
    std::uint64_t free_before = free_bytes(dir.path);
    graded g = parse_graded(run_in(dir.path, their_grade, o));
    if (g.run.code == 126 || g.run.code == 127)
        GTEST_SKIP() << "user " << other << " cannot run grade from " << copies.path << " (exit " << g.run.code
                     << "): TMPDIR lies in a folder that user cannot enter";
    if (g.run.code == 2 && g.run.err.find("bubblewrap") != std::string::npos) {
        if (c.needs_sandbox)
            GTEST_SKIP() << "no bubblewrap sandbox for another user here: " << g.run.err;
        o.args.insert(o.args.begin(), "--no-sandbox");
        g = parse_graded(run_in(dir.path, their_grade, o));
    }
    ASSERT_EQ(g.run.code, 0) << g.run.err;
    EXPECT_EQ(g.limits, "per-process");
    EXPECT_NE(g.run.err.find("limits hold per process"), std::string::npos) << g.run.err;
    EXPECT_EQ(g.warnings, warnings_said(g.run.err)) << g.run.out;
    std::vector<std::string> left = folder_entries(dir / "work");
    EXPECT_TRUE(left.empty()) << left[0];
    EXPECT_LT(free_before, free_bytes(dir.path) + (1ull << 30));
    ASSERT_EQ(g.verdicts.size(), 10u) << g.run.out;
    for (const std::string& v : g.verdicts)
        EXPECT_EQ(v, c.verdict) << g.run.out;
}

INSTANTIATE_TEST_SUITE_P(Table, GradeNotRoot, ::testing::ValuesIn(not_root_cases),
                         [](const auto& info) { return std::string(info.param.mode); });

} // namespace
