/*
 * Builds the results page of a contest as one HTML string, in English or Romanian, from standings
 * that are already ranked. contest_page first works out whether the graded results share their
 * limits; an empty answer means they do not, and the ranking and the details then show each
 * result's own. The head, ranking, grid, histogram and details are appended in page order, and a
 * contestant's position in the ranked list ties its ranking row to its details. Helpers that
 * gather messages return plain text, which the code writing the markup passes through html_text,
 * so text must be escaped once, at that point.
 */
#include "grader/publish/page.h"

#include "grader/common/text.h"
#include "grader/grading/languages.h"
#include "grader/publish/graded_under.h"
#include "grader/publish/page_style.h"
#include "grader/verdict/phrases.h"
#include "grader/report/table.h"
#include "grader/verdict/verdicts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

using json = document;

namespace {

// The pattern must take exactly one double; a result longer than 63 characters is cut.
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}


std::string points_text(const standing& s)
{
    return std::to_string(s.total);
}

std::string n_of(const json& t)
{
    // N may be stored as a string or as a number: a string is taken without its JSON quotes, any
    // other value as JSON writes it, and a missing or null one gives an empty cell.
    const json* n = member(t, "n");
    return n == nullptr || n->is_null() ? "" : n->is_string() ? n->get<std::string>() : n->dump();
}

// The verdict's name in lang, and its message.
std::string verdict_in(const std::string& v, sheet_language l)
{
    // A verdict whose look has an empty Romanian name keeps the name it was stored under.
    verdict_look look = look_of(v);
    return l == sheet_language::ro && *look.ro != 0 ? look.ro : v;
}

std::string message_in(const json& t, sheet_language l)
{
    // v is set by verdict_named and read only when that succeeds, so a verdict that is not
    // recognised keeps its message untranslated.
    verdict_kind v;
    std::string message = text_of(t, "message");
    return l == sheet_language::ro && verdict_named(text_of(t, "verdict"), v) ? message_in_romanian(v, message)
                                                                              : message;
}

// Returns plain text, such as "..., CPU 0.012 s, memory 2048 KiB: message"; grid_cell escapes it
// for the title attribute. Without a message the colon is left out too.
std::string hover_text(const json& t, sheet_language l)
{
    std::string message = message_in(t, l);
    return verdict_in(text_of(t, "verdict"), l) + ", CPU " + format("%.3f", number_of(t, "cpu_s")) +
           said({" s, memory ", " s, memorie "}, l) + std::to_string(whole_of(t, "mem_kib")) + " KiB" +
           (message.empty() ? "" : ": " + message);
}

