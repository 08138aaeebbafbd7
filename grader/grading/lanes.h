// The tests of one grading on several CPUs at once. Each lane is a sandbox (a
// grade-run) on one CPU, in a cpuset of that CPU alone and control groups of its
// own, taking the next test not yet started; the checker judges the tests one after
// another in test order, so that the report files come out as from a serial run.
#pragma once
#include "grader/grading/grading_owner.h"
#include "grader/grading/judging.h"

#include <vector>

// The socket on which a contest lends this grading its idle CPUs
// (grader/common/lending.h), taken from the environment; -1 without one.
int lend_socket();

// Runs tests on lanes and returns their results in test order; grading_failed says
// whether one was a grading failure. The lanes: one on each of cpus (none given:
// the grading's own sandbox, where grade itself runs), and, where lend is a
// contest's socket (grader/common/lending.h, else -1), one more on each CPU it lends. judged is
// told of each verdict as it comes.
std::vector<test_result> run_on_lanes(grading_owner& own, const grading& g, const std::vector<int>& tests,
                                      const std::vector<int>& cpus, int lend, bool& grading_failed,
                                      void (*judged)(const test_result&));
