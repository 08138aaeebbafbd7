// grade --contest DIR: every contestant of a contest graded by a grade of its own,
// several at once, each on a CPU of its own; then the ranking and the page.
#pragma once

// Runs the contest; returns the exit code.
int contest_main(int argc, char** argv);
