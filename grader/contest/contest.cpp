#include "grader/contest/command_line.h"
#include "grader/contest/contest.h"
#include "grader/publish/page.h"

#include "grader/common/cpus.h"
#include "grader/common/cpusets.h"
#include "grader/common/files.h"
#include "grader/common/lending.h"
#include "grader/common/processes.h"
#include "grader/common/text.h"
#include "grader/contest/launch.h"
#include "grader/contest/ownership.h"
#include "grader/contest/queue.h"
#include "grader/contest/results.h"
#include "grader/contest/state.h"
#include "grader/contest/status.h"
#include "grader/contest/temp.h"
#include "grader/grading/compile.h"
#include "grader/grading/digests.h"
#include "grader/grading/languages.h"
#include "grader/grading/locate.h"
#include "grader/grading/options.h"
#include "grader/grading/preflight.h"
#include "grader/grading/sandbox.h"
#include "grader/publish/graded_under.h"
#include "grader/publish/roster.h"
#include "grader/publish/sheet.h"
#include "grader/publish/standings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

const char* const work_name = ".grading";     // the gradings under way

std::string join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : ", ") + w;
    return text;
}

void print_ranking(const std::vector<standing>& ranked, const contest_info& info)
{
    constexpr std::size_t name_width = 20;
    // the award's column, as wide as its longest name, only when awards are given
    std::size_t award_width = info.awards.empty() ? 0 : columns("award");
    for (const award_level& a : info.awards)
        award_width = std::max(award_width, columns(escaped_name(a.name)));
    auto award_cell = [&](const std::string& award) {
        std::string cell = escaped_name(award);
        return award_width == 0 ? cell : cell.append(award_width - std::min(award_width, columns(cell)) + 2, ' ');
    };
    std::printf("%4s  %5s  %s%-*s  %s\n", "rank", "total", award_cell(award_width > 0 ? "award" : "").c_str(),
                static_cast<int>(name_width), "contestant", "note");
    for (const standing& s : ranked) {
        std::string name = escaped_name(s.name), note = escaped_name(loss_note(s, info.max));
        // padded in characters, not bytes: names are UTF-8
        if (!note.empty())
            name.append(name_width - std::min(name_width, columns(name)), ' ');
        std::printf("%4s  %5d  %s%s%s%s\n", rank_text(s).c_str(), s.total, award_cell(s.award).c_str(), name.c_str(),
                    note.empty() ? "" : "  ", note.c_str());
    }
    std::printf("%s, at most %d points each\n",
                counted(static_cast<long>(ranked.size()), "contestant", "contestants").c_str(), info.max);
}

[[noreturn]] void contest_fault(const std::string& why)
{
    std::fprintf(stderr, "grade: %s\n", why.c_str());
    std::exit(2);
}

} // namespace

// The options for each grading, checked once on a stand-in source rather than
// failing every contestant alike, and the sandbox probed once for all of them;
// what the page says of the test set and limits.
contest_info check_single_options(contest& c, const char* grade_name)
{
    std::string why;
    options single;
    parts found = locate_parts();
    single.checker = found.checker;
    single.tests = found.tests;
    single.runner = found.runner;
    std::vector<std::string> check_words = {grade_name};
    check_words.insert(check_words.end(), c.opts.passed.begin(), c.opts.passed.end());
    check_words.push_back("/stand-in/sol.c");
    std::vector<char*> check_argv;
    for (std::string& w : check_words)
        check_argv.push_back(w.data());
    check_argv.push_back(nullptr);
    if (!parse_options(static_cast<int>(check_words.size()), check_argv.data(), single, why))
        contest_fault(why + "\n" + try_help);
    if (single.test_jobs != 1)
        contest_fault("--test-jobs is for a single grading: a contest lends its idle CPUs to its gradings itself\n" +
             std::string(try_help));
    // what every grading needs, checked once before any of them starts
    if (!parts_ready(single, why))
        contest_fault(why);
    // One probe of the sandbox for the whole contest, told to every grading.
    ::unsetenv(probed_variable);
    isolation iso = isolation::none;
    if (!sandbox_ready(single, absolute(single.runner), iso, why))
        contest_fault(why);
    if (iso == isolation::bubblewrap)
        ::setenv(probed_variable, "bubblewrap", 1);
    c.single = single;
    c.under = graded_under(single, file_digest(single.checker), tests_digest(single.tests));
    contest_info info;
    info.started = utc_now();
    info.tests = list_tests(single.tests);
    info.max = 10 * static_cast<int>(info.tests.size());
    info.lim = {single.cpu_s, single.wall_s, single.mem_mib, single.fsize_mib, single.disk_mib, static_cast<double>(single.pids),
                single.compile_cpu_s, single.compile_mem_mib, single.time_factors};
    info.limits = limits_text(c.under);
    return info;
}

