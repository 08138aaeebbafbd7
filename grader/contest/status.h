// What a contest shows while it runs: on a terminal one status line, redrawn;
// elsewhere a line for each contestant as it finishes.
#pragma once
#include "grader/contest/state.h"

#include <cstddef>
#include <string>
#include <vector>

// "1 contestant", "3 contestants".
std::string counted(long n, const char* one, const char* many);

// The seconds left, at least 1: each pending contestant at each_s (a finished
// grading's mean) and each running grading's own rest (running_s), shared among
// jobs, but never less than the longest of those rests.
long seconds_left(double each_s, std::size_t pending, const std::vector<double>& running_s, std::size_t jobs);

// The status line drawn again from what the contest knows now (a terminal only).
void show_status(contest& c);

// The status line wiped, so that a line of its own can be written.
void clear_status(contest& c);

// One finished contestant counted, and told in a line of its own where there is
// no terminal; from_before: its result was kept from an earlier run.
void tell(contest& c, std::size_t who, bool from_before = false);
