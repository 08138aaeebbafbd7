// What grade and its helper grade-run say to each other; both build from this file.
//
// grade starts grade-run with the limits and its set-up as words (run_words), then (serving) names one test per
// line on command_fd:  "run DIR KEY\n"
// A build may come first in the same sandbox, under limits and words of its own:
//   grade-run --serve --build LIMIT-WORDS -- COMPILER [ARGS...] --tests LIMIT-WORDS -- PROGRAM [ARGS...]
// Its one run is served before every test, and what it alone was shown is unmounted
// before any test's world is made.
// and grade-run answers each on report_fd with one line that carries the same key:
//   "report KEY status S cpu_us C wall_us W mem_kib M oom O cpu_over P wall_over Q
//    read_stdin R exec_errno E fault REASON\n"
// REASON is "-" when the sandbox did its part, otherwise why it could not (then the
// test is a grading failure, never the contestant's fault). Before its report line
// grade-run sends the first bytes the program wrote to standard output and error:
//   "stream KEY stdout LEN\n" BYTES "stream KEY stderr LEN\n" BYTES
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

constexpr int report_fd = 3, command_fd = 4;
// Of each of a run's standard output and error, what is kept; the rest is read and dropped.
constexpr std::size_t stream_kept_bytes = 64 * 1024;

enum class group_kind : std::int32_t { none, v1, v2 };

// The contestant's limits of each test.
struct limits {
    std::int64_t cpu_ms = 1000;
    std::int64_t wall_ms = 3000;
    std::uint64_t mem_bytes = 256ull << 20;
    std::uint64_t fsize_bytes = 1ull << 20;
    std::uint64_t disk_bytes = 64ull << 20;   // the test's private tmpfs
    std::uint64_t inodes = 1024;              // files and folders on it
    std::int64_t pids = 64;                   // processes and threads alive at once

    // Field by field: what crossed between grade and grade-run is what was sent.
    bool operator==(const limits&) const = default;
};

// What the test's work folder is: a plain folder (removed whole by grade), a tmpfs
// grade-run mounts for each test, or one tmpfs of the sandbox's for every test,
// emptied after each.
enum class work_disk : std::int32_t { folder, tmpfs_per_test, shared_tmpfs };

// The largest program grade copies for a grading, and grade-run after it.
constexpr std::size_t program_most = std::size_t{1} << 31;

// The tmpfs beside grade-run, in grade-run's own folder, where it keeps its copy of
// the program.
inline const char* const own_program_folder = "program";

// How grade-run is wired in, apart from the limits.
struct run_setup {
    std::int64_t uid = -1;                    // the contestant's user; -1: grade-run's own
    bool own_sandbox = false;                 // grade-run runs in a sandbox of its own
    work_disk disk = work_disk::folder;
    std::string scratch;                      // where the test's disk is (not a plain folder)
    group_kind groups = group_kind::none;
    std::string memory_group, pids_group, cpu_group;   // parents of the tests' groups (v2: one)
    std::vector<std::string> hidden;          // the jury's paths, none of which the contestant may open
    std::string cpus;                         // the grading's CPUs ("3", "0-3,7"): the contestant's affinity
    std::string cpuset_group;                 // and the grading's cpuset, which every run joins; "": none
    // At most this many runs are asked for (0: not known): none is made ready beyond
    // them. One asked for all the same is served, its place made when it comes.
    std::int64_t runs = 0;
    // Where its temporary files go (TMPDIR, relative to its folder): a compiler's;
    // "": nowhere named, as for a test, whose environment holds nothing more.
    std::string tmpdir;
    // Mount points that are gone once these runs are: what a build was shown (its
    // folder, the compiler's files) and no test may see.
    std::vector<std::string> unmount;
    // In a sandbox of ours, the program's path, where grade's copy of it is bound:
    // grade-run shows a copy of its own there instead (grader/run/own_program.h),
    // so that no test's mount table names where grade's lies; "": as it is.
    std::string own_program;
    // In a sandbox of ours, where grade's build folder lies out of the build's sight:
    // the run's folder is a tmpfs's, its files copied in from there before the run
    // and back after (grader/run/carried.h); "": the run's folder is grade's.
    std::string carried;

