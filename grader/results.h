// The grading's result: a table for people, or one JSON document.
#pragma once
#include "grader/judging.h"

#include <ctime>
#include <string>
#include <vector>

// How a source was built; none for a program graded as it is.
struct build_report {
    bool compiled = false;       // a source was given
    std::string language;        // its --lang name
    bool ok = false;
    std::string message;         // what the compiler said
    std::string file;            // compile.txt, where all of it is
    double cpu_s = 0, wall_s = 0;   // of the compiler
};

// When the grading started and ended, for the document; where the time went.
struct grading_times {
    timespec started{}, ended{};
};

// A moment as UTC to the millisecond: "2026-05-01T09:30:00.250Z".
std::string utc_text(const timespec& t);

void print_table(const std::vector<test_result>& results, int total, int max, const build_report& build);
void print_json(const std::vector<test_result>& results, int total, int max, isolation iso, const char* limits,
                const std::string& out, const build_report& build, const grading_times& times);
