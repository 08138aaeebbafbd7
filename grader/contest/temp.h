// The gradings' work and build folders in memory: a tmpfs of the contest's own,
// mounted where only the contest and its gradings see it, and given to them as
// TMPDIR. Each grading makes and removes some folders and files there per test;
// on a disk that churn costs each grading more than its checker does (a folder
// removed may wait for the disk to drop its block).
#pragma once
#include "grader/grading/options.h"

#include <cstddef>
#include <string>

struct contest_temp {
    std::string dir;         // the folder made under TMPDIR for the tmpfs; empty: none

    contest_temp() = default;
    ~contest_temp();
    contest_temp(const contest_temp&) = delete;
    contest_temp& operator=(const contest_temp&) = delete;
};

// A mount namespace of the contest's own (the host's mounts as they are, ours
// never seen there) and the tmpfs in it under TMPDIR, sized for jobs gradings at
// once under single's limits (temp.cpp); false where that cannot be had (not root):
// nothing is mounted, and the gradings use TMPDIR as it is.
bool open_contest_temp(contest_temp& t, std::size_t jobs, const options& single);
