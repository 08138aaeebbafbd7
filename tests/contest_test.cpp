// grade --contest end to end on the fixture contest (tests/contest): nine contestants
// in four languages, graded three at a time; resuming after Ctrl-C; the page in a
// real browser.
#include "harness.h"
#include "spread.h"
#include "grader/publish/page.h"
#include "grader/publish/standings.h"
#include "spawn/owned_fd.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <grp.h>
#include <sched.h>
#include <unistd.h>

namespace {

const std::string grade = GRADE_BIN, contest = CONTEST_DIR, sources_dir = SOURCES_DIR, testset = TESTSET_DIR;

// Every grading here gets a wall clock that no load of the machine reaches: the
// suite loads it, and the contestant that never stops must still meet its CPU limit
// first. The tests about the wall limit give one of their own to a program that sleeps.
const std::string wall = "--wall", wall_s = unreached_wall_s;

const std::string expected_csv =
    "\xEF\xBB\xBF"
    "rank,contestant,total,status,language,award,test 0,test 1,test 2,test 3,test 4,test 5,test 6,test 7,test 8,"
    "test 9\r\n"
    "1,ana,100,graded,C,,10,10,10,10,10,10,10,10,10,10\r\n"
    "1,Bogdan Ionescu,100,graded,C++,,10,10,10,10,10,10,10,10,10,10\r\n"
    "1,\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu,100,graded,Pascal,,10,10,10,10,10,10,10,10,10,10\r\n"
    "4,slow,90,graded,C,,10,10,10,10,10,0,10,10,10,10\r\n"
    "5,mihai,70,graded,Python 3,,5,5,5,5,5,10,10,10,10,5\r\n"
    "6,\"<i>Dan & \"\"Co\"\"\",0,compilation error,C++,,0,0,0,0,0,0,0,0,0,0\r\n"
    "6,crash,0,graded,C++,,0,0,0,0,0,0,0,0,0,0\r\n"
    "6,nobody,0,no source,,,0,0,0,0,0,0,0,0,0,0\r\n"
    "6,twice,0,several sources,,,0,0,0,0,0,0,0,0,0,0\r\n";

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

std::string words(const std::vector<std::string>& args)
{
    std::string text = "grade";
    for (const std::string& a : args)
        text += " " + a;
    return text;
}

// Every contest run of these tests goes through here: whatever the organiser gave
// (the contest folder, every other folder watched) keeps each file's bytes and
// modification time. Only out, the results folder, may change ("": nothing may).
run_result contest_run(const std::string& cwd, const run_options& o, const std::vector<std::string>& watched,
                       const std::string& out, const std::string& program = grade)
{
    std::vector<tree_snapshot> before;
    for (const std::string& w : watched)
        before.push_back(snapshot(w, out));
    run_result r = run_in(cwd, program, o);
    for (std::size_t i = 0; i < watched.size(); ++i)
        EXPECT_TRUE(same_tree(before[i], snapshot(watched[i], out))) << words(o.args);
    return r;
}

// A JSON object's keys, in the document's order.
std::vector<std::string> keys_of(const nlohmann::ordered_json& j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); j.is_object() && it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

run_result grade_contest(const temp_dir& dir, const std::string& out, std::vector<std::string> more = {})
{
    run_options o{.args = {"--contest", contest, "--jobs", "3", "--out", out, wall, wall_s}};
    o.args.insert(o.args.end(), more.begin(), more.end());
    return contest_run(dir.path, o, {contest, dir.path}, out);
}

// Seconds since the epoch of a moment as a result writes it ("2026-05-01T09:30:00.250Z"); -1 when it is not one.
double utc_seconds(const nlohmann::json& text)
{
    std::tm parts{};
    int ms = -1, used = 0;
    std::string s = text.is_string() ? text.get<std::string>() : "";
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &ms, &used) != 7 ||
        used != static_cast<int>(s.size()) || s.size() != 24)
        return -1;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<double>(::timegm(&parts)) + ms / 1000.0;
}

double now_seconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Where the time of a contest went: each grading's span and its compile, the
// contest's jobs, wall time and CPU, and the page's header saying them.
void expect_plausible_times(const nlohmann::json& doc, const std::string& out, double before, double after)
{
    double cpu = 0, longest = 0;
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        nlohmann::json result = nlohmann::json::parse(read_file(out + "/" + name + "/result.json"), nullptr, false);
        double started = utc_seconds(result["started"]), ended = utc_seconds(result["ended"]);
        // the clock's millisecond is cut, not rounded
        EXPECT_GE(started, before - 0.001);
        EXPECT_LE(started, ended);
        EXPECT_LE(ended, after);
        longest = std::max(longest, ended - started);
        const nlohmann::json& compile = result["compile"];
        ASSERT_TRUE(compile["cpu_s"].is_number() && compile["wall_s"].is_number()) << compile.dump();
        double compile_cpu = compile["cpu_s"].get<double>(), compile_wall = compile["wall_s"].get<double>();
        // every compiler here takes some CPU, none near its 10 s limit
        EXPECT_GT(compile_cpu, 0);
        EXPECT_LT(compile_cpu, 10);
        EXPECT_GT(compile_wall, 0);
        EXPECT_LE(compile_wall, ended - started + 0.001);
        cpu += compile_cpu;
        for (const auto& t : result["tests"])
            cpu += t["cpu_s"].get<double>();
    }
    EXPECT_EQ(doc["jobs"], 3);
    ASSERT_TRUE(doc["wall_s"].is_number() && doc["cpu_s"].is_number()) << doc.dump();
    EXPECT_GE(doc["wall_s"].get<double>(), longest);
    EXPECT_LE(doc["wall_s"].get<double>(), after - before);
    // slow's endless test alone takes its 1 s CPU limit
    EXPECT_GE(cpu, 1.0);
    EXPECT_NEAR(doc["cpu_s"].get<double>(), cpu, 0.1);   // each figure rounded to the millisecond
    // The page shows the figures to a tenth, the document to the millisecond: each
    // is within half a millisecond of what the page rounded, on either side of it.
    std::string page = read_file(out + "/index.html"), headers;
    bool shown = false;
    for (double wall : {doc["wall_s"].get<double>() - 0.0005, doc["wall_s"].get<double>() + 0.0005})
        for (double all : {doc["cpu_s"].get<double>() - 0.0005, doc["cpu_s"].get<double>() + 0.0005}) {
            char header[160];
            std::snprintf(header, sizeof header,
                          "<p id=\"time\">Time of this run: %.1f s on the clock, %.1f s of CPU (compilations and "
                          "tests), 3 gradings at once</p>", wall, all);
            shown = shown || page.find(header) != std::string::npos;
            headers += std::string(header) + "\n";
        }
    EXPECT_TRUE(shown) << "none of\n" << headers;
}

TEST(Contest, FixtureGradedThreeAtATime)
{
    temp_dir dir;
    std::string out = dir / "results";
    double before = now_seconds();
    run_result r = grade_contest(dir, out, {"--json"});
    double after = now_seconds();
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

    // every key always there, in one order, whoever the contestant
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(r.out, nullptr, false);
    EXPECT_EQ(keys_of(ordered), (std::vector<std::string>{"format", "task", "title", "started", "ended", "jobs",
                                                          "wall_s", "cpu_s", "kept", "limit_values", "max",
                                                          "isolation", "limits", "out", "awards", "contestants"}));
    EXPECT_EQ(ordered["format"], 2);
    EXPECT_EQ(ordered["kept"], nlohmann::ordered_json({{"results", 0}, {"cpu_s", 0}}));
    EXPECT_EQ(ordered["title"], nullptr);
    EXPECT_EQ(ordered["awards"], nlohmann::ordered_json::array());
    EXPECT_EQ(ordered["limit_values"]["cpu_s"], 1);
    EXPECT_EQ(ordered["limit_values"]["wall_s"], 60);
    const std::vector<std::string> contestant_keys = {"name", "rank", "total", "status", "award", "language",
                                                      "source", "note", "error", "compile", "tests"};
    std::vector<std::string> test_keys;
    for (const auto& c : ordered["contestants"]) {
        SCOPED_TRACE(c["name"].dump());
        EXPECT_EQ(keys_of(c), contestant_keys);
        for (const auto& t : c["tests"]) {
            if (test_keys.empty())
                test_keys = keys_of(t);
            EXPECT_EQ(keys_of(t), test_keys);
        }
    }
    EXPECT_EQ(test_keys, (std::vector<std::string>{"test", "n", "verdict", "points", "cpu_s", "wall_s", "mem_kib",
                                                   "message", "checker_message", "stderr", "runs", "appeal"}));

    // one folder per contestant, and the contest's files; who had nothing to grade
    // has a folder for the sheets alone
    std::vector<std::string> expected_entries = {".duodigit-results", "index.html", "index.ro.html", "ranking.csv",
                                                 "similarity.csv", "similarity.html", "similarity.json", "nobody",
                                                 "twice"};
    for (const auto& [name, source] : sources)
        expected_entries.push_back(name);
    std::sort(expected_entries.begin(), expected_entries.end());
    EXPECT_EQ(folder_entries(out), expected_entries);
    for (const char* name : {"nobody", "twice"})
        EXPECT_EQ(folder_entries(out + "/" + name),
                  (std::vector<std::string>{".duodigit-results", "index.en.html", "index.html"}));

    // each folder holds what a single grading of the source writes, and its JSON
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        temp_dir alone;
        run_result single = run_in(alone.path, grade, {.args = {"--json", "--out", alone / "r", wall, wall_s, contest + "/" + source}});
        ASSERT_EQ(single.code, 0) << single.err;
        // the single grading's marker names its source, the contest's its contest folder
        EXPECT_EQ(read_file(alone / "r/.duodigit-results"),
                  "duodigit grade: results of one grading, format 1\ngraded " + contest + "/" + source + "\n");
        std::vector<std::string> written = folder_entries(alone / "r");
        std::erase(written, ".duodigit-results");
        std::vector<std::string> files = written;
        files.insert(files.end(), {"result.json", ".duodigit-results", "index.html", "index.en.html"});
        std::sort(files.begin(), files.end());
        EXPECT_EQ(folder_entries(out + "/" + name), files);
        for (const std::string& f : written) {
            SCOPED_TRACE(f);
            EXPECT_TRUE(same_bytes(without_compile_time(read_file(alone / "r/" + f)),
                                   without_compile_time(read_file(out + "/" + name + "/" + f))));
        }
        nlohmann::ordered_json result =
            nlohmann::ordered_json::parse(read_file(out + "/" + name + "/result.json"), nullptr, false);
        nlohmann::ordered_json expected = nlohmann::ordered_json::parse(single.out, nullptr, false);
        ASSERT_TRUE(result.is_object());
        // result.json is --json's document, key for key in its order, then what the
        // contest records of it
        std::vector<std::string> keys = keys_of(expected);
        keys.insert(keys.end(), {"graded_under", "graded_at", "source_digest"});
        EXPECT_EQ(keys_of(result), keys);
        EXPECT_EQ(keys_of(result["tests"][0]), keys_of(expected["tests"][0]));
        EXPECT_EQ(result["total"], expected["total"]);
        for (std::size_t k = 0; k < expected["tests"].size(); ++k)
            EXPECT_EQ(result["tests"][k]["verdict"], expected["tests"][k]["verdict"]);
    }
    expect_plausible_times(doc, out, before, after);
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
    tree_snapshot given = snapshot(contest), around = snapshot(dir.path, out);
    int pid = start_in(dir.path, grade, o, capture.path);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished_results(out).size() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(whole_group ? -pid : pid, SIGINT);
    run_result stopped = wait_run(pid, dir.path, capture.path, o);
    EXPECT_EQ(stopped.code, 130) << stopped.err;
    EXPECT_TRUE(same_tree(given, snapshot(contest)));
    EXPECT_TRUE(same_tree(around, snapshot(dir.path, out)));
    EXPECT_EQ(processes_holding(out), 0);
    EXPECT_EQ(folder_entries(out + "/.grading"), std::vector<std::string>{});

    auto before = finished_results(out);
    ASSERT_GE(before.size(), 2u);
    ASSERT_LT(before.size(), sources.size()) << "the grading ended before it could be stopped";
    // ranking.csv holds everyone: who was not graded yet unranked, said so
    std::string partial = read_file(out + "/ranking.csv");
    EXPECT_EQ(std::count(partial.begin(), partial.end(), '\n'), static_cast<long>(1 + sources.size() + 2)) << partial;
    std::size_t pending = 0;
    for (std::size_t at = partial.find(",0,not graded,"); at != std::string::npos;
         at = partial.find(",0,not graded,", at + 1))
        ++pending;
    EXPECT_EQ(pending, sources.size() - before.size()) << partial;
    // so does a sheet: its rank is among those graded so far
    std::string unfinished = "<p class=\"note\" id=\"unfinished\">The contest's grading is not finished: " +
                             std::to_string(sources.size() - before.size()) + " of " + std::to_string(sources.size() + 2) +
                             " contestants are not graded yet, so the rank may change.</p>";
    std::string sheet = read_file(out + "/" + before.begin()->first + "/index.en.html");
    EXPECT_NE(sheet.find(unfinished), std::string::npos) << sheet;

    // a folder of grade's own left half written (a power cut) is graded again from scratch
    std::string cut;
    for (const auto& [name, source] : sources)
        if (!before.count(name))
            cut = name;
    ::mkdir((out + "/" + cut).c_str(), 0755);
    ASSERT_TRUE(write_file(out + "/" + cut + "/.duodigit-results",
                           read_file(out + "/" + before.begin()->first + "/.duodigit-results")));
    ASSERT_TRUE(write_file(out + "/" + cut + "/PUNCTAJ.TXT", "10 0\r\n"));

    run_result rest = contest_run(dir.path, {.args = o.args}, {contest, dir.path}, out);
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
    EXPECT_EQ(read_file(out + "/" + before.begin()->first + "/index.en.html").find("id=\"unfinished\""),
              std::string::npos);

    // --again grades everyone once more, to the same ranking
    std::vector<std::string> again_args = o.args;
    again_args.push_back("--again");
    run_result again = contest_run(dir.path, {.args = again_args}, {contest, dir.path}, out);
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

