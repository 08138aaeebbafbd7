// grade: grades one submission on the whole test set with our checker.
#include "compile.h"
#include "contest.h"
#include "files.h"
#include "judging.h"
#include "options.h"
#include "results.h"
#include "sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string work_base, build_base;     // removed on the way out, whichever way that is

constexpr long long compile_wall_ms = 20000;                // at least; twice its CPU limit if more
constexpr unsigned long long compile_output = 64ull << 20;

[[noreturn]] void give_up(const std::string& why, int code = 2)
{
    if (!work_base.empty())
        remove_tree(work_base);
    if (!build_base.empty())
        remove_tree(build_base);
    std::fprintf(stderr, "grade: %s\n", why.c_str());
    std::exit(code);
}

// Numbered folders of the test set, in test order.
std::vector<int> list_tests(const std::string& dir)
{
    std::vector<int> tests;
    for (int k = 0; k <= 9; ++k) {
        struct stat st;
        if (::stat((dir + "/" + std::to_string(k)).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            tests.push_back(k);
    }
    return tests;
}

} // namespace

int main(int argc, char** argv)
{
    if (contest_wanted(argc, argv))
        return contest_main(argc, argv);
    options opts;
    opts.checker = DEFAULT_CHECKER;
    opts.tests = DEFAULT_TESTS;
    opts.runner = DEFAULT_RUNNER;
    std::string why;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (!parse_options(argc, argv, opts, why)) {
        std::fprintf(stderr, "grade: %s\n%s", why.c_str(), usage_text);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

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

    limits lim = {std::llround(opts.cpu_s * 1000), std::llround(opts.wall_s * 1000),
                  static_cast<unsigned long long>(opts.mem_mib * 1024 * 1024),
                  static_cast<unsigned long long>(opts.fsize_mib * 1024 * 1024)};

    become_subreaper();
    isolation iso = probe_isolation(runner, why);
    if (iso == isolation::none)
        std::fprintf(stderr, "grade: warning: no sandbox (%s); running with limits only\n", why.c_str());

    std::string out_dir = opts.out_dir;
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

    char base_name[] = "/tmp/grade-work-XXXXXX";
    if (::mkdtemp(base_name) == nullptr)
        give_up(std::string("cannot make a work folder: ") + std::strerror(errno));
    std::string base = base_name;
    work_base = base;
    ::chmod(base.c_str(), 0711);    // nobody may pass through to its own folder, but not look around

    // A source is built first; when that fails, no test runs and each gets the
    // compiler's verdict.
    build_report build;
    std::string not_run;
    sandbox box;
    if (lang != nullptr) {
        char build_name[] = "/tmp/grade-build-XXXXXX";
        if (::mkdtemp(build_name) == nullptr)
            give_up(std::string("cannot make a build folder: ") + std::strerror(errno));
        build_base = build_name;
        long long cpu_ms = std::llround(opts.compile_cpu_s * 1000);
        limits compile_lim = {cpu_ms, std::max(compile_wall_ms, 2 * cpu_ms),
                              static_cast<unsigned long long>(opts.compile_mem_mib * 1024 * 1024), compile_output};
        compiled c;
        if (!compile(*lang, source, iso, runner, compile_lim, build_base, c, why))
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

    grading g = {checker, tests, out_dir, lim};
    box.iso = iso;
    box.runner = runner;
    box.base = base;
    box.program = program;
    box.lim = lim;
    if (not_run.empty() && iso == isolation::none && ::geteuid() == 0) {
        // nobody may not reach the program where it lies; it runs a copy of ours instead
        std::string image, copy = base + "/" + box.name;
        if (!read_whole(program[0], image, std::size_t{1} << 31) || !write_whole(copy, image, 0755) ||
            ::chmod(copy.c_str(), 0755) != 0)
            give_up("cannot copy " + program[0] + " for nobody to run");
        box.program[0] = copy;
    }

    bool progress = ::isatty(2) != 0;
    bool grading_failed = false;
    std::vector<test_result> results;
    for (int k : test_ids) {
        test_result r;
        bool set_up = not_run.empty() ? grade_test(box, g, k, r, why)
                                      : record_unrun(g, k, "compilation error", not_run, r, why);
        if (!set_up)
            give_up(why);
        if (r.verdict == "grading failure")
            grading_failed = true;
        if (progress)
            std::fprintf(stderr, "test %d: %s, %d points\n", k, r.verdict.c_str(), r.points);
        results.push_back(r);
    }
    stop_sandbox(box);
    remove_tree(base);
    if (!build_base.empty())
        remove_tree(build_base);

    int total = 0;
    for (const test_result& r : results)
        total += r.points;
    int max = 10 * static_cast<int>(results.size());
    if (opts.json)
        print_json(results, total, max, iso, out_dir, build);
    else
        print_table(results, total, max, build);
    if (grading_failed) {
        std::fprintf(stderr, "grade: the grading failed on at least one test (see its message)\n");
        return 1;
    }
    return 0;
}