// Who takes part, their sources with full paths.
void find_roster(contest& c)
{
    std::string why;
    c.grade_exe = absolute("/proc/self/exe");
    if (c.grade_exe.empty())
        contest_fault("cannot find the grade program itself");
    // the sources' paths are the folder's own, never a link's target
    c.dir = absolute(c.opts.dir);
    if (c.dir.empty())
        contest_fault(system_error("cannot read the contest folder " + c.opts.dir));
    if (!find_contestants(c.dir, c.roster, c.ignored, why))
        contest_fault(why);
}

// Refuses, one line each, a results folder that would put what the organiser gave
// at risk, or that holds what grade did not make; nothing is made yet.
void check_results(contest& c)
{
    std::string given = c.opts.out.empty() ? "contest-results-XXXXXX" : c.opts.out;
    c.out = intended_path(given);
    drop_results_folders(c.roster, c.dir, c.out);
    std::vector<std::string> refusals = results_folder_faults(given, c.out, c.dir, c.roster);
    for (const std::string& r : refusals)
        std::fprintf(stderr, "grade: %s\n", r.c_str());
    if (!refusals.empty())
        std::exit(2);
}

// The results folder, locked for us alone and marked as ours, and the work folder in it.
void open_results(contest& c)
{
    std::string why;
    if (!open_results_folder(c.opts.out, "contest-results-XXXXXX", c.dir, c.lock, c.out, why))
        contest_fault(why);
    std::fprintf(stderr, "grade: results in %s\n", c.out.c_str());
    c.work = c.out + "/" + work_name;
    remove_tree(c.work);        // what a grading cut off by a power cut left
    if (::mkdir(c.work.c_str(), 0700) != 0)
        contest_fault("cannot make " + c.work + ": " + std::strerror(errno));
}

// How many gradings at once, and the signals the loop takes.
void plan_jobs(contest& c)
{
    c.cpus = cpus_in_order();
    if (!c.opts.cpus.empty()) {
        std::vector<int> allowed;
        std::string why;
        if (!parse_cpu_list(c.opts.cpus, allowed, why))
            contest_fault(why);
        c.cpus.erase(std::remove_if(c.cpus.begin(), c.cpus.end(),
                                    [&](int cpu) { return !std::binary_search(allowed.begin(), allowed.end(), cpu); }),
                     c.cpus.end());
        if (c.cpus.empty())
            contest_fault("--cpus " + c.opts.cpus + " names none of the CPUs we may use");
    }
    int jobs = c.opts.jobs > 0 ? c.opts.jobs : default_jobs(c.cpus);
    if (static_cast<std::size_t>(jobs) > c.cpus.size())
        std::fprintf(stderr, "grade: warning: %d jobs on %zu CPUs; some gradings share a CPU\n", jobs,
                     c.cpus.size());
    c.slot_busy.assign(static_cast<std::size_t>(jobs), false);
    c.tty = ::isatty(2) != 0;

    // Signals are taken in the loop below, not in a handler: between two looks
    // nothing is lost and no grading is started after a Ctrl-C.
    sigemptyset(&c.wanted);
    // SIGIO: a grading said what it needs, or gave back a CPU lent to it
    for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGIO})
        sigaddset(&c.wanted, sig);
    ::sigprocmask(SIG_BLOCK, &c.wanted, nullptr);
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    ::setenv(lend_variable, std::to_string(lend_fd).c_str(), 1);

}

// Whether contestant i keeps the complete result in its folder, read into s: one of
// its source as it is now, unless --again, or --changed and it was graded under
// other options than this run gives its language.
bool kept_result(const contest& c, std::size_t i, standing& s)
{
    if (c.opts.again || !complete_result(folder_of(c, i), s))
        return false;
    bool kept = text_of(s.result, source_digest_key) == file_digest(c.roster[i].source) &&
                !(c.opts.changed &&
                  !record_differences(c.under, record_in(s.result), text_of(s.result, "language")).empty());
    if (!kept) {
        // graded again: nothing of the old result may count meanwhile
        s.result = document();
        s.kind = standing_kind::problem;
        s.total = 0;
    }
    return kept;
}

