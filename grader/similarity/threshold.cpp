#include "grader/similarity/threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <unordered_map>

namespace {

// The scores' q-quantile, the pairs not scored counted as zeros.
double quantile(const std::vector<double>& sorted_desc, std::size_t compared, double q)
{
    double rank = (1 - q) * static_cast<double>(compared);     // pairs above it
    std::size_t at = static_cast<std::size_t>(rank);
    return at < sorted_desc.size() ? sorted_desc[at] : 0.0;
}

std::string figure(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", x);
    return text;
}

} // namespace

double contest_threshold(const std::vector<scored_pair>& scores, std::size_t compared, std::string& rule)
{
    std::vector<double> s;
    for (const scored_pair& p : scores)
        s.push_back(p.score);
    std::sort(s.rbegin(), s.rend());
    compared = std::max(compared, s.size());
    // Honest pairs are most of any contest, three in four of them at the least: their
    // upper spread, from the median to the 75th percentile, is how far an honest
    // pair may stand above the rest, and a copy stands further out. The floor keeps
    // a contest of unlike sources from flagging what a small task makes alike; the
    // ceiling keeps a contest of look-alikes from hiding a copy in its own spread.
    double median = quantile(s, compared, 0.5), p75 = quantile(s, compared, 0.75);
    double t = std::clamp(p75 + 4 * (p75 - median), threshold_floor, threshold_ceiling);
    rule = "flagged at " + figure(t) + " and above: the 75th percentile of the " + std::to_string(compared) +
           " pairs' scores (" + figure(p75) + ") plus four times its distance from their median (" + figure(median) +
           "), kept between " + figure(threshold_floor) + " and " + figure(threshold_ceiling);
    return t;
}

std::vector<std::vector<std::uint32_t>> flag_and_cluster(std::vector<scored_pair>& pairs, double threshold)
{
    std::unordered_map<std::uint64_t, double> score_of;
    std::vector<std::size_t> flagged;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        pairs[k].flagged = pairs[k].score >= threshold;
        if (pairs[k].flagged) {
            flagged.push_back(k);
            score_of[std::uint64_t{pairs[k].a} << 32 | pairs[k].b] = pairs[k].score;
        }
    }
    std::sort(flagged.begin(), flagged.end(), [&](std::size_t x, std::size_t y) { return pairs[x].score > pairs[y].score; });
    // Strongest pairs first; two clusters join only when their members are, on
    // average over every pair across them (a pair not flagged as 0), at half the
    // threshold: two families that one weak pair links stay two.
    std::map<std::uint32_t, std::size_t> cluster_of;
    std::vector<std::vector<std::uint32_t>> clusters;
    auto score = [&](std::uint32_t x, std::uint32_t y) {
        auto it = score_of.find(std::uint64_t{std::min(x, y)} << 32 | std::max(x, y));
        return it == score_of.end() ? 0.0 : it->second;
    };
    for (std::size_t k : flagged) {
        std::uint32_t a = pairs[k].a, b = pairs[k].b;
        for (std::uint32_t x : {a, b})
            if (!cluster_of.count(x)) {
                cluster_of[x] = clusters.size();
                clusters.push_back({x});
            }
        std::size_t ca = cluster_of[a], cb = cluster_of[b];
        if (ca == cb)
            continue;
        double sum = 0;
        for (std::uint32_t x : clusters[ca])
            for (std::uint32_t y : clusters[cb])
                sum += score(x, y);
        double mean = sum / static_cast<double>(clusters[ca].size() * clusters[cb].size());
        if (mean < threshold / 2)
            continue;
        for (std::uint32_t y : clusters[cb])
            cluster_of[y] = ca;
        clusters[ca].insert(clusters[ca].end(), clusters[cb].begin(), clusters[cb].end());
        clusters[cb].clear();
    }
    // numbered in the order their strongest pair came, members in name order
    std::vector<std::vector<std::uint32_t>> numbered;
    std::vector<int> number(clusters.size(), 0);
    for (std::size_t k : flagged) {
        std::size_t c = cluster_of[pairs[k].a];
        if (number[c] == 0 && !clusters[c].empty()) {
            numbered.push_back(clusters[c]);
            std::sort(numbered.back().begin(), numbered.back().end());
            number[c] = static_cast<int>(numbered.size());
        }
    }
    for (std::size_t k : flagged)
        if (cluster_of[pairs[k].a] == cluster_of[pairs[k].b])
            pairs[k].cluster = number[cluster_of[pairs[k].a]];
    return numbered;
}
