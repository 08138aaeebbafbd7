// One grading: one submission on the whole test set with our checker. Its phases:
// the command line, the set-up (parts, submission, limits, sandbox, user, groups,
// folders), the build (a source compiled, the program copied for the contestant's
// user), the tests, and the report. One grading_owner holds what it made.
#include "grader/common/cpus.h"
#include "grader/common/cpusets.h"
#include "grader/common/files.h"
#include "grader/common/groups.h"
#include "grader/common/lending.h"
#include "grader/grading/appeal_files.h"
#include "grader/grading/compile.h"
#include "grader/grading/grading.h"
#include "grader/grading/grading_owner.h"
#include "grader/grading/judging.h"
#include "grader/grading/jury.h"
#include "grader/grading/lanes.h"
#include "grader/grading/locate.h"
#include "grader/grading/marker.h"
#include "grader/grading/options.h"
#include "grader/grading/preflight.h"
#include "grader/grading/sandbox.h"
#include "grader/grading/user_slot.h"
#include "grader/report/table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files on each test's private tmpfs: far more than a submission needs, few enough
// that no tree of folders can fill the memory.
constexpr std::uint64_t work_inodes = 1024;

constexpr std::int64_t compile_wall_ms = 20000;             // at least; twice its CPU limit if more
// The compiler's own, whatever --pids allows the tests: a judge's one process per
// test must not make every compilation fail.
constexpr std::int64_t compile_pids = 64;

// What the set-up decided and the build made, for the tests and the report.
struct grading_plan {
    std::string checker, runner, tests, out_dir;
    std::vector<int> test_ids;
    const language* lang = nullptr;      // a source's; none for a program graded as it is
    std::string source;
    std::vector<std::string> program;
    limits lim;
    double rerun_margin = 0;             // of the CPU limit, near which a test runs again
    run_setup setup;
    isolation iso = isolation::none;
    build_report build;
    std::string not_run;                 // why no test runs (the compiler's summary)
    std::vector<int> lane_cpus;          // --test-jobs: a lane of tests on each; none: the grading's sandbox
    int lend = -1;                       // a contest's socket lending idle CPUs (grader/common/lending.h)
    grading_times times;
    std::vector<std::string> warnings;   // said on standard error, and in the document
};

// A warning on standard error as it happens, and in the document at the end.
void warn(grading_plan& plan, const std::string& what)
{
    std::fprintf(stderr, "grade: warning: %s\n", what.c_str());
    plan.warnings.push_back(what);
}

// The checker, grade-run, the test set and the submission, all checked.
void find_parts(const options& opts, grading_owner& own, grading_plan& plan)
{
    std::string why;
    if (!parts_ready(opts, why))
        grading_fault(own, why);
    plan.checker = absolute(opts.checker);
    plan.runner = absolute(opts.runner);
    plan.tests = absolute(opts.tests);
    plan.test_ids = list_tests(plan.tests);
    plan.program = opts.program;
    if (!opts.source.empty()) {
        plan.lang = opts.lang.empty() ? language_of_file(opts.source) : language_named(opts.lang);
        if (!opts.lang.empty() && plan.lang == nullptr)
            grading_fault(own, "unknown language " + opts.lang + " (known: " + known_names() + ")");
        if (!load_source(opts.source, plan.lang, plan.source, why) || !tools_installed(*plan.lang, why))
            grading_fault(own, why);
    } else {
        std::string& exe = plan.program[0];
        exe = exe.find('/') == std::string::npos ? find_on_path(exe) : absolute(exe);
        if (exe.empty() || ::access(exe.c_str(), X_OK) != 0)
            grading_fault(own, "program not found or not executable: " + opts.program[0]);
    }
    if (!out_ready(opts.out_dir, opts.append, why))
        grading_fault(own, why);
}

// The limits of each test; a source's language may have more time (--time-factor).
limits limits_of(const options& opts, const language* lang)
{
    double factor = lang != nullptr ? time_factor(opts.time_factors, lang->name) : 1;
    limits lim;
    lim.cpu_ms = std::llround(opts.cpu_s * factor * 1000);
    lim.wall_ms = std::llround(opts.wall_s * factor * 1000);
    lim.mem_bytes = static_cast<std::uint64_t>(opts.mem_mib * 1024 * 1024);
    lim.fsize_bytes = static_cast<std::uint64_t>(opts.fsize_mib * 1024 * 1024);
    lim.disk_bytes = static_cast<std::uint64_t>(opts.disk_mib * 1024 * 1024);
    lim.inodes = work_inodes;
    lim.pids = opts.pids;
    return lim;
}

