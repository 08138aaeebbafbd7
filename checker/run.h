// One graded test: the test number from the command line, the task's files opened in
// a fixed order, the verdicts that need no number, then the judging.
#pragma once
#include "textfile.h"

extern text_file ok_file, in_file, out_file;

[[noreturn]] void run_checker(int argc, char** argv);
