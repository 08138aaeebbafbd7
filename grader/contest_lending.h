// A contest's side of lending CPUs (lending.h): a socket to each running grading,
// and the CPUs lent to it, held meanwhile as the contest holds its gradings' own.
#pragma once
#include <string>
#include <vector>

struct lent_cpu {
    int cpu;
    int lock;                        // claim_cpu's, held while lent
};

struct lending {
    int socket = -1;                 // ours; -1: the grading hears of none
    std::vector<lent_cpu> lent;
    int waiting = 0;                 // its tests not started yet, as it last said, less the CPUs lent since
    std::string pending;             // what it said, read in part
};

// A socket pair for a grading about to start: ours into l, the grading's end into
// theirs (given to it as lend_fd, closed here once it started); false when none.
// What the grading says raises SIGIO in the contest, which its loop waits for.
bool open_lending(lending& l, int& theirs);

// What the grading said: the CPUs it gave back let go, how many tests wait.
void take_back(lending& l);

// Lends cpu, held through lock, to the grading; false (the lock let go) when it
// cannot hear it any more.
bool lend_cpu(lending& l, int cpu, int lock);

// The socket closed and every CPU lent let go: the grading has ended.
void close_lending(lending& l);