// The CPUs the grading runs on: the ones given (the contest gives each of its
// gradings one of its own), or every CPU we may use. A single grading pinned to one
// CPU would wait on it for whatever else the machine runs there, which holds no lock
// of ours, and meet its wall limit for others' work.
std::vector<int> grading_cpus(const options& opts, grading_owner& own)
{
    std::vector<int> cpus;
    std::string why;
    if (!opts.cpus.empty()) {
        if (!parse_cpu_list(opts.cpus, cpus, why))
            grading_fault(own, why);
        return cpus;
    }
    cpus = cpus_in_order();
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

// With --test-jobs N, the CPUs of the tests' lanes: N of the grading's, one of each
// physical core first; the checker then runs on the others where any are left.
std::vector<int> lane_cpus(const options& opts, grading_owner& own)
{
    std::vector<int> lanes;
    if (opts.test_jobs <= 1)
        return lanes;
    std::vector<int> mine = grading_cpus(opts, own), rest;
    for (int cpu : cpus_in_order())
        if (std::binary_search(mine.begin(), mine.end(), cpu))
            (static_cast<std::int64_t>(lanes.size()) < opts.test_jobs ? lanes : rest).push_back(cpu);
    if (static_cast<std::int64_t>(lanes.size()) < opts.test_jobs)
        std::fprintf(stderr, "grade: warning: --test-jobs %lld on %zu CPUs; %zu tests at once\n",
                     static_cast<long long>(opts.test_jobs), lanes.size(), lanes.size());
    std::string ignored;
    if (!rest.empty())
        pin_to_cpus(rest, ignored);
    return lanes;
}

// The sandbox, the contestant's user, the work disk, the CPUs and the control groups.
void set_up_isolation(const options& opts, grading_owner& own, grading_plan& plan)
{
    std::string why;
    become_subreaper();
    // the probe of bwrap runs beside the rest of the set-up, and is awaited before
    // the first start of the sandbox is trusted
    if (!sandbox_ready(opts, plan.runner, plan.iso, why, &own.box.probe))
        grading_fault(own, why);
    if (plan.iso == isolation::none)
        warn(plan, "no sandbox (" + why + "); the program can read what its user may read");

    bool root = ::geteuid() == 0;
    std::string group_name = "duodigit-grade-" + std::to_string(::getpid());
    if (root) {
        long uid = lock_user_slot(opts.first_uid, why);
        if (uid < 0)
            grading_fault(own, why);
        plan.setup.uid = uid;
        own.first_uid = opts.first_uid;
        group_name = "duodigit-grade-uid-" + std::to_string(uid);   // the slot's lock makes it ours alone
    }
    own.group_name = group_name;
    plan.setup.disk = choose_work_disk(root, plan.iso, plan.lim.disk_bytes);
    // The compiler and every test run on the grading's CPUs: a cpuset that nothing
    // inside can leave, or (not root) the affinity alone.
    std::vector<int> cpus = grading_cpus(opts, own);
    std::string no_cpuset;
    plan.setup.cpus = cpu_list_text(cpus);
    if (make_cpuset(cpus, group_name, plan.setup.cpuset_group, no_cpuset))
        own.groups.push_back(plan.setup.cpuset_group);

    group_kind kind = group_kind::none;
    std::string memory, pids, cpu;
    if (find_own_groups(kind, memory, pids, cpu, why) &&
        make_grading_groups(kind, memory, pids, cpu, group_name, plan.setup, why)) {
        own.groups.push_back(plan.setup.memory_group);
        if (kind == group_kind::v1)
            own.groups.insert(own.groups.end(), {plan.setup.pids_group, plan.setup.cpu_group});
    } else {
        warn(plan, why + "; limits hold per process");
    }
    stop_if_asked(own);
}

// The results folder (a new one unless given) and the work folder.
void make_folders(const options& opts, grading_owner& own, grading_plan& plan)
{
    plan.out_dir = opts.out_dir;
    if (plan.out_dir.empty()) {
        char name[] = "grade-results-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            grading_fault(own, std::string("cannot make a results folder: ") + std::strerror(errno));
        plan.out_dir = name;
    } else if (::mkdir(plan.out_dir.c_str(), 0755) != 0 && errno != EEXIST) {
        grading_fault(own, "cannot make " + plan.out_dir + ": " + std::strerror(errno));
    }
    plan.out_dir = absolute(plan.out_dir);
    // marked as grade's, unless a contest marked it for its contestant
    if (!marked_by_grade(plan.out_dir) &&
        !write_marker(plan.out_dir, marker_kind::grading, opts.source.empty() ? opts.program[0] : absolute(opts.source)))
        grading_fault(own, system_error("cannot write in " + plan.out_dir));
    std::fprintf(stderr, "grade: results in %s\n", plan.out_dir.c_str());

    std::string base = temp_root() + "/grade-work-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr)
        grading_fault(own, "cannot make a work folder in " + temp_root() + ": " + std::strerror(errno));
    base = absolute(base);
    own.work_base = base;
    ::chmod(base.c_str(), 0711);    // the contestant may pass through to its own folder, but not look around
    if (plan.setup.disk == work_disk::tmpfs_per_test) {
        plan.setup.scratch = base + "/test";
        if (::mkdir(plan.setup.scratch.c_str(), 0755) != 0)
            grading_fault(own, std::string("cannot make a work folder: ") + std::strerror(errno));
    }
}

// Nothing of the jury's is shown to the compiler or the program, wherever it lies.
void list_jury(const options& opts, const parts& found, grading_owner& own, grading_plan& plan)
{
    sandbox_config& config = own.box.config;
    config.iso = plan.iso;
    config.runner = plan.runner;
    config.jury = {plan.checker, plan.tests, plan.runner, plan.out_dir, own.work_base, absolute("/proc/self/exe")};
    config.jury.insert(config.jury.end(), found.own.begin(), found.own.end());
    for (const std::string& more : jury_beyond(plan.tests))
        config.jury.push_back(more);
    for (const std::string& more : opts.hidden)
        if (std::string full = absolute(more); !full.empty())
            config.jury.push_back(full);
}

// The grading's sandbox as the tests want it: their folder, program, limits and set-up.
void ready_sandbox(grading_owner& own, const grading_plan& plan)
{
    sandbox_config& config = own.box.config;
    config.base = own.work_base;
    config.program = plan.program;
    config.lim = plan.lim;
    config.lim.cpu_ms = stop_cpu_ms(plan.lim, plan.rerun_margin);   // a run over by less is measured, not cut
    config.setup = plan.setup;
    config.setup.runs = static_cast<std::int64_t>(plan.test_ids.size());
}

// A source is built first; when that fails, no test runs and each gets the
// compiler's verdict. Where the tests' work folders are disks of their own (the
// build folder then takes a plain one's place) and one sandbox serves every test,
// the build is that sandbox's first run: one start of it less.
void build(const options& opts, grading_owner& own, grading_plan& plan)
{
    std::string why;
    const std::string& base = own.work_base;
    const language& lang = *plan.lang;
    std::string build_name = base.substr(0, base.rfind('/')) + "/grade-build-XXXXXX";
    if (::mkdtemp(build_name.data()) == nullptr)
        grading_fault(own, std::string("cannot make a build folder: ") + std::strerror(errno));
    own.build_base = build_name;
    ::chmod(own.build_base.c_str(), 0711);
    limits compile_lim = plan.lim;
    compile_lim.cpu_ms = std::llround(opts.compile_cpu_s * 1000);
    compile_lim.wall_ms = std::max(compile_wall_ms, 2 * compile_lim.cpu_ms);
    compile_lim.mem_bytes = static_cast<std::uint64_t>(opts.compile_mem_mib * 1024 * 1024);
    compile_lim.fsize_bytes = compile_output;
    compile_lim.pids = compile_pids;
    if (!sandbox_confirmed(own.box, why))
        grading_fault(own, why);
    own.box.config.name = lang.program;
    for (const std::string& word : lang.run_prefix)
        own.box.config.run_prefix.push_back("/usr/bin/" + word);
    bool beside = plan.setup.disk != work_disk::folder && plan.lane_cpus.empty();
    if (beside) {
        ready_sandbox(own, plan);
        // the sandbox shows this very file, into which the program is copied once built
        own.box.config.program = {own.work_base + "/" + lang.program};
        if (!write_whole(own.box.config.program[0], "", 0755))
            grading_fault(own, "cannot make " + own.box.config.program[0]);
    }
    compiled c;
    bool ran = compile(lang, plan.source, own.box, beside, compile_lim, plan.setup, own.build_base, c, why);
    stop_if_asked(own);
    if (!ran)
        grading_fault(own, why, 1);
    plan.build = {true, lang.name, c.ok, c.message, plan.out_dir + "/compile.txt", c.cpu_s, c.wall_s, "", ""};
    // the source graded stays beside its results, for an appeal
    if (!write_whole(plan.build.file, c.message) || !keep_source(plan.out_dir, lang, plan.source, plan.build))
        grading_fault(own, "cannot write " + plan.build.file + " or the source's copy beside it");
    if (!c.ok)
        plan.not_run = c.summary;
    plan.program = {c.program};
}

// The contestant's user may not reach the program where it lies: it runs a copy of ours.
void copy_program(grading_owner& own, grading_plan& plan)
{
    std::string copy = own.work_base + "/" + own.box.config.name;
    if (!copy_whole(plan.program[0], copy, 0755, program_most) || ::chmod(copy.c_str(), 0755) != 0)
        grading_fault(own, "cannot copy " + plan.program[0] + " for the contestant's user to run");
    plan.program[0] = copy;
}

void show_progress(const test_result& r)
{
    std::fprintf(stderr, "test %d: %s, %d points\n", r.test, verdict_name(r.verdict), r.points);
}

// Every test, on its lanes; grading_failed says whether one was a grading failure.
std::vector<test_result> grade_tests(grading_owner& own, const grading_plan& plan, bool& grading_failed)
{
    grading g = {plan.checker, plan.tests, plan.out_dir, run_limits{plan.lim, plan.setup.groups}};
    g.stopped = stop_asked;
    g.rerun_margin = plan.rerun_margin;
    sandbox& box = own.box;
    ready_sandbox(own, plan);
    // grade-run starts while the probe of bwrap (if it still runs) ends beside it;
    // should it not start, the first test says why (lanes of tests start their own)
    std::string why, not_started;
    if (plan.not_run.empty() && plan.lane_cpus.empty())
        open_sandbox(box, not_started);
    if (!sandbox_confirmed(box, why))
        grading_fault(own, why);

    bool progress = ::isatty(2) != 0;
    if (plan.not_run.empty())
        return run_on_lanes(own, g, plan.test_ids, plan.lane_cpus, plan.lend, grading_failed,
                            progress ? show_progress : nullptr);
    grading_failed = false;
    std::vector<test_result> results;
    for (std::size_t i = 0; i < plan.test_ids.size(); ++i) {
        int k = plan.test_ids[i];
        own.unjudged_test = k;
        test_result r;
        bool set_up = record_unrun(g, k, verdict_kind::compilation_error, plan.not_run, r, why);
        if (set_up)
            own.unjudged_test = i + 1 < plan.test_ids.size() ? plan.test_ids[i + 1] : -1;
        stop_if_asked(own);
        if (!set_up)
            grading_fault(own, why);
        if (r.verdict == verdict_kind::grading_failure)
            grading_failed = true;
        if (progress)
            show_progress(r);
        results.push_back(r);
    }
    return results;
}

void report(const options& opts, grading_plan& plan, const std::vector<test_result>& results)
{
    ::clock_gettime(CLOCK_REALTIME, &plan.times.ended);
    int total = 0;
    for (const test_result& r : results)
        total += r.points;
    int max = 10 * static_cast<int>(results.size());
    if (!opts.json) {
        print_table(results, total, max, plan.build);
        return;
    }
    grading_result r;
    r.tests = results;
    r.total = total;
    r.max = max;
    r.isolation = plan.iso == isolation::bubblewrap ? "bubblewrap" : "none";
    r.limits = plan.setup.groups == group_kind::v1   ? "cgroup v1"
               : plan.setup.groups == group_kind::v2 ? "cgroup v2"
                                                     : "per-process";
    r.out = plan.out_dir;
    r.times = plan.times;
    r.build = plan.build;
    r.warnings = plan.warnings;
    std::fputs(result_json(r).c_str(), stdout);
}

} // namespace