// The totals as bars of text, highest first: a bar's length is its share of the
// largest count, and every label is text at the body's size, on a phone as on paper.
std::string histogram(const std::vector<standing>& ranked, int max, sheet_language l)
{
    // Eleven bars: ten equal steps below the maximum, and the maximum itself.
    int step = std::max(1, (max + 9) / 10);
    // For a maximum of 100 the step is 10 and there are 11 bars, so a total of 37 goes to bar 3,
    // labelled "30-39", and 100 has the last bar to itself. For a maximum of 5 the step is 1 and
    // there are 6 bars, each labelled with a single total.
    int bars = max / step + 1;
    std::vector<int> count(static_cast<std::size_t>(bars), 0);
    // The clamp keeps the index inside the vector: a total above the maximum counts in the top bar
    // and a negative one in the bottom bar.
    for (const standing& s : ranked)
        ++count[static_cast<std::size_t>(std::clamp(s.total / step, 0, bars - 1))];
    // At least 1, so that the widths below do not divide by zero when nobody is ranked.
    int highest = std::max(1, *std::max_element(count.begin(), count.end()));
    std::string h = std::string("<table id=\"chart\" aria-label=\"") +
                    said({"number of contestants per total", "numărul concurenților pe total"}, l) +
                    "\"><thead><tr><th class=\"num\">" + said({"total points", "total puncte"}, l) + "</th><th>" +
                    said({"contestants", "concurenți"}, l) + "</th></tr></thead><tbody>\n";
    for (int b = bars - 1; b >= 0; --b) {
        int n = count[static_cast<std::size_t>(b)];
        int low = b * step, high = std::min(max, low + step - 1);
        std::string label = low >= high || b == bars - 1 ? std::to_string(low) : std::to_string(low) + "-" +
                                                                                  std::to_string(high);
        // The longest bar is 85% wide, followed by its count in the same cell. With a highest
        // count of 4, a bar for 2 contestants gets 42.5%. The 85.0 also keeps the division out of
        // integers.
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

std::string test_message(const json& t, sheet_language l)
{
    // The parts are joined with "; " and only where something stands before them, so a test with
    // standard error alone starts at "stderr: ". The result is plain text and is escaped by
    // details.
    std::string v = text_of(t, "verdict"), message = message_in(t, l), err = text_of(t, "stderr");
    // a run-time error's message already ends with what standard error said
    if (!err.empty() && v != "run-time error")
        message += (message.empty() ? "" : "; ") + std::string("stderr: ") + err;
    // A single run adds nothing, since the row already shows its figures; the runs are listed from
    // two upwards.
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
    // Limits are compared as the words shown, so records that differ only in the checker or the
    // sandbox still share them. A result without a record adds "not recorded" to the set, which is
    // never empty text, so one such result beside recorded ones makes the limits mixed.
    std::set<std::string> seen;
    for (const standing& s : ranked)
        if (s.kind == standing_kind::graded)
            seen.insert(limits_of(s));
    return seen.empty() ? run_limits : seen.size() == 1 ? *seen.begin() : "";
}

// "2026-12-23T13:55:02Z" as the page shows it: "2026-12-23 13:55 UTC".
std::string shown_time(const std::string& t)
{
    // Only the length and the T are checked. Seconds are dropped, and a text of another shape is
    // returned unchanged.
    return t.size() >= 16 && t[10] == 'T' ? t.substr(0, 10) + " " + t.substr(11, 5) + " UTC" : t;
}

// When the results shown were graded, as HTML: from the earliest to the latest of their own times.
std::string graded_span(const std::vector<standing>& ranked, sheet_language l)
{
    // The set orders the times as text, which is order in time because the year comes first and
    // the fields have fixed widths. Results graded within the same minute fall together, and a
    // single time is then shown instead of a span.
    std::set<std::string> times;
    bool graded = false;
    for (const standing& s : ranked)
        if (s.kind == standing_kind::graded) {
            graded = true;
            if (std::string t = text_of(s.result, graded_at_key); !t.empty())
                times.insert(shown_time(t));
        }
    // No times can mean two things: results were graded but none holds its time, or nothing was
    // graded at all. The flag tells them apart.
    if (times.empty())
        return html_text(said(graded ? words::phrase{"not recorded", "neînregistrat"} : words::phrase{"none graded", "niciunul evaluat"}, l));
    return times.size() == 1 ? html_time(*times.begin())
                             : html_time(*times.begin()) + html_text(said({" to ", " până la "}, l)) + html_time(*times.rbegin());
}

std::string details(const standing& s, std::size_t index, bool mixed_limits, sheet_language l)
{
    // The id is the target of the "#c" link in ranking_table, so both must use the same index into
    // the ranked list. A rank of 0 or less is left out of the summary.
    std::string h = "<details id=\"c" + std::to_string(index) + "\"><summary>" + (s.rank > 0 ? rank_text(s) + ". " : "") +
                    html_text(s.name) + ": " + points_text(s) + said({" points", " puncte"}, l) + "</summary>\n";
    // the sheet in the contestants' language, and in English
    std::string sheet = s.sheet ? " <a href=\"" + sheet_link(s.name) + "\">" +
                                      said({"Contestant's sheet", "Foaia concurentului"}, l) + "</a> (<a href=\"" +
                                      sheet_link(s.name, "index.en.html") + "\">" + said({"English", "în engleză"}, l) +
                                      "</a>)"
                                : "";
    // The sheet text begins with a space to follow the source. When there is no source the
    // condition guarantees a sheet, so substr(1) has a space to drop and never meets an empty
    // string.
    if (!s.source.empty() || s.sheet)
        h += "<p>" + (s.source.empty() ? sheet.substr(1)
                                       : said({"Source: ", "Sursă: "}, l) + html_text(source_text(s)) + "." + sheet) +
             "</p>\n";
    // Each early return must close the details element itself, or the contestants after this one
    // would end up nested inside it.
    if (s.kind != standing_kind::graded)
        return h + "<p class=\"note\">" + html_text(state_text(s, l)) + "</p>\n</details>\n";
    if (mixed_limits)
        h += std::string("<p class=\"limits\">") + said({"Limits per test of this result: ", "Limite pe test ale acestui rezultat: "}, l) +
             html_text(limits_of(s)) + "</p>\n";
    // A result may have no compile entry, in which case nothing is said about compilation and the
    // tests follow directly.
    const json* compile = member(s.result, "compile");
    if (compile != nullptr && compile->is_object()) {
        bool fine = !compile_failed(s);
        std::string message = text_of(*compile, "message");
        h += std::string("<p>") + said({"Compilation: ", "Compilare: "}, l) +
             (fine ? said({"done", "reușită"}, l)
                   : std::string("<span class=\"note\">") + said({"failed", "eșuată"}, l) + "</span>") +
             (message.empty() ? said({", no messages", ", fără mesaje"}, l) : "") + ".</p>\n";
        if (!message.empty())
            h += "<pre>" + html_text(message) + "</pre>\n";
    }
    // Comes after the compiler's messages, so that they are shown for a failed compilation as
    // well, and replaces the table of tests with one sentence.
    if (compile_failed(s))
        return h + "<p>" +
               said({"No test ran: every test is CE compilation error, 0 points.",
                     "Niciun test nu a rulat: fiecare test are CE eroare de compilare, 0 puncte."}, l) +
               "</p>\n</details>\n";
    h += std::string("<div class=\"scroll\"><table><thead><tr><th>test</th><th>N</th><th>verdict</th><th class=\"num\">") +
         said({"points", "puncte"}, l) + "</th><th class=\"num\">CPU s</th><th class=\"num\">" +
         said({"wall s", "timp real s"}, l) + "</th><th class=\"num\">" + said({"memory KiB", "memorie KiB"}, l) +
         "</th><th>" + said({"message", "mesaj"}, l) + "</th></tr></thead><tbody>\n";
    // Missing fields must not break the row: the texts and numbers are read through the helpers
    // rather than from the JSON directly, and the cells must stay in the order of the headings
    // above.
    for (const json& t : tests_of(s)) {
        std::string v = text_of(t, "verdict");
        verdict_look look = look_of(v);
        h += "<tr><td class=\"num\">" + std::to_string(whole_of(t, "test")) + "</td><td class=\"num\">" +
             html_text(n_of(t)) + "</td><td class=\"" + look.css + "\">" + look.code + " " + html_text(verdict_in(v, l)) +
             "</td><td class=\"num\">" + std::to_string(whole_of(t, "points")) + "</td><td class=\"num\">" +
             format("%.3f", number_of(t, "cpu_s")) + "</td><td class=\"num\">" +
             format("%.3f", number_of(t, "wall_s")) + "</td><td class=\"num\">" +
             std::to_string(whole_of(t, "mem_kib")) + "</td><td>" + html_text(test_message(t, l)) + "</td></tr>\n";
    }
    return h + "</tbody></table></div>\n</details>\n";
}

// The grid's foot: per test how many got each score, and the slowest accepted
// run, which the jury sets the time limit from.
std::string grid_foot(const std::vector<standing>& ranked, const contest_info& info, sheet_language l)
{
    // Both rows are built in one pass over the tests and joined at the end; their cells follow
    // info.tests, as the grid's columns do.
    std::string counts = "<tr><td>10 / 5 / 0</td>",
                slowest = std::string("<tr><td>") + said({"slowest AC, CPU s", "cel mai lent AC, CPU s"}, l) + "</td>";
    for (int k : info.tests) {
        int got[3] = {0, 0, 0};
        // Below any real time, so an accepted run of 0.000 s still shows as a time and "-" is kept
        // for a test that nobody passed.
        double most = -1;
        for (const standing& s : ranked) {
            // A standing of kind problem counts as 0 points on every test, matching the "0 -" that
            // grid_cell shows for it. Other standings without an entry for the test are counted
            // nowhere, so the three figures may add up to less than the number of contestants.
            if (s.kind == standing_kind::problem) {
                ++got[2];
                continue;
            }
            const json* t = s.kind == standing_kind::graded ? test_entry(s, k) : nullptr;
            if (t == nullptr)
                continue;
            long long p = whole_of(*t, "points");
            // 10 points or more go to the first figure, 1 to 9 to the second, the rest to the
            // third; a score of 5 therefore raises the middle one.
            ++got[p >= 10 ? 0 : p > 0 ? 1 : 2];
            if (verdict_is(*t, verdict_kind::accepted))
                most = std::max(most, number_of(*t, "cpu_s"));
        }
        counts += "<td>" + std::to_string(got[0]) + " / " + std::to_string(got[1]) + " / " +
                  std::to_string(got[2]) + "</td>";
        slowest += "<td>" + (most < 0 ? std::string("-") : format("%.3f", most)) + "</td>";
    }
    // The empty cell at the end of each row stands under the grid's total column.
    return "<tfoot>\n" + counts + "<td></td></tr>\n" + slowest + "<td></td></tr>\n</tfoot>\n";
}

} // namespace

// Makes text fit for element content and for quoted attributes, which is why both kinds of quote
// are escaped. It must be applied once: a second pass would turn "&lt;" into "&amp;lt;".
std::string html_text(const std::string& s)
{
    // U+FFFD, the replacement character, in UTF-8.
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
            // Control characters other than newline and tab, carriage return among them, are
            // replaced, since HTML does not allow most of them in text.
            default: if (c < 0x20 || c == 0x7f) h += replacement; else h += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // The length of the valid sequence starting at i, or 0 when there is none; valid sequences
        // are copied whole.
        std::size_t len = valid_utf8(s, i);
        if (len > 0) {
            h.append(s, i, len);
            i += len;
        } else {
            h += replacement;
            // Only one byte is skipped, so whatever follows a broken sequence is still looked at.
            // In the bytes C3 3C, the first becomes the replacement character and the second is
            // still escaped as "&lt;".
            ++i;
        }
    }
    return h;
}

