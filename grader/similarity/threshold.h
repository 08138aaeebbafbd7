// Which pairs are flagged and how the flagged contestants gather: the threshold from
// the contest's own scores, and clusters that one weak pair cannot chain together.
#pragma once
#include "grader/similarity/report.h"

#include <string>
#include <vector>

// No threshold the contest's scores give is below this, nor above the ceiling.
constexpr double threshold_floor = 0.4;
constexpr double threshold_ceiling = 0.8;

// The threshold for scores (every pair compared: those not in scores scored 0, of
// compared in all), and the rule that gave it in words.
double contest_threshold(const std::vector<scored_pair>& scores, std::size_t compared, std::string& rule);

// Marks the pairs at threshold or above, gathers their contestants in clusters
// (numbered from 1, the most alike first) and gives each flagged pair inside one
// its cluster's number.
std::vector<std::vector<std::uint32_t>> flag_and_cluster(std::vector<scored_pair>& pairs, double threshold);
