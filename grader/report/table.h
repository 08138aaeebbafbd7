// The grading's result as a table for people (the JSON document is result_document's).
#pragma once
#include "grader/report/result_document.h"

#include <vector>

void print_table(const std::vector<test_result>& results, int total, int max, const build_report& build);
