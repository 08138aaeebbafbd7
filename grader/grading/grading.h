// One grading: a submission graded on the whole test set, from grade's command
// line to the report (grading.cpp).
#pragma once

// Runs the grading; returns the exit code.
int grading_main(int argc, char** argv);
