// Comparing the contestant's answer with the expected one: 5 points for each run
// (length and digit) that matches.
#pragma once
#include "textfile.h"

// Reads both answers by turns, scores them and ends the run through report_verdict.
// out has data: its leading blanks are consumed.
[[noreturn]] void judge(text_file& ok, text_file& out);