// Takes plain text and escapes it itself, so callers must not escape the time beforehand.
std::string html_time(const std::string& shown)
{
    return "<span class=\"when\">" + html_text(shown) + "</span>";
}

std::string sheet_link(const std::string& name, const char* file)
{
    // every byte but the unreserved ones as %XX: a name is never markup nor a path
    std::string link;
    // Read as unsigned char, because isalnum is undefined for negative values and a negative one
    // would print as more than two hex digits. The letter Ș, bytes C8 98, becomes "%C8%98", and a
    // slash becomes "%2F".
    for (unsigned char ch : name) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            link += static_cast<char>(ch);
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", ch);
            link += esc;
        }
    }
    return link + "/" + file;
}

std::string graded_time(const standing& s, const contest_info& info)
{
    // A result that does not hold its own time is given the time the contest run ended.
    std::string t = text_of(s.result, graded_at_key);
    return shown_time(t.empty() ? info.ended : t);
}

namespace {

// Each award, its rule and where its cut fell.
std::string awards_list(const contest_info& info, sheet_language l)
{
    if (info.awards.empty())
        return "";
    std::string h = std::string("<p>") + said({"Awards (ties never split):", "Premii (egalitățile nu se despart):"}, l) +
                    "</p>\n<ul id=\"awards\">\n";
    // The lowest total is meaningful only when somebody got the award, so a count of 0 prints
    // "nobody" and leaves it out.
    for (const award_level& a : info.awards)
        h += "<li>" + html_text(a.name) + ": " + html_text(award_rule_text(a, l)) + "; " +
             (a.count == 0 ? std::string(said({"nobody", "nimeni"}, l))
                           : std::to_string(a.count) +
                                 said(a.count == 1 ? words::phrase{" contestant", " concurent"}
                                                   : words::phrase{" contestants", " concurenți"}, l) +
                                 said({", from ", ", de la "}, l) + std::to_string(a.lowest) + said({" points", " puncte"}, l)) +
             "</li>\n";
    return h + "</ul>\n";
}

// The page's head: the task, when, the limits (shared, or each result's: mixed), the
// isolation and the time it took.
std::string page_head(const std::vector<standing>& ranked, const contest_info& info, const std::string& limits,
                      sheet_language l)
{
    bool ro = l == sheet_language::ro;
    // Already HTML from here on: it goes into both the title element and the heading without
    // further escaping.
    std::string title = info.title.empty() ? html_text(info.task) + said({": contest results", ": rezultatele concursului"}, l)
                                           : html_text(info.title);
    // The policy allows inline styles and nothing else to load, which is why the style sheet is
    // embedded and the histogram sets its widths in style attributes. A script, picture or outside
    // style sheet added to the page would be blocked until the policy is changed as well.
    std::string h = std::string("<!DOCTYPE html>\n<html lang=\"") + (ro ? "ro" : "en") + "\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    // nothing from outside, and no script at all, whatever a name holds
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'\">\n<title>" + title + "</title>\n<style>" + page_style +
                    "</style>\n</head>\n<body>\n<nav><a href=\"" + page_file(ro ? sheet_language::en : sheet_language::ro) +
                    "\" hreflang=\"" + (ro ? "en" : "ro") + "\">" + (ro ? "English" : "Română") + "</a></nav>\n<header>\n<h1>" +
                    title + "</h1>\n";
    h += std::string("<p id=\"task\">") + said({"Task: ", "Problema: "}, l) + html_text(info.task) + ", " +
         std::to_string(info.tests.size()) + said({" tests, at most ", " teste, cel mult "}, l) + std::to_string(info.max) +
         said({" points", " puncte"}, l) + "</p>\n";
    h += std::string("<p id=\"date\">") + said({"Graded: ", "Evaluat: "}, l) + graded_span(ranked, l) + "</p>\n";
    // Empty limits are the sign from shared_limits that the results differ, not that the limits
    // are unknown.
    if (limits.empty())
        h += std::string("<p class=\"note\" id=\"limits\">") +
             said({"Limits per test: not the same for every result; each contestant's are shown with its result",
                   "Limite pe test: nu sunt aceleași pentru toate rezultatele; ale fiecărui concurent sunt arătate cu "
                   "rezultatul său"}, l) + "</p>\n";
    else
        h += std::string("<p id=\"limits\">") + said({"Limits per test: ", "Limite pe test: "}, l) + html_text(limits) +
             "</p>\n";
    h += std::string("<p id=\"isolation\">") + said({"Isolation: ", "Izolare: "}, l) +
         html_text(info.isolation.empty() ? said({"none graded", "niciunul evaluat"}, l) : info.isolation) + "</p>\n";
    h += std::string("<p>") + said({"Contestants: ", "Concurenți: "}, l) + std::to_string(ranked.size()) + "</p>\n";
    // this run's figures; what earlier runs took for the results kept, apart
    std::size_t kept = kept_results(ranked);
    // The flag of cpu_of_all splits the CPU time between this run (true) and the results kept from
    // earlier ones (false), so kept results do not inflate the figure for this run.
    std::string wall = format("%.1f", info.wall_s), now = format("%.1f", cpu_of_all(ranked, true)),
                before = format("%.1f", cpu_of_all(ranked, false)), jobs = std::to_string(info.jobs);
    // The sentence is written out whole in each language, with singular and plural chosen by
    // count; the part on kept results appears only when there are some.
    if (ro)
        h += "<p id=\"time\">Timpul acestei rulări: " + wall + " s real, " + now + " s de CPU (compilări și teste), " +
             jobs + (info.jobs == 1 ? " evaluare" : " evaluări") + " deodată" +
             (kept == 0 ? "" : "; păstrate " + std::to_string(kept) + (kept == 1 ? " rezultat evaluat" : " rezultate evaluate") +
                                   " mai înainte (" + before + " s de CPU)") + "</p>\n";
    else
        h += "<p id=\"time\">Time of this run: " + wall + " s on the clock, " + now + " s of CPU (compilations and tests), " +
             jobs + (info.jobs == 1 ? " grading" : " gradings") + " at once" +
             (kept == 0 ? "" : "; kept " + std::to_string(kept) + (kept == 1 ? " result" : " results") +
                                   " graded earlier (" + before + " s of CPU)") + "</p>\n";
    if (!info.similarity.empty())
        h += std::string("<p id=\"similarity\"><a href=\"similarity.html\">") +
             said({"Similarity of the sources", "Asemănarea surselor"}, l) + "</a>: " + html_text(info.similarity) + "</p>\n";
    // the contest's own notes, said again from their figures in Romanian
    if (!info.note.empty())
        h += "<p class=\"note\" id=\"stopped\">" +
             (ro && info.not_graded > 0 ? "Oprit înainte de sfârșit: " + std::to_string(info.not_graded) + " din " +
                                              std::to_string(info.contestants) + " concurenți nu sunt evaluați încă."
                                        : html_text(info.note)) + "</p>\n";
    // The Romanian sentence is made from the figures, so it needs a count above 0; otherwise the
    // note is shown as it was given, in whatever language that is.
    if (!info.kept.empty())
        h += "<p class=\"note\" id=\"kept\">" +
             (ro && info.kept_otherwise > 0
                  ? std::to_string(info.kept_otherwise) + (info.kept_otherwise == 1 ? " rezultat a fost păstrat" : " rezultate au fost păstrate") +
                        " (--keep) dintr-o evaluare cu alte opțiuni decât aceasta (" + html_text(info.kept_options) +
                        "): limitele arătate sunt cele ale evaluării fiecărui rezultat."
                  : html_text(info.kept)) + "</p>\n";
    return h + awards_list(info, l) + "</header>\n";
}

// The ranking: rank, name (a link to the details), total, source and note.
std::string ranking_table(const std::vector<standing>& ranked, const contest_info& info, bool mixed, sheet_language l)
{
    // Decides both the heading and the cell of the award column; the two must agree or the columns
    // to the right would shift.
    bool awards = !info.awards.empty();
    std::string h = std::string("<h2>") + said({"Ranking", "Clasament"}, l) +
                    "</h2>\n<div class=\"scroll\"><table id=\"ranking\"><thead><tr><th class=\"num\">" +
                    said({"rank", "loc"}, l) + "</th><th>" + said({"contestant", "concurent"}, l) +
                    "</th><th class=\"num\">total</th>" +
                    (awards ? std::string("<th>") + said({"award", "premiu"}, l) + "</th>" : "") + "<th>" +
                    said({"source", "sursă"}, l) + "</th><th>" + said({"note", "observații"}, l) + "</th></tr></thead><tbody>\n";
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const standing& s = ranked[i];
        // Plain text until it is written into its cell: the limits are added before the escaping,
        // which then covers both parts.
        std::string note = loss_note(s, info.max, l);
        if (mixed && s.kind == standing_kind::graded)
            note += (note.empty() ? "" : "; ") + std::string(said({"limits: ", "limite: "}, l)) + limits_of(s);
        h += "<tr><td class=\"num rank\">" + rank_text(s) + "</td><td class=\"name\"><a href=\"#c" +
             std::to_string(i) + "\">" + html_text(s.name) + "</a></td><td class=\"num total\">" + points_text(s) +
             "</td>" + (awards ? "<td class=\"award\">" + html_text(s.award) + "</td>" : "") + "<td class=\"source\">" +
             html_text(source_text(s)) + "</td><td class=\"note\">" + html_text(note) + "</td></tr>\n";
    }
    return h + "</tbody></table></div>\n";
}