// Each contestant's standing before any grading: a problem, a result from before,
// a compiler that is missing, or a place in the queue. Refuses, one line each and
// before anything is made, what would fail for every contestant to be graded, and
// kept results graded under other options unless --again or --keep says.
void decide_standings(contest& c, contest_info& info)
{
    c.standings.resize(c.roster.size());
    c.finished.assign(c.roster.size(), false);
    std::map<std::string, std::string> no_tools;             // language name -> why
    std::vector<std::string> differ;                         // options kept results were graded under otherwise
    int kept_otherwise = 0, lacking_tools = 0;
    for (std::size_t i = 0; i < c.roster.size(); ++i) {
        const contestant& who = c.roster[i];
        standing& s = c.standings[i];
        s.name = who.name;
        s.source = who.shown;
        if (const language* l = who.shown.empty() ? nullptr : language_of_file(who.shown))
            s.language = l->title;
        bool clash = contest_own_file(who.name);
        const language* lang = who.source.empty()     ? nullptr
                             : c.single.lang.empty() ? language_of_file(who.source)
                                                     : language_named(c.single.lang);
        std::string lacks;
        if (!who.problem.empty()) {
            s.kind = standing_kind::problem;
            s.note = who.problem;
        } else if (!usable_name(who.name) || clash) {
            fail(c, i, "the name is taken by the contest's own " + who.name + " in the results folder");
        } else if (kept_result(c, i, s)) {
            std::vector<std::string> d = record_differences(c.under, record_in(s.result), text_of(s.result, "language"));
            kept_otherwise += !d.empty();
            for (const std::string& option : d)
                if (std::find(differ.begin(), differ.end(), option) == differ.end())
                    differ.push_back(option);
            c.decided.emplace_back(i, true);
            continue;
        } else if (lang != nullptr && !tools_installed(*lang, lacks)) {
            // a missing compiler fails the contestants of its language alone
            no_tools[lang->name] = lacks;
            ++lacking_tools;
            fail(c, i, lacks);
        } else {
            c.pending.push_back(i);
            continue;
        }
        c.decided.emplace_back(i, false);
    }
    std::vector<std::string> refusals;
    if (lacking_tools > 0 && c.pending.empty())
        for (const auto& [name, lacks] : no_tools)
            refusals.push_back(lacks);
    std::string options = join(differ);
    if (kept_otherwise > 0 && !c.opts.keep)
        refusals.push_back(std::to_string(kept_otherwise) + " kept result" + (kept_otherwise == 1 ? " was" : "s were") +
                           " graded under other options (" + options +
                           "): give --changed to grade them again, --again to grade everyone again, or --keep to "
                           "keep them");
    for (const std::string& r : refusals)
        std::fprintf(stderr, "grade: %s\n", r.c_str());
    if (!refusals.empty())
        std::exit(2);
    info.kept_otherwise = kept_otherwise;
    info.kept_options = options;
    if (kept_otherwise > 0)
        info.kept = std::to_string(kept_otherwise) + " result" + (kept_otherwise == 1 ? " was" : "s were") +
                    " kept (--keep) from a grading under other options than this one (" + options +
                    "): the limits shown are those each result was graded under.";
}

// What was decided before any grading, told once the run goes on.
void tell_decided(contest& c)
{
    if (!c.ignored.empty()) {
        for (std::string& e : c.ignored)
            e = escaped_name(e);
        std::fprintf(stderr, "grade: ignored in the contest folder (neither a folder nor a source file): %s\n",
                     join(c.ignored).c_str());
    }
    for (const auto& [i, from_before] : c.decided)
        tell(c, i, from_before);
}

int contest_main(int argc, char** argv)
{
    contest c;
    std::string why;
    if (!parse_contest(argc, argv, c.opts, why))
        contest_fault(why + "\n" + try_help);
    contest_info info = check_single_options(c, argv[0]);
    if (!c.opts.similarity.off && !similarity_base_ready(c.opts.similarity, why))
        contest_fault(why);
    find_roster(c);
    check_results(c);
    decide_standings(c, info);
    open_results(c);
    plan_jobs(c);
    tell_decided(c);
    contest_temp temp;
    c.scratch = open_contest_temp(temp, c.slot_busy.size(), c.single) ? temp.dir : c.work;
    grade_all(c);
    std::vector<standing> ranked;
    bool written = publish(c, info, ranked);
    close_results_folder(c.out, c.lock);

    if (c.opts.json)
        std::fputs(contest_json(ranked, info, c.out).c_str(), stdout);
    else
        print_ranking(ranked, info);
    std::fflush(stdout);
    if (!written)
        std::fprintf(stderr, "grade: cannot write ranking.csv, index.html, index.ro.html, the similarity report or a contestant's sheet in %s\n",
                     c.out.c_str());
    if (c.stop_signal != 0) {
        std::fprintf(stderr, "grade: stopped; %d finished, the same command grades the rest\n", c.done);
        return 128 + c.stop_signal;
    }
    if (!c.failures.empty()) {
        std::fprintf(stderr, "grade: the grading failed for %s:\n",
                     counted(static_cast<long>(c.failures.size()), "contestant", "contestants").c_str());
        for (const std::string& f : c.failures)
            std::fprintf(stderr, "  %s\n", f.c_str());
        return 1;
    }
    return written ? 0 : 1;
}
