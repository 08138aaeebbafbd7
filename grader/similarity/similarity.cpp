/*
 * Reads each contestant's source into tokens, then compares the sources one language group at a
 * time and fills the report. For each group, compare_sources hashes the given code, weighs the
 * members' fingerprints and scores their pairs. The pairs of all groups then go into one list that
 * is rounded, sorted, flagged and clustered. Pairs, prints and clusters name a source by its index
 * in r.sources, so that vector must keep its order. The tokens are let go last, because the
 * fragments are found from them.
 */
#include "grader/similarity/similarity.h"

#include "grader/common/files.h"
#include "grader/similarity/fingerprints.h"
#include "grader/similarity/pairs.h"
#include "grader/similarity/threshold.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

similarity_source read_similarity_source(const std::string& name, const std::string& shown, const std::string& path)
{
    // Every way out returns a source, so a contestant whose file is unusable keeps a place in the
    // report.
    similarity_source s;
    s.name = name;
    s.shown = shown;
    s.group = group_of_file(path);
    // An empty path has no extension, so its group is already none; leaving here keeps it from
    // being noted as a language not compared.
    if (path.empty())
        return s;
    if (s.group == source_group::none) {
        s.note = "a language not compared";
        return s;
    }
    if (!read_whole(path, s.text, similarity_read_bytes)) {
        s.note = "cannot be read";
        s.group = source_group::none;
        return s;
    }
    if (s.text.size() > similarity_read_bytes) {
        s.text.resize(similarity_read_bytes);
        s.note = "only its first MiB compared";
    }
    // Looks only at the bytes kept after the cut. The text is dropped as well as the group, so the
    // page has nothing of it to print.
    if (std::memchr(s.text.data(), 0, s.text.size()) != nullptr) {
        s.note = "binary: not compared";
        s.group = source_group::none;
        s.text.clear();
        return s;
    }
    s.tokens = tokenize(s.group, s.text);
    // The group stays set, but compare_sources takes only sources of k_gram tokens or more as
    // members. A note about the cut is not overwritten.
    if (s.tokens.size() < k_gram && s.note.empty())
        s.note = s.text.empty() ? "empty" : "too short to compare";
    return s;
}

namespace {

// The lines of s that hold words of the given code.
std::vector<std::uint32_t> given_lines(const similarity_source& s, const std::unordered_set<std::uint64_t>& given)
{
    std::vector<std::uint32_t> lines;
    std::vector<std::uint64_t> seq = kgram_hashes(s.tokens);
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (given.count(seq[i]))
            for (std::size_t k = i; k < i + k_gram; ++k)
                lines.push_back(s.tokens[k].line);
    // Overlapping k-grams add the same line many times; shown_source searches this list by halves,
    // so it must be sorted.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

} // namespace

similarity_report compare_sources(std::vector<similarity_source> sources, const std::vector<similarity_source>& base,
                                  const similarity_settings& settings)
{
    similarity_report r;
    r.sources = std::move(sources);
    for (const similarity_source& b : base)
        r.given.push_back(b.shown);
    std::vector<fingerprint> prints(r.sources.size());
    std::size_t contestants = static_cast<std::size_t>(std::count_if(
        r.sources.begin(), r.sources.end(), [](const similarity_source& s) { return s.tokens.size() >= k_gram; }));
    for (source_group g : {source_group::c_family, source_group::pascal, source_group::python}) {
        std::unordered_set<std::uint64_t> given;
        for (const similarity_source& b : base)
            if (b.group == g)
                for (std::uint64_t h : kgram_hashes(b.tokens))
                    given.insert(h);
        std::vector<std::uint32_t> members;
        for (std::uint32_t i = 0; i < r.sources.size(); ++i)
            if (r.sources[i].group == g && r.sources[i].tokens.size() >= k_gram)
                members.push_back(i);
        for (std::uint32_t m : members)
            if (!given.empty())
                r.sources[m].base_lines = given_lines(r.sources[m], given);
        r.compared_pairs += members.size() * (members.size() - (members.empty() ? 0 : 1)) / 2;
        weigh_group(r.sources, members, contestants, given, prints);
        std::vector<scored_pair> scored = score_group(members, prints, settings.threads);
        r.pairs.insert(r.pairs.end(), scored.begin(), scored.end());
    }
    // Rounding comes before the filter, the sort and the flagging, so all three use the score that
    // is shown: 0.0004 becomes 0 and is dropped, 0.3996 becomes 0.4 and meets a threshold of 0.4.
    for (scored_pair& p : r.pairs)
        p.score = std::round(p.score * 1000) / 1000;
    r.pairs.erase(std::remove_if(r.pairs.begin(), r.pairs.end(), [](const scored_pair& p) { return p.score <= 0; }),
                  r.pairs.end());
    // Equal scores are ordered by name, so the order does not hang on which group was scored
    // first.
    auto names = [&](const scored_pair& p) { return std::make_pair(r.sources[p.a].name, r.sources[p.b].name); };
    std::sort(r.pairs.begin(), r.pairs.end(), [&](const scored_pair& x, const scored_pair& y) {
        return x.score != y.score ? x.score > y.score : names(x) < names(y);
    });
    if (settings.threshold > 0) {
        r.threshold = settings.threshold;
        r.rule = "flagged at " + std::to_string(settings.threshold).substr(0, 5) + " and above, as --similarity-threshold says";
    } else {
        r.threshold = contest_threshold(r.pairs, r.compared_pairs, r.rule);
    }
    r.clusters = flag_and_cluster(r.pairs, r.threshold);
    for (scored_pair& p : r.pairs)
        if (p.flagged)
            find_fragments(p, r.sources, prints);
    for (similarity_source& s : r.sources) {
        // The count is taken before the swap, which frees the memory where clear() would keep the
        // capacity.
        s.words = s.tokens.size();
        std::vector<token>().swap(s.tokens);
    }
    return r;
}
