// What a contest and one of its gradings say about CPUs lent (both build from this
// file). With no contestant waiting, the contest lends an idle CPU to a running
// grading that has tests not started yet, which runs them there too; the grading
// gives it back once it has no test left to start there, and all of them by ending.
//
// On one socket that the grading inherits as lend_fd, where lend_variable says so:
//   grading to contest:  "wants K\n"   K of its tests are not started yet (said as K changes)
//   contest to grading:  "cpu N\n"     CPU N is the grading's until given back
//   grading to contest:  "back N\n"    CPU N is the contest's again
#pragma once
#include <cstdio>
#include <sched.h>
#include <string>

constexpr int lend_fd = 3;
inline const char* const lend_variable = "DUODIGIT_GRADE_LEND_FD";

inline std::string lend_line(int cpu)
{
    return "cpu " + std::to_string(cpu) + "\n";
}

inline std::string give_back_line(int cpu)
{
    return "back " + std::to_string(cpu) + "\n";
}

inline std::string wants_line(std::size_t tests)
{
    return "wants " + std::to_string(tests) + "\n";
}

// "WORD N" (without its line end) into word and n; false unless it is one of ours.
inline bool parse_lend_line(const std::string& line, std::string& word, int& n)
{
    char got[8] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "%7s %d%n", got, &n, &used) != 2 || static_cast<std::size_t>(used) != line.size() ||
        n < 0)
        return false;
    word = got;
    return word == "wants" || ((word == "cpu" || word == "back") && n < CPU_SETSIZE);
}
