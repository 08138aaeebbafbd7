// The verdict: one line on standard output, one in the score list PUNCTAJ.TXT and
// one in the score sheet Borderou.rez, which build up over a whole contest.
#pragma once
#include "textfile.h"

#include <cstdint>
#include <string_view>

// The test being graded, 0 to 9; written into every verdict and score line.
extern std::int16_t test_number;

// Opens both report files for appending, or creates them; never stops the run and
// leaves io_status at 0. A file that can be neither stays closed.
void prepare_reports();

// Records the verdict in all three places and ends the run with exit code 0, or
// with the run-time error stop when a write fails.
[[noreturn]] void report_verdict(std::string_view message, std::uint8_t points);

// Closes report files a stopped run left open, without writing what they hold, and
// sets the test number to 0.
void reset_reports();