int grading_main(int argc, char** argv)
{
    options opts;
    parts found = locate_parts();
    opts.checker = found.checker;
    opts.tests = found.tests;
    opts.runner = found.runner;
    std::string why;
    // --help and --version wherever they stand among the options
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("grade (duodigit) %s\n", DUODIGIT_VERSION);
            return 0;
        }
    }
    if (!parse_options(argc, argv, opts, why)) {
        std::fprintf(stderr, "grade: %s\n%s\n", why.c_str(), try_help);
        return 2;
    }
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    std::signal(SIGPIPE, SIG_IGN);
    catch_stop_signals();

    grading_owner own;
    grading_plan plan;
    plan.times.started = started;
    plan.lend = lend_socket();
    find_parts(opts, own, plan);
    plan.lim = limits_of(opts, plan.lang);
    plan.rerun_margin = opts.rerun_margin;
    set_up_isolation(opts, own, plan);
    plan.lane_cpus = lane_cpus(opts, own);
    make_folders(opts, own, plan);
    list_jury(opts, found, own, plan);
    if (plan.lang != nullptr)
        build(opts, own, plan);
    if (plan.not_run.empty())
        copy_program(own, plan);
    bool grading_failed = false;
    std::vector<test_result> results = grade_tests(own, plan, grading_failed);
    end_sandbox(own.box);
    own.release();
    report(opts, plan, results);
    if (grading_failed) {
        std::fprintf(stderr, "grade: the grading failed on at least one test (see its message)\n");
        return 1;
    }
    return 0;
}
