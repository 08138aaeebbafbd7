// The checker's verdicts as the programs that run it see them: the messages and
// points of a verdict line, the exit codes, and the one reader of what a run said.
#pragma once
#include "status.h"

#include <cstdint>
#include <string_view>

// The messages, exactly as the verdict line carries them: "Prea multe nr " ends in
// one blank and "puncte  " in two, which the old score sheets show.
constexpr std::string_view message_absent = "Fisier de iesire absent";
constexpr std::string_view message_empty = "Fisier de iesire vid";
constexpr std::string_view message_different = "Valori diferite";
constexpr std::string_view message_surplus = "Prea multe nr ";
constexpr std::string_view message_points = "puncte  ";

// What the adapters to other judges say for a stop with 106 on the contestant's
// output, which the checker reports with a run-time error line alone.
constexpr std::string_view message_malformed = "malformed output: a token that is not a number";

constexpr std::uint8_t points_full = 10;
constexpr std::uint8_t points_run = 5;      // for each of the two runs

// Exit codes: a verdict was recorded (whatever the points); a token not a number;
// a keyboard break. Any other code is a failed file operation (status.h).
constexpr int exit_verdict = 0;
constexpr int exit_bad_number = error_bad_number;
constexpr int exit_break = 255;

struct verdict_line {
    std::int16_t test = 0;
    std::uint8_t points = 0;
    std::string_view message;   // within the text read, trailing blanks included
};

enum class checker_outcome : std::uint8_t {
    judged,         // exit code 0 and one well-formed verdict line
    bad_number,     // exit code 106 and its run-time error line: a token not a number
    failed,         // anything else: the checker could not judge
};

// Reads "Test K MESSAGE P puncte" CR LF, the whole of text, with one of the messages
// above and points that go with it; false for anything else.
bool read_verdict_line(std::string_view text, verdict_line& v);

// What a run of the checker came to, from its exit code and its standard output.
checker_outcome read_checker_run(int exit_code, std::string_view said, verdict_line& v);
