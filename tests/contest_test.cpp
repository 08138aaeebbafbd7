// grade --contest end to end on the fixture contest (tests/contest): nine contestants
// in four languages, graded three at a time; resuming after Ctrl-C; the page in a
// real browser.
#include "harness.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string grade = GRADE_BIN, contest = CONTEST_DIR;

// Every grading here gets a generous wall clock: the suite loads the machine, and
// the contestant that never stops must still meet its CPU limit first.
const std::string wall = "--wall", wall_s = "10";

const std::string expected_csv =
    "rank,contestant,total,0,1,2,3,4,5,6,7,8,9\r\n"
    "1,Bogdan Ionescu,100,10,10,10,10,10,10,10,10,10,10\r\n"
    "1,ana,100,10,10,10,10,10,10,10,10,10,10\r\n"
    "1,\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu,100,10,10,10,10,10,10,10,10,10,10\r\n"
    "4,slow,90,10,10,10,10,10,0,10,10,10,10\r\n"
    "5,mihai,70,5,5,5,5,5,10,10,10,10,5\r\n"
    "6,\"<i>Dan & \"\"Co\"\"\",0,0,0,0,0,0,0,0,0,0,0\r\n"
    "6,crash,0,0,0,0,0,0,0,0,0,0,0\r\n"
    "6,nobody,0,0,0,0,0,0,0,0,0,0,0\r\n"
    "6,twice,0,0,0,0,0,0,0,0,0,0,0\r\n";

// Contestants with a source, and where it lies in the fixture.
const std::map<std::string, std::string> sources = {
    {"ana", "ana/sol.c"},
    {"Bogdan Ionescu", "Bogdan Ionescu/main.cpp"},
    {"\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu", "\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu/duodigit.pas"},
    {"mihai", "mihai.py"},
    {"<i>Dan & \"Co\"", "<i>Dan & \"Co\"/sol.cpp"},
    {"slow", "slow/sol.c"},
    {"crash", "crash/sol.cpp"},
};


// fpc tells how long it took ("45 lines compiled, 0.1 sec"): the one part of a
// grading's files that may differ between two gradings of one source.
std::string without_compile_time(std::string text)
{
    std::size_t at = text.find(" lines compiled, ");
    std::size_t end = at == std::string::npos ? at : text.find(" sec", at);
    if (end != std::string::npos)
        text.replace(at, end - at, " lines compiled, ?");
    return text;
}

run_result grade_contest(const temp_dir& dir, const std::string& out, std::vector<std::string> more = {})
{
    run_options o{.args = {"--contest", contest, "--jobs", "3", "--out", out, wall, wall_s}};
    o.args.insert(o.args.end(), more.begin(), more.end());
    return run_in(dir.path, grade, o);
}

