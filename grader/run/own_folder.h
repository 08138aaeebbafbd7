// grade-run's own folder in a sandbox of ours (grade-run itself, the tests' work
// folders and the control groups, each mounted under it) leaves grade-run's mount
// namespace once, before any test's world is made: no world, a copy of those
// mounts, holds any of them (their host paths, in its mount table) nor has to
// unmount them for every test. What grade-run still needs there it reaches through
// descriptors: each mount under the folder held open, its paths rewritten through
// /proc/self/fd, which a child follows as well while it holds the descriptors.
#pragma once
#include <string>
#include <vector>

// Holds every mount below folder but grade-run's program, then unmounts folder;
// false, with why, when it cannot. A child is given those that lead to one of
// given (the groups it joins) alone.
bool leave_own_folder(const std::string& folder, const std::vector<std::string>& given, std::string& why);

// path as it may be reached once the folder is gone: unchanged unless it lies in a
// mount held.
std::string reached(const std::string& path);

// The descriptors given: a child keeps them (at the same numbers) while it joins its
// groups, and closes them before exec.
const std::vector<int>& held_fds();
