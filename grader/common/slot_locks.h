// Numbered slots taken by lock files in a folder of their own: a slot is held
// while the descriptor of its locked file stays open, and let go however the
// holder ends. The user slots and a contest's CPUs are taken so.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// Makes folder with mode if it is missing; false, with why, when it cannot be
// made or is not a folder of owner's that only the bits of mode let others into
// (a lock file anyone could replace would hold nothing).
bool lock_folder_ready(const std::string& folder, mode_t mode, uid_t owner, std::string& why);

// Locks the first of numbers whose file folder/prefixN nobody holds: its
// descriptor, and taken set to that number; -1 when every one is held.
int lock_first_free(const std::string& folder, const std::string& prefix, const std::vector<long>& numbers,
                    long& taken);

// Locks folder/prefixN, waiting while another holds it: its descriptor, or -1 when
// the file cannot be opened.
int lock_waiting(const std::string& folder, const std::string& prefix, long number);
