// One graded test: the test number from the command line, the task's files opened in
// a fixed order, the verdicts that need no number, then the judging.
#pragma once

[[noreturn]] void run_checker(int argc, char** argv);

// Puts every value of the checker back as a new process has it, for callers that run
// it more than once in one process: files closed (those a stopped run left open
// included), no pending failure, test number 0, standard output on output_fd.
void reset_checker(int output_fd);
