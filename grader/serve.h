// grade-run's serve loop: one test per command line from grade, one report each,
// with the next test's place made ahead where it can be.
#pragma once
#include "grader/contestant.h"

// Serves tests until grade closes command_fd (or report_fd fails).
void serve(const serving& sv);
