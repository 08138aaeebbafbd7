// What grade and grade-run say to each other, through the code each side uses: the
// limits and set-up as words and grade-run's reading of its command line, the test's
// command, the streams' headers and the report line, each there and back again; and
// a program's read of its empty standard input, from the test's place to the report.
#include "grader/common/protocol.h"
#include "grader/run/command_line.h"
#include "grader/run/place.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Words as argv: each a copy that lives as long as the holder.
struct argv_of {
    std::vector<std::string> words;
    std::vector<char*> argv;
    explicit argv_of(std::vector<std::string> w) : words(std::move(w))
    {
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

// Both sides as grade would say them, to show what differs.
std::string said(const limits& lim, const run_setup& setup)
{
    std::string text;
    for (const std::string& w : run_words(lim, setup))
        text += w + " ";
    return text;
}

struct words_case {
    const char* name;
    limits lim;
    run_setup setup;
};

// Every field grade sets reaches grade-run as it was, paths with blanks and '=' too.
TEST(Protocol, LimitsAndSetUpAsWordsRoundTrip)
{
    run_setup v1;
    v1.groups = group_kind::v1;
    v1.uid = 60007;
    v1.memory_group = "/sys/fs/cgroup/memory/a b";
    v1.pids_group = "/sys/fs/cgroup/pids/x=y";
    v1.cpu_group = "/sys/fs/cgroup/cpu,cpuacct/g";
    v1.disk = work_disk::shared_tmpfs;
    v1.scratch = "/grade/test";
    run_setup boxed;
    boxed.own_sandbox = true;
    boxed.groups = group_kind::v2;
    boxed.memory_group = boxed.pids_group = boxed.cpu_group = "/grade/supervisor/groups/memory";
    boxed.disk = work_disk::tmpfs_per_test;
    boxed.hidden = {"/srv/tests", "/usr/lib/secret file", "/proc/self/exe"};
    boxed.cpus = "0-3,7";
    boxed.cpuset_group = "/grade/supervisor/groups/cpuset";
    boxed.runs = 12;
    boxed.own_program = "/grade/a program";
    run_setup build;
    build.runs = 1;
    build.tmpdir = ".";
    build.unmount = {"/grade/work", "/usr/local/lib/fpc"};
    limits large;
    large.cpu_ms = 1500;
    large.wall_ms = 86400000;
    large.mem_bytes = 3ull << 30;
    large.fsize_bytes = 1ull << 40;
    large.disk_bytes = 0;
    large.inodes = 1;
    large.pids = 1;
    const words_case cases[] = {
        {"defaults", limits{}, run_setup{}},
        {"cgroup v1 and a shared tmpfs", large, v1},
        {"a sandbox of its own", limits{}, boxed},
        {"a build", large, build},
    };
    for (const words_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = run_words(c.lim, c.setup);
        words.push_back("--");
        words.push_back("program");
        argv_of a(words);
        limits lim;
        run_setup setup;
        ASSERT_EQ(parse_run_words(a.argc(), a.argv.data(), lim, setup), a.argc() - 2);
        EXPECT_TRUE(lim == c.lim && setup == c.setup) << said(lim, setup) << "\n  sent: " << said(c.lim, c.setup);
    }
}

// Words grade-run does not know, or whose numbers name nothing, are refused whole.
TEST(Protocol, WordsThatAreNotOursAreRefused)
{
    const std::vector<std::string> cases[] = {
        {"cpu_ms=1000"},                        // no "--"
        {"cpu_ms", "--"},                       // no value
        {"colour=blue", "--"},
        {"work_disk=3", "--"},
        {"groups=-1", "--"},
        {"groups=3", "--"},
        {"runs=-2", "--"},
        {},
    };
    for (const auto& words : cases) {
        argv_of a(words);
        limits lim;
        run_setup setup;
        EXPECT_EQ(parse_run_words(a.argc(), a.argv.data(), lim, setup), -1) << ::testing::PrintToString(words);
    }
}

struct serve_case {
    const char* name;
    bool build;                          // a build first
    std::vector<std::string> compiler;   // its words, with a build
    std::vector<std::string> program;
};

// grade-run's command line as grade makes it: a build's limits, compiler and the
// tests' limits and program each where grade put them.
TEST(Protocol, ServeWordsAsGradeMakesThem)
{
    const serve_case cases[] = {
        {"the tests alone", false, {}, {"/grade/program", "arg"}},
        {"an interpreter's prefix", false, {}, {"/usr/bin/python3", "-S", "/grade/program.py"}},
        {"a build first", true, {"/usr/bin/gcc", "-O2", "-o", "program", "program.c"}, {"/grade/program"}},
        {"a build of one word", true, {"/usr/bin/fpc"}, {"/grade/program"}},
    };
    limits build_lim, test_lim;
    build_lim.cpu_ms = 10000;
    test_lim.pids = 3;
    run_setup build_setup, test_setup;
    build_setup.runs = 1;
    test_setup.runs = 10;
    for (const serve_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words;
        if (c.build) {
            words.push_back(build_word);
            for (const std::string& w : run_words(build_lim, build_setup))
                words.push_back(w);
            words.push_back("--");
            words.insert(words.end(), c.compiler.begin(), c.compiler.end());
            words.push_back(tests_word);
        }
        for (const std::string& w : run_words(test_lim, test_setup))
            words.push_back(w);
        words.push_back("--");
        words.insert(words.end(), c.program.begin(), c.program.end());
        argv_of a(words);
        serving build, sv;
        ASSERT_TRUE(read_serve_words(a.argc(), a.argv.data(), build, sv));
        std::vector<std::string> program;
        for (char** w = sv.program; *w != nullptr; ++w)
            program.push_back(*w);
        EXPECT_EQ(program, c.program);
        EXPECT_TRUE(sv.lim == test_lim && sv.setup == test_setup) << said(sv.lim, sv.setup);
        if (!c.build) {
            EXPECT_EQ(build.program, nullptr);
            continue;
        }
        std::vector<std::string> compiler;
        for (char** w = build.program; w != nullptr && *w != nullptr; ++w)
            compiler.push_back(*w);
        EXPECT_EQ(compiler, c.compiler);
        EXPECT_TRUE(build.lim == build_lim && build.setup == build_setup) << said(build.lim, build.setup);
    }
}

TEST(Protocol, ServeWordsWithoutTheirPartsAreRefused)
{
    const std::vector<std::string> cases[] = {
        {"cpu_ms=1", "--"},                                         // no program
        {"cpu_ms=1"},                                               // no "--"
        {"--build", "cpu_ms=1", "--", "/usr/bin/gcc"},              // no --tests
        {"--build", "cpu_ms=1", "--", "--tests", "--", "/p"},       // no compiler
        {"--build", "--", "/usr/bin/gcc", "--tests", "--"},         // no program
        {"--build", "bad", "--", "/usr/bin/gcc", "--tests", "--", "/p"},
    };
    for (const auto& words : cases) {
        argv_of a(words);
        serving build, sv;
        EXPECT_FALSE(read_serve_words(a.argc(), a.argv.data(), build, sv)) << ::testing::PrintToString(words);
    }
}

struct report_case {
    const char* name;
    run_report sent;
    std::string fault_heard;     // a reason is one line: its line ends become blanks
};

run_report report(const char* key, int status, std::int64_t cpu_us, std::int64_t mem_kib, const char* fault)
{
    run_report r;
    r.key = key;
    r.status = status;
    r.cpu_us = cpu_us;
    r.wall_us = cpu_us * 3;
    r.mem_kib = mem_kib;
    r.fault = fault;
    return r;
}

// Every field of a report reaches grade as grade-run measured it, whatever the
// reason says; the line is one line.
TEST(Protocol, ReportLineRoundTrips)
{
    run_report killed = report("0123456789abcdef", 9, 123456, 7890, "cannot mount\nthe tmpfs");
    killed.oom = killed.wall_over = true;
    run_report waited = report("k", 0, 0, 0, "");
    waited.read_stdin = true;
    run_report unstarted = report("ffff", 0, 0, 0, "");
    unstarted.exec_errno = 2;
    run_report cpu = report(std::string(64, 'a').c_str(), 24 << 8, 1ll << 40, 1ll << 33, "");
    cpu.cpu_over = true;
    run_report fault = report("f", 0, 0, 0, "a reason\r\nof lines - with a dash");
    const report_case cases[] = {
        {"killed, out of memory, past the wall clock", killed, "cannot mount the tmpfs"},
        {"read its standard input", waited, ""},
        {"could not be started", unstarted, ""},
        {"past the CPU limit, longest key and figures", cpu, ""},
        {"a reason of several lines", fault, "a reason  of lines - with a dash"},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = report_line(c.sent);
        ASSERT_EQ(line.find('\n'), line.size() - 1) << "a reason may not end the line early";
        run_report back;
        ASSERT_TRUE(parse_report(line.substr(0, line.size() - 1), back)) << line;
        EXPECT_EQ(back.fault, c.fault_heard);
        // the rest as sent; the streams' bytes travel apart from the line
        run_report expected = c.sent;
        expected.fault = c.fault_heard;
        EXPECT_TRUE(back == expected) << line << "  heard: " << report_line(back);
    }
    run_report back;
    for (const char* bad : {"", "done", "status 0 cpu_us 0", "report k status x",
                            "report  status 0 cpu_us 0 wall_us 0 mem_kib 0 oom 0 cpu_over 0 wall_over 0 read_stdin 0"})
        EXPECT_FALSE(parse_report(bad, back)) << bad;
}

// The test's command and the streams' headers, there and back; what is not one of
// them is refused.
TEST(Protocol, CommandAndStreamHeadersRoundTrip)
{
    for (const char* dir : {"/grade/work/0", "/tmp/a folder/12"}) {
        std::string line = command_line(dir, "0011aabb");
        std::string back_dir, back_key;
        ASSERT_TRUE(parse_command(line.substr(0, line.size() - 1), back_dir, back_key)) << line;
        EXPECT_EQ(back_dir, dir);
        EXPECT_EQ(back_key, "0011aabb");
    }
    std::string dir, key;
    for (const char* bad : {"", "run", "run ", "run  k", "go /d k"})
        EXPECT_FALSE(parse_command(bad, dir, key)) << bad;

    for (const char* stream : {"stdout", "stderr"})
        for (std::size_t length : {std::size_t{0}, std::size_t{17}, stream_kept_bytes}) {
            std::string line = stream_header("key", stream, length);
            std::string back_key, back_name;
            std::size_t back_length = 1;
            ASSERT_TRUE(parse_stream_header(line.substr(0, line.size() - 1), back_key, back_name, back_length)) << line;
            EXPECT_EQ(back_key, "key");
            EXPECT_EQ(back_name, stream);
            EXPECT_EQ(back_length, length);
        }
    std::string name;
    std::size_t length = 0;
    for (const std::string& bad : {stream_header("k", "stdin", 3), stream_header("k", "stdout", stream_kept_bytes + 1),
                                   std::string("stream k stdout 3 more\n"), std::string("stream k stdout\n")})
        EXPECT_FALSE(parse_stream_header(bad.substr(0, bad.size() - 1), key, name, length)) << bad;
}

// The program's standard input is empty; a read of it is seen by the place that
// gave it and comes to grade in the report.
TEST(Protocol, AReadOfStandardInputReachesTheReport)
{
    temp_dir dir;
    serving sv;
    sv.setup.scratch = dir.path;
    for (bool reads : {false, true}) {
        SCOPED_TRACE(reads ? "reads" : "does not read");
        test_place p;
        child_setup setup;
        ASSERT_TRUE(set_up_contestant(sv, p, &dir.path, setup)) << p.fault;
        ASSERT_TRUE(p.input.valid());
        EXPECT_FALSE(input_read(p)) << "unread before the program starts";
        char byte;
        if (reads) {
            EXPECT_EQ(::read(p.input.get(), &byte, 1), 0) << "standard input is empty";
        }
        run_report r = report("k", 0, 0, 0, "");
        r.read_stdin = input_read(p);
        EXPECT_EQ(r.read_stdin, reads);
        std::string line = report_line(r);
        run_report back;
        ASSERT_TRUE(parse_report(line.substr(0, line.size() - 1), back));
        EXPECT_EQ(back.read_stdin, reads);
        close_pipes(p);
    }
}

} // namespace
