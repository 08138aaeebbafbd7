// Awards: who of the ranking gets which, by cumulative shares of the ranked
// contestants ("gold=1/12,silver=1/4,bronze=1/2") or by points ("Premiul I=90,...").
// Ties are never split. Text in; each standing's award is given in the ranking
// (give_awards, standings.h).
#pragma once
#include "grader/publish/shown_language.h"

#include <string>
#include <vector>

enum class award_rule {
    share,      // at most this share of the ranked contestants get this award or a better one
    points,     // a total of at least this many points
};

struct award_level {
    std::string name;
    award_rule rule = award_rule::points;
    double value = 0;            // the share (0 to 1) or the points
    std::string given;           // the value as the organiser wrote it: "1/12", "8%", "90"
    // once awarded: the lowest total that got it, and how many got it (0: nobody)
    int lowest = 0;
    int count = 0;
};

// The levels of an --awards value, best first; false and why when it is no such list.
// "medals" stands for "gold=1/12,silver=1/4,bronze=1/2".
bool parse_awards(const std::string& text, std::vector<award_level>& levels, std::string& why);

// A level's rule in words: "at most 1/12 of the ranked, with ties" or "90 points or more".
std::string award_rule_text(const award_level& level, sheet_language lang = sheet_language::en);
