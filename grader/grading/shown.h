// What the sandbox shows of the host: chosen, not all of it. The compilers and
// interpreters grade starts live in /usr's program, library and header folders;
// nothing else of /usr is shown (share/, local/, src/, sbin/, games/), so that no
// copy of the jury's data installed there, under /usr/local by cmake or under
// /usr/share by the package, is in sight. What remains of ours in a shown folder
// (a duodigit* program in /usr/bin, /usr/libexec/duodigit) is masked (jury.h).
#pragma once
#include <string>
#include <vector>

struct shown_folder {
    std::string path;
    std::string link;       // what the link says, made the same inside; "": bound
    bool needed = false;    // bwrap fails without it; the others are shown where they exist
};

// The folders shown read-only: the chosen ones of /usr, bound, and the folders of /
// beside it, each bound too unless it is a link into /usr on the host (a merged
// /usr): such a link is made the same inside, which costs bwrap no mount, nor each
// test's world one to copy, and shows the same files.
const std::vector<shown_folder>& shown_folders();

// The folders bound, where the jury's paths below them must be masked.
std::vector<std::string> bound_folders();

// Whatever carries the project's name directly in a bound folder: the programs,
// the helper's folder or the data of any copy of ours installed there, whether it
// is the one grading or not.
std::vector<std::string> ours_in(const std::vector<std::string>& folders);
