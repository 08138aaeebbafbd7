// grade-run's serve loop: one test per command line from grade, one report each,
// with the next test's place made ahead where it can be.
#pragma once
#include "grader/run/contestant.h"

// Serves most runs (-1: until grade closes command_fd); false once grade has closed
// it or report_fd fails. pending holds what was read of the next command. program,
// where there is one, is filled once the first command has come.
struct own_program;
bool serve(const serving& sv, std::string& pending, int most, own_program* program = nullptr);

// Unmounts each of paths (one that is no mount point is fine); "" or why one stays.
std::string unmount_all(const std::vector<std::string>& paths);
