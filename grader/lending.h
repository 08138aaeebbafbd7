// What a contest and one of its gradings say about CPUs lent (both build from this
// file). With no contestant waiting, the contest lends an idle CPU to a running
// grading, which runs the tests it has not started yet there too; the grading gives
// it back once it has no test left to start there, and all of them by ending.
//
// On one socket that the grading inherits as lend_fd, where lend_variable says so:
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

// "cpu N" or "back N" (without its line end) into cpu; false unless it is word N.
inline bool parse_cpu_line(const std::string& line, const char* word, int& cpu)
{
    char got[8] = {};
    int used = 0;
    return std::sscanf(line.c_str(), "%7s %d%n", got, &cpu, &used) == 2 &&
           static_cast<std::size_t>(used) == line.size() && std::string(got) == word && cpu >= 0 && cpu < CPU_SETSIZE;
}