// A cell of the grid: contestant s on test k.
std::string grid_cell(const standing& s, int k, sheet_language l)
{
    // Only a graded standing is searched for the test. A null entry therefore means either a
    // graded result lacking this test or a standing with no grading to show, and the hover text
    // says which.
    const json* t = s.kind == standing_kind::graded ? test_entry(s, k) : nullptr;
    if (t == nullptr) {
        std::string why = s.kind == standing_kind::graded ? said({"not graded", "neevaluat"}, l) : state_text(s, l);
        return "<td class=\"cell none\" title=\"" + html_text(why) + "\">" +
               (s.kind == standing_kind::problem ? "0 -" : "-") + "</td>";
    }
    std::string v = text_of(*t, "verdict");
    // The look gives the cell its class and its code; the verdict's full name and message are left
    // to the hover text.
    verdict_look look = look_of(v);
    // nothing ran after a compilation error: no time to show
    std::string cpu = verdict_is(*t, verdict_kind::compilation_error) ? "-" : format("%.3f", number_of(*t, "cpu_s"));
    return std::string("<td class=\"cell ") + look.css + "\" title=\"" + html_text(hover_text(*t, l)) + "\">" +
           std::to_string(whole_of(*t, "points")) + " " + look.code + "<small>" + cpu + "</small></td>";
}

