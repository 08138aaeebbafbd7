/*
 * Builds the similarity page as one string, from the header and the clusters to the flagged pairs,
 * the closest unflagged ones and the notes. A single pass over r.pairs fills the table of flagged
 * pairs, their side-by-side sections and the list of unflagged pairs. It counts on the pairs being
 * sorted highest first, since the limits on what is shown simply take the first ones met. Table
 * rows link to sections by the pair's position among the flagged ones. Names, file paths, notes
 * and source lines are escaped as they are added.
 */
#include "grader/similarity/similarity_page.h"

#include "grader/publish/page.h"
#include "grader/similarity/similarity_files.h"

#include <algorithm>
#include <set>

namespace {

// A source shown beside another: past this many lines the rest is left out, said so.
constexpr std::size_t most_lines = 3000;
// The closest pairs that were not flagged, listed for a look.
constexpr std::size_t closest_unflagged = 20;
// Flagged pairs shown side by side, the strongest first; the rest are listed alone,
// so that the page of a large contest still opens at once.
constexpr std::size_t most_shown_pairs = 200;

// Kept inside the page because its policy lets no outside style sheet load. The classes m and g
// are the ones shown_source and the legend write.
const char* const style = R"(
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; margin: 0 0 .2em; }
header p { margin: .1em 0; color: #444; }
/* a path (the given code's) is one long word: broken where it must be, never past the screen */
p { overflow-wrap: anywhere; }
table { border-collapse: collapse; margin: .5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: .2em .5em; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #eee; }
td.num, th.num { text-align: right; white-space: nowrap; }
/* a section off the screen is laid out only once it is scrolled to: a large contest's page opens at once */
section { content-visibility: auto; contain-intrinsic-size: auto 40em; }
.side { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr); gap: .8em; }
.side h4 { margin: .2em 0; overflow-wrap: anywhere; }
pre { background: #f6f6f6; padding: .4em; margin: 0; font-size: .85em; white-space: pre-wrap; overflow-wrap: anywhere; }
pre span { display: block; }
pre span.m { background: #ffdf80; }
pre span.g { color: #999; }
pre i { font-style: normal; color: #888; user-select: none; }
.legend span { padding: 0 .4em; }
.legend .m { background: #ffdf80; } .legend .g { color: #999; }
.note { color: #a00; }
@media (max-width: 40em) {
  body { margin: .5em; }
  .side { grid-template-columns: minmax(0, 1fr); }
  table { width: 100%; }
  th, td { padding: .2em .3em; font-size: .9em; }
}
@media print {
  body { margin: 0; font-size: 9pt; color: #000; }
  a { color: inherit; text-decoration: none; }
  pre { font-size: 7pt; }
  section { content-visibility: visible; }
  h2, h3 { break-after: avoid; }
  tr { break-inside: avoid; }
  pre span.m, .legend .m { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)";

// The name comes back already escaped, so callers put it in the markup as it is and must not
// escape it twice.
std::string name_of(const similarity_report& r, std::uint32_t m)
{
    return html_text(r.sources[m].name);
}

// The source's lines, each marked: m a matching line, g given code.
std::string shown_source(const similarity_source& s, const std::set<std::uint32_t>& matching)
{
    std::string h = "<pre>";
    // Counted from 1, as the tokens' lines are, so it can be looked up in base_lines and in the
    // fragments' lines directly.
    std::uint32_t line = 1;
    for (std::size_t at = 0; at < s.text.size() && line <= most_lines; ++line) {
        std::size_t end = s.text.find('\n', at);
        // A last line without a line end runs to the end of the text. A text that does end in one
        // gets no extra empty line: for "a\n" the next start is 2, which is the size, and the loop
        // stops.
        end = end == std::string::npos ? s.text.size() : end;
        std::string text = s.text.substr(at, end - at);
        // With CRLF line ends the search for the line feed leaves the CR on the line.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // The search needs base_lines sorted, as given_lines leaves it. Given code wins over a
        // match: a line in both is greyed, so that the jury's code is not read as copied.
        bool given = std::binary_search(s.base_lines.begin(), s.base_lines.end(), line);
        const char* cls = given ? " class=\"g\"" : matching.count(line) ? " class=\"m\"" : "";
        h += "<span" + std::string(cls) + "><i>" + std::to_string(line) + " </i>" + html_text(text) + "</span>";
        at = end + 1;
    }
    if (line > most_lines)
        h += "<span class=\"g\">(the rest is not shown)</span>";
    return h + "</pre>";
}

std::string pair_section(const similarity_report& r, const scored_pair& p, std::size_t k)
{
    std::set<std::uint32_t> in_a, in_b;
    for (const fragment& f : p.fragments) {
        for (std::uint32_t l = f.a_from; l <= f.a_to; ++l)
            in_a.insert(l);
        for (std::uint32_t l = f.b_from; l <= f.b_to; ++l)
            in_b.insert(l);
    }
    // The id must be the same "p" and number that similarity_page gives the row's link.
    std::string h = "<section id=\"p" + std::to_string(k) + "\"><h3>" + name_of(r, p.a) + " and " + name_of(r, p.b) +
                    ": " + score_text(p.score) + "</h3>\n<p>Longest common run: " + std::to_string(p.longest_run) +
                    " normalised words; " + std::to_string(p.fragments.size()) + " matching fragments.</p>\n";
    h += "<div class=\"side\">";
    // Each source goes with its own set of lines, a on the left and b on the right.
    for (auto [m, lines] : {std::pair{p.a, &in_a}, std::pair{p.b, &in_b}})
        h += "<div><h4>" + html_text(r.sources[m].shown) + "</h4>" + shown_source(r.sources[m], *lines) + "</div>";
    return h + "</div></section>\n";
}

std::string pair_row(const similarity_report& r, const scored_pair& p, const std::string& link)
{
    std::string a = name_of(r, p.a), b = name_of(r, p.b);
    // An empty link leaves the name plain; it is passed for pairs that have no section to jump to.
    if (!link.empty())
        a = "<a href=\"#" + link + "\">" + a + "</a>";
    // Cluster 0 is shown as an empty cell: the pair is not flagged, or it joins two clusters.
    return "<tr><td>" + a + "</td><td>" + b + "</td><td class=\"num\">" + score_text(p.score) + "</td><td class=\"num\">" +
           (p.cluster > 0 ? std::to_string(p.cluster) : "") + "</td></tr>\n";
}

const char* const pair_head = "<table><thead><tr><th>contestant</th><th>contestant</th><th class=\"num\">score</th>"
                              "<th class=\"num\">cluster</th></tr></thead><tbody>\n";

} // namespace

std::string similarity_page(const similarity_report& r, bool ranking)
{
    std::string title = "Similarity of the sources";
    // The policy refuses everything but the inline style, so even markup that slipped in through a
    // name could load nothing and run no script.
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'\">\n<title>" + title + "</title>\n<style>" + style +
                    "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
    if (ranking)
        h += "<p><a href=\"index.html\">The ranking</a></p>\n";
    h += "<p id=\"rule\">" + html_text(r.rule) + ".</p>\n";
    h += "<p>Sources are compared within their language group (C with C++, Pascal, Python), after names, literals, "
         "layout and the usual library calls are brought to one form; the score is the share of one source's "
         "rarer fragments found in the other, the larger of the two ways.</p>\n";
    std::string given;
    for (const std::string& g : r.given)
        given += (given.empty() ? "" : ", ") + html_text(g);
    if (!given.empty())
        h += "<p id=\"given\">Given code, which counts for nothing: " + given + ".</p>\n";
    // Adding a bool counts the flagged pairs. The summary sets them against all the pairs
    // compared, including those that scored 0 and are not in r.pairs.
    std::size_t flagged = 0;
    for (const scored_pair& p : r.pairs)
        flagged += p.flagged;
    h += "<p id=\"summary\">" + std::to_string(flagged) + " of " + std::to_string(r.compared_pairs) +
         " pairs flagged, in " + std::to_string(r.clusters.size()) + (r.clusters.size() == 1 ? " cluster" : " clusters") +
         ".</p>\n</header>\n";

    h += "<h2>Clusters</h2>\n";
    if (r.clusters.empty())
        h += "<p>None.</p>\n";
    else
        h += "<ol id=\"clusters\">";
    for (const std::vector<std::uint32_t>& c : r.clusters) {
        std::string names;
        for (std::uint32_t m : c)
            names += (names.empty() ? "" : ", ") + name_of(r, m);
        h += "<li>" + names + "</li>";
    }
    if (!r.clusters.empty())
        h += "</ol>\n";

    h += "<h2>Flagged pairs</h2>\n";
    std::string sections, rows, closest;
    // k numbers the flagged pairs from 0, and unflagged counts the others, each on its own, since
    // both kinds come out of the same loop.
    std::size_t k = 0, unflagged = 0;
    for (const scored_pair& p : r.pairs) {
        if (p.flagged) {
            std::string link = "p";
            link += std::to_string(k);
            // The link and the section hang on the same test, so no link leads nowhere: pairs 0 to
            // 199 get both, pair 200 gets only its row.
            bool shown = k < most_shown_pairs;
            rows += pair_row(r, p, shown ? link : "");
            if (shown)
                sections += pair_section(r, p, k);
            ++k;
        } else if (unflagged++ < closest_unflagged) {
            // The pairs come highest first, so the first twenty unflagged ones are the closest.
            closest += pair_row(r, p, "");
        }
    }
    h += rows.empty() ? "<p>None.</p>\n" : pair_head + rows + "</tbody></table>\n";
    // After the loop k is the number of all flagged pairs, so exactly 200 bring no note.
    if (k > most_shown_pairs)
        h += "<p class=\"note\">The first " + std::to_string(most_shown_pairs) + " pairs are shown below; " +
             "similarity.json holds where every flagged pair matches.</p>\n";
    if (!sections.empty())
        h += "<p class=\"legend\"><span class=\"m\">matching lines</span> <span class=\"g\">given code</span></p>\n" +
             sections;
    h += "<h2>Closest pairs not flagged</h2>\n";
    h += closest.empty() ? "<p>None.</p>\n" : pair_head + closest + "</tbody></table>\n";

    // Goes by the note, not the group: a source cut to its first MiB was compared and is still
    // listed, while a contestant with no source has no note and is not.
    std::string left_out;
    for (const similarity_source& s : r.sources)
        if (!s.note.empty())
            left_out.append("<li>").append(html_text(s.name)).append(": ").append(html_text(s.note)).append("</li>");
    if (!left_out.empty())
        h += "<h2>Not compared, or not whole</h2>\n<ul id=\"notes\">" + left_out + "</ul>\n";
    return h + "</body>\n</html>\n";
}