// Where a contest's gradings work, and what a contestant can make them write there.
// As root their work and build folders, the source copies and what each grade says
// lie in a tmpfs the contest alone sees, sized for --jobs gradings under the limits
// given: TMPDIR on the host holds only the empty folder it is mounted on while the
// contest runs, and nothing after. Not root there is no tmpfs: the gradings work in
// TMPDIR as it is. Either way TMPDIR is left as it was, a source larger than grade
// takes is never copied (it filled the tmpfs once, and every grading after it
// failed), a compiler that writes without end meets its own limits, and the honest
// neighbour gets full marks. Nothing else of the contestant's reaches there: the
// sandbox shows no TMPDIR, the build folder alone to the compiler.
TEST(Contest, GradingsWorkInAMemoryOfTheirOwn)
{
    std::vector<uid_t> users = {::geteuid()};
    if (::geteuid() == 0)
        users.push_back(65534);
    for (uid_t user : users) {
        SCOPED_TRACE(user == 0 ? "as root" : "not root");
        temp_dir dir, copies;
        ::chmod(dir.path.c_str(), 0777);
        std::string c = dir / "contest", tmp = dir / "tmp";
        ASSERT_EQ(::mkdir(c.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(tmp.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
        for (const char* who : {"ana", "big", "filler", "slow"})
            ASSERT_EQ(::mkdir((c + "/" + who).c_str(), 0755), 0);
        ASSERT_TRUE(write_file(c + "/ana/sol.c", read_file(sources_dir + "/right.c")));
        // one byte more than grade takes; a hole, which costs the disk nothing
        ASSERT_TRUE(write_file(c + "/big/sol.c", read_file(sources_dir + "/right.c")));
        ASSERT_EQ(::truncate((c + "/big/sol.c").c_str(), (64l << 20) + 1), 0);
        // the assembler asked for 200 MB of data, more than any limit of its allows
        ASSERT_TRUE(write_file(c + "/filler/sol.c", "__asm__(\".data\\n.skip 200000000, 1\\n.text\\n\");\n"
                                                    "int main(void)\n{\n    return 0;\n}\n"));
        // a tenth of a second a test: long enough to look at TMPDIR meanwhile
        ASSERT_TRUE(write_file(c + "/slow/sol.c", "#include <time.h>\n"
                                                  "int main(void)\n{\n"
                                                  "    struct timespec t = {0, 100000000};\n"
                                                  "    nanosleep(&t, 0);\n    return 0;\n}\n"));
        tree_snapshot given = snapshot(c);
        std::string exe = grade;
        if (user != ::geteuid()) {
            ASSERT_EQ(::chmod(copies.path.c_str(), 0755), 0);
            exe = copy_grade_layout(grade, testset, copies.path);
        }
        std::string out = dir / "results";
        run_options o{.args = {"--contest", c, "--jobs", "2", "--compile-mem", "100", "--fsize", "2", "--out", out,
                               wall, wall_s}};
        o.in_child = [tmp, user] {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            if (user != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(125);
        };
        temp_dir capture;
        int pid = start_in(dir.path, exe, o, capture.path);
        std::set<std::string> seen;
        struct statvfs room = {};
        for (int round = 0; round < 3000 && ::kill(pid, 0) == 0 && ::access((out + "/slow/result.json").c_str(), F_OK) != 0; ++round) {
            for (const std::string& name : folder_entries(tmp)) {
                seen.insert(name.substr(0, name.size() - 6));
                if (user != 0)
                    continue;
                EXPECT_TRUE(folder_entries(tmp + "/" + name).empty()) << name << " shows on the host";
                // the tmpfs as the contest sees it, in its own mount namespace
                struct statvfs now;
                if (::statvfs(("/proc/" + std::to_string(pid) + "/root" + tmp + "/" + name).c_str(), &now) == 0)
                    room = now;
            }
            ::usleep(5000);
        }
        run_result r = wait_run(pid, dir.path, capture.path, o);
        if (user != 0 && (r.code == 125 || r.code == 126 || r.code == 127))
            GTEST_SKIP() << "user " << user << " cannot run grade from " << copies.path;
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(same_bytes("\xEF\xBB\xBF"
                               "rank,contestant,total,status,language,award,test 0,test 1,test 2,test 3,test 4,"
                               "test 5,test 6,test 7,test 8,test 9\r\n"
                               "1,ana,100,graded,C,,10,10,10,10,10,10,10,10,10,10\r\n"
                               "2,big,0,source too large,C,,0,0,0,0,0,0,0,0,0,0\r\n"
                               "2,filler,0,compilation error,C,,0,0,0,0,0,0,0,0,0,0\r\n"
                               "2,slow,0,graded,C,,0,0,0,0,0,0,0,0,0,0\r\n",
                               read_file(out + "/ranking.csv")));
        EXPECT_NE(r.out.find("big                   source larger than 64 MiB: big/sol.c\n"), std::string::npos) << r.out;
        EXPECT_NE(read_file(out + "/big/index.html").find("sursă mai mare de 64 MiB: big/sol.c"), std::string::npos);
        // the assembler stopped at the compiler's output limit
        EXPECT_NE(read_file(out + "/filler/compile.txt").find("File size limit exceeded"), std::string::npos)
            << read_file(out + "/filler/compile.txt");
        if (user == 0) {
            EXPECT_EQ(seen, std::set<std::string>{"duodigit-contest-"}) << "the contest's tmpfs is mounted once";
            // each job's --compile-mem, ten outputs of --fsize and one byte, two copies
            // of a source, one of the program (64 MiB each at most) and 16 MiB more
            EXPECT_EQ(static_cast<std::uint64_t>(room.f_blocks) * room.f_frsize, 2 * (100 + 10 * 3 + 3 * 64 + 16) << 20);
            EXPECT_EQ(room.f_files, 2 * 4096u);
        } else {
            EXPECT_EQ(seen, (std::set<std::string>{"grade-build-", "grade-work-"})) << "the gradings work in TMPDIR";
        }
        EXPECT_EQ(folder_entries(tmp), std::vector<std::string>{});
        EXPECT_EQ(folder_entries(out + "/.grading"), std::vector<std::string>{});
        EXPECT_TRUE(same_tree(given, snapshot(c)));
    }
}

std::string dom_text(const std::string& s)
{
    std::string t;
    for (char ch : s)
        t += ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
    return t;
}

// What a page looks like to a reader of width pixels, measured by a script in a
// copy of it (the page itself forbids scripts), shown in a frame of that width
// (a headless window is never narrower than 500): the body's own scroll width;
// every element past the right edge but for those inside a box that scrolls or
// clips them ("past"); every word that a line break cuts in two, but in a <pre>
// ("broken"); the body's and the totals chart's font size. On the contest page
// also where the chart's bar of full marks ends, whether the grid scrolls in its
// box, and whose details the link #c3 opened.
const char* const layout_probe = R"(<script>
addEventListener('load', () => {
  const clipped = e => { for (let a = e.parentElement; a; a = a.parentElement)
    if (getComputedStyle(a).overflowX != 'visible') return true; return false; };
  const past = [], broken = [];
  for (const e of document.body.querySelectorAll('*')) {
    const r = e.getBoundingClientRect();
    if (r.width > 0 && r.right > innerWidth + 0.5 && !clipped(e))
      past.push(e.tagName + (e.id ? '#' + e.id : '') + ' ' + (e.textContent || '').slice(0, 40));
  }
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let t; (t = walk.nextNode());) {
    if (t.parentElement.closest('pre, script, style') || !t.parentElement.checkVisibility()) continue;
    for (const m of t.data.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(t, m.index);
      range.setEnd(t, m.index + m[0].length);
      const tops = new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.top)));
      if (tops.size > 1) broken.push(m[0]);
    }
  }
  const size = q => { const e = document.querySelector(q); return e ? parseFloat(getComputedStyle(e).fontSize) : 0; };
  const bar = document.querySelector('tr.bar[data-total="100"] span');
  const grid = document.getElementById('grid');
  const shown = id => { const e = document.querySelector('#' + id + ' table, #' + id + ' p.note');
                        return e ? e.checkVisibility() : null; };
  parent.document.getElementById('probe').textContent = JSON.stringify({
    width: innerWidth, scroll: document.documentElement.scrollWidth, past, broken,
    body_font: size('body'), chart_font: size('#chart th.num'),
    bar_right: bar ? bar.getBoundingClientRect().right : 0,
    grid_scrolls: grid ? grid.parentElement.scrollWidth > grid.parentElement.clientWidth : null,
    c0: shown('c0'), c3: shown('c3')});
});
</script>)";