// The grid of contestants by tests, under the legend of its codes.
std::string test_grid(const std::vector<standing>& ranked, const contest_info& info, sheet_language l)
{
    std::string h = std::string("<h2>") + said({"Tests", "Teste"}, l) + "</h2>\n<p>" +
                    said({"Each cell: the points and the verdict, the CPU time in seconds below.",
                          "Fiecare celulă: punctele și verdictul, dedesubt timpul CPU în secunde."}, l) +
                    "</p>\n<ul class=\"legend\">";
    // Walks the verdicts by number, so verdict_kind must run from 0 to verdict_count - 1 without
    // gaps for the legend to be complete.
    for (std::size_t i = 0; i < verdict_count; ++i) {
        verdict_kind v = static_cast<verdict_kind>(i);
        h += std::string("<li class=\"") + verdict_family(v) + "\">" + verdict_code(v) + " " +
             verdict_in(verdict_name(v), l) + "</li>";
    }
    h += std::string("<li class=\"none\">- ") + said({"not graded", "neevaluat"}, l) +
         "</li></ul>\n<div class=\"scroll\"><table id=\"grid\"><thead><tr><th>" + said({"contestant", "concurent"}, l) +
         "</th>";
    // The headings, each contestant's cells and the foot all go through info.tests in the same
    // order, which is what keeps the columns aligned.
    for (int k : info.tests)
        h += "<th class=\"num\">" + std::to_string(k) + "</th>";
    h += "<th class=\"num\">total</th></tr></thead><tbody>\n";
    for (const standing& s : ranked) {
        h += "<tr><td class=\"name\">" + html_text(s.name) + "</td>";
        for (int k : info.tests)
            h += grid_cell(s, k, l);
        h += "<td class=\"num\">" + points_text(s) + "</td></tr>\n";
    }
    // The foot is added after the body is closed, because grid_foot brings its own tfoot element.
    return h + "</tbody>\n" + grid_foot(ranked, info, l) + "</table></div>\n";
}

} // namespace

