// A contest's side of lending CPUs (grader/common/lending.h): a socket to each running grading,
// and the CPUs lent to it, held meanwhile as the contest holds its gradings' own.
#pragma once
#include "grader/common/lending.h"
#include "spawn/owned_fd.h"

#include <cstddef>
#include <vector>

struct lent_cpu {
    int cpu;
    owned_fd lock;                   // claim_cpu's, held while lent
};

struct lending {
    owned_fd socket;                 // ours; none: the grading hears of none
    std::vector<lent_cpu> lent;
    int waiting = 0;                 // its tests not started yet, as it last said, less the CPUs lent since
    double test_s = 0;               // its tests' mean so far, as it last said; 0: none ended yet
    lend_reader said;                // what it said, read in part
};

// A socket pair for a grading about to start: ours into l, the grading's end into
// theirs (given to it as lend_fd, closed here once it started); false when none.
// What the grading says raises SIGIO in the contest, which its loop waits for.
bool open_lending(lending& l, owned_fd& theirs);

// What the grading said: the CPUs it gave back let go, how many tests wait and
// how long its tests take. A line that is not one of ours, or a CPU that is not
// lent to it, changes nothing.
void take_back(lending& l);

// Lends cpu, held through lock, to the grading; false (the lock let go) when it
// cannot hear it any more.
bool lend_cpu(lending& l, int cpu, owned_fd lock);

// The socket closed and every CPU lent let go: the grading has ended.
void close_lending(lending& l);
