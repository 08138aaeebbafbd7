// Where grade finds what it starts and reads: beside its own executable, never
// through a path compiled in, so that an installed tree still works once moved.
#pragma once
#include <string>
#include <vector>

struct parts {
    std::string checker;    // our checker program
    std::string runner;     // grade-run
    std::string tests;      // the test set: folders 0 to 9
    std::vector<std::string> own;   // the grader's own files and folders, and its source tree
};

// The installed layout (bin/duodigit-checker, libexec/duodigit/, share/duodigit/) when its
// grade-run is there, else the build tree's; the installed paths when neither is
// complete, so that the error names where they belong.
parts locate_parts();

// The folder that holds work folders: $TMPDIR when set, else /tmp.
std::string temp_root();

// Full path of an executable found on PATH, or "".
std::string find_on_path(const std::string& name);
