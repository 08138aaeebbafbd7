// What a contest and one of its gradings say about CPUs lent (both build from this
// file). Once no contestant waits, the contest lends a CPU to a running grading
// that has tests not started yet, which runs them there too (grader/contest/contest.cpp). The
// grading gives a CPU back once it has no test left to start there, and all of
// them by ending.
//
// On one socket that the grading inherits as lend_fd, where lend_variable says so:
//   grading to contest:  "wants K MS\n"  K of its tests are not started yet; its tests
//                                        ended so far took MS ms each on average (0:
//                                        none ended yet); said as either changes
//   contest to grading:  "cpu N\n"       CPU N is the grading's until given back
//   grading to contest:  "back N\n"      CPU N is the contest's again
// Each side reads the other as outside input: a line that is not one of these, in
// bounds, is dropped whole, and no line is kept longer than lend_line_max.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int lend_fd = 3;
inline const char* const lend_variable = "DUODIGIT_GRADE_LEND_FD";

constexpr std::size_t lend_line_max = 64;              // longer than any line of ours
constexpr std::int64_t most_waiting_tests = 1000000;   // more than a test set holds
constexpr std::int64_t longest_test_ms = 86400000;     // a day: more than any wall limit

enum class lend_word { cpu, back, wants };

struct lend_message {
    lend_word word = lend_word::cpu;
    std::int64_t n = 0;          // the CPU, or the tests waiting
    std::int64_t ms = 0;         // wants: the mean test so far
};

std::string lend_line(int cpu);
std::string give_back_line(int cpu);
std::string wants_line(std::size_t tests, std::int64_t mean_ms);

// One line without its end into m; false unless it is one of ours, in bounds.
bool parse_lend_line(const std::string& line, lend_message& m);

// What one side has read of the other, a line at a time.
struct lend_reader {
    std::string pending;         // a line read in part
    bool overlong = false;       // dropping the rest of a line longer than lend_line_max
};

// What came on fd (non-blocking) since the last call, at most a few blocks of it
// (a side that floods the socket cannot hold the other here), as whole lines;
// closed is set once the other side has gone.
std::vector<std::string> read_lend_lines(int fd, lend_reader& r, bool& closed);
