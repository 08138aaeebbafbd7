// The report's two files for programs: similarity.csv, one row per pair that scored
// above 0, and similarity.json, everything the page shows. Text only; writing the
// files is the caller's.
#pragma once
#include "grader/similarity/report.h"

#include <string>

// "contestant_a,contestant_b,score,flagged,cluster", then the pairs, highest first.
std::string similarity_csv(const similarity_report& r);

// {"format": 1, "threshold", "rule", "compared_pairs", "given", "contestants": [...],
// "clusters": [[names]], "pairs": [...]}: every key always there, a pair a line.
std::string similarity_json(const similarity_report& r);

// A score as the files show it: three places.
std::string score_text(double score);
