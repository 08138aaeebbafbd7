// One test from start to verdict: the contestant's run, its output judged by our
// checker in the results folder, and the verdict from both.
#pragma once
#include "grader/decide.h"
#include "grader/sandbox.h"

#include <string>

struct test_result {
    int test = 0;
    std::string n;               // N as the test's input gives it
    verdict_kind verdict = verdict_kind::grading_failure;
    int points = 0;
    double cpu_s = 0, wall_s = 0;
    long mem_kib = 0;
    std::string message;         // what went wrong, in words
    std::string checker_message; // the checker's own line
    std::string stderr_line;     // the first line the program wrote to standard error
};

struct grading {
    std::string checker;         // our checker program
    std::string tests;           // the test set's folder
    std::string out_dir;         // where PUNCTAJ.TXT and Borderou.rez build up
    run_limits held;             // the limits of each test, and how they held
    bool (*stopped)() = nullptr;         // true: a test under way ends without a verdict
};

// Grades test k; false, with why, when the test cannot even be set up.
bool grade_test(sandbox& box, const grading& g, int k, test_result& r, std::string& why);

// Records test k as not run, for verdict (a compilation error), in the report files
// too; false, with why, when the test set lacks it.
bool record_unrun(const grading& g, int k, verdict_kind verdict, const std::string& message, test_result& r,
                  std::string& why);
