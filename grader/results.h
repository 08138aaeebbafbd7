// The grading's result: a table for people, or one JSON document.
#pragma once
#include "judging.h"

#include <string>
#include <vector>

void print_table(const std::vector<test_result>& results, int total, int max);
void print_json(const std::vector<test_result>& results, int total, int max, isolation iso, const char* limits,
                const std::string& out);