nlohmann::json measure(const std::string& dir, const std::string& page, int width)
{
    return nlohmann::json::parse(probe_in_frame(dir, page, layout_probe, "#c3", width), nullptr, false);
}

// Every word pdftotext finds, with its right edge, and each page's width.
struct pdf_words {
    std::vector<std::string> pages;            // the text of each page
    double widest = 0, page_width = 0;         // the rightmost word's right edge; the page's width
};

pdf_words read_pdf(const std::string& dir, const std::string& pdf)
{
    pdf_words w;
    run_result box = run_in(dir, "/usr/bin/pdftotext", {.args = {"-bbox", pdf, "-"}});
    EXPECT_EQ(box.code, 0) << box.err;
    const std::string& x = box.out;
    for (std::size_t at = x.find("<page width=\""); at != std::string::npos; at = x.find("<page width=\"", at + 1)) {
        w.page_width = std::stod(x.substr(at + 13));
        w.pages.emplace_back();
        std::size_t end = x.find("</page>", at);
        for (std::size_t word = x.find("<word xMin=", at); word < end; word = x.find("<word xMin=", word + 1)) {
            std::size_t max = x.find("xMax=\"", word);
            w.widest = std::max(w.widest, std::stod(x.substr(max + 6)));
            std::size_t text = x.find('>', word) + 1;
            w.pages.back() += x.substr(text, x.find("</word>", text) - text) + " ";
        }
    }
    return w;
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
    // the total, the source and language, and why points were lost, without colour
    struct {
        std::string name;
        int total;
        std::string source, note;
    } expected[] = {
        {"ana", 100, "ana/sol.c (C)", ""},
        {"Bogdan Ionescu", 100, "Bogdan Ionescu/main.cpp (C++)", ""},
        {"slow", 90, "slow/sol.c (C)", "test 5: TLE time limit"},
        {"mihai", 70, "mihai.py (Python 3)", "test 0: PA partial"},
        {"\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu", 100,
         "\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu/duodigit.pas (Pascal)", ""},
        {"<i>Dan & \"Co\"", 0, "<i>Dan & \"Co\"/sol.cpp (C++)", "compilation error"},
        {"crash", 0, "crash/sol.cpp (C++)", "test 0: RE run-time error"},
        {"nobody", 0, "", "no source"},
        {"twice", 0, "", "several sources: a.cpp, b.c"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        std::string row = std::string(">") + dom_text(e.name) + "</a></td><td class=\"num total\">" + std::to_string(e.total) +
                          "</td><td class=\"source\">" + dom_text(e.source) + "</td><td class=\"note\">" +
                          dom_text(e.note) + "</td>";
        EXPECT_NE(ranking.find(row), std::string::npos) << ranking;
    }
    EXPECT_EQ(dom.out.find("<i>"), std::string::npos) << "a name made markup";
    EXPECT_NE(dom.out.find("<table id=\"chart\""), std::string::npos);
    EXPECT_NE(dom.out.find("killed by SIGSEGV (Segmentation fault): giving up on N"), std::string::npos)
        << "the crash's own words in its details";
    // each cell says its verdict in letters; the foot counts the scores and the slowest accepted run
    EXPECT_NE(dom.out.find(">0 TLE<small>"), std::string::npos);
    EXPECT_NE(dom.out.find(">5 PA<small>"), std::string::npos);
    EXPECT_NE(dom.out.find(">0 CE<small>-</small>"), std::string::npos);
    EXPECT_NE(dom.out.find("<tr><td>10 / 5 / 0</td><td>4 / 1 / 4</td>"), std::string::npos);
    EXPECT_NE(dom.out.find("<tr><td>slowest AC, CPU s</td><td>0."), std::string::npos);

    // The same page in Romanian, each linking to the other: the ranking's notes, the
    // legend and the details in the contestants' words.
    run_result ro = run_in(dir.path, chromium, {.args = chromium_args(profile, "--dump-dom", out + "/index.ro.html")});
    ASSERT_EQ(ro.code, 0) << ro.err;
    for (const std::string& said :
         {std::string("<html lang=\"ro\">"), std::string("<a href=\"index.html\" hreflang=\"en\">English</a>"),
          std::string("<h2>Clasament</h2>"), std::string("<td class=\"note\">testul 5: TLE limită de timp depășită</td>"),
          std::string("<td class=\"note\">mai multe surse: a.cpp, b.c</td>"), std::string("Foaia concurentului"),
          std::string("o secvență corectă, cealaltă greșită"), std::string("<h2>Totaluri</h2>")})
        EXPECT_NE(ro.out.find(said), std::string::npos) << said;
    EXPECT_NE(dom.out.find("<a href=\"index.ro.html\" hreflang=\"ro\">Română</a>"), std::string::npos);

    // A phone, a laptop: nothing past the right edge but inside a box that scrolls,
    // no word cut in two, the chart's labels at the body's size; in both languages.
    for (auto [width, page] : {std::pair{1366, "index.html"}, std::pair{390, "index.html"}, std::pair{390, "index.ro.html"}}) {
        SCOPED_TRACE(std::to_string(width) + " " + page);
        nlohmann::json m = measure(dir.path, out + "/" + page, width);
        ASSERT_TRUE(m.is_object()) << m;
        EXPECT_EQ(m["width"], width);
        EXPECT_LE(m["scroll"].get<int>(), width) << "the page scrolls sideways";
        EXPECT_EQ(m["past"], nlohmann::json::array()) << "past the right edge";
        EXPECT_EQ(m["broken"], nlohmann::json::array()) << "words cut in two";
        EXPECT_GE(m["chart_font"].get<double>(), m["body_font"].get<double>());
        EXPECT_GT(m["bar_right"].get<double>(), 0);
        EXPECT_LE(m["bar_right"].get<double>(), width) << "the bar of full marks is cut";
        EXPECT_EQ(m["grid_scrolls"], width < 800) << "only a narrow screen scrolls the grid, in its box";
        EXPECT_TRUE(m["c3"].get<bool>()) << "the linked contestant's details stay closed";
        EXPECT_FALSE(m["c0"].get<bool>()) << "details open without a link";
    }

    // Printed: the ranking on the first page, every contestant's details open,
    // nothing past the page's right edge, no heading alone at a page's foot.
    if (::access("/usr/bin/pdftotext", X_OK) != 0)
        GTEST_SKIP() << "pdftotext is not installed (Debian package poppler-utils, in scripts/packages)";
    temp_dir print_profile;
    run_result printed = run_in(dir.path, chromium, {.args = chromium_args(print_profile, "--print-to-pdf=" + (dir / "page.pdf"),
                                                                            out + "/index.html")});
    ASSERT_EQ(printed.code, 0) << printed.err;
    pdf_words pdf = read_pdf(dir.path, dir / "page.pdf");
    ASSERT_GE(pdf.pages.size(), 2u);
    EXPECT_LE(pdf.pages.size(), 9u);
    EXPECT_LE(pdf.widest, pdf.page_width);
    // the ranking, all of it, on the first page: its first and last rows
    for (const char* word : {"Ranking", "Bogdan", "twice", "several"})
        EXPECT_NE(pdf.pages[0].find(word), std::string::npos) << word << ": " << pdf.pages[0];
    std::string all;
    for (const std::string& page : pdf.pages) {
        all += page;
        for (const char* heading : {"Totals ", "Details "}) {
            std::size_t at = page.rfind(heading);
            EXPECT_TRUE(at == std::string::npos || page.size() - at > 40) << "stranded " << heading << ": " << page;
        }
    }
    EXPECT_NE(all.find("giving up on N"), std::string::npos) << "details printed closed";
    EXPECT_NE(all.find("one run right, the other wrong"), std::string::npos);
}

// A contestant's sheet holds that contestant alone, in Romanian and in English,
// and prints on one A4 page.
TEST(Contest, SheetPerContestant)
{
    temp_dir dir;
    std::string out = dir / "results";
    run_result r = grade_contest(dir, out);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        for (const char* file : {"index.html", "index.en.html"}) {
            std::string sheet = read_file(out + "/" + name + "/" + file);
            ASSERT_EQ(sheet.substr(0, 15), "<!DOCTYPE html>") << file;
            EXPECT_NE(sheet.find("<dd id=\"name\">" + html_text(name) + "</dd>"), std::string::npos) << sheet;
            EXPECT_NE(sheet.find("<dd id=\"source\">" + html_text(source)), std::string::npos) << sheet;
            EXPECT_NE(sheet.find(std::string("<html lang=\"") + (file[6] == 'h' ? "ro" : "en") + "\">"),
                      std::string::npos);
            for (const auto& [other, other_source] : sources)
                if (other != name) {
                    std::string as_text = html_text(other);
                    as_text.insert(as_text.begin(), '>');
                    as_text.push_back('<');
                    EXPECT_EQ(sheet.find(as_text), std::string::npos) << other;
                    EXPECT_EQ(sheet.find(html_text(other_source)), std::string::npos) << other_source;
                }
        }
    }
    std::string ro = read_file(out + "/slow/index.html"), en = read_file(out + "/slow/index.en.html");
    EXPECT_NE(ro.find("<dd id=\"total\">90 din 100 puncte</dd>"), std::string::npos) << ro;
    EXPECT_NE(ro.find("<dd id=\"rank\">4 din 9</dd>"), std::string::npos) << ro;
    EXPECT_NE(ro.find("TLE limită de timp depășită"), std::string::npos) << ro;
    EXPECT_NE(en.find("<dd id=\"total\">90 of 100 points</dd>"), std::string::npos) << en;
    EXPECT_NE(en.find("<dd id=\"source\">slow/sol.c (C)</dd>"), std::string::npos) << en;
    EXPECT_NE(en.find("CPU &gt; 1.000 s"), std::string::npos) << en;
    EXPECT_NE(read_file(out + "/twice/index.html").find("<p id=\"problem\">mai multe surse: a.cpp, b.c</p>"),
              std::string::npos);
    EXPECT_NE(read_file(out + "/nobody/index.en.html").find("<p id=\"problem\">no source</p>"), std::string::npos);
    std::string failed = read_file(out + "/<i>Dan & \"Co\"/index.html");
    EXPECT_NE(failed.find("Compilarea a eșuat"), std::string::npos);
    EXPECT_NE(failed.find("error: expected"), std::string::npos) << failed;
    // the page links to each sheet, its name percent-encoded
    std::string page = read_file(out + "/index.html");
    EXPECT_NE(page.find("href=\"%3Ci%3EDan%20%26%20%22Co%22/index.html\""), std::string::npos);

    if (::access("/usr/bin/chromium", X_OK) != 0 || ::access("/usr/bin/pdfinfo", X_OK) != 0)
        GTEST_SKIP() << "chromium or pdfinfo (poppler-utils) is not installed: both are in scripts/packages";
    // on a phone and a laptop: nothing past the right edge, no word cut in two
    for (const char* who : {"mihai", "crash", "slow"})
        for (const char* file : {"index.html", "index.en.html"})
            for (int width : {390, 1366}) {
                SCOPED_TRACE(std::string(who) + "/" + file + " at " + std::to_string(width));
                nlohmann::json m = measure(dir.path, out + "/" + who + "/" + file, width);
                ASSERT_TRUE(m.is_object()) << m;
                EXPECT_LE(m["scroll"].get<int>(), width) << "the sheet scrolls sideways";
                EXPECT_EQ(m["past"], nlohmann::json::array()) << "past the right edge";
                EXPECT_EQ(m["broken"], nlohmann::json::array()) << "words cut in two";
            }
    temp_dir profile;
    run_result printed = run_in(dir.path, "/usr/bin/chromium",
                                {.args = chromium_args(profile, "--print-to-pdf=" + (dir / "sheet.pdf"),
                                                       out + "/mihai/index.html")});
    ASSERT_EQ(printed.code, 0) << printed.err;
    run_result info = run_in(dir.path, "/usr/bin/pdfinfo", {.args = {dir / "sheet.pdf"}});
    EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
    // the summary and every test on the first page; then all of the appeal pack,
    // the files named, nothing past the right edge
    if (::access("/usr/bin/pdftotext", X_OK) != 0)
        GTEST_SKIP() << "pdftotext is not installed (Debian package poppler-utils, in scripts/packages)";
    pdf_words pdf = read_pdf(dir.path, dir / "sheet.pdf");
    ASSERT_GE(pdf.pages.size(), 2u);
    EXPECT_LE(pdf.widest, pdf.page_width);
    for (const char* word : {"Locul", "999999998", "149997"})
        EXPECT_NE(pdf.pages[0].find(word), std::string::npos) << word << ": " << pdf.pages[0];
    std::string all;
    for (const std::string& page : pdf.pages)
        all += page;
    for (const char* word : {"contestații", "Testul 9:", "(9.duodigit.ok)", "(9.stderr)", "(compile.txt)",
                             "fnv1a64:", "wrong))"})
        EXPECT_NE(all.find(word), std::string::npos) << word << ": " << all;
}

