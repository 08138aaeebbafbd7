// The queue of a contest's gradings: each started while a slot and a CPU are free,
// idle CPUs lent to the running ones once no contestant waits, a stop signal
// passed on, and each grading's end taken in as it comes.
#pragma once
#include "grader/contest/state.h"

// Runs the queue until every grading has ended (or, after a stop signal, been
// stopped); the gradings' work folder is gone then.
void grade_all(contest& c);
