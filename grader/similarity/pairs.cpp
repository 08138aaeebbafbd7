/*
 * Picks out the pairs of a group that may match, scores them, and finds where a given pair
 * matches. score_group builds two tables, the rare hashes' holders and the sets of identical
 * fingerprints, which score_some reads on several threads, each writing only its own list.
 * find_fragments then works on one scored pair at a time. All of it relies on prints as
 * weigh_group leaves them: distinct sorted by hash, weights and mass filled in.
 */
#include "grader/similarity/pairs.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

// inlined: grade links as a static PIE
#define XXH_INLINE_ALL
#include <xxhash.h>

double pair_score(const fingerprint& a, const fingerprint& b)
{
    // Without a weighing hash there is nothing to compare, and the divisions below need a mass
    // above zero.
    if (a.mass <= 0 || b.mass <= 0)
        return 0;
    double shared = 0;
    auto i = a.distinct.begin(), j = b.distinct.begin();
    while (i != a.distinct.end() && j != b.distinct.end()) {
        if (i->hash < j->hash) {
            ++i;
        } else if (j->hash < i->hash) {
            ++j;
        } else {
            shared += i->weight;
            ++i;
            ++j;
        }
    }
    // contained in the direction that is larger: dead code added to one, or one
    // function split in two, leaves the other whole inside it
    auto scaled = [&](const fingerprint& f) { return std::min(1.0, f.weighted / short_source_hashes); };
    // A source with 12 weighing hashes, found whole in the other, gets 12 / 24 = 0.5 from its own
    // side; the other side may still give more.
    double score = std::max(shared / a.mass * scaled(a), shared / b.mass * scaled(b));
    return std::min(1.0, score);
}

namespace {

// Sources whose fingerprints are the same, hash for hash: a solution handed round
// a whole class, renamed and laid out anew, shares no hash rare enough to make its
// copies candidates, so they are candidates of one another through this.
struct alike_sets {
    std::vector<std::vector<std::uint32_t>> sets;
    std::vector<int> set_of;        // per source: its set, or -1
};

// Each source's ordered hash list is itself hashed, and after sorting, equal signatures lie side
// by side; a run of two or more becomes a set. Members without mass are left out, as pair_score
// would give them 0 anyway.
alike_sets find_alike(const std::vector<std::uint32_t>& members, const std::vector<fingerprint>& prints)
{
    std::vector<std::pair<std::uint64_t, std::uint32_t>> signed_members;
    std::vector<std::uint64_t> hashes;
    for (std::uint32_t m : members) {
        if (prints[m].mass <= 0)
            continue;
        hashes.clear();
        for (const weighted_hash& w : prints[m].distinct)
            hashes.push_back(w.hash);
        signed_members.emplace_back(XXH3_64bits(hashes.data(), hashes.size() * sizeof(std::uint64_t)), m);
    }
    std::sort(signed_members.begin(), signed_members.end());
    alike_sets a;
    a.set_of.assign(prints.size(), -1);
    for (std::size_t i = 0, j; i < signed_members.size(); i = j) {
        for (j = i; j < signed_members.size() && signed_members[j].first == signed_members[i].first;)
            ++j;
        if (j - i < 2)
            continue;
        a.sets.emplace_back();
        for (std::size_t k = i; k < j; ++k) {
            a.sets.back().push_back(signed_members[k].second);
            a.set_of[signed_members[k].second] = static_cast<int>(a.sets.size() - 1);
        }
    }
    return a;
}

// The pairs of the members from position from on, every step-th.
void score_some(const std::vector<std::uint32_t>& members, const std::vector<fingerprint>& prints,
                const std::vector<std::pair<std::uint64_t, std::uint32_t>>& rare, const alike_sets& alike,
                std::size_t from, std::size_t step, std::vector<scored_pair>& out)
{
    // seen_by holds the last a that met each source, so shared needs no clearing between members:
    // a stale count is reset at the first meeting. Both are local, so threads do not share them.
    std::vector<std::uint32_t> seen_by(prints.size(), UINT32_MAX), shared(prints.size(), 0);
    std::vector<std::uint32_t> partners;
    // Threads take interleaved positions: with step 4, the one starting from 1 handles 1, 5, 9 and
    // so on.
    for (std::size_t k = from; k < members.size(); k += step) {
        std::uint32_t a = members[k];
        partners.clear();
        // b met once more as a's partner: the first meeting starts its count at 0
        auto meet = [&](std::uint32_t b) -> std::uint32_t& {
            if (seen_by[b] != a) {
                seen_by[b] = a;
                shared[b] = 0;
                partners.push_back(b);
            }
            return shared[b];
        };
        for (const weighted_hash& w : prints[a].distinct) {
            if (w.weight <= 0 || w.holders < 2 || w.holders > candidate_holders)
                continue;
            auto it = std::lower_bound(rare.begin(), rare.end(), std::make_pair(w.hash, std::uint32_t{0}));
            for (; it != rare.end() && it->first == w.hash; ++it) {
                // A pair is counted only from its lower index, so it comes out once and a source
                // never meets itself.
                if (it->second > a)
                    ++meet(it->second);
            }
        }
        if (int set = alike.set_of[a]; set >= 0)
            for (std::uint32_t b : alike.sets[static_cast<std::size_t>(set)]) {
                if (b > a)
                    meet(b) = std::max(meet(b), candidate_shared);
            }
        for (std::uint32_t b : partners) {
            if (shared[b] < candidate_shared)
                continue;
            double s = pair_score(prints[a], prints[b]);
            if (s >= 0.0005)
                out.push_back({a, b, s, false, 0, 0, {}});
        }
    }
}

} // namespace

