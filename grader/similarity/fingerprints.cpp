#include "grader/similarity/fingerprints.h"

#include <algorithm>
#include <cmath>

// inlined: grade links as a static PIE, and the few calls are cheaper so
#define XXH_INLINE_ALL
#include <xxhash.h>

std::vector<std::uint64_t> kgram_hashes(const std::vector<token>& tokens)
{
    std::vector<std::uint64_t> out;
    if (tokens.size() < k_gram)
        return out;
    std::vector<std::uint32_t> words(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i)
        words[i] = tokens[i].word;
    out.reserve(tokens.size() - k_gram + 1);
    for (std::size_t i = 0; i + k_gram <= words.size(); ++i)
        out.push_back(XXH3_64bits(words.data() + i, k_gram * sizeof(std::uint32_t)));
    return out;
}

void weigh_group(const std::vector<similarity_source>& sources, const std::vector<std::uint32_t>& members,
                 std::size_t contestants, const std::unordered_set<std::uint64_t>& given, std::vector<fingerprint>& prints)
{
    std::vector<std::pair<std::uint64_t, std::uint32_t>> held;       // hash, member
    for (std::uint32_t m : members) {
        fingerprint& f = prints[m];
        f.sequence = kgram_hashes(sources[m].tokens);
        std::vector<std::uint64_t> d = f.sequence;
        std::sort(d.begin(), d.end());
        d.erase(std::unique(d.begin(), d.end()), d.end());
        f.distinct.reserve(d.size());
        for (std::uint64_t h : d) {
            f.distinct.push_back({h, 0, 0});
            held.emplace_back(h, m);
        }
    }
    std::sort(held.begin(), held.end());
    // each hash held by more than one, with how many: sorted, looked up by halves
    std::vector<std::pair<std::uint64_t, std::uint32_t>> holders;
    for (std::size_t i = 0, j; i < held.size(); i = j) {
        for (j = i; j < held.size() && held[j].first == held[i].first;)
            ++j;
        if (j - i > 1)
            holders.emplace_back(held[i].first, static_cast<std::uint32_t>(j - i));
    }
    held.clear();
    held.shrink_to_fit();
    double n = static_cast<double>(contestants);
    // A small contest cannot lose a hash to being common when a handful hold it:
    // four copies among five contestants are a family, not an idiom.
    double most = std::max(common_least, common_share * n);
    for (std::uint32_t m : members) {
        fingerprint& f = prints[m];
        for (weighted_hash& w : f.distinct) {
            auto it = std::lower_bound(holders.begin(), holders.end(), std::make_pair(w.hash, std::uint32_t{0}));
            w.holders = it == holders.end() || it->first != w.hash ? 1 : it->second;
            bool counts = w.holders <= most && given.count(w.hash) == 0;
            // the rarer, the heavier: a hash two hold says more than one a tenth hold
            w.weight = counts ? static_cast<float>(std::log(1.0 + n / w.holders)) : 0.0f;
            f.mass += w.weight;
            f.weighted += counts;
        }
    }
}