// The appeal pack: the sheet shows the contestant's values beside the expected
// ones, the differing ones marked, the source escaped with its line numbers, and
// links only to files of the contestant's folder, which, copied anywhere, holds them all.
TEST(Contest, AppealPackInTheContestantsFolder)
{
    temp_dir dir;
    std::string out = dir / "results";
    run_result r = grade_contest(dir, out);
    ASSERT_EQ(r.code, 0) << r.err;
    temp_dir elsewhere;
    run_result copied = run_in("/", "/bin/cp", {.args = {"-a", out + "/mihai", elsewhere / "mihai"}});
    ASSERT_EQ(copied.code, 0) << copied.err;
    std::string folder = elsewhere / "mihai";
    nlohmann::json result = nlohmann::json::parse(read_file(folder + "/result.json"), nullptr, false);
    // test 0 (N = 1): "1 1 1 0" expected, the trailing digit given wrong
    EXPECT_EQ(result["tests"][0]["appeal"],
              nlohmann::json({{"out", "0.duodigit.out"}, {"out_bytes", 7}, {"ok", "0.duodigit.ok"}}));
    EXPECT_EQ(read_file(folder + "/0.duodigit.out"), "1 1 1 2");
    EXPECT_EQ(result["tests"][5]["appeal"], nullptr) << "accepted: nothing kept";
    EXPECT_EQ(::access((folder + "/5.duodigit.out").c_str(), F_OK), -1);
    EXPECT_TRUE(same_bytes(read_file(contest + "/mihai.py"), read_file(folder + "/sol.py")));
    EXPECT_EQ(result["source"]["digest"], result["source_digest"]) << "the copy is the source graded";
    for (const char* file : {"index.html", "index.en.html"}) {
        SCOPED_TRACE(file);
        std::string sheet = read_file(folder + "/" + file);
        std::size_t test0 = sheet.find("<section class=\"appeal\" id=\"test-0\">");
        ASSERT_NE(test0, std::string::npos) << sheet;
        std::string section = sheet.substr(test0, sheet.find("</section>", test0) - test0);
        EXPECT_NE(section.find("<tr><td class=\"num\">1</td><td>1</td><td>1</td></tr>\n"), std::string::npos) << section;
        EXPECT_NE(section.find("<tr><td class=\"num\">4</td><td class=\"differ\"><mark>2</mark></td>"
                               "<td class=\"differ\"><mark>0</mark></td></tr>\n"),
                  std::string::npos)
            << section;
        EXPECT_NE(section.find("<q>puncte</q>"), std::string::npos) << section;
        EXPECT_NE(sheet.find("<span class=\"ln\">   9 </span>                if t != s and v &lt;= 999999990"),
                  std::string::npos)
            << sheet;
        // every link a file of the folder, by a name of its own
        std::size_t links = 0;
        for (std::size_t at = sheet.find("href=\""); at != std::string::npos; at = sheet.find("href=\"", at + 1)) {
            std::string target = sheet.substr(at + 6, sheet.find('"', at + 6) - at - 6);
            EXPECT_EQ(target.find('/'), std::string::npos) << target;
            EXPECT_EQ(::access((folder + "/" + target).c_str(), R_OK), 0) << target;
            ++links;
        }
        EXPECT_GE(links, 1u + 6 * 4 + 2) << "the other language, four files of each of six tests, compile.txt, sol.py";
    }
}

// Awards by points with the organiser's names, and a title: in the ranking on
// standard output, the CSV, the JSON, the page and each sheet.
TEST(Contest, AwardsAndTitleOnEverything)
{
    temp_dir dir;
    std::string out = dir / "results";
    const std::string mention = "Men\xC8\x9B" "iune", title = "Olimpiada de informatic\xC4\x83, etapa jude\xC8\x9B" "ean\xC4\x83";
    run_result r = grade_contest(dir, out, {"--awards", "Premiul I=100,Premiul II=90," + mention + "=70", "--title", title});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string award_of[] = {"Premiul I", "Premiul I", "Premiul I", "Premiul II", mention, "", "", "", ""};
    // the CSV: the title's row, then the award of each, in ranking order
    std::string csv = read_file(out + "/ranking.csv");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n") + 2), "\xEF\xBB\xBF\"" + title + "\",,,,,,,,,,,,,,,\r\n");
    std::size_t row = csv.find("\r\nrank,");
    ASSERT_NE(row, std::string::npos) << csv;
    std::string rows = csv.substr(row + 2), plain = expected_csv.substr(3);
    for (std::size_t i = 0, at = plain.find("\r\n") + 2; i < std::size(award_of); ++i, at = plain.find("\r\n", at) + 2) {
        std::size_t award_at = plain.find(",,", plain.find(",", plain.find(",", plain.find(",", plain.find(",", at) + 1) + 1) + 1));
        plain.insert(award_at + 1, award_of[i]);
    }
    EXPECT_TRUE(same_bytes(plain, rows));
    // standard output: the award's column, as wide as the longest name
    EXPECT_TRUE(same_bytes("rank  total  award       contestant            note\n"
                           "   1    100  Premiul I   ana\n"
                           "   1    100  Premiul I   Bogdan Ionescu\n"
                           "   1    100  Premiul I   \xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu\n"
                           "   4     90  Premiul II  slow                  test 5: TLE time limit\n"
                           "   5     70  " + mention + "    mihai                 test 0: PA partial\n"
                           "   6      0              <i>Dan & \"Co\"         compilation error\n"
                           "   6      0              crash                 test 0: RE run-time error\n"
                           "   6      0              nobody                no source\n"
                           "   6      0              twice                 several sources: a.cpp, b.c\n"
                           "9 contestants, at most 100 points each\n",
                           r.out));
    std::string page = read_file(out + "/index.html");
    EXPECT_NE(page.find("<title>" + title + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<li>Premiul I: 100 points or more; 3 contestants, from 100 points</li>\n"
                        "<li>Premiul II: 90 points or more; 1 contestant, from 90 points</li>\n"
                        "<li>" + mention + ": 70 points or more; 1 contestant, from 70 points</li>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td class=\"num total\">90</td><td class=\"award\">Premiul II</td>"), std::string::npos);
    for (const char* file : {"index.html", "index.en.html"}) {
        SCOPED_TRACE(file);
        std::string sheet = read_file(out + "/mihai/" + file), none = read_file(out + "/crash/" + file);
        EXPECT_NE(sheet.find("<p id=\"title\">" + title + "</p>"), std::string::npos) << sheet;
        EXPECT_NE(sheet.find("<dd id=\"award\">" + mention + "</dd>"), std::string::npos) << sheet;
        EXPECT_NE(none.find("<dd id=\"award\">-</dd>"), std::string::npos) << none;
    }
    run_result json = grade_contest(dir, out, {"--json", "--awards", "medals"});
    ASSERT_EQ(json.code, 0) << json.err;
    nlohmann::json doc = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << json.out;
    // 9 ranked: no gold (0 places), no silver (2 places for 3 tied), bronze for the 4 that fit in 4 places
    EXPECT_EQ(doc["awards"], nlohmann::json::parse(R"([
        {"name": "gold", "rule": "share", "value": "1/12", "lowest": null, "count": 0},
        {"name": "silver", "rule": "share", "value": "1/4", "lowest": null, "count": 0},
        {"name": "bronze", "rule": "share", "value": "1/2", "lowest": 90, "count": 4}])"));
    for (const auto& c : doc["contestants"])
        EXPECT_EQ(c["award"], c["total"].get<int>() >= 90 ? nlohmann::json("bronze") : nlohmann::json(nullptr)) << c["name"];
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
    EXPECT_NE(csv.find("\r\n,ana,0,grading failure,C,,,,,,,,,,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n1,nobody,0,no source,,,0,0,0,0,0,0,0,0,0,0\r\n"), std::string::npos) << csv;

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
    run_result r = contest_run(dir.path, {.args = {"--contest", own.path, "--out", dir / "results"}},
                               {own.path, dir.path}, dir / "results");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("  index.html: the name is taken"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  ranking.csv: the name is taken"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "results/index.html").substr(0, 15), "<!DOCTYPE html>");
    EXPECT_EQ(read_file(dir / "results/ranking.csv").substr(0, 23), "\xEF\xBB\xBFrank,contestant,tota");
}