    // Field by field: what crossed between grade and grade-run is what was sent.
    bool operator==(const run_setup&) const = default;
};

// What grade-run measured of one test's whole process tree.
struct run_report {
    std::string key;
    int status = 0;                  // as from waitpid, of the program itself
    std::int64_t cpu_us = 0;
    std::int64_t wall_us = 0;
    std::int64_t mem_kib = 0;
    bool oom = false;                // the memory limit was hit (the group's count)
    bool cpu_over = false;           // stopped at the CPU limit
    bool wall_over = false;          // stopped at the wall limit
    bool read_stdin = false;         // it read its standard input, which is empty
    int exec_errno = 0;              // the program could not be started
    std::string fault;               // empty: no fault of the sandbox
    std::string out, err;            // the first bytes of its standard output and error

    // Field by field: what crossed between grade and grade-run is what was sent.
    bool operator==(const run_report&) const = default;
};

// Records a fault of the sandbox in fault, keeping the first: what follows from a
// fault would only hide its cause.
inline void record_fault(std::string& fault, const std::string& why)
{
    if (fault.empty())
        fault = why;
}

inline std::vector<std::string> run_words(const limits& l, const run_setup& s)
{
    auto num = [](const char* k, auto v) { return std::string(k) + "=" + std::to_string(v); };
    std::vector<std::string> w = {num("cpu_ms", l.cpu_ms), num("wall_ms", l.wall_ms), num("mem", l.mem_bytes),
                                  num("fsize", l.fsize_bytes), num("disk", l.disk_bytes), num("inodes", l.inodes),
                                  num("pids", l.pids), num("uid", s.uid), num("box", s.own_sandbox ? 1 : 0),
                                  num("work_disk", static_cast<std::int32_t>(s.disk)),
                                  num("groups", static_cast<std::int32_t>(s.groups))};
    if (!s.scratch.empty())
        w.push_back("scratch=" + s.scratch);
    if (s.groups != group_kind::none)
        w.insert(w.end(), {"memory_group=" + s.memory_group, "pids_group=" + s.pids_group,
                           "cpu_group=" + s.cpu_group});
    for (const std::string& path : s.hidden)
        w.push_back("hide=" + path);
    if (!s.cpus.empty())
        w.push_back("cpus=" + s.cpus);
    if (!s.cpuset_group.empty())
        w.push_back("cpuset_group=" + s.cpuset_group);
    if (s.runs > 0)
        w.push_back(num("runs", s.runs));
    if (!s.tmpdir.empty())
        w.push_back("tmpdir=" + s.tmpdir);
    for (const std::string& path : s.unmount)
        w.push_back("unmount=" + path);
    if (!s.own_program.empty())
        w.push_back("own_program=" + s.own_program);
    if (!s.carried.empty())
        w.push_back("carried=" + s.carried);
    return w;
}

// Reads words made by run_words up to "--"; returns how many it took, or -1.
inline int parse_run_words(int argc, char** argv, limits& l, run_setup& s)
{
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return i;
        const char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr)
            return -1;
        std::string key(argv[i], static_cast<std::size_t>(eq - argv[i]));
        const char* v = eq + 1;
        long long n = std::strtoll(v, nullptr, 10);
        if (key == "cpu_ms") l.cpu_ms = n;
        else if (key == "wall_ms") l.wall_ms = n;
        else if (key == "mem") l.mem_bytes = std::strtoull(v, nullptr, 10);
        else if (key == "fsize") l.fsize_bytes = std::strtoull(v, nullptr, 10);
        else if (key == "disk") l.disk_bytes = std::strtoull(v, nullptr, 10);
        else if (key == "inodes") l.inodes = std::strtoull(v, nullptr, 10);
        else if (key == "pids") l.pids = n;
        else if (key == "uid") s.uid = n;
        else if (key == "box") s.own_sandbox = n != 0;
        else if (key == "work_disk" && n >= 0 && n <= static_cast<long long>(work_disk::shared_tmpfs))
            s.disk = static_cast<work_disk>(n);
        else if (key == "groups" && n >= 0 && n <= static_cast<long long>(group_kind::v2))
            s.groups = static_cast<group_kind>(n);
        else if (key == "scratch") s.scratch = v;
        else if (key == "memory_group") s.memory_group = v;
        else if (key == "pids_group") s.pids_group = v;
        else if (key == "cpu_group") s.cpu_group = v;
        else if (key == "hide") s.hidden.push_back(v);
        else if (key == "cpus") s.cpus = v;
        else if (key == "cpuset_group") s.cpuset_group = v;
        else if (key == "runs" && n >= 0) s.runs = n;
        else if (key == "unmount") s.unmount.push_back(v);
        else if (key == "tmpdir") s.tmpdir = v;
        else if (key == "own_program") s.own_program = v;
        else if (key == "carried") s.carried = v;
        else return -1;
    }
    return -1;
}

