#include "grader/publish/page.h"

#include "grader/common/text.h"
#include "grader/grading/languages.h"
#include "grader/publish/graded_under.h"
#include "grader/report/table.h"
#include "grader/verdict/verdicts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

using json = document;

namespace {

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

const char* const page_style = R"(
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; margin: 0 0 .2em; }
header p { margin: .1em 0; color: #444; }
table { border-collapse: collapse; margin: .5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: .2em .5em; text-align: left; vertical-align: top; overflow-wrap: break-word; }
th { background: #eee; white-space: nowrap; }
td.num, th.num { text-align: right; white-space: nowrap; }
.scroll { overflow-x: auto; max-width: 100%; }
#grid td.cell { text-align: center; min-width: 3.2em; white-space: nowrap; line-height: 1.2; }
#grid td.cell small { display: block; color: #333; }
#grid td.cell:hover { outline: 2px solid #000; }
#grid tfoot td { font-size: .85em; text-align: center; background: #f4f4f4; white-space: nowrap; }
.ok { background: #b9e4bf; } .partial { background: #fff2a8; } .wrong { background: #f7b8b8; }
.nooutput { background: #f3c6d6; } .malformed { background: #e9b3e6; }
.tle { background: #b7cff5; } .wle { background: #a9e3ea; } .mle { background: #cdbdf0; }
.ole { background: #d8e6a1; } .crash { background: #f9c99a; } .compile { background: #c9d3d8; }
.failure { background: #333; color: #fff; } .failure small { color: #fff !important; } .none { background: #f4f4f4; }
.legend { display: flex; flex-wrap: wrap; gap: .3em; padding: 0; list-style: none; }
.legend li { padding: .1em .5em; border: 1px solid #bbb; }
pre { background: #f6f6f6; padding: .5em; white-space: pre-wrap; overflow-wrap: anywhere; max-width: 60em; }
details { margin: .3em 0; } summary { cursor: pointer; }
details:target > summary { background: #ffe9a8; }
/* A contestant linked from the ranking shows its details, without a script. */
details:target::details-content { content-visibility: visible; display: block; }
.note { color: #a00; }
#chart { width: 100%; max-width: 40em; }
#chart td { width: 100%; white-space: nowrap; }
#chart td span { display: inline-block; height: .9em; vertical-align: -.05em; background: #4a7fb5; }
/* Narrow screens: the ranking folds to the width between words, never inside one;
   a table that cannot fit scrolls inside its box. */
@media (max-width: 40em) {
  body { margin: .5em; }
  #ranking { width: 100%; }
  #ranking th, #ranking td { white-space: normal; padding: .2em .3em; }
  #ranking td.num, #ranking th.num { white-space: nowrap; }
}
@media print {
  body { margin: 0; font-size: 9pt; color: #000; }
  a { color: inherit; text-decoration: none; }
  header p { color: #000; }
  .scroll { overflow: visible; }
  table { width: 100%; }
  th, td { padding: .1em .25em; }
  #grid td.cell { min-width: 0; }
  h2 { break-after: avoid; }
  tr, #totals { break-inside: avoid; }
  details { break-inside: auto; }
  details::details-content { content-visibility: visible; display: block; }
  summary { list-style: none; font-weight: bold; }
  .ok, .partial, .wrong, .nooutput, .malformed, .tle, .wle, .mle, .ole, .crash, .compile, .none, #chart td span {
    print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  /* in black and white the bars are black, the cells' codes say the verdict */
  #chart td span { background: #000; }
}
)";

std::string points_text(const standing& s)
{
    return std::to_string(s.total);
}

std::string n_of(const json& t)
{
    const json* n = member(t, "n");
    return n == nullptr || n->is_null() ? "" : n->is_string() ? n->get<std::string>() : n->dump();
}

std::string hover_text(const json& t)
{
    std::string v = text_of(t, "verdict"), message = text_of(t, "message");
    return v + ", CPU " + format("%.3f", number_of(t, "cpu_s")) + " s, memory " +
           std::to_string(whole_of(t, "mem_kib")) + " KiB" + (message.empty() ? "" : ": " + message);
}

// The totals as bars of text, highest first: a bar's length is its share of the
// largest count, and every label is text at the body's size, on a phone as on paper.
std::string histogram(const std::vector<standing>& ranked, int max)
{
    // Eleven bars: ten equal steps below the maximum, and the maximum itself.
    int step = std::max(1, (max + 9) / 10);
    int bars = max / step + 1;
    std::vector<int> count(static_cast<std::size_t>(bars), 0);
    for (const standing& s : ranked)
        ++count[static_cast<std::size_t>(std::clamp(s.total / step, 0, bars - 1))];
    int highest = std::max(1, *std::max_element(count.begin(), count.end()));
    std::string h = "<table id=\"chart\" aria-label=\"number of contestants per total\"><thead><tr>"
                    "<th class=\"num\">total points</th><th>contestants</th></tr></thead><tbody>\n";
    for (int b = bars - 1; b >= 0; --b) {
        int n = count[static_cast<std::size_t>(b)];
        int low = b * step, high = std::min(max, low + step - 1);
        std::string label = low >= high || b == bars - 1 ? std::to_string(low) : std::to_string(low) + "-" +
                                                                                  std::to_string(high);
        h += "<tr class=\"bar\" data-total=\"" + label + "\"><th class=\"num\">" + label + "</th><td><span style=\"width: " +
             format("%.1f", 85.0 * n / highest) + "%\"></span> " + std::to_string(n) + "</td></tr>\n";
    }
    return h + "</tbody></table>\n";
}

// "ana/sol.c (C)"
std::string source_text(const standing& s)
{
    return s.source + (s.language.empty() ? "" : " (" + s.language + ")");
}

std::string test_message(const json& t)
{
    std::string v = text_of(t, "verdict"), message = text_of(t, "message"), err = text_of(t, "stderr");
    // a run-time error's message already ends with what standard error said
    if (!err.empty() && v != "run-time error")
        message += (message.empty() ? "" : "; ") + std::string("stderr: ") + err;
    if (std::vector<run_time> runs = runs_of(t); runs.size() > 1)
        message += (message.empty() ? "" : "; ") + runs_text(runs);
    return message;
}

// The limits a graded result was graded under, in words, from its own record.
std::string limits_of(const standing& s)
{
    return limits_text(record_in(s.result));
}

// The limits every graded result was graded under, or "" when they differ; the
// run's own when none is graded.
std::string shared_limits(const std::vector<standing>& ranked, const std::string& run_limits)
{
    std::set<std::string> seen;
    for (const standing& s : ranked)
        if (s.kind == standing_kind::graded)
            seen.insert(limits_of(s));
    return seen.empty() ? run_limits : seen.size() == 1 ? *seen.begin() : "";
}

// "2026-12-23T13:55:02Z" as the page shows it: "2026-12-23 13:55 UTC".
std::string shown_time(const std::string& t)
{
    return t.size() >= 16 && t[10] == 'T' ? t.substr(0, 10) + " " + t.substr(11, 5) + " UTC" : t;
}

// When the results shown were graded: from the earliest to the latest of their own times.
std::string graded_span(const std::vector<standing>& ranked)
{
    std::set<std::string> times;
    bool graded = false;
    for (const standing& s : ranked)
        if (s.kind == standing_kind::graded) {
            graded = true;
            if (std::string t = text_of(s.result, graded_at_key); !t.empty())
                times.insert(shown_time(t));
        }
    if (times.empty())
        return graded ? "not recorded" : "none graded";
    return times.size() == 1 ? *times.begin() : *times.begin() + " to " + *times.rbegin();
}

std::string details(const standing& s, std::size_t index, bool mixed_limits)
{
    std::string h = "<details id=\"c" + std::to_string(index) + "\"><summary>" + (s.rank > 0 ? rank_text(s) + ". " : "") +
                    html_text(s.name) + ": " + points_text(s) + " points</summary>\n";
    std::string sheet = s.sheet ? " <a href=\"" + sheet_link(s.name) + "\">Contestant's sheet</a> (<a href=\"" +
                                      sheet_link(s.name, "index.en.html") + "\">English</a>)"
                                : "";
    if (!s.source.empty() || s.sheet)
        h += "<p>" + (s.source.empty() ? sheet.substr(1) : "Source: " + html_text(source_text(s)) + "." + sheet) +
             "</p>\n";
    if (s.kind != standing_kind::graded)
        return h + "<p class=\"note\">" + html_text(state_text(s)) + "</p>\n</details>\n";
    if (mixed_limits)
        h += "<p class=\"limits\">Limits per test of this result: " + html_text(limits_of(s)) + "</p>\n";
    const json* compile = member(s.result, "compile");
    if (compile != nullptr && compile->is_object()) {
        bool fine = !compile_failed(s);
        std::string message = text_of(*compile, "message");
        h += std::string("<p>Compilation: ") + (fine ? "done" : "<span class=\"note\">failed</span>") +
             (message.empty() ? ", no messages" : "") + ".</p>\n";
        if (!message.empty())
            h += "<pre>" + html_text(message) + "</pre>\n";
    }
    if (compile_failed(s))
        return h + "<p>No test ran: every test is CE compilation error, 0 points.</p>\n</details>\n";
    h += "<div class=\"scroll\"><table><thead><tr><th>test</th><th>N</th><th>verdict</th><th class=\"num\">points</th>"
         "<th class=\"num\">CPU s</th><th class=\"num\">wall s</th><th class=\"num\">memory KiB</th>"
         "<th>message</th></tr></thead><tbody>\n";
    for (const json& t : tests_of(s)) {
        std::string v = text_of(t, "verdict");
        verdict_look look = look_of(v);
        h += "<tr><td class=\"num\">" + std::to_string(whole_of(t, "test")) + "</td><td class=\"num\">" +
             html_text(n_of(t)) + "</td><td class=\"" + look.css + "\">" + look.code + " " + html_text(v) +
             "</td><td class=\"num\">" + std::to_string(whole_of(t, "points")) + "</td><td class=\"num\">" +
             format("%.3f", number_of(t, "cpu_s")) + "</td><td class=\"num\">" +
             format("%.3f", number_of(t, "wall_s")) + "</td><td class=\"num\">" +
             std::to_string(whole_of(t, "mem_kib")) + "</td><td>" + html_text(test_message(t)) + "</td></tr>\n";
    }
    return h + "</tbody></table></div>\n</details>\n";
}

// The grid's foot: per test how many got each score, and the slowest accepted
// run, which the jury sets the time limit from.
std::string grid_foot(const std::vector<standing>& ranked, const contest_info& info)
{
    std::string counts = "<tr><td>10 / 5 / 0</td>", slowest = "<tr><td>slowest AC, CPU s</td>";
    for (int k : info.tests) {
        int got[3] = {0, 0, 0};
        double most = -1;
        for (const standing& s : ranked) {
            if (s.kind == standing_kind::problem) {
                ++got[2];
                continue;
            }
            const json* t = s.kind == standing_kind::graded ? test_entry(s, k) : nullptr;
            if (t == nullptr)
                continue;
            long long p = whole_of(*t, "points");
            ++got[p >= 10 ? 0 : p > 0 ? 1 : 2];
            if (verdict_is(*t, verdict_kind::accepted))
                most = std::max(most, number_of(*t, "cpu_s"));
        }
        counts += "<td>" + std::to_string(got[0]) + " / " + std::to_string(got[1]) + " / " +
                  std::to_string(got[2]) + "</td>";
        slowest += "<td>" + (most < 0 ? std::string("-") : format("%.3f", most)) + "</td>";
    }
    return "<tfoot>\n" + counts + "<td></td></tr>\n" + slowest + "<td></td></tr>\n</tfoot>\n";
}

} // namespace

std::string html_text(const std::string& s)
{
    static const char* const replacement = "\xEF\xBF\xBD";
    std::string h;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': h += "&amp;"; break;
            case '<': h += "&lt;"; break;
            case '>': h += "&gt;"; break;
            case '"': h += "&quot;"; break;
            case '\'': h += "&#39;"; break;
            case '\n': case '\t': h += static_cast<char>(c); break;
            default: if (c < 0x20 || c == 0x7f) h += replacement; else h += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::size_t len = valid_utf8(s, i);
        if (len > 0) {
            h.append(s, i, len);
            i += len;
        } else {
            h += replacement;
            ++i;
        }
    }
    return h;
}

std::string sheet_link(const std::string& name, const char* file)
{
    // every byte but the unreserved ones as %XX: a name is never markup nor a path
    std::string link;
    for (unsigned char ch : name) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            link += static_cast<char>(ch);
        } else {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", ch);
            link += esc;
        }
    }
    return link + "/" + file;
}

std::string graded_time(const standing& s, const contest_info& info)
{
    std::string t = text_of(s.result, graded_at_key);
    return shown_time(t.empty() ? info.ended : t);
}

namespace {

// Each award, its rule and where its cut fell.
std::string awards_list(const contest_info& info)
{
    if (info.awards.empty())
        return "";
    std::string h = "<p>Awards (ties never split):</p>\n<ul id=\"awards\">\n";
    for (const award_level& a : info.awards)
        h += "<li>" + html_text(a.name) + ": " + html_text(award_rule_text(a)) + "; " +
             (a.count == 0 ? std::string("nobody")
                           : std::to_string(a.count) + (a.count == 1 ? " contestant" : " contestants") + ", from " +
                                 std::to_string(a.lowest) + " points") +
             "</li>\n";
    return h + "</ul>\n";
}

// The page's head: the task, when, the limits (shared, or each result's: mixed), the
// isolation and the time it took.
std::string page_head(const std::vector<standing>& ranked, const contest_info& info, const std::string& limits)
{
    std::string title = info.title.empty() ? html_text(info.task) + ": contest results" : html_text(info.title);
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    // nothing from outside, and no script at all, whatever a name holds
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'\">\n<title>" + title + "</title>\n<style>" + page_style +
                    "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
    h += "<p id=\"task\">Task: " + html_text(info.task) + ", " + std::to_string(info.tests.size()) +
         " tests, at most " + std::to_string(info.max) + " points</p>\n";
    h += "<p id=\"date\">Graded: " + html_text(graded_span(ranked)) + "</p>\n";
    if (limits.empty())
        h += "<p class=\"note\" id=\"limits\">Limits per test: not the same for every result; each "
             "contestant's are shown with its result</p>\n";
    else
        h += "<p id=\"limits\">Limits per test: " + html_text(limits) + "</p>\n";
    h += "<p id=\"isolation\">Isolation: " + html_text(info.isolation.empty() ? "none graded" : info.isolation) +
         "</p>\n";
    h += "<p>Contestants: " + std::to_string(ranked.size()) + "</p>\n";
    // this run's figures; what earlier runs took for the results kept, apart
    std::size_t kept = kept_results(ranked);
    h += "<p id=\"time\">Time of this run: " + format("%.1f", info.wall_s) + " s on the clock, " +
         format("%.1f", cpu_of_all(ranked, true)) + " s of CPU (compilations and tests), " +
         std::to_string(info.jobs) + (info.jobs == 1 ? " grading" : " gradings") + " at once" +
         (kept == 0 ? "" : "; kept " + std::to_string(kept) + (kept == 1 ? " result" : " results") +
                               " graded earlier (" + format("%.1f", cpu_of_all(ranked, false)) + " s of CPU)") +
         "</p>\n";
    if (!info.similarity.empty())
        h += "<p id=\"similarity\"><a href=\"similarity.html\">Similarity of the sources</a>: " +
             html_text(info.similarity) + "</p>\n";
    if (!info.note.empty())
        h += "<p class=\"note\" id=\"stopped\">" + html_text(info.note) + "</p>\n";
    if (!info.kept.empty())
        h += "<p class=\"note\" id=\"kept\">" + html_text(info.kept) + "</p>\n";
    return h + awards_list(info) + "</header>\n";
}

// The ranking: rank, name (a link to the details), total, source and note.
std::string ranking_table(const std::vector<standing>& ranked, const contest_info& info, bool mixed)
{
    bool awards = !info.awards.empty();
    std::string h = std::string("<h2>Ranking</h2>\n<div class=\"scroll\"><table id=\"ranking\"><thead><tr>"
                                "<th class=\"num\">rank</th><th>contestant</th><th class=\"num\">total</th>") +
                    (awards ? "<th>award</th>" : "") + "<th>source</th><th>note</th></tr></thead><tbody>\n";
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const standing& s = ranked[i];
        std::string note = loss_note(s, info.max);
        if (mixed && s.kind == standing_kind::graded)
            note += (note.empty() ? "" : "; ") + std::string("limits: ") + limits_of(s);
        h += "<tr><td class=\"num rank\">" + rank_text(s) + "</td><td class=\"name\"><a href=\"#c" +
             std::to_string(i) + "\">" + html_text(s.name) + "</a></td><td class=\"num total\">" + points_text(s) +
             "</td>" + (awards ? "<td class=\"award\">" + html_text(s.award) + "</td>" : "") + "<td class=\"source\">" + html_text(source_text(s)) + "</td><td class=\"note\">" + html_text(note) +
             "</td></tr>\n";
    }
    return h + "</tbody></table></div>\n";
}

// A cell of the grid: contestant s on test k.
std::string grid_cell(const standing& s, int k)
{
    const json* t = s.kind == standing_kind::graded ? test_entry(s, k) : nullptr;
    if (t == nullptr) {
        std::string why = s.kind == standing_kind::graded ? "not graded" : state_text(s);
        return "<td class=\"cell none\" title=\"" + html_text(why) + "\">" +
               (s.kind == standing_kind::problem ? "0 -" : "-") + "</td>";
    }
    std::string v = text_of(*t, "verdict");
    verdict_look look = look_of(v);
    // nothing ran after a compilation error: no time to show
    std::string cpu = verdict_is(*t, verdict_kind::compilation_error) ? "-" : format("%.3f", number_of(*t, "cpu_s"));
    return std::string("<td class=\"cell ") + look.css + "\" title=\"" + html_text(hover_text(*t)) + "\">" +
           std::to_string(whole_of(*t, "points")) + " " + look.code + "<small>" + cpu + "</small></td>";
}

// The grid of contestants by tests, under the legend of its codes.
std::string test_grid(const std::vector<standing>& ranked, const contest_info& info)
{
    std::string h = "<h2>Tests</h2>\n<p>Each cell: the points and the verdict, the CPU time in seconds below.</p>\n"
                    "<ul class=\"legend\">";
    for (std::size_t i = 0; i < verdict_count; ++i) {
        verdict_kind v = static_cast<verdict_kind>(i);
        h += std::string("<li class=\"") + verdict_family(v) + "\">" + verdict_code(v) + " " + verdict_name(v) + "</li>";
    }
    h += "<li class=\"none\">- not graded</li></ul>\n<div class=\"scroll\"><table id=\"grid\"><thead><tr>"
         "<th>contestant</th>";
    for (int k : info.tests)
        h += "<th class=\"num\">" + std::to_string(k) + "</th>";
    h += "<th class=\"num\">total</th></tr></thead><tbody>\n";
    for (const standing& s : ranked) {
        h += "<tr><td class=\"name\">" + html_text(s.name) + "</td>";
        for (int k : info.tests)
            h += grid_cell(s, k);
        h += "<td class=\"num\">" + points_text(s) + "</td></tr>\n";
    }
    return h + "</tbody>\n" + grid_foot(ranked, info) + "</table></div>\n";
}

} // namespace

std::string contest_page(const std::vector<standing>& ranked, const contest_info& info)
{
    std::string limits = shared_limits(ranked, info.limits);
    bool mixed = limits.empty();
    std::string h = page_head(ranked, info, limits) + ranking_table(ranked, info, mixed) + test_grid(ranked, info);
    h += "<section id=\"totals\"><h2>Totals</h2>\n" + histogram(ranked, std::max(1, info.max)) + "</section>\n";
    h += "<h2>Details</h2>\n";
    for (std::size_t i = 0; i < ranked.size(); ++i)
        h += details(ranked[i], i, mixed);
    return h + "</body>\n</html>\n";
}
