// Fingerprints of normalised words: every run of k_gram words hashed, and an index
// over the whole contest that weights each hash by how few contestants hold it.
#pragma once
#include "grader/similarity/report.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Words in a fingerprint: long enough that honest solutions of a small task share
// few of them by chance, short enough that a copy's edits leave most of them whole.
constexpr std::size_t k_gram = 10;

// The hash of the k-gram at each start position.
std::vector<std::uint64_t> kgram_hashes(const std::vector<token>& tokens);

struct weighted_hash {
    std::uint64_t hash;
    float weight;
    std::uint32_t holders;      // contestants of the group holding it
};

// One source's distinct hashes in order, each with its weight (0: held by too many,
// or given code).
struct fingerprint {
    std::vector<std::uint64_t> sequence;    // per position, for the fragments
    std::vector<weighted_hash> distinct;    // sorted by hash
    double mass = 0;                        // the sum of its weights
    std::uint32_t weighted = 0;             // how many of its hashes weigh anything
};

// A hash held by more contestants than this share of the contest, and by more than
// common_least, counts for nothing.
constexpr double common_share = 0.25;
constexpr double common_least = 5;

// The fingerprints of a group's sources (indices into sources) and their weights
// among the contest's contestants compared, of every group; given holds the hashes
// of the given code.
void weigh_group(const std::vector<similarity_source>& sources, const std::vector<std::uint32_t>& members,
                 std::size_t contestants, const std::unordered_set<std::uint64_t>& given, std::vector<fingerprint>& prints);
