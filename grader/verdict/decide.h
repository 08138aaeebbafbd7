// A test's verdict from what grade-run measured and what our checker said: a pure
// function, so that every case is checked by a table without a process.
// (verdict.h is the checker's: how its verdict line reads.)
#pragma once
#include "grader/common/protocol.h"
#include "checker/verdict.h"
#include "grader/verdict/verdicts.h"

#include <cstdint>
#include <string>

// What the checker said about the run's output.
struct checker_said {
    int code = -1;               // its exit code; -1 when it could not run or was killed
    std::string text;            // its standard output
};

// What the run left behind.
struct output_seen {
    bool present = false;        // a regular file "duodigit.out"
    std::uint64_t bytes = 0;
};

// The limits a run was held to, and whether a control group counted its whole
// tree (else each process had its own).
struct run_limits {
    limits lim;
    group_kind groups = group_kind::none;
};

// Whether a run that failed used so much memory that, under per-process limits,
// its failure is taken as the memory limit: its allocations fail near it.
bool near_memory_limit(const run_report& m, const run_limits& held);

// The limit a run passed, if any: the one decision, which decide() and the compile
// step each put in their own words.
enum class passed_limit {
    none,
    memory,
    cpu,
    wall,
    output_written,     // the kernel refused a write past the output limit
    output_file,        // the answer file is larger than the limit
};

// Which limit the run passed, from its report, the limits it was held to and its
// answer file. said_out_of_memory: the run said so itself (a compiler does, under
// per-process limits), which counts as the memory limit when it failed.
passed_limit limit_passed(const run_report& m, const run_limits& held, const output_seen& out = {},
                          bool said_out_of_memory = false);

struct verdict {
    verdict_kind kind = verdict_kind::grading_failure;
    int points = 0;
    std::string message;         // what went wrong, from what was measured, in words
    std::string checker_message; // the checker's own line, as its report files hold it
};

// What the checker's run for test k came to (checker/verdict.h), with the message and
// points of its verdict line.
checker_outcome read_checker(const checker_said& c, int k, std::string& message, int& points);

// reported: grade-run sent a report for this test at all; when not, m.fault may say why.
verdict decide(int k, bool reported, const run_report& m, const run_limits& held, const output_seen& out,
               const checker_said& c);

// Whether a run's output goes to the checker (a run stopped by a limit gives none).
bool output_counts(bool reported, const run_report& m, const run_limits& held, const output_seen& out);
