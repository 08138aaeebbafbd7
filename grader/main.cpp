// grade: grades one submission on the whole test set with our checker.
#include "grader/compile.h"
#include "grader/contest.h"
#include "grader/files.h"
#include "grader/grading.h"
#include "grader/groups.h"
#include "grader/judging.h"
#include "grader/locate.h"
#include "grader/options.h"
#include "grader/results.h"
#include "grader/sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files on each test's private tmpfs: far more than a submission needs, few enough
// that no tree of folders can fill the memory.
constexpr std::uint64_t work_inodes = 1024;

constexpr std::int64_t compile_wall_ms = 20000;             // at least; twice its CPU limit if more
constexpr std::uint64_t compile_output = 64ull << 20;

// Removed on the way out, whichever way that is.
std::string work_base, build_base;
std::vector<std::string> grading_groups;
volatile sig_atomic_t stop_signal = 0;

extern "C" void on_stop(int sig)
{
    stop_signal = sig;
    if (running_sandbox > 0)
        ::kill(-running_sandbox, SIGKILL);
}

void clean_up()
{
    if (running_sandbox > 0) {
        ::kill(-running_sandbox, SIGKILL);
        running_sandbox = -1;
    }
    if (!work_base.empty()) {
        // without a sandbox a test's tmpfs is mounted on the host: never remove through it
        ::umount2((work_base + "/test").c_str(), MNT_DETACH);
        remove_tree(work_base);
        work_base.clear();
    }
    if (!build_base.empty()) {
        remove_tree(build_base);
        build_base.clear();
    }
    for (const std::string& g : grading_groups)
        remove_group_tree(g.c_str());
    grading_groups.clear();
}

[[noreturn]] void give_up(const std::string& why, int code = 2)
{
    clean_up();
    std::fprintf(stderr, "grade: %s\n", why.c_str());
    std::exit(code);
}

// After Ctrl-C or SIGTERM: nothing of the grading stays, and we end by that signal.
void stop_if_asked()
{
    int sig = stop_signal;
    if (sig == 0)
        return;
    clean_up();
    std::signal(sig, SIG_DFL);
    ::raise(sig);
    std::exit(128 + sig);
}

} // namespace

