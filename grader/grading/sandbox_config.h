// What a sandbox of a grading is to be, apart from running it: whether bubblewrap
// makes it, grade-run, the program and its prefix, the files it shows and hides, a
// build to run first, the limits and the set-up.
#pragma once
#include "grader/common/protocol.h"

#include <string>
#include <vector>

enum class isolation { bubblewrap, none };

// A build that runs first in a sandbox of the tests, before any of them: the
// compiler's limits and command (from /usr), and the folder that holds its build
// folder, which it alone sees, writable, where a run's work folder is. The build
// alone is shown the sandbox's binds, and what it was shown is unmounted before
// any test's world is made.
struct sandbox_build {
    bool wanted = false;
    limits lim{};
    std::vector<std::string> command;
    std::string base;
    std::string tmpdir;         // its TMPDIR, in its folder
};

// What a sandbox is to be, the same for each start of it: copied to make another
// like it (a lane's, the compiler's), never touched by running it.
struct sandbox_config {
    isolation iso = isolation::none;
    std::string runner;                 // grade-run
    std::string base;                   // holds one work folder per test
    std::vector<std::string> program;   // the submission and its arguments; none: run the prefix alone
    std::string name = "program";       // the submission's file name inside the sandbox
    std::vector<std::string> run_prefix;    // words before it (an interpreter, or the compiler's command), from /usr
    std::vector<std::string> binds;     // host files shown read-only at the same path (a compiler's)
    sandbox_build build;                // a build first, where wanted
    bool carry = false;                 // a build's own sandbox: its folder (base) carried, as a build's first is
    std::vector<std::string> jury;      // paths the sandbox must not show (jury.h): masked, and checked
    limits lim{};
    run_setup setup{};                  // as grade sees it; start_sandbox makes the sandbox's view
    int slot = 0;                       // its place in running_sandboxes
    int cpu = -1;                       // grade-run (and bwrap) pinned to this CPU; -1: where grade runs
    // Whether stopping it also ends every other child of ours (what a grade-run that
    // died left): not while other sandboxes of the grading run beside it, nor a checker.
    bool sweeps = true;
};
