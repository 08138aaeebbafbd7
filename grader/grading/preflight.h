// What a grading needs before it starts any work, checked once: the checker, grade-run
// and the test set, the sandbox, and the results folder. A contest checks them once
// for every contestant, rather than failing each of them alike.
#pragma once
#include "grader/grading/options.h"
#include "grader/grading/sandbox.h"

#include <string>

// The checker and grade-run can be run, and every test of the test set has its
// input and expected answer; false, with a one-line why, otherwise.
bool parts_ready(const options& opts, std::string& why);

// The sandbox opts ask for: bubblewrap when it can be had, none with --no-sandbox
// (why then says so). False, with why naming the package, when it cannot. Given
// probe, the probe of bwrap is left running there, to be awaited by
// sandbox_confirmed once the set-up has gone on beside it (a start of bwrap takes
// some ten milliseconds).
bool sandbox_ready(const options& opts, const std::string& runner, isolation& iso, std::string& why,
                   owned_child* probe = nullptr);

// The probe left running in box, if any, reaped: false, with why naming the
// package, when it found that bwrap may not make namespaces here.
bool sandbox_confirmed(sandbox& box, std::string& why);

// A single grading's --out: a folder that can be written, or one that can be made;
// without append, one that holds no report file of an earlier grading. Neither may
// hold the files the checker is given there while it judges, which grade removes.
bool out_ready(const std::string& out, bool append, std::string& why);
