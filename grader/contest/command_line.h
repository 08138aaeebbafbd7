// A contest's command line: which words ask for a contest, which are the contest's
// own, and which go on to each grading.
#pragma once
#include "grader/contest/state.h"

#include <string>

// Whether the command line names option (alone, or as option=VALUE) before any "--":
// "--contest" asks for a contest, "--similarity" for the similarity report alone.
bool command_line_names(int argc, char** argv, const char* option);

// The contest's options and the words passed on to each grading; false and why when
// the command line is not a contest's.
bool parse_contest(int argc, char** argv, contest_options& o, std::string& why);
