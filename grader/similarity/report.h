// What the similarity report holds: the sources compared, the pairs scored, the
// threshold and the clusters. The engine's steps fill it (similarity.h).
#pragma once
#include "grader/similarity/tokens.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// At most this much of a source is read: what lies beyond is said to be left out.
constexpr std::size_t similarity_read_bytes = 1 << 20;

struct similarity_source {
    std::string name;           // the contestant, by folder name
    std::string shown;          // the source as the contest folder holds it ("ana/sol.c"); "" when none
    std::string text;           // its bytes, at most similarity_read_bytes of them
    source_group group = source_group::none;
    std::string note;           // why it is not compared, or what was left out of it; "" when all is well
    std::vector<token> tokens;              // let go once compared: the files need only their number
    std::size_t words = 0;                  // how many normalised words were compared
    std::vector<std::uint32_t> base_lines;   // lines of given code (a base file's), greyed on the page
};

struct similarity_settings {
    double threshold = 0;       // flagged at this score and above; 0: from the contest's own scores
    unsigned threads = 2;
};

// Lines of a and b that match, both ends inclusive.
struct fragment {
    std::uint32_t a_from, a_to, b_from, b_to;
    std::uint32_t tokens;       // the normalised words it spans
};

struct scored_pair {
    std::uint32_t a, b;         // sources' indices, a < b
    double score;               // in [0, 1]
    bool flagged = false;
    int cluster = 0;            // 1 and up; 0 when flagged across clusters, or not flagged
    std::uint32_t longest_run = 0;          // flagged pairs: the longest common run of normalised words
    std::vector<fragment> fragments;        // flagged pairs: where the two match
};

struct similarity_report {
    std::vector<similarity_source> sources;
    std::vector<scored_pair> pairs;         // score above 0 (three places), highest first
    double threshold = 0;
    std::string rule;                       // how the threshold was found, in words
    std::vector<std::vector<std::uint32_t>> clusters;   // cluster n is clusters[n - 1]
    std::size_t compared_pairs = 0;         // pairs within a language group, scored or not
    std::vector<std::string> given;         // the files of given code: the jury's solutions, the base files
};