TEST(Contest, FixtureGradedThreeAtATime)
{
    temp_dir dir;
    std::string out = dir / "results";
    run_result r = grade_contest(dir, out, {"--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(same_bytes(expected_csv, read_file(out + "/ranking.csv")));

    nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << r.out;
    EXPECT_EQ(doc["max"], 100);
    std::map<std::string, std::string> first_verdict;
    for (const auto& c : doc["contestants"])
        if (!c["tests"].empty())
            first_verdict[c["name"].get<std::string>()] = c["tests"][0]["verdict"].get<std::string>();
    EXPECT_EQ(first_verdict["<i>Dan & \"Co\""], "compilation error");
    EXPECT_EQ(first_verdict["crash"], "run-time error");
    EXPECT_EQ(first_verdict["mihai"], "partial");
    EXPECT_EQ(doc["contestants"].size(), 9u);

    // one folder per contestant with a source, and the contest's two files
    std::vector<std::string> expected_entries = {"index.html", "ranking.csv"};
    for (const auto& [name, source] : sources)
        expected_entries.push_back(name);
    std::sort(expected_entries.begin(), expected_entries.end());
    EXPECT_EQ(folder_entries(out), expected_entries);

    // each folder holds what a single grading of the source writes, and its JSON
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        temp_dir alone;
        run_result single = run_in(alone.path, grade, {.args = {"--json", "--out", alone / "r", wall, wall_s, contest + "/" + source}});
        ASSERT_EQ(single.code, 0) << single.err;
        std::vector<std::string> files = folder_entries(alone / "r");
        files.push_back("result.json");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(folder_entries(out + "/" + name), files);
        for (const std::string& f : folder_entries(alone / "r")) {
            SCOPED_TRACE(f);
            EXPECT_TRUE(same_bytes(without_compile_time(read_file(alone / "r/" + f)),
                                   without_compile_time(read_file(out + "/" + name + "/" + f))));
        }
        nlohmann::json result = nlohmann::json::parse(read_file(out + "/" + name + "/result.json"), nullptr, false);
        nlohmann::json expected = nlohmann::json::parse(single.out, nullptr, false);
        ASSERT_TRUE(result.is_object());
        EXPECT_EQ(result["total"], expected["total"]);
        for (std::size_t k = 0; k < expected["tests"].size(); ++k)
            EXPECT_EQ(result["tests"][k]["verdict"], expected["tests"][k]["verdict"]);
    }
}


std::map<std::string, std::pair<ino_t, long>> finished_results(const std::string& out)
{
    std::map<std::string, std::pair<ino_t, long>> found;
    for (const std::string& name : folder_entries(out)) {
        struct stat st;
        if (::stat((out + "/" + name + "/result.json").c_str(), &st) == 0)
            found[name] = {st.st_ino, st.st_mtim.tv_nsec + 1000000000L * (st.st_mtim.tv_sec % 1000)};
    }
    return found;
}

// Interrupts a contest after two contestants, then finishes it with the same
// command: Ctrl-C on a terminal signals grade's whole process group, a script
// may signal grade alone.
void resume_after_sigint(bool whole_group)
{
    temp_dir dir, capture;
    std::string out = dir / "results";
    run_options o{.args = {"--contest", contest, "--jobs", "1", "--out", out, wall, wall_s}};
    if (whole_group)
        o.in_child = [] { ::setpgid(0, 0); };
    int pid = start_in(dir.path, grade, o, capture.path);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished_results(out).size() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(whole_group ? -pid : pid, SIGINT);
    run_result stopped = wait_run(pid, dir.path, capture.path, o);
    EXPECT_EQ(stopped.code, 130) << stopped.err;
    EXPECT_EQ(processes_holding(out), 0);
    EXPECT_EQ(folder_entries(out + "/.grading"), std::vector<std::string>{});

    auto before = finished_results(out);
    ASSERT_GE(before.size(), 2u);
    ASSERT_LT(before.size(), sources.size()) << "the grading ended before it could be stopped";
    // ranking.csv holds what was finished: the header and a row each
    std::string partial = read_file(out + "/ranking.csv");
    EXPECT_EQ(std::count(partial.begin(), partial.end(), '\n'), static_cast<long>(before.size() + 1 + 2)) << partial;

    // a folder a power cut left half written is graded again from scratch
    std::string cut;
    for (const auto& [name, source] : sources)
        if (!before.count(name))
            cut = name;
    ::mkdir((out + "/" + cut).c_str(), 0755);
    ASSERT_TRUE(write_file(out + "/" + cut + "/PUNCTAJ.TXT", "10 0\r\n"));

    run_result rest = run_in(dir.path, grade, {.args = o.args});
    EXPECT_EQ(rest.code, 0) << rest.err;
    EXPECT_TRUE(same_bytes(expected_csv, read_file(out + "/ranking.csv")));
    auto after = finished_results(out);
    EXPECT_EQ(after.size(), sources.size());
    for (const auto& [name, stamp] : before) {
        SCOPED_TRACE(name);
        EXPECT_EQ(after[name], stamp) << "graded twice";
        std::size_t line = rest.err.find("\n" + name + ": ");
        ASSERT_NE(line, std::string::npos) << rest.err;
        std::string said = rest.err.substr(line + 1, rest.err.find('\n', line + 1) - line - 1);
        EXPECT_NE(said.find("(graded before)"), std::string::npos) << said;
    }
    EXPECT_NE(read_file(out + "/" + cut + "/PUNCTAJ.TXT"), "10 0\r\n");

    // --again grades everyone once more, to the same ranking
    std::vector<std::string> again_args = o.args;
    again_args.push_back("--again");
    run_result again = run_in(dir.path, grade, {.args = again_args});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.err.find("(graded before)"), std::string::npos) << again.err;
    EXPECT_TRUE(same_bytes(expected_csv, read_file(out + "/ranking.csv")));
    auto regraded = finished_results(out);
    for (const auto& [name, stamp] : after)
        EXPECT_NE(regraded[name], stamp) << name;
}

TEST(Contest, ResumesAfterCtrlC)
{
    resume_after_sigint(true);
}

TEST(Contest, ResumesAfterSigintToGradeAlone)
{
    resume_after_sigint(false);
}

// Chromium's own argument list for one headless run over a file.
std::vector<std::string> chromium_args(const temp_dir& profile, const std::string& what, const std::string& page)
{
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--user-data-dir=" + profile.path, "--window-size=1280,2000", what,
                                     "file://" + page};
    if (::geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox");    // its own sandbox refuses to run as root
    return args;
}

std::string dom_text(const std::string& s)
{
    std::string t;
    for (char ch : s)
        t += ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
    return t;
}

