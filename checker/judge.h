// Comparing the contestant's answer with the expected one: 5 points for each run
// (length and digit) that matches.
#pragma once
#include "textfile.h"

#include <cstdint>

// The pairs read and the score so far. The full 32-bit values are kept: cut to 16
// bits, 65539 would pass for 3 and 65535 for -1.
extern std::int32_t ok_x, ok_y, out_x, out_y;
extern std::int16_t score;

// Reads both answers by turns, scores them and ends the run through report_verdict.
// out has data: its leading blanks are consumed.
[[noreturn]] void judge(text_file& ok, text_file& out);
