// One grading of a contest: a grade of its own started through spawn/ on a CPU of
// its own, and its end taken in: the result put in the contestant's place, or the
// failure said.
#pragma once
#include "grader/contest/state.h"

#include <cstddef>
#include <string>

// Starts the grading of contestant who in the first free slot; false, with why,
// when it cannot start. A source that is no longer the file the roster found is
// told as not graded, and true returned.
bool launch(contest& c, std::size_t who, std::string& why);

// Takes in the end of grading j (its wait status): the result in the contestant's
// place, or a failure; nothing when a stop cut it off.
void finish(contest& c, const job& j, int status);