TEST(Contest, CommandLineMistakes)
{
    struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"no folder", {"--contest"}, "--contest takes a value"},
        {"folder missing", {"--contest", "/nonexistent"},
         "grade: cannot read the contest folder /nonexistent: No such file or directory\n"},
        {"jobs", {"--contest", contest, "--jobs", "0"}, "--jobs takes a whole number"},
        {"a source too", {"--contest", contest, "sol.c"}, "no SOURCE or PROGRAM"},
        {"an option of each grading", {"--contest", contest, "--cpu", "x"}, "--cpu"},
        {"again and keep", {"--contest", contest, "--again", "--keep"}, "give one of them"},
        {"changed and keep", {"--contest", contest, "--changed", "--keep"}, "give one of them"},
        {"a file", {"--contest", contest + "/mihai.py"}, "grade: not a folder: " + contest + "/mihai.py\n"},
        {"a time factor of no language", {"--contest", contest, "--time-factor", "java=2"}, "unknown language java"},
        {"tests at once", {"--contest", contest, "--test-jobs", "2"}, "--test-jobs is for a single grading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result r = contest_run(dir.path, {.args = c.args}, {contest, dir.path}, "");
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "one line, and what to try: " << r.err;
        EXPECT_EQ(folder_entries(dir.path), std::vector<std::string>{}) << "a results folder made for nothing";
    }
}

} // namespace

namespace {

// A contest run with standard error on a terminal of ours; seen gets what it showed there.
run_result contest_on_terminal(const temp_dir& dir, run_options o, const std::vector<std::string>& unchanged,
                               std::string& seen)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    std::string terminal = ::ptsname(master);
    std::thread reader([&] {
        char block[4096];
        for (ssize_t got; (got = ::read(master, block, sizeof block)) > 0;)
            seen.append(block, static_cast<std::size_t>(got));
    });
    o.in_child = [terminal] {
        int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(fd, 2);
        ::close(fd);
    };
    run_result r = contest_run(dir.path, o, unchanged, dir / "results");
    reader.join();      // the terminal reads as ended once the grade is gone
    ::close(master);
    return r;
}

TEST(Contest, OneStatusLineOnATerminal)
{
    temp_dir dir;
    std::string seen;
    run_result r = contest_on_terminal(
        dir, {.args = {"--contest", contest, "--jobs", "3", "--out", dir / "results", wall, wall_s}}, {contest, dir.path},
        seen);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(seen.find("\rdone "), std::string::npos) << seen;
    EXPECT_NE(seen.find(", 1 compilation error"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(" 0 s left"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("ana: 100 of 100"), std::string::npos) << "a line per contestant on a terminal";
    EXPECT_TRUE(same_bytes(expected_csv, read_file(dir / "results/ranking.csv")));
}

// The estimate counts a running grading's tests at their own pace: one that sleeps
// into the wall limit on every test is not "about 1 s" from its end because a fast
// contestant ended in less.
TEST(Contest, TheEstimateCountsWallLimitedTestsByTheirWallTime)
{
    temp_dir dir;
    std::string c = dir / "contest";
    ::mkdir(c.c_str(), 0755);
    ASSERT_TRUE(write_file(c + "/ana.c", read_file(contest + "/ana/sol.c")));
    ASSERT_TRUE(write_file(c + "/sleeper.c", "#include <unistd.h>\nint main(void) { sleep(10); return 0; }\n"));
    std::string seen;
    run_result r = contest_on_terminal(
        dir, {.args = {"--contest", c, "--jobs", "2", "--out", dir / "results", "--wall", "0.6"}}, {c, dir.path}, seen);
    EXPECT_EQ(r.code, 0) << r.err;
    long most = 0;
    const std::string alone = "running: sleeper; about ";
    for (std::size_t at = seen.find(alone); at != std::string::npos; at = seen.find(alone, at + 1))
        most = std::max(most, std::strtol(seen.c_str() + at + alone.size(), nullptr, 10));
    // ten tests of 0.6 s each: several seconds are left once ana, far quicker, is done
    EXPECT_GE(most, 2) << seen;
}

} // namespace

namespace {

// A contest of three (C, Pascal and Python 3, copied from the fixture), and a
// results folder graded from it once with the defaults, for the cases below to
// start from. The copy is the organiser's: no case may change a byte of it.
struct small_contest {
    temp_dir root;
    std::string dir = root / "contest", graded = root / "graded";
    run_result first;
    small_contest()
    {
        for (const char* who : {"ana", "\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu"}) {
            ::mkdir(dir.c_str(), 0755);
            ::mkdir((dir + "/" + who).c_str(), 0755);
        }
        for (const char* f : {"ana/sol.c", "\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu/duodigit.pas", "mihai.py"})
            EXPECT_TRUE(write_file(dir + "/" + f, read_file(contest + "/" + f)));
        first = contest_run(root.path, {.args = {"--contest", dir, "--out", graded, wall, wall_s}}, {root.path},
                            graded);
    }
};

const small_contest& three()
{
    static const small_contest c;
    return c;
}

// A copy of the graded results folder at to; the markers name the same contest.
void copy_graded(const std::string& to)
{
    run_result r = run_in("/", "/bin/cp", {.args = {"-a", three().graded, to}});
    ASSERT_EQ(r.code, 0) << r.err;
}

nlohmann::json result_of(const std::string& folder)
{
    return nlohmann::json::parse(read_file(folder + "/result.json"), nullptr, false);
}

// The contest runs an organiser might try, each against what it must not touch.
TEST(Contest, NothingGivenIsRemovedOrChanged)
{
    ASSERT_EQ(three().first.code, 0) << three().first.err;
    const std::string& dir = three().dir;
    auto graded_out = [](const temp_dir& t) {
        copy_graded(t / "out");
        return t / "out";
    };
    struct contest_case {
        const char* name;
        std::function<std::string(const temp_dir&)> prepare;     // makes what the case needs; gives --out
        std::vector<std::string> more;
        int code;
        const char* says;                  // in the message; a refusal is one line
        bool hide_bwrap = false;
    } cases[] = {
        {"out is the contest folder", [&](const temp_dir&) { return dir; }, {}, 2, "is the contest folder itself"},
        {"out from inside it", [&](const temp_dir&) { return "."; }, {}, 2, "is the contest folder itself"},
        {"out inside a contestant's folder", [&](const temp_dir&) { return dir + "/ana/results"; }, {}, 2,
         "lies inside the folder of contestant ana"},
        {"out holds the contest folder", [&](const temp_dir&) { return three().root.path; }, {}, 2,
         "holds the contest folder"},
        {"out is a file",
         [](const temp_dir& t) {
             EXPECT_TRUE(write_file(t / "afile", "notes\n"));
             return t / "afile";
         },
         {}, 2, "is not a folder"},
        {"out holds someone else's files",
         [](const temp_dir& t) {
             ::mkdir((t / "other").c_str(), 0755);
             ::mkdir((t / "other/ana").c_str(), 0755);
             EXPECT_TRUE(write_file(t / "other/ana/notes.txt", "mine\n"));
             return t / "other";
         },
         {}, 2, "is not empty and was not made by grade"},
        {"marked out, a contestant's folder not grade's",
         [](const temp_dir& t) {
             copy_graded(t / "out");
             run_in("/", "/bin/rm", {.args = {"-r", t / "out/ana"}});
             ::mkdir((t / "out/ana").c_str(), 0755);
             EXPECT_TRUE(write_file(t / "out/ana/notes.txt", "mine\n"));
             return t / "out";
         },
         {}, 2, "was not made by grade"},
        {"marked out, a file added to a contestant's folder",
         [](const temp_dir& t) {
             copy_graded(t / "out");
             EXPECT_TRUE(write_file(t / "out/ana/notes.txt", "mine\n"));
             return t / "out";
         },
         {"--again"}, 2, "holds notes.txt, which grade did not make"},
        {"kept results, other limits", graded_out, {"--cpu", "0.5", "--mem", "128"}, 2,
         "3 kept results were graded under other options (--cpu, --mem)"},
        {"kept results, other limits, graded again", graded_out, {"--cpu", "0.5", "--again"}, 0, ""},
        {"kept results, other limits, kept", graded_out, {"--cpu", "0.5", "--keep"}, 0, ""},
        {"no sandbox", [](const temp_dir& t) { return t / "out"; }, {}, 2, "no sandbox", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir t;
        std::string out = c.prepare(t);
        run_options o{.args = {"--contest", dir, "--out", out, wall, wall_s}};
        o.args.insert(o.args.end(), c.more.begin(), c.more.end());
        if (c.hide_bwrap)
            o.in_child = [] { ::setenv("PATH", "/nonexistent", 1); };
        std::string cwd = std::string(c.name) == "out from inside it" ? dir : t.path;
        // a refusal changes nothing at all, the results folder included
        std::string may_change = c.code == 2 ? "" : (out[0] == '/' ? out : cwd + "/" + out);
        run_result r = contest_run(cwd, o, {three().root.path, t.path}, may_change);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.code == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(r.out.empty()) << "a ranking of nobody graded:\n" << r.out;
        }
    }
}

// Results of format 1, graded before tests ran again and kept what an appeal needs:
// graded without re-runs, so kept only where this run has none either (or --keep),
// and then read as they are, not a byte of them changed, each sheet without an
// appeal pack it cannot show.
TEST(Contest, ResultsOfTheFirstFormatAreKeptAsTheyAre)
{
    ASSERT_EQ(three().first.code, 0) << three().first.err;
    temp_dir t;
    copy_graded(t / "out");
    std::map<std::string, std::string> written;
    for (const std::string& who : folder_entries(t / "out")) {
        std::string folder = t / "out/" + who;
        if (::access((folder + "/result.json").c_str(), F_OK) != 0)
            continue;
        nlohmann::ordered_json r = nlohmann::ordered_json::parse(read_file(folder + "/result.json"));
        r["format"] = 1;
        r.erase("source");
        r["graded_under"].erase("rerun_margin");
        for (auto& test : r["tests"]) {
            test.erase("runs");
            test.erase("appeal");
        }
        for (const std::string& name : folder_entries(folder))
            if (name.find(".duodigit.") != std::string::npos || name.compare(0, 4, "sol.") == 0)
                ::unlink((folder + "/" + name).c_str());
        written[who] = r.dump(2) + "\n";
        ASSERT_TRUE(write_file(folder + "/result.json", written[who]));
    }
    ASSERT_EQ(written.size(), 3u);
    std::vector<std::string> base = {"--contest", three().dir, "--out", t / "out", wall, wall_s};
    run_result refused = contest_run(t.path, {.args = base}, {three().root.path, t.path}, t / "out");
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("3 kept results were graded under other options (--rerun-margin)"), std::string::npos)
        << refused.err;
    base.insert(base.end(), {"--rerun-margin", "0"});
    run_result kept = contest_run(t.path, {.args = base}, {three().root.path, t.path}, t / "out");
    EXPECT_EQ(kept.code, 0) << kept.err;
    for (const auto& [who, bytes] : written) {
        SCOPED_TRACE(who);
        EXPECT_TRUE(same_bytes(bytes, read_file(t / "out/" + who + "/result.json")));
        std::string sheet = read_file(t / "out/" + who + "/index.en.html");
        EXPECT_NE(sheet.find("</table>"), std::string::npos) << sheet;
        EXPECT_EQ(sheet.find("<section class=\"appeal\""), std::string::npos) << sheet;
    }
    EXPECT_TRUE(same_bytes(read_file(three().graded + "/ranking.csv"), read_file(t / "out/ranking.csv")));
}

TEST(Contest, KeptResultsShowTheLimitsTheyWereGradedUnder)
{
    ASSERT_EQ(three().first.code, 0) << three().first.err;
    const std::string page_limits = "<p id=\"limits\">Limits per test: CPU 1 s, wall 60 s, memory 256 MiB";
    std::string graded_page = read_file(three().graded + "/index.html");
    EXPECT_NE(graded_page.find(page_limits), std::string::npos) << graded_page;
    nlohmann::json first = result_of(three().graded + "/ana");
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["graded_under"]["cpu_s"], 1.0);
    EXPECT_EQ(first["graded_under"]["wall_s"], 60.0);
    EXPECT_TRUE(first["graded_at"].is_string());

    // kept: the page says the limits they were graded under, and that this run's differ
    temp_dir t;
    copy_graded(t / "out");
    run_result keep = contest_run(t.path, {.args = {"--contest", three().dir, "--out", t / "out", wall, wall_s, "--cpu",
                                                    "0.5", "--keep"}},
                                  {three().root.path, t.path}, t / "out");
    ASSERT_EQ(keep.code, 0) << keep.err;
    std::string page = read_file(t / "out/index.html");
    EXPECT_NE(page.find(page_limits), std::string::npos) << page;
    EXPECT_NE(page.find("<p class=\"note\" id=\"kept\">3 results were kept (--keep) from a grading under other "
                        "options than this one (--cpu): the limits shown are those each result was graded under."),
              std::string::npos)
        << page;
    std::string ro_page = read_file(t / "out/index.ro.html");
    EXPECT_NE(ro_page.find("<p class=\"note\" id=\"kept\">3 rezultate au fost păstrate (--keep) dintr-o evaluare cu "
                           "alte opțiuni decât aceasta (--cpu): limitele arătate sunt cele ale evaluării fiecărui "
                           "rezultat.</p>"),
              std::string::npos)
        << ro_page;
    EXPECT_EQ(result_of(t / "out/ana"), first) << "a kept result is kept as it was";

    // one graded again under the new limits: the page shows each result's own
    run_in("/", "/bin/rm", {.args = {"-r", t / "out/ana/result.json"}});
    run_result mixed = contest_run(t.path, {.args = {"--contest", three().dir, "--out", t / "out", wall, wall_s,
                                                     "--cpu", "0.5", "--keep", "--json"}},
                                   {three().root.path, t.path}, t / "out");
    ASSERT_EQ(mixed.code, 0) << mixed.err;
    EXPECT_EQ(result_of(t / "out/ana")["graded_under"]["cpu_s"], 0.5);
    page = read_file(t / "out/index.html");
    // this run's CPU is ana's alone; the two kept results' CPU is apart
    auto cpu_of = [&](const std::string& who) {
        nlohmann::json r = result_of(t / "out/" + who);
        double cpu = r["compile"]["cpu_s"].get<double>();
        for (const auto& test : r["tests"])
            cpu += test["cpu_s"].get<double>();
        return cpu;
    };
    nlohmann::json mixed_doc = nlohmann::json::parse(mixed.out, nullptr, false);
    double kept_cpu = cpu_of("mihai") + cpu_of("\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu");
    EXPECT_NEAR(mixed_doc["cpu_s"].get<double>(), cpu_of("ana"), 0.002) << mixed.out;
    EXPECT_EQ(mixed_doc["kept"]["results"], 2) << mixed.out;
    EXPECT_NEAR(mixed_doc["kept"]["cpu_s"].get<double>(), kept_cpu, 0.002) << mixed.out;
    EXPECT_NE(page.find(" at once; kept 2 results graded earlier ("), std::string::npos) << page;
    EXPECT_NE(page.find("<p class=\"note\" id=\"limits\">Limits per test: not the same for every result"),
              std::string::npos)
        << page;
    std::size_t row = page.find(">ana</a></td><td class=\"num total\">100</td>");
    ASSERT_NE(row, std::string::npos) << page;
    std::string ana_row = page.substr(row, page.find("</tr>", row) - row);
    EXPECT_NE(ana_row.find("<td class=\"note\">limits: CPU 0.5 s, wall 60 s"), std::string::npos) << ana_row;
    EXPECT_NE(page.find("<td class=\"note\">limits: CPU 1 s, wall 60 s"), std::string::npos) << page;

    // graded again: every result and the page under the new limits, graded at this run's times
    run_result again = contest_run(t.path, {.args = {"--contest", three().dir, "--out", t / "out", wall, wall_s,
                                                     "--cpu", "0.5", "--again"}},
                                   {three().root.path, t.path}, t / "out");
    ASSERT_EQ(again.code, 0) << again.err;
    page = read_file(t / "out/index.html");
    EXPECT_NE(page.find("<p id=\"limits\">Limits per test: CPU 0.5 s, wall 60 s"), std::string::npos) << page;
    EXPECT_EQ(page.find("id=\"kept\""), std::string::npos) << page;
    for (const char* who : {"ana", "mihai"})
        EXPECT_EQ(result_of(t / "out" + "/" + who)["graded_under"]["cpu_s"], 0.5) << who;
}

