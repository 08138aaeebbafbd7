/*
 * Turns a finished report into CSV and JSON text, keeping the order of its pairs. Both look names
 * up through the pairs' indices and pass scores through score_text, so the two files agree to the
 * digit. The JSON head is built as a tree, while the pairs are appended as text one by one, so
 * that no tree of millions of pairs is held.
 */
#include "grader/similarity/similarity_files.h"

#include "grader/publish/standings.h"

#include <cstdio>

#include <nlohmann/json.hpp>

std::string score_text(double score)
{
    // A score in [0, 1] takes five characters, as in 0.125.
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", score);
    return text;
}

std::string similarity_csv(const similarity_report& r)
{
    std::string csv = "contestant_a,contestant_b,score,flagged,cluster\r\n";
    csv.reserve(csv.size() + r.pairs.size() * 32);      // a large contest's millions of rows, grown once
    for (const scored_pair& p : r.pairs)
        csv += csv_field(r.sources[p.a].name, true) + "," + csv_field(r.sources[p.b].name, true) + "," +
               score_text(p.score) + "," + (p.flagged ? "yes" : "no") + "," +
               (p.cluster > 0 ? std::to_string(p.cluster) : "") + "\r\n";
    return csv;
}

std::string similarity_json(const similarity_report& r)
{
    using json = nlohmann::ordered_json;
    json j;
    j["format"] = 1;
    j["threshold"] = r.threshold;
    j["rule"] = r.rule;
    j["compared_pairs"] = r.compared_pairs;
    j["given"] = r.given;
    json people = json::array();
    for (const similarity_source& s : r.sources)
        people.push_back({{"name", s.name},
                          {"source", s.shown.empty() ? json(nullptr) : json(s.shown)},
                          {"group", s.group == source_group::none ? json(nullptr) : json(group_name(s.group))},
                          {"words", s.words},
                          {"note", s.note}});
    j["contestants"] = people;
    json clusters = json::array();
    for (const std::vector<std::uint32_t>& c : r.clusters) {
        json names = json::array();
        for (std::uint32_t m : c)
            names.push_back(r.sources[m].name);
        clusters.push_back(names);
    }
    j["clusters"] = clusters;
    // the pairs one a line, each written as it comes: a large contest has millions
    j["pairs"] = json::array();
    // Bytes that are not UTF-8 are replaced; the library's default would throw on them.
    std::string text = j.dump(2, ' ', false, json::error_handler_t::replace);
    // Cuts the empty pairs array and the closing brace after it. This needs pairs to be the last
    // key set, which ordered_json keeps last, so that the last bracket is its own.
    text.erase(text.rfind('['));
    text.reserve(text.size() + r.pairs.size() * 96);
    text += "[";
    // The separator goes before each pair, so no comma follows the last.
    const char* sep = "\n";
    for (const scored_pair& p : r.pairs) {
        json pj = {{"a", r.sources[p.a].name}, {"b", r.sources[p.b].name}, {"score", std::stod(score_text(p.score))},
                   {"flagged", p.flagged}, {"cluster", p.cluster > 0 ? json(p.cluster) : json(nullptr)}};
        if (p.flagged) {
            pj["longest_run"] = p.longest_run;
            json fragments = json::array();
            for (const fragment& f : p.fragments)
                fragments.push_back({{"a_lines", {f.a_from, f.a_to}}, {"b_lines", {f.b_from, f.b_to}}, {"words", f.tokens}});
            pj["fragments"] = fragments;
        }
        text += sep;
        text += "    " + pj.dump(-1, ' ', false, json::error_handler_t::replace);
        sep = ",\n";
    }
    // Puts back what the cut took off: the array's end and the outer brace.
    return text + (r.pairs.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