// page_head links each language's page to the other by these names, so the pages must be saved
// under them in the same directory.
const char* page_file(sheet_language lang)
{
    return lang == sheet_language::ro ? "index.ro.html" : "index.html";
}

std::string contest_page(const std::vector<standing>& ranked, const contest_info& info, sheet_language l)
{
    // Worked out once, before anything is written, so that the head, the ranking and the details
    // agree on whether the limits are shared.
    std::string limits = shared_limits(ranked, info.limits);
    bool mixed = limits.empty();
    std::string h = page_head(ranked, info, limits, l) + ranking_table(ranked, info, mixed, l) + test_grid(ranked, info, l);
    // A maximum below 1 is raised to 1, so the histogram then shows bars for 0 and 1.
    h += std::string("<section id=\"totals\"><h2>") + said({"Totals", "Totaluri"}, l) + "</h2>\n" +
         histogram(ranked, std::max(1, info.max), l) + "</section>\n";
    h += std::string("<h2>") + said({"Details", "Detalii"}, l) + "</h2>\n";
    // Goes through the standings in the same order as ranking_table, so that index i gives the id
    // its row links to.
    for (std::size_t i = 0; i < ranked.size(); ++i)
        h += details(ranked[i], i, mixed, l);
    return h + "</body>\n</html>\n";
}