std::vector<scored_pair> score_group(const std::vector<std::uint32_t>& members, const std::vector<fingerprint>& prints,
                                     unsigned threads)
{
    // the rare hashes' holders, by hash: sorted pairs, looked up by halves
    std::vector<std::pair<std::uint64_t, std::uint32_t>> rare;
    // This filter and the one in score_some must agree, or a hash looked up there would find no
    // holders here.
    for (std::uint32_t m : members)
        for (const weighted_hash& w : prints[m].distinct)
            if (w.weight > 0 && w.holders >= 2 && w.holders <= candidate_holders)
                rare.emplace_back(w.hash, m);
    std::sort(rare.begin(), rare.end());
    alike_sets alike = find_alike(members, prints);
    // The member count caps the threads: 200 members allow 200 / 64 + 1 = 4, and a request for 0
    // still gives 1.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(members.size() / 64 + 1)));
    std::vector<std::vector<scored_pair>> parts(threads);
    std::vector<std::thread> running;
    for (unsigned t = 1; t < threads; ++t)
        running.emplace_back([&, t] { score_some(members, prints, rare, alike, t, threads, parts[t]); });
    score_some(members, prints, rare, alike, 0, threads, parts[0]);
    for (std::thread& t : running)
        t.join();
    std::vector<scored_pair> all;
    // The lists are joined thread by thread, so the order of the pairs changes with the thread
    // count.
    for (std::vector<scored_pair>& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

void find_fragments(scored_pair& p, const std::vector<similarity_source>& sources, const std::vector<fingerprint>& prints)
{
    const fingerprint& fa = prints[p.a];
    const fingerprint& fb = prints[p.b];
    auto weight_in = [](const fingerprint& f, std::uint64_t h) {
        auto it = std::lower_bound(f.distinct.begin(), f.distinct.end(), h,
                                   [](const weighted_hash& w, std::uint64_t x) { return w.hash < x; });
        return it != f.distinct.end() && it->hash == h ? it->weight : -1.0f;
    };
    std::unordered_map<std::uint64_t, std::uint32_t> first_in_b;
    // Counting down lets earlier positions overwrite later ones, so a hash repeated in b maps to
    // its first place.
    for (std::uint32_t j = static_cast<std::uint32_t>(fb.sequence.size()); j-- > 0;)
        first_in_b[fb.sequence[j]] = j;
    const std::vector<token>& ta = sources[p.a].tokens;
    const std::vector<token>& tb = sources[p.b].tokens;
    // runs of matching k-grams along one diagonal, begun on a hash that weighs
    std::uint32_t run_a = 0, run_b = 0, run_len = 0;
    auto close_run = [&] {
        if (run_len == 0)
            return;
        // Neighbouring k-grams overlap: 3 in a row cover 3 + 10 - 1 = 12 words, so the run's last
        // word is still inside both sources.
        std::uint32_t words = run_len + static_cast<std::uint32_t>(k_gram) - 1;
        p.longest_run = std::max(p.longest_run, words);
        p.fragments.push_back({ta[run_a].line, ta[run_a + words - 1].line, tb[run_b].line, tb[run_b + words - 1].line, words});
        run_len = 0;
    };
    for (std::uint32_t i = 0; i < fa.sequence.size(); ++i) {
        std::uint64_t h = fa.sequence[i];
        std::uint32_t j = run_b + run_len;
        // The run goes on only at the very next position in b, even if the hash also stands
        // earlier there; a hash of weight 0 ends it.
        if (run_len > 0 && j < fb.sequence.size() && fb.sequence[j] == h && weight_in(fa, h) != 0) {
            ++run_len;
            continue;
        }
        close_run();
        auto at = first_in_b.find(h);
        if (at != first_in_b.end() && weight_in(fa, h) > 0) {
            run_a = i;
            run_b = at->second;
            run_len = 1;
        }
    }
    // A run that reaches the end of a is still open here and would otherwise be lost.
    close_run();
}
