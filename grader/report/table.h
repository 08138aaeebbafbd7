// The grading's result as a table for people (the JSON document is result_document's).
#pragma once
#include "grader/report/result_document.h"

#include <string>
#include <vector>

// A test's runs in words, pattern the count's ("run %zu times:"): "run 3 times:
// 0.951 s, 1.023 s, 0.970 s" (CPU time).
std::string runs_text(const std::vector<run_time>& runs, const char* pattern = "run %zu times:");

void print_table(const std::vector<test_result>& results, int total, int max, const build_report& build);