TEST(Contest, PageInHeadlessChromium)
{
    const std::string chromium = "/usr/bin/chromium";
    if (::access(chromium.c_str(), X_OK) != 0)
        GTEST_SKIP() << "Debian's chromium is not installed (scripts/packages lists it)";
    temp_dir dir, profile;
    std::string out = dir / "results";
    run_result r = grade_contest(dir, out);
    ASSERT_EQ(r.code, 0) << r.err;

    run_result dom = run_in(dir.path, chromium, {.args = chromium_args(profile, "--dump-dom", out + "/index.html")});
    ASSERT_EQ(dom.code, 0) << dom.err;
    std::size_t from = dom.out.find("<table id=\"ranking\">"), to = dom.out.find("</table>", from);
    ASSERT_NE(from, std::string::npos) << dom.out;
    std::string ranking = dom.out.substr(from, to - from);
    int rows = 0;
    for (std::size_t at = ranking.find("<tr>"); at != std::string::npos; at = ranking.find("<tr>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 1 + 9);    // the head and a row per contestant
    std::map<std::string, int> totals = {{"ana", 100}, {"Bogdan Ionescu", 100}, {"slow", 90}, {"mihai", 70},
                                         {"\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu", 100},
                                         {"<i>Dan & \"Co\"", 0}, {"crash", 0}, {"nobody", 0}, {"twice", 0}};
    for (const auto& [name, total] : totals) {
        SCOPED_TRACE(name);
        std::string cell = std::string(">").append(dom_text(name)).append("</a></td><td class=\"num total\">");
        cell.append(std::to_string(total)).append("<");
        EXPECT_NE(ranking.find(cell), std::string::npos) << ranking;
    }
    EXPECT_EQ(dom.out.find("<i>"), std::string::npos) << "a name made markup";
    EXPECT_NE(dom.out.find("<svg"), std::string::npos);
    EXPECT_NE(dom.out.find("giving up on N"), std::string::npos) << "the crash's own words in its details";

    temp_dir shot_profile;
    std::string shot = dir / "page.png";
    run_result s = run_in(dir.path, chromium, {.args = chromium_args(shot_profile, "--screenshot=" + shot,
                                                                      out + "/index.html")});
    EXPECT_EQ(s.code, 0) << s.err;
    std::string png = read_file(shot);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(png.size(), 10000u);
}

} // namespace

namespace {

TEST(Contest, GradingFailuresAreListedAndGradedAgain)
{
    temp_dir dir;
    std::string out = dir / "results";
    run_result broken = grade_contest(dir, out, {"--checker", "/bin/false"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err.find("the grading failed for 7 contestants"), std::string::npos) << broken.err;
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        EXPECT_NE(broken.err.find("\n  " + name + ": "), std::string::npos) << broken.err;
        // its folder stays for a look, without result.json: graded again next time
        struct stat st;
        EXPECT_EQ(::stat((out + "/" + name).c_str(), &st), 0);
        EXPECT_NE(::stat((out + "/" + name + "/result.json").c_str(), &st), 0);
    }
    std::string csv = read_file(out + "/ranking.csv");
    EXPECT_NE(csv.find("\r\n1,ana,0,,,,,,,,,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n1,nobody,0,0,0,0,0,0,0,0,0,0,0\r\n"), std::string::npos) << csv;

    run_result fixed = grade_contest(dir, out);
    EXPECT_EQ(fixed.code, 0) << fixed.err;
    EXPECT_TRUE(same_bytes(expected_csv, read_file(out + "/ranking.csv")));
}

TEST(Contest, NamesTheResultsFolderKeepsForItself)
{
    temp_dir dir, own;
    ::mkdir((own / "ranking.csv").c_str(), 0755);
    ASSERT_TRUE(write_file(own / "ranking.csv/sol.c", "int main(void) { return 0; }\n"));
    ASSERT_TRUE(write_file(own / "index.html.py", "print(1)\n"));
    run_result r = run_in(dir.path, grade, {.args = {"--contest", own.path, "--out", dir / "results"}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("  index.html: the name is taken"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  ranking.csv: the name is taken"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "results/index.html").substr(0, 15), "<!DOCTYPE html>");
    EXPECT_EQ(read_file(dir / "results/ranking.csv").substr(0, 20), "rank,contestant,tota");
}

TEST(Contest, CommandLineMistakes)
{
    struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"no folder", {"--contest"}, "--contest takes a value"},
        {"folder missing", {"--contest", "/nonexistent"}, "cannot read the contest folder"},
        {"jobs", {"--contest", contest, "--jobs", "0"}, "--jobs takes a whole number"},
        {"a source too", {"--contest", contest, "sol.c"}, "no SOURCE or PROGRAM"},
        {"an option of each grading", {"--contest", contest, "--cpu", "x"}, "--cpu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result r = run_in(dir.path, grade, {.args = c.args});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(folder_entries(dir.path), std::vector<std::string>{}) << "a results folder made for nothing";
    }
}

} // namespace

namespace {

TEST(Contest, OneStatusLineOnATerminal)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::string terminal = ::ptsname(master);
    std::string seen;
    std::thread reader([&] {
        char block[4096];
        for (ssize_t got; (got = ::read(master, block, sizeof block)) > 0;)
            seen.append(block, static_cast<std::size_t>(got));
    });
    temp_dir dir;
    run_options o{.args = {"--contest", contest, "--jobs", "3", "--out", dir / "results", wall, wall_s}};
    o.in_child = [terminal] {
        int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(fd, 2);
        ::close(fd);
    };
    run_result r = run_in(dir.path, grade, o);
    reader.join();      // the terminal reads as ended once the grade is gone
    ::close(master);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(seen.find("\rdone "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" compile errors"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("ana: 100 of 100"), std::string::npos) << "a line per contestant on a terminal";
    EXPECT_TRUE(same_bytes(expected_csv, read_file(dir / "results/ranking.csv")));
}

} // namespace
