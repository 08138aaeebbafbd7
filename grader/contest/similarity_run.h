// The similarity report as grade makes it: its options, on their own
// (grade --similarity DIR) or in a contest's command line, the report of a roster,
// and its three files in a results folder.
#pragma once
#include "grader/publish/roster.h"
#include "grader/similarity/similarity.h"

#include <string>
#include <vector>

struct similarity_options {
    std::vector<std::string> base;      // --similarity-base: code every contestant was given
    double threshold = 0;               // --similarity-threshold; 0: from the contest's scores
    bool off = false;                   // --no-similarity
};

// Takes the similarity option at argv[i] (and its values, i moved past them);
// false when argv[i] is not one. why is set when it is one, but wrong.
bool take_similarity_option(int argc, char** argv, int& i, similarity_options& o, std::string& why);

// The report on a roster's sources; false, with why, when a base file cannot be used.
bool similarity_of(const std::vector<contestant>& roster, const similarity_options& o, similarity_report& r,
                   std::string& why);

// similarity.csv, similarity.json and similarity.html in out; ranking tells the page
// to link back to the contest's page. False when one cannot be written.
bool write_similarity(const std::string& out, const similarity_report& r, bool ranking);

// What the report found, in a few words: "2 pairs flagged, in 1 cluster, of 28 compared".
std::string similarity_summary(const similarity_report& r);

// Whether the base files can be read, checked before a contest grades anyone.
bool similarity_base_ready(const similarity_options& o, std::string& why);

// A contest's report written into its results folder out; what it found, in words,
// or "" when o turns it off. written is cleared when a file cannot be written.
std::string contest_similarity(const std::vector<contestant>& roster, const similarity_options& o,
                               const std::string& out, bool& written);

// grade --similarity DIR [--out OUT]: the report alone; returns the exit code.
int similarity_main(int argc, char** argv);
