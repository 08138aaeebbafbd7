// grade --contest DIR: every contestant of a contest graded by a grade of its own,
// several at once, each on a CPU of its own; then the ranking and the page.
#pragma once

// Whether the command line asks for a contest.
bool contest_wanted(int argc, char** argv);

// Runs the contest; returns the exit code.
int contest_main(int argc, char** argv);
