// Which CPU each grading of a contest runs on.
#pragma once
#include <vector>

// The CPUs we may use, in the order gradings get them: one of each physical core
// first (two gradings on the threads of one core slow each other down), and among
// those the ones that serve the fewest interrupts first, as a grading's CPU time
// takes in the interrupts served beside it.
std::vector<int> cpus_in_order();

// A CPU for a new grading: the first of order that is not in_use here and that no
// other contest on the machine holds (a lock file per CPU, held through lock
// until the grading ends); when every one is held, one shared, by slot.
int claim_cpu(const std::vector<int>& order, const std::vector<int>& in_use, int slot, int& lock);