// The words that start a build's part of grade-run's command line, and the tests'.
inline const char* const build_word = "--build";
inline const char* const tests_word = "--tests";

inline std::string command_line(const std::string& dir, const std::string& key)
{
    return "run " + dir + " " + key + "\n";
}

// "run DIR KEY" (without its line end) into dir and key.
inline bool parse_command(const std::string& line, std::string& dir, std::string& key)
{
    if (line.compare(0, 4, "run ") != 0)
        return false;
    std::size_t space = line.rfind(' ');
    if (space <= 4)
        return false;
    dir = line.substr(4, space - 4);
    key = line.substr(space + 1);
    return !dir.empty() && !key.empty();
}

inline std::string report_line(const run_report& r)
{
    // A reason is one line of text: no line end may cut the report short.
    std::string fault = r.fault.empty() ? "-" : r.fault;
    for (char& c : fault)
        if (c == '\n' || c == '\r')
            c = ' ';
    char head[320];
    std::snprintf(head, sizeof head,
                  "report %s status %d cpu_us %lld wall_us %lld mem_kib %lld oom %d cpu_over %d wall_over %d "
                  "read_stdin %d exec_errno %d fault ",
                  r.key.c_str(), r.status, static_cast<long long>(r.cpu_us), static_cast<long long>(r.wall_us),
                  static_cast<long long>(r.mem_kib), r.oom ? 1 : 0, r.cpu_over ? 1 : 0, r.wall_over ? 1 : 0,
                  r.read_stdin ? 1 : 0, r.exec_errno);
    return head + fault + "\n";
}

// One report line (without its line end) into r; false unless it is well formed.
inline bool parse_report(const std::string& line, run_report& r)
{
    char key[65] = {};
    long long cpu = 0, wall = 0, mem = 0;
    int oom = 0, cpu_over = 0, wall_over = 0, read_stdin = 0, used = 0;
    if (std::sscanf(line.c_str(),
                    "report %64s status %d cpu_us %lld wall_us %lld mem_kib %lld oom %d cpu_over %d wall_over %d "
                    "read_stdin %d exec_errno %d fault %n",
                    key, &r.status, &cpu, &wall, &mem, &oom, &cpu_over, &wall_over, &read_stdin, &r.exec_errno,
                    &used) != 10 ||
        used == 0)
        return false;
    r.key = key;
    r.cpu_us = cpu;
    r.wall_us = wall;
    r.mem_kib = mem;
    r.oom = oom != 0;
    r.cpu_over = cpu_over != 0;
    r.wall_over = wall_over != 0;
    r.read_stdin = read_stdin != 0;
    r.fault = line.substr(static_cast<std::size_t>(used));
    if (r.fault == "-")
        r.fault.clear();
    return !r.key.empty();
}

inline std::string stream_header(const std::string& key, const char* name, std::size_t length)
{
    return "stream " + key + " " + name + " " + std::to_string(length) + "\n";
}

// "stream KEY NAME LEN" (without its line end) into its parts; false unless well formed.
inline bool parse_stream_header(const std::string& line, std::string& key, std::string& name, std::size_t& length)
{
    char k[65] = {}, n[8] = {};
    unsigned long long len = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "stream %64s %7s %llu%n", k, n, &len, &used) != 3 ||
        static_cast<std::size_t>(used) != line.size() || len > stream_kept_bytes)
        return false;
    key = k;
    name = n;
    length = static_cast<std::size_t>(len);
    return name == "stdout" || name == "stderr";
}
