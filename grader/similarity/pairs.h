// The pairs of a group worth scoring, found through the rare hashes they share, so
// that the work grows with the sources' length and not with the square of their
// number; each scored by weighted containment, and a flagged one's fragments found.
#pragma once
#include "grader/similarity/fingerprints.h"

#include <vector>

// A pair is looked at only when it shares at least candidate_shared hashes held by
// at most candidate_holders contestants: fewer could not make a score worth a look,
// and honest solutions of a small task share a few such runs by chance.
constexpr std::uint32_t candidate_holders = 32;
constexpr std::uint32_t candidate_shared = 3;

// A source with fewer weighing hashes than this is too short for its containment
// alone to tell: its score is scaled down in proportion.
constexpr double short_source_hashes = 24;

// Every pair of members sharing candidate_shared rare hashes, or whose fingerprints
// are the same hash for hash, scored (score above 0 only), on threads.
std::vector<scored_pair> score_group(const std::vector<std::uint32_t>& members, const std::vector<fingerprint>& prints,
                                     unsigned threads);

// The score of a and b: the larger of the two weighted containments.
double pair_score(const fingerprint& a, const fingerprint& b);

// Where a flagged pair matches, in lines, and its longest common run.
void find_fragments(scored_pair& p, const std::vector<similarity_source>& sources, const std::vector<fingerprint>& prints);
