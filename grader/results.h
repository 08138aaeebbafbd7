// The grading's result: a table for people, or one JSON document.
#pragma once
#include "grader/judging.h"

#include <string>
#include <vector>

// How a source was built; none for a program graded as it is.
struct build_report {
    bool compiled = false;       // a source was given
    std::string language;        // its --lang name
    bool ok = false;
    std::string message;         // what the compiler said
    std::string file;            // compile.txt, where all of it is
};

void print_table(const std::vector<test_result>& results, int total, int max, const build_report& build);
void print_json(const std::vector<test_result>& results, int total, int max, isolation iso, const char* limits,
                const std::string& out, const build_report& build);
