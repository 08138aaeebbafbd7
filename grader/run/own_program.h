// The program a sandbox of ours runs, shown from a tmpfs of grade-run's own. grade
// binds its copy at the program's path, and a test's mount table would name that
// copy's path on the host. So grade-run takes that bind away before any world is
// made, binds there, read-only, an empty file of the tmpfs beside it, and fills it
// from grade's copy once the first test's command has come: grade fills its copy
// only after a build run in the same sandbox, and a world made meanwhile (the
// first test's, held ahead) shows the same file, filled as well.
#pragma once
#include "spawn/owned_fd.h"

#include <string>

struct own_program {
    owned_fd given;         // grade's copy, opened before its bind went
    std::string copy;       // ours, in the tmpfs beside grade-run
    bool tried = false;     // filled, or failed to be (fault says why)
    std::string fault;
};

// Puts a file of folder (a tmpfs of grade-run's own) at path in place of grade's
// copy bound there; false, with why, when it cannot.
bool take_program(const std::string& path, const std::string& folder, own_program& p, std::string& why);

// Fills ours from grade's copy, once; false, with p.fault, when it could not be.
bool fill_program(own_program& p);
