// One test from start to verdict: the contestant's run, its output judged by our
// checker in the results folder, and the verdict from both.
#pragma once
#include "grader/grading/sandbox.h"
#include "grader/report/result_document.h"
#include "grader/verdict/decide.h"

#include <cstdint>
#include <string>

struct grading {
    std::string checker;         // our checker program
    std::string tests;           // the test set's folder
    std::string out_dir;         // where PUNCTAJ.TXT and Borderou.rez build up
    run_limits held;             // the limits of each test, and how they held
    double rerun_margin = 0;     // a run within this share of the CPU limit, under or over, runs again
    bool (*stopped)() = nullptr;         // true: a test under way ends without a verdict
};

// A test that ran, waiting for its verdict: its input, what was measured, its answer.
struct ran_test {
    test_result r;               // its number, N and times so far
    std::string in, ok;          // its input and the expected answer
    bool reported = false;       // grade-run's report belongs to it
    run_report m;
    output_seen out;
    std::string answer;
};

// The CPU time at which the sandbox stops a run: the limit and the margin over it,
// so that a run over by less than the margin is measured to its end and run again.
std::int64_t stop_cpu_ms(const limits& lim, double rerun_margin);

// Runs test k in box, again (up to most_runs in all) while its fastest run so far
// is within the margin of the CPU limit; t holds the fastest run, t.r.runs each
// run's times. False, with why, when the test cannot even be set up or the
// grading was stopped. It touches only the test's own files (its work folder, its
// K.stdout and K.stderr), so that tests of one grading may run at once, each in a
// sandbox of its own.
bool run_test(sandbox& box, const grading& g, int k, ran_test& t, std::string& why);

// Our checker on a test that ran, and its verdict; below full points its answer
// and the expected one are kept for an appeal (appeal_files.h). One test at a
// time, in test order: the report files build up test by test. False, with why,
// when the results folder cannot take them.
bool judge_test(const grading& g, ran_test& t, test_result& r, std::string& why);

// Records test k as not run, for verdict (a compilation error), in the report files
// too; false, with why, when the test set lacks it.
bool record_unrun(const grading& g, int k, verdict_kind verdict, const std::string& message, test_result& r,
                  std::string& why);

// The checker's inputs, which stay in the results folder from test to test, gone;
// nothing when no test was judged. Before the grading ends, on every path.
void clear_checker_inputs();
