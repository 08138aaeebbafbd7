// similarity.html: the report for people, one self-contained page that runs no
// script: the rule, the clusters, the flagged pairs side by side with their
// matching lines marked and the given code greyed, and what was not compared.
#pragma once
#include "grader/similarity/report.h"

#include <string>

// ranking: a link back to the contest's page beside it.
std::string similarity_page(const similarity_report& r, bool ranking);