// A time factor for one language changes its results' limits alone: only they
// differ, and --changed grades them again while the others are kept as they were.
TEST(Contest, ATimeFactorRegradesItsLanguageAlone)
{
    ASSERT_EQ(three().first.code, 0) << three().first.err;
    temp_dir t;
    copy_graded(t / "out");
    std::vector<std::string> args = {"--contest", three().dir, "--out", t / "out", wall, wall_s, "--time-factor",
                                     "python3=2"};
    run_result asked = contest_run(t.path, {.args = args}, {three().root.path, t.path}, "");
    EXPECT_EQ(asked.code, 2);
    EXPECT_EQ(asked.err, "grade: 1 kept result was graded under other options (--time-factor): give --changed to "
                         "grade them again, --again to grade everyone again, or --keep to keep them\n");
    const std::string elodie = "\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu";
    std::map<std::string, std::string> before;
    for (const std::string& who : {std::string("ana"), elodie, std::string("mihai")})
        before[who] = read_file(t / "out/" + who + "/result.json");
    args.push_back("--changed");
    run_result changed = contest_run(t.path, {.args = args}, {three().root.path, t.path}, t / "out");
    ASSERT_EQ(changed.code, 0) << changed.err;
    for (const std::string& who : {std::string("ana"), elodie}) {
        SCOPED_TRACE(who);
        EXPECT_TRUE(same_bytes(before[who], read_file(t / "out/" + who + "/result.json")));
        EXPECT_NE(changed.err.find(who + ": 100 of 100 (graded before)"), std::string::npos) << changed.err;
    }
    EXPECT_NE(before["mihai"], read_file(t / "out/mihai/result.json"));
    EXPECT_EQ(result_of(t / "out/mihai")["graded_under"]["time_factors"], nlohmann::json({{"python3", 2.0}}));
    EXPECT_EQ(changed.err.find("mihai: 70 of 100 (graded before)"), std::string::npos) << changed.err;
    // nothing differs now: the same command keeps all three
    run_result same = contest_run(t.path, {.args = args}, {three().root.path, t.path}, t / "out");
    ASSERT_EQ(same.code, 0) << same.err;
    EXPECT_NE(same.err.find("mihai: 70 of 100 (graded before)"), std::string::npos) << same.err;
}

// A compiler that is not there fails the contestants of its language alone, each
// with the reason; missing for everyone graded, the contest refuses up front.
TEST(Contest, AMissingCompilerFailsItsLanguageAlone)
{
    ASSERT_EQ(three().first.code, 0) << three().first.err;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hide a compiler in a mount namespace of its own";
    if (::access("/usr/bin/fpc", X_OK) != 0)
        GTEST_SKIP() << "fpc is not installed (Debian package fp-compiler)";
    struct {
        std::vector<std::string> hidden;
        int code;
        const char* says;
    } cases[] = {
        {{"/usr/bin/fpc"}, 1, "  \xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu: Pascal needs /usr/bin/fpc, which is not "
                              "installed (Debian package fp-compiler; compilers are looked for in /usr/bin only)\n"},
        {{"/usr/bin/fpc", "/usr/bin/gcc", "/usr/bin/python3"}, 2, "grade: C needs /usr/bin/gcc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden.size());
        temp_dir t;
        std::string none = t / "none";
        EXPECT_TRUE(write_file(none, ""));
        run_options o{.args = {"--contest", three().dir, "--out", t / "out", wall, wall_s}};
        o.in_child = [none, hidden = c.hidden] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(97);
            for (const std::string& h : hidden)
                if (::mount(none.c_str(), h.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    ::_exit(97);
        };
        run_result r = contest_run(t.path, o, {three().root.path, t.path}, c.code == 2 ? "" : t / "out");
        if (r.code == 97)
            GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.code == 1) {
            EXPECT_NE(r.err.find("the grading failed for 1 contestant:"), std::string::npos) << r.err;
            EXPECT_EQ(result_of(t / "out/ana")["total"], 100);
            EXPECT_EQ(result_of(t / "out/mihai")["total"], 70);
            EXPECT_NE(::access((t / "out/\xC3\x89lodie \xC5\x9E" "tef\xC4\x83nescu").c_str(), F_OK), 0);
        } else {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << "one line per missing compiler\n" << r.err;

        }
    }
}

} // namespace

