// The state of one contest run, shared by its phases (contest.cpp), the launch
// and end of each grading (launch.cpp) and what the terminal shows
// (status.cpp).
#pragma once
#include <cmath>
#include "grader/common/files.h"
#include "grader/common/text.h"
#include "grader/contest/lending.h"
#include "grader/grading/options.h"
#include "grader/publish/roster.h"
#include "grader/publish/standings.h"
#include "spawn/owned_child.h"
#include "spawn/owned_fd.h"

#include <chrono>
#include <csignal>
#include <set>
#include "grader/contest/similarity_run.h"

#include <string>
#include <sys/types.h>
#include <vector>

using clock_type = std::chrono::steady_clock;

struct contest_options {
    std::string dir, out;
    int jobs = 0;
    bool again = false, keep = false, json = false;
    bool changed = false;                     // --changed: grade again the kept results graded under other options
    std::vector<std::string> passed;          // options for every single grading, as given
    std::string cpus;                         // the CPUs the contest may use (--cpus); empty: all ours
    std::string title;                        // --title: shown on the page, the sheets and the CSV
    std::vector<award_level> awards;          // --awards, best first
    similarity_options similarity;            // the report beside the ranking
};

struct job {
    std::size_t who;              // index into the roster
    owned_child grade;            // the grading's grade, until it is reaped
    int slot = 0;
    int cpu = 0;
    owned_fd cpu_lock;            // held while the grading runs
    lending lend;                 // and the CPUs lent to it
    clock_type::time_point started;
    std::string out, captured;    // the grade's results folder, and its captured output's stem
    std::string source_digest;    // of the source as it was when its grading started
};

struct contest {
    contest_options opts;
    options single;                           // each grading's options, as parse_options reads them
    std::string grade_exe, dir, out, work;      // dir and out in full
    std::string scratch;                      // each grading's source copy and captured output: the
                                              // contest's tmpfs (temp.h), else work
    nlohmann::json under;                     // what this run grades under, recorded in each result.json
    std::vector<contestant> roster;
    std::vector<standing> standings;          // by roster index
    std::vector<bool> finished;
    std::vector<std::size_t> pending;         // roster indexes still to grade, in order
    std::vector<job> running;
    std::vector<int> cpus;
    std::vector<bool> slot_busy;
    std::vector<std::string> failures;
    std::set<std::string> warned;             // the gradings' warnings, each said once
    int done = 0, compile_errors = 0, graded_now = 0;
    double graded_seconds = 0;
    bool tty = false;
    int stop_signal = 0;
    clock_type::time_point stop_asked;
    std::size_t status_width = 0;
    owned_fd lock;                            // held on the results folder while we grade
    sigset_t wanted;                          // the signals the loop takes
    std::vector<std::string> ignored;         // entries of the contest folder left out
    std::vector<std::pair<std::size_t, bool>> decided;  // roster index, kept from before: told once we go on
    clock_type::time_point started = clock_type::now();
};

// The CPUs of the running gradings, their own and the ones lent to them.
inline std::vector<int> cpus_in_use(const contest& c)
{
    std::vector<int> in_use;
    for (const job& r : c.running) {
        in_use.push_back(r.cpu);
        for (const lent_cpu& l : r.lend.lent)
            in_use.push_back(l.cpu);
    }
    return in_use;
}

// How long grading j's waiting tests take on the CPUs it holds: in rounds, each
// its mean test so far, or guess_s while none of them has ended.
inline double serial_left_s(const job& j, double guess_s)
{
    double held = 1.0 + static_cast<double>(j.lend.lent.size());
    return std::ceil(j.lend.waiting / held) * (j.lend.test_s > 0 ? j.lend.test_s : guess_s);
}

// A contestant's folder in the results folder.
inline std::string folder_of(const contest& c, std::size_t who)
{
    return c.out + "/" + c.roster[who].name;
}

// Whether folder holds a complete result: its result.json, read into s.
inline bool complete_result(const std::string& folder, standing& s)
{
    std::string text;
    return read_whole(folder + "/result.json", text, std::size_t{64} << 20) && read_result(text, s);
}

// A contestant whose grading failed, with why: 0 points, and a line of the closing summary.
inline void fail(contest& c, std::size_t who, const std::string& why)
{
    standing& s = c.standings[who];
    s.kind = standing_kind::failed;
    s.note = why;
    s.total = 0;
    c.failures.push_back(escaped_name(s.name) + ": " + escaped_name(why));
}