int main(int argc, char** argv)
{
    if (contest_wanted(argc, argv))
        return contest_main(argc, argv);
    options opts;
    parts found = locate_parts();
    opts.checker = found.checker;
    opts.tests = found.tests;
    opts.runner = found.runner;
    std::string why;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("grade (duodigit) %s\n", DUODIGIT_VERSION);
        return 0;
    }
    if (!parse_options(argc, argv, opts, why)) {
        std::fprintf(stderr, "grade: %s\n%s", why.c_str(), usage_text);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop = {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &stop, nullptr);

    std::string checker = absolute(opts.checker), runner = absolute(opts.runner), tests = absolute(opts.tests);
    if (checker.empty() || ::access(checker.c_str(), X_OK) != 0)
        give_up("checker not found: " + opts.checker);
    if (runner.empty() || ::access(runner.c_str(), X_OK) != 0)
        give_up("grade-run not found: " + opts.runner);
    std::vector<int> test_ids = tests.empty() ? std::vector<int>{} : list_tests(tests);
    if (test_ids.empty())
        give_up("no test set at " + opts.tests);
    const language* lang = nullptr;
    std::string source;
    std::vector<std::string> program = opts.program;
    if (!opts.source.empty()) {
        lang = opts.lang.empty() ? language_of_file(opts.source) : language_named(opts.lang);
        if (!opts.lang.empty() && lang == nullptr)
            give_up("unknown language " + opts.lang + " (known: " + known_names() + ")");
        if (!load_source(opts.source, lang, source, why) || !tools_installed(*lang, why))
            give_up(why);
    } else {
        program[0] = program[0].find('/') == std::string::npos ? find_on_path(program[0]) : absolute(program[0]);
        if (program[0].empty() || ::access(program[0].c_str(), X_OK) != 0)
            give_up("program not found or not executable: " + opts.program[0]);
    }

    std::string out_dir = opts.out_dir;
    if (!out_dir.empty() && !opts.append) {
        // a second grading must not add its lines to the first one's report files
        for (const char* name : {"PUNCTAJ.TXT", "Borderou.rez"})
            if (::access((out_dir + "/" + name).c_str(), F_OK) == 0)
                give_up(out_dir + " already holds " + name + " (give --append to add to it)");
    }

    limits lim;
    lim.cpu_ms = std::llround(opts.cpu_s * 1000);
    lim.wall_ms = std::llround(opts.wall_s * 1000);
    lim.mem_bytes = static_cast<std::uint64_t>(opts.mem_mib * 1024 * 1024);
    lim.fsize_bytes = static_cast<std::uint64_t>(opts.fsize_mib * 1024 * 1024);
    lim.disk_bytes = static_cast<std::uint64_t>(opts.disk_mib * 1024 * 1024);
    lim.inodes = work_inodes;
    lim.pids = std::llround(opts.pids);

    become_subreaper();
    isolation iso = isolation::none;
    if (opts.no_sandbox) {
        why = "--no-sandbox";
    } else {
        iso = probe_isolation(runner, why);
        if (iso == isolation::none)
            give_up("no sandbox: " + why + "; install the Debian package bubblewrap, or give --no-sandbox "
                    "to grade a trusted program without one");
    }
    if (iso == isolation::none)
        std::fprintf(stderr, "grade: warning: no sandbox (%s); the program can read what its user may read\n",
                     why.c_str());

    bool root = ::geteuid() == 0;
    run_setup setup;
    std::string group_name = "duodigit-grade-" + std::to_string(::getpid());
    if (root) {
        long uid = lock_user_slot(std::lround(opts.first_uid), why);
        if (uid < 0)
            give_up(why);
        setup.uid = uid;
        group_name = "duodigit-grade-uid-" + std::to_string(uid);   // the slot's lock makes it ours alone
    }
    setup.disk = choose_work_disk(root, iso, lim.disk_bytes);

    group_kind kind = group_kind::none;
    std::string memory, pids, cpu;
    if (find_own_groups(kind, memory, pids, cpu, why) &&
        make_grading_groups(kind, memory, pids, cpu, group_name, setup, why)) {
        grading_groups = {setup.memory_group};
        if (kind == group_kind::v1)
            grading_groups.insert(grading_groups.end(), {setup.pids_group, setup.cpu_group});
    } else {
        std::fprintf(stderr, "grade: warning: %s; limits hold per process\n", why.c_str());
    }
    stop_if_asked();

    if (out_dir.empty()) {
        char name[] = "grade-results-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            give_up(std::string("cannot make a results folder: ") + std::strerror(errno));
        out_dir = name;
    } else if (::mkdir(out_dir.c_str(), 0755) != 0 && errno != EEXIST) {
        give_up("cannot make " + out_dir + ": " + std::strerror(errno));
    }
    out_dir = absolute(out_dir);
    std::fprintf(stderr, "grade: results in %s\n", out_dir.c_str());

    std::string base = temp_root() + "/grade-work-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr)
        give_up("cannot make a work folder in " + temp_root() + ": " + std::strerror(errno));
    base = absolute(base);
    work_base = base;
    ::chmod(base.c_str(), 0711);    // the contestant may pass through to its own folder, but not look around
    if (setup.disk == work_disk::tmpfs_per_test) {
        setup.scratch = base + "/test";
        if (::mkdir(setup.scratch.c_str(), 0755) != 0)
            give_up(std::string("cannot make a work folder: ") + std::strerror(errno));
    }

    // A source is built first; when that fails, no test runs and each gets the
    // compiler's verdict.
    build_report build;
    std::string not_run;
    sandbox box;
    if (lang != nullptr) {
        std::string build_name = base.substr(0, base.rfind('/')) + "/grade-build-XXXXXX";
        if (::mkdtemp(build_name.data()) == nullptr)
            give_up(std::string("cannot make a build folder: ") + std::strerror(errno));
        build_base = build_name;
        ::chmod(build_base.c_str(), 0711);
        limits compile_lim = lim;
        compile_lim.cpu_ms = std::llround(opts.compile_cpu_s * 1000);
        compile_lim.wall_ms = std::max(compile_wall_ms, 2 * compile_lim.cpu_ms);
        compile_lim.mem_bytes = static_cast<std::uint64_t>(opts.compile_mem_mib * 1024 * 1024);
        compile_lim.fsize_bytes = compile_output;
        compiled c;
        bool ran = compile(*lang, source, iso, runner, compile_lim, setup, build_base, c, why);
        stop_if_asked();
        if (!ran)
            give_up(why, 1);
        build = {true, lang->name, c.ok, c.message, out_dir + "/compile.txt"};
        if (!write_whole(build.file, c.message))
            give_up("cannot write " + build.file);
        if (!c.ok)
            not_run = c.summary;
        program = {c.program};
        box.name = lang->program;
        for (const std::string& word : lang->interpreter)
            box.interpreter.push_back("/usr/bin/" + word);
    }

    if (not_run.empty()) {
        // The contestant's user may not reach the program where it lies: it runs a copy of ours.
        std::string image, copy = base + "/" + box.name;
        if (!read_whole(program[0], image, std::size_t{1} << 31) || !write_whole(copy, image, 0755) ||
            ::chmod(copy.c_str(), 0755) != 0)
            give_up("cannot copy " + program[0] + " for the contestant's user to run");
        program[0] = copy;
    }

    grading g = {checker, tests, out_dir, run_limits{lim, setup.groups}};
    box.iso = iso;
    box.runner = runner;
    box.base = base;
    box.program = program;
    box.lim = lim;
    box.setup = setup;

    bool progress = ::isatty(2) != 0;
    bool grading_failed = false;
    std::vector<test_result> results;
    for (int k : test_ids) {
        test_result r;
        bool set_up = not_run.empty() ? grade_test(box, g, k, r, why)
                                      : record_unrun(g, k, verdict_kind::compilation_error, not_run, r, why);
        stop_if_asked();
        if (!set_up)
            give_up(why);
        if (r.verdict == verdict_kind::grading_failure)
            grading_failed = true;
        if (progress)
            std::fprintf(stderr, "test %d: %s, %d points\n", k, verdict_name(r.verdict), r.points);
        results.push_back(r);
    }
    stop_sandbox(box);
    clean_up();

    int total = 0;
    for (const test_result& r : results)
        total += r.points;
    int max = 10 * static_cast<int>(results.size());
    const char* limit_kind = kind == group_kind::v1 ? "cgroup v1" : kind == group_kind::v2 ? "cgroup v2" : "per-process";
    if (setup.groups == group_kind::none)
        limit_kind = "per-process";
    if (opts.json)
        print_json(results, total, max, iso, limit_kind, out_dir, build);
    else
        print_table(results, total, max, build);
    if (grading_failed) {
        std::fprintf(stderr, "grade: the grading failed on at least one test (see its message)\n");
        return 1;
    }
    return 0;
}
