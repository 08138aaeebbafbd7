// What a contest publishes once its gradings have ended or stopped: the ranking
// (ranking.csv), the page (index.html) and each contestant's two sheets.
#pragma once
#include "grader/contest/state.h"
#include "grader/publish/standings.h"

#include <vector>

// The ranking, the page and the sheets, from every result, finished or not, into
// ranked; false when they cannot be written.
bool publish(contest& c, contest_info& info, std::vector<standing>& ranked);