namespace {

// Every file under dir, its bytes joined: what a results folder shows anyone.
std::string all_bytes(const std::string& dir)
{
    std::string bytes;
    for (const std::string& name : folder_entries(dir)) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        bytes += S_ISDIR(st.st_mode) ? all_bytes(path) : read_file(path);
    }
    return bytes;
}

// A grading's warning travels in its document: each result.json keeps it, and the
// contest says it once, not once per contestant.
TEST(Contest, AGradingsWarningIsSaidOnce)
{
    temp_dir dir;
    std::string c = dir / "contest", out = dir / "results";
    ASSERT_EQ(::mkdir(c.c_str(), 0755), 0);
    for (const char* name : {"ana", "dan", "ion"})
        ASSERT_TRUE(write_file(c + "/" + name + ".c", read_file(sources_dir + "/right.c")));
    run_result r = contest_run(
        dir.path, {.args = {"--contest", c, "--jobs", "2", "--out", out, "--no-sandbox", wall, wall_s}}, {c}, out);
    ASSERT_EQ(r.code, 0) << r.err;
    std::size_t said = 0;
    for (std::size_t at = r.err.find("grade: warning: no sandbox"); at != std::string::npos;
         at = r.err.find("grade: warning: no sandbox", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << r.err;
    for (const char* name : {"ana", "dan", "ion"}) {
        SCOPED_TRACE(name);
        nlohmann::json result = result_of(out + "/" + name);
        ASSERT_TRUE(result["warnings"].is_array()) << result.dump();
        ASSERT_FALSE(result["warnings"].empty());
        std::string first = result["warnings"][0].get<std::string>();
        EXPECT_NE(r.err.find("grade: warning: " + first + "\n"), std::string::npos) << first << "\n" << r.err;
    }
}

// Sources handed in as links: to a file only root may read, to another contestant's
// source, a folder that is another's. None is graded, nothing of their targets shown.
TEST(Contest, LinksAreNotGraded)
{
    temp_dir dir, secret;
    std::string c = dir / "contest", out = dir / "results";
    std::string right = read_file(sources_dir + "/right.c"), hidden = secret / "root-only.c";
    ASSERT_TRUE(write_file(hidden, "int main(void) { return 0; } /* the root-only secret */\n"));
    ASSERT_EQ(::chmod(hidden.c_str(), 0600), 0);
    for (const char* folder : {"", "/alice", "/mallory", "/mallory2"})
        ASSERT_EQ(::mkdir((c + folder).c_str(), 0755), 0);
    ASSERT_TRUE(write_file(c + "/alice/sol.c", right));
    ASSERT_EQ(::symlink(hidden.c_str(), (c + "/mallory/sol.c").c_str()), 0);
    ASSERT_EQ(::symlink("../alice/sol.c", (c + "/mallory2/sol.c").c_str()), 0);
    ASSERT_EQ(::symlink("alice", (c + "/zed").c_str()), 0);
    ASSERT_EQ(::symlink("alice/sol.c", (c + "/eve.c").c_str()), 0);
    run_result r = contest_run(dir.path, {.args = {"--contest", c, "--jobs", "2", "--out", out, wall, wall_s}},
                               {c, secret.path}, out);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string csv = read_file(out + "/ranking.csv");
    EXPECT_NE(csv.find("\r\n1,alice,100,"), std::string::npos) << csv;
    for (const char* name : {"eve", "mallory", "mallory2", "zed"}) {
        SCOPED_TRACE(name);
        std::string row = ",", said = name;
        row += name;
        row += ",0,";
        said += ": a link: not graded, 0 points";
        EXPECT_NE(csv.find(row), std::string::npos) << csv;
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    }
    // each has its sheet, saying why; none holds a byte of what a link points at
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{".duodigit-results", "alice", "eve", "index.html",
                                                             "index.ro.html", "mallory", "mallory2", "ranking.csv",
                                                             "similarity.csv",
                                                             "similarity.html", "similarity.json", "zed"}));
    EXPECT_EQ(all_bytes(out).find("root-only secret"), std::string::npos);
}

// A contestant whose 63 processes ask for its own CPU and its neighbour's, beside an
// honest one that takes 0.6 s of CPU a test: none of the thief's ever runs on a CPU
// its grading was not given, and the honest one's verdicts and CPU times are those
// it gets graded alone; as root (a cpuset per grading) and not (the affinity, which
// the filter keeps the thief from changing). Nor does one with its tests on both
// CPUs at once (--test-jobs).
TEST(Contest, ACpuThiefTakesNothingFromItsNeighbour)
{
    for (uid_t user : {uid_t{0}, uid_t{65534}}) {
        if (user != 0 && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(user == 0 ? "as root" : "not root");
        temp_dir dir;
        ::chmod(dir.path.c_str(), 0777);
        std::string c = dir / "contest", tests = dir / "tests";
        ::mkdir(c.c_str(), 0755);
        // the contest's two CPUs, which the thief's threads all ask for
        held_cpus held(our_cpus(2));
        const std::vector<int>& cpus = held.cpus;
        if (cpus.size() < 2)
            GTEST_SKIP() << "one CPU: nothing to take from a neighbour";
        std::string pair = cpu_words({cpus[1], cpus[0]});
        ASSERT_TRUE(write_file(c + "/honest.c", read_file(sources_dir + "/cpu_honest.c")));
        ASSERT_TRUE(write_file(c + "/thief.c", "#define TARGETS " + pair + "\n" + read_file(sources_dir + "/cpu_thief.c")));
        // three quick tests are enough to see it
        for (const char* k : {"0", "1", "2"}) {
            ::mkdir(tests.c_str(), 0755);
            ::mkdir((tests + "/" + k).c_str(), 0755);
            for (const char* f : {"/duodigit.in", "/duodigit.ok"})
                ASSERT_TRUE(write_file(tests + "/" + k + f, read_file(testset + "/" + k + f)));
        }
        std::vector<std::string> limits = {"--tests", tests, "--cpu", "2", wall, wall_s};
        run_options o{.args = {"--contest", c, "--jobs", "2", "--cpus", pair, "--json", "--out", dir / "together"}};
        o.args.insert(o.args.end(), limits.begin(), limits.end());
        run_options alone{.args = {"--json", "--out", dir / "alone", c + "/honest.c"}};
        alone.args.insert(alone.args.end(), limits.begin(), limits.end());
        // a single grading's tests on both CPUs at once, each of them on one
        run_options lanes{.args = {"--test-jobs", "2", "--cpus", pair, "--json", "--out", dir / "lanes", c + "/thief.c"}};
        lanes.args.insert(lanes.args.end(), limits.begin(), limits.end());
        for (run_options* each : {&o, &alone, &lanes})
            each->in_child = [user, work = dir.path] {
                ::setenv("TMPDIR", work.c_str(), 1);
                if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
                    ::_exit(125);
            };
        // another user may not reach the build tree where it lies: it runs a copy
        std::string exe = grade;
        temp_dir copies;
        if (user != 0) {
            ASSERT_EQ(::chmod(copies.path.c_str(), 0755), 0);
            exe = copy_grade_layout(grade, testset, copies.path);
        }
        run_result single = run_in(dir.path, exe, alone);
        if (user != 0 && (single.code == 126 || single.code == 127))
            GTEST_SKIP() << "user " << user << " cannot run grade from " << copies.path
                         << ": TMPDIR lies in a folder that user cannot enter";
        run_result beside = contest_run(dir.path, o, {c}, dir / "together", exe);
        ASSERT_EQ(single.code, 0) << single.err;
        ASSERT_EQ(beside.code, 0) << beside.err;
        nlohmann::json doc = nlohmann::json::parse(beside.out, nullptr, false), own = nlohmann::json::parse(single.out, nullptr, false);
        ASSERT_TRUE(doc.is_object() && own.is_object()) << beside.out << single.out;
        nlohmann::json honest, thief;
        for (const auto& who : doc["contestants"])
            (who["name"] == "honest" ? honest : thief) = who;
        ASSERT_EQ(thief["tests"].size(), 3u) << beside.out;
        for (const auto& test : thief["tests"])
            EXPECT_EQ(test["verdict"], "no output") << "a thief's process ran on a CPU not given to it\n" << beside.out;
        run_result split = run_in(dir.path, exe, lanes);
        ASSERT_EQ(split.code, 0) << split.err;
        nlohmann::json thief_alone = nlohmann::json::parse(split.out, nullptr, false);
        ASSERT_TRUE(thief_alone.is_object() && thief_alone["tests"].size() == 3u) << split.out;
        for (const auto& test : thief_alone["tests"])
            EXPECT_EQ(test["verdict"], "no output") << "a thief's process left its test's CPU\n" << split.out;
        ASSERT_EQ(honest["tests"].size(), 3u) << beside.out;
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const auto &there = honest["tests"][k], here = own["tests"][k];
            EXPECT_EQ(here["verdict"], "accepted") << single.out;
            EXPECT_EQ(there["verdict"], here["verdict"]) << beside.out;
            double cpu_there = there["cpu_s"].get<double>(), cpu_here = here["cpu_s"].get<double>();
            EXPECT_NEAR(cpu_there, cpu_here, 0.15) << beside.out;
        }
    }
}

} // namespace

