// The contestant's user of a grading: a user slot, taken by its lock file, so that
// parallel gradings (of any build of ours on this machine) never share it.
#pragma once
#include <string>

// Locks the first free user slot from first_uid on for this grading (held until
// the grader ends); -1 with why when none is free.
long lock_user_slot(long first_uid, std::string& why);
