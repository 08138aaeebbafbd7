// One test from start to verdict: the contestant's run, its output judged by our
// checker in the results folder, and the verdict from both.
#pragma once
#include "grader/decide.h"
#include "grader/result_document.h"
#include "grader/sandbox.h"

#include <string>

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