namespace {

// In the child, before a contest of the test's own starts: the marks of the CPUs it
// holds in a folder of its own, so that it claims and lends the CPUs the test holds
// in the machine's folder (held_cpus) and no other contest's marks can stop it.
constexpr int no_own_marks = 97;
void own_cpu_marks()
{
    std::string marks = cpu_marks_folder();
    ::mkdir(marks.c_str(), 0700);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", marks.c_str(), "tmpfs", 0, "mode=0700") != 0)
        ::_exit(no_own_marks);
}

// The folder of a grading whose tests ran on lent CPUs against the same grading's
// done one test after another: report files, compile.txt, the program's output and
// result.json the same; each test pinned to one of cpus. Where each test ran.
std::vector<std::string> expect_serial_files(const std::string& serial, const std::string& lent,
                                             const std::vector<int>& cpus)
{
    nlohmann::json one = nlohmann::json::parse(read_file(serial + "/result.json"), nullptr, false),
                   many = nlohmann::json::parse(read_file(lent + "/result.json"), nullptr, false);
    EXPECT_EQ(one["total"], 40) << one.dump();
    EXPECT_EQ(measures_aside(many).dump(1), measures_aside(one).dump(1));
    for (const char* file : {"PUNCTAJ.TXT", "Borderou.rez", "compile.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(same_bytes(read_file(serial + "/" + file), read_file(lent + "/" + file)));
    }
    std::set<std::string> allowed;
    for (int cpu : cpus)
        allowed.insert(pinned_line(cpu));
    std::vector<std::string> ran_on;
    for (int k = 0; k <= 9; ++k) {
        std::string test = std::to_string(k);
        EXPECT_TRUE(same_bytes(read_file(serial + "/" + test + ".stdout"), read_file(lent + "/" + test + ".stdout")));
        ran_on.push_back(read_file(lent + "/" + test + ".stderr"));
        EXPECT_TRUE(allowed.contains(ran_on.back())) << "test " << k << " ran on " << ran_on.back();
    }
    return ran_on;
}

// One contestant and three jobs: the two idle CPUs run its tests too, each test
// pinned to one CPU of the contest's; its files those of the contest graded one
// test after another.
TEST(Contest, IdleCpusRunTheTestsOfARunningGrading)
{
    held_cpus held(our_cpus(3));
    const std::vector<int>& cpus = held.cpus;
    if (cpus.size() < 2)
        GTEST_SKIP() << "one CPU: none to lend";
    std::string given = cpu_words(cpus);
    temp_dir dir;
    std::string c = dir / "contest";
    ASSERT_EQ(::mkdir(c.c_str(), 0755), 0);
    ASSERT_TRUE(write_file(c + "/spread.c", read_file(sources_dir + "/cpu_spread.c")));
    std::string folder[2];
    for (int jobs : {1, static_cast<int>(cpus.size())}) {
        std::string out = dir / ("jobs" + std::to_string(jobs));
        run_options o{.args = {"--contest", c, "--jobs", std::to_string(jobs), "--cpus", given, "--out", out, wall, wall_s},
                      .in_child = own_cpu_marks};
        run_result r = contest_run(dir.path, o, {c}, out);
        if (r.code == no_own_marks)
            GTEST_SKIP() << "no mount namespace here, for a CPU marks folder of the contest's own";
        ASSERT_EQ(r.code, 0) << r.err;
        folder[jobs > 1] = out + "/spread";
    }
    std::vector<std::string> ran_on = expect_serial_files(folder[0], folder[1], cpus);
    EXPECT_GT(std::set<std::string>(ran_on.begin(), ran_on.end()).size(), 1u) << "no CPU was lent";
}

// A UTC time as result.json has it ("2026-05-01T10:00:00.250Z"), in ms since 1970.
std::int64_t utc_ms(const std::string& text)
{
    std::tm parts{};
    int ms = 0;
    if (::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts) == nullptr ||
        std::sscanf(text.c_str() + 19, ".%3dZ", &ms) != 1)
        return -1;
    return static_cast<std::int64_t>(::timegm(&parts)) * 1000 + ms;
}

// No CPU is lent while contestants wait: a long grading (ten tests of 2 s asleep and
// 0.3 s of CPU; asleep, they last as long on a loaded machine, where the quick
// gradings take longer) beside twelve quick ones, four at a time, runs its tests on
// its own CPU until the last contestant has started, and only then on the CPUs left
// idle. Its files are those of a serial grading. The contest marks the CPUs it holds in a folder of its own:
// a contest of another test beside it would hold some of ours for a time.
TEST(Contest, NoCpuIsLentWhileContestantsWait)
{
    std::vector<int> seven = our_cpus(7);
    if (seven.size() < 4)
        GTEST_SKIP() << "fewer than four CPUs: too few for a queue beside a long grading and CPUs to lend";
    held_cpus held({seven.end() - 4, seven.end()});
    const std::vector<int>& cpus = held.cpus;
    std::string given = cpu_words(cpus), right = read_file(sources_dir + "/right.c");
    temp_dir dir;
    std::string alone = dir / "alone", c = dir / "contest";
    for (const std::string& folder : {alone, c}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_TRUE(write_file(folder + "/a-long.c", "#define SLEEP_MS 2000\n" + read_file(sources_dir + "/cpu_spread.c")));
    }
    for (int i = 10; i < 22; ++i)
        ASSERT_TRUE(write_file(c + "/b" + std::to_string(i) + ".c", right));
    run_options serial{.args = {"--contest", alone, "--jobs", "1", "--cpus", given, "--out", dir / "serial", wall, wall_s}},
        lent{.args = {"--contest", c, "--jobs", "4", "--cpus", given, "--out", dir / "lent", wall, wall_s}};
    for (run_options* o : {&serial, &lent}) {
        o->in_child = own_cpu_marks;
        run_result r = contest_run(dir.path, *o, {alone, c}, o->args[7]);
        if (r.code == no_own_marks)
            GTEST_SKIP() << "no mount namespace here, for a CPU marks folder of the contest's own";
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::string folder = dir / "lent/a-long";
    std::vector<std::string> ran_on = expect_serial_files(dir / "serial/a-long", folder, cpus);

    std::int64_t last_start = 0;
    for (int i = 10; i < 22; ++i) {
        nlohmann::json b = result_of(dir / ("lent/b" + std::to_string(i)));
        EXPECT_EQ(b["total"], 100) << b.dump();
        last_start = std::max(last_start, utc_ms(b["started"].get<std::string>()));
    }
    nlohmann::json tests = result_of(folder)["tests"];
    // the last contestant's grade stamps its start a moment after the contest started it
    constexpr std::int64_t stamp_ms = 50;
    bool lent_at_all = false;
    for (int k = 1; k <= 9; ++k) {
        if (ran_on[static_cast<std::size_t>(k)] == ran_on[0])
            continue;
        lent_at_all = true;
        // a test's stream files are written as it ends: its start is its run before that
        struct stat st;
        ASSERT_EQ(::stat((folder + "/" + std::to_string(k) + ".stderr").c_str(), &st), 0);
        std::int64_t ended = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        std::int64_t started = ended - std::llround(tests[k]["wall_s"].get<double>() * 1000);
        EXPECT_GE(started, last_start - stamp_ms) << "test " << k << " ran on a lent CPU while contestants waited";
    }
    EXPECT_TRUE(lent_at_all) << "no CPU was lent once the queue was empty";
}

// A source replaced since its result was graded is graded again; the others keep theirs.
TEST(Contest, AChangedSourceIsGradedAgain)
{
    temp_dir t;
    std::string dir = t / "contest", out = t / "out";
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/ana").c_str(), 0755);
    ASSERT_TRUE(write_file(dir + "/ana/sol.c", read_file(contest + "/ana/sol.c")));
    ASSERT_TRUE(write_file(dir + "/mihai.py", read_file(contest + "/mihai.py")));
    run_options o{.args = {"--contest", dir, "--out", out, wall, wall_s}};
    run_result first = contest_run(t.path, o, {t.path}, out);
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(result_of(out + "/mihai")["total"], 70);

    ASSERT_TRUE(write_file(dir + "/mihai.py", read_file(std::string(SOURCES_DIR) + "/right.py")));
    run_result again = contest_run(t.path, o, {t.path}, out);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.err.find("\nana: 100 of 100 (graded before)\n"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("\nmihai: 100 of 100\n"), std::string::npos) << again.err;
    EXPECT_EQ(result_of(out + "/mihai")["total"], 100);
}

} // namespace

// The similarity report beside the ranking: the page links it, it finds the copy;
// --no-similarity makes none; the ranking is the same bytes either way.
TEST(Contest, SimilarityReportBesideTheRanking)
{
    temp_dir dir;
    std::string c = dir / "contest";
    for (const char* who : {"", "/ana", "/ion", "/eva"})
        ::mkdir((c + who).c_str(), 0755);
    std::string right = read_file(sources_dir + "/right.c");
    ASSERT_TRUE(write_file(c + "/ana/sol.c", right));
    ASSERT_TRUE(write_file(c + "/ion/sol.c", "/* mine */\n" + right));
    ASSERT_TRUE(write_file(c + "/eva/sol.py", read_file(sources_dir + "/right.py")));
    std::string csv[2];
    for (int off = 0; off < 2; ++off) {
        SCOPED_TRACE(off);
        std::string out = dir / (off ? "off" : "on");
        run_options o{.args = {"--contest", c, "--jobs", "2", "--out", out, wall, wall_s}};
        if (off)
            o.args.push_back("--no-similarity");
        run_result r = contest_run(dir.path, o, {c}, out);
        ASSERT_EQ(r.code, 0) << r.err;
        csv[off] = read_file(out + "/ranking.csv");
        std::string page = read_file(out + "/index.html");
        bool linked = page.find("<p id=\"similarity\"><a href=\"similarity.html\">Similarity of the sources</a>: "
                                "1 pair flagged, in 1 cluster, of 1 pair compared</p>") != std::string::npos;
        EXPECT_EQ(linked, !off) << page;
        EXPECT_EQ(entry_exists(out + "/similarity.html"), !off);
        if (!off) {
            EXPECT_TRUE(same_bytes("contestant_a,contestant_b,score,flagged,cluster\r\nana,ion,1.000,yes,1\r\n",
                                   read_file(out + "/similarity.csv")));
            EXPECT_NE(read_file(out + "/similarity.html").find("<a href=\"index.html\">The ranking</a>"), std::string::npos);
        }
    }
    EXPECT_TRUE(same_bytes(csv[0], csv[1]));

    // the report alone, later, into the results made without it: beside the ranking,
    // linking back to it, the ranking untouched
    tree_snapshot before = snapshot(dir / "off");
    run_result alone = run_in(dir.path, grade, {.args = {"--similarity", c, "--out", dir / "off"}});
    ASSERT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(alone.out, "1 pair flagged, in 1 cluster, of 1 pair compared\ncluster 1: ana, ion\n");
    EXPECT_NE(read_file(dir / "off/similarity.html").find("<a href=\"index.html\">The ranking</a>"), std::string::npos);
    tree_snapshot after = snapshot(dir / "off");
    for (const char* made : {"/similarity.csv", "/similarity.html", "/similarity.json"})
        EXPECT_EQ(after.erase(dir / "off" + made), 1u) << made;
    EXPECT_TRUE(same_tree(before, after));
}

// A results folder that another writer holds is refused by a contest and by the
// report alone, before either writes a byte in it: both take it through one lock.
TEST(Contest, AResultsFolderHeldByAnotherWriterIsRefused)
{
    temp_dir dir;
    const std::string out = dir / "held";
    run_result first = run_in(dir.path, grade, {.args = {"--similarity", contest, "--out", out}});
    ASSERT_EQ(first.code, 0) << first.err;
    owned_fd held(::open((out + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(held.valid());
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    tree_snapshot before = snapshot(out);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--similarity", contest, "--out", out},
          std::vector<std::string>{"--contest", contest, "--out", out, wall, wall_s}}) {
        SCOPED_TRACE(args.front());
        run_result r = run_in(dir.path, grade, {.args = args});
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("another contest grading is using " + out), std::string::npos) << r.err;
        EXPECT_TRUE(same_tree(before, snapshot(out)));
    }
}
