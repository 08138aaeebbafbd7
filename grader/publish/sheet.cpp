/*
 * Builds a contestant's results page as one HTML string, top to bottom. A block of facts comes
 * first: name, total, rank, source, limits and grading time. What follows depends on the standing:
 * a problem, a failed compilation or an absence of tests each ends the page early, and otherwise
 * there is a table with a row per test. The wording comes from one of two constant tables picked
 * by language, while the markup is shared by both. Text from outside those tables goes through
 * html_text before it joins the page, and the helpers above return plain, unescaped text.
 */
#include "grader/publish/sheet.h"

#include "grader/publish/graded_under.h"
#include "grader/publish/roster.h"
#include "grader/report/table.h"
#include "grader/verdict/phrases.h"

#include <cstdio>

using json = document;

namespace {

constexpr std::size_t compiler_lines = 30;   // of its messages: enough to see why, and one page

// The sheet's words in each language.
struct sheet_words {
    // Goes into the html element's lang attribute.
    const char* lang;
    const char* title;
    const char* contestant;
    // This and the other fields with % signs are printf patterns. Both languages must keep the
    // same conversions in the same order, because the arguments are passed once for both.
    const char* total;           // "%d of %d points"
    const char* rank;            // "%d of %zu"
    const char* rank_label;
    const char* source;
    const char* limits;
    // Four %s, already formatted as text, so that 1.5 and 256 both print without needless zeros.
    const char* limits_text;     // CPU, wall, memory, output file
    const char* test, *verdict, *points, *cpu, *memory, *message;
    const char* compile_failed;
    const char* compile_rest;    // "%s" the file that holds all of it
    const char* no_tests;
    // Written in the language it leads to, so the Romanian table holds "English" and the English
    // one "Română".
    const char* other;           // the link to the other language
    const char* graded;
    const char* award;
    const char* runs;            // "%zu" how many times a test near the CPU limit ran
    const char* unfinished;      // "%zu" of "%zu" contestants not graded yet
};

// Filled by position, and since the fields share one type, a string added or swapped out of order
// still compiles and shows up under the wrong label. A new field needs its place in both tables.
const sheet_words ro = {
    "ro", "Rezultatele concurentului", "Concurent", "%d din %d puncte", "%d din %zu", "Locul", "Sursă",
    "Limite pe test", "timp CPU %s s, timp real %s s, memorie %s MiB, fișier de ieșire %s MiB", "test", "verdict",
    "puncte", "CPU (s)", "memorie (KiB)", "detalii",
    "Compilarea a eșuat; niciun test nu a rulat. Mesajele compilatorului:", "... (toate în %s)",
    "Nu a fost evaluat niciun test.", "English", "Evaluat", "Premiu", "rulat de %zu ori:",
    "Evaluarea concursului nu s-a încheiat: %zu din %zu concurenți nu au fost evaluați încă, așa că locul "
    "poate să se schimbe.",
};

// Keep in step with the fields and with ro above.
const sheet_words en = {
    "en", "Contestant's results", "Contestant", "%d of %d points", "%d of %zu", "Rank", "Source", "Limits per test",
    "CPU %s s, wall clock %s s, memory %s MiB, output file %s MiB", "test", "verdict", "points", "CPU (s)",
    "memory (KiB)", "details", "The compilation failed; no test ran. The compiler said:", "... (all of it in %s)",
    "No test was graded.", "Română", "Graded", "Award", "run %zu times:",
    "The contest's grading is not finished: %zu of %zu contestants are not graded yet, so the rank may change.",
};

// The css delimiter is needed because the print rule for links contains a parenthesis followed by
// a double quote, which would end a plain raw string. The phone layout hides the table's head and
// takes each column's name from the cell's data-label attribute instead.
const char* const sheet_style = R"css(
@page { size: A4; margin: 15mm; }
body { font: 11pt/1.35 system-ui, sans-serif; margin: 1.5em auto; max-width: 48em; color: #000; }
h1 { font-size: 1.4em; margin: 0 0 .4em; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: .1em 1em; margin: 0 0 1em; }
dt { font-weight: bold; } dd { margin: 0; overflow-wrap: break-word; min-width: 0; }
table { border-collapse: collapse; width: 100%; font-size: .95em; }
th, td { border: 1px solid #888; padding: .15em .4em; text-align: left; vertical-align: top; overflow-wrap: break-word; }
th { background: #eee; } td.num, th.num { text-align: right; white-space: nowrap; }
.when { white-space: nowrap; }
pre { border: 1px solid #888; padding: .4em; white-space: pre-wrap; overflow-wrap: anywhere; font-size: .85em; }
nav { float: right; font-size: .9em; } p.note { border-left: 4px solid #000; padding-left: .5em; }
h2 { font-size: 1.2em; margin: 1.2em 0 .4em; } h3 { font-size: 1em; margin: 1em 0 .3em; }
table.compare { width: auto; min-width: 50%; } td.differ { font-weight: bold; }
mark { background: #ffe066; color: #000; } pre.source .ln { color: #555; user-select: none; }
section.appeal, h2, h3 { break-inside: avoid-page; break-after: avoid-page; }
/* A phone: each test a block of its own, every value under its column's name. */
@media screen and (max-width: 36em) {
  body { margin: .5em; }
  table.tests, table.tests tbody, table.tests tr, table.tests td { display: block; width: auto; }
  table.tests thead { display: none; }
  table.tests tr { border: 1px solid #888; margin: 0 0 .5em; padding: .2em .4em; }
  table.tests td, table.tests td.num { border: 0; padding: .05em 0; text-align: left; white-space: normal; }
  table.tests td::before { content: attr(data-label) ": "; font-weight: bold; }
}
@media print { body { margin: 0; font-size: 10pt; } nav { display: none; } a { color: inherit; } th { background: none; }
  .files a[href]::after { content: " (" attr(href) ")"; } mark { background: none; text-decoration: underline; } }
table.tests td.verdict { white-space: nowrap; }
)css";

// For limits: up to six significant digits and no trailing zeros, so 2.0 gives "2" and 0.5 gives
// "0.5". From a million up it turns to exponent form.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// For measured times: 1.5 gives "1.500", so the decimals line up in the right-aligned column.
std::string fixed3(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// The pattern is not a literal here, so its match with the arguments is the caller's to keep;
// strings must come as c_str(). A result over 255 bytes is cut, which suits the short sentences
// above but not contestants' text.
template <class... A> std::string printed(const char* pattern, A... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The short code, then the verdict in words. The recorded verdict itself serves for English, and
// for Romanian when the look has no Romanian text.
std::string verdict_words(const std::string& v, sheet_language lang)
{
    verdict_look look = look_of(v);
    return std::string(look.code) + " " + (lang == sheet_language::ro && *look.ro != 0 ? look.ro : v.c_str());
}

// The first lines of the compiler's messages.
std::string compiler_said(const std::string& message, const sheet_words& w)
{
    std::string shown;
    std::size_t at = 0;
    // Each line keeps its newline, so the closing remark starts on a line of its own. A last line
    // without one moves at to the end and stops the loop.
    for (std::size_t line = 0; line < compiler_lines && at < message.size(); ++line) {
        std::size_t eol = message.find('\n', at);
        shown += message.substr(at, eol == std::string::npos ? std::string::npos : eol + 1 - at);
        at = eol == std::string::npos ? message.size() : eol + 1;
    }
    // Something is left over only when the line limit stopped the loop: 31 lines show 30 and the
    // remark, exactly 30 show no remark.
    if (at < message.size())
        shown += printed(w.compile_rest, "compile.txt");
    return shown;
}

// The test's message in the sheet's language, and its runs where it ran again.
std::string message_in(const json& t, const sheet_words& w, sheet_language lang)
{
    verdict_kind v;
    std::string message = text_of(t, "message");
    // v is set only if the name is known, so the test has to come first in the condition. A
    // message under an unknown verdict stays as recorded.
    if (lang == sheet_language::ro && verdict_named(text_of(t, "verdict"), v))
        message = message_in_romanian(v, message);
    // A single run adds nothing, as the row already gives its time.
    if (std::vector<run_time> runs = runs_of(t); runs.size() > 1)
        message += (message.empty() ? "" : "; ") + runs_text(runs, w.runs);
    return message;
}

// The limits s's result was graded under, as it records them; this run's where it
// records none (nothing was graded).
limit_values limits_graded_under(const standing& s, const contest_info& info)
{
    // Start from this run's limits, since a result may have been graded under others; the record
    // then overrides them one by one.
    limit_values l = info.lim;
    nlohmann::json record = record_in(nlohmann::json(s.result));
    if (!record.is_object())
        return l;
    // A key that is missing or not a number leaves this run's value. The contains test comes first
    // because operator[] on a non-const object would insert the missing key.
    for (auto [key, value] : {std::pair{"cpu_s", &l.cpu_s}, std::pair{"wall_s", &l.wall_s},
                              std::pair{"mem_mib", &l.mem_mib}, std::pair{"fsize_mib", &l.fsize_mib}})
        if (record.contains(key) && record[key].is_number())
            *value = record[key].get<double>();
    // Unlike the four limits, the factors never fall back one by one: mixing this run's with
    // recorded limits would show times that nobody was graded under.
    l.time_factors.clear();
    if (record.contains("time_factors") && record["time_factors"].is_object())
        for (auto it = record["time_factors"].begin(); it != record["time_factors"].end(); ++it)
            if (it->is_number())
                l.time_factors.emplace_back(it.key(), it->get<double>());
    return l;
}

} // namespace

// Also the target of each sheet's link to the other language. That link is relative, so both files
// must lie in the same folder under these names.
const char* sheet_file(sheet_language lang)
{
    return lang == sheet_language::ro ? "index.html" : "index.en.html";
}

// Each early return closes body and html itself, so a section added at the end does not reach
// those pages.
std::string contestant_sheet(const standing& s, std::size_t count, const contest_info& info, sheet_language lang,
                             const appeal_pack& pack)
{
    const sheet_words& w = lang == sheet_language::ro ? ro : en;
    std::string name = html_text(s.name), title = html_text(info.task) + ": " + w.title + ": " + name;
    const char* other = sheet_file(lang == sheet_language::ro ? sheet_language::en : sheet_language::ro);
    // The policy lets in inline styles and nothing else: a script, an image or an outside font
    // added to the sheet, or to the appeal section, would not load.
    std::string h = std::string("<!DOCTYPE html>\n<html lang=\"") + w.lang + "\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'\">\n<title>" + title + "</title>\n<style>" + sheet_style +
                    "</style>\n</head>\n<body>\n<nav><a href=\"" + other + "\" hreflang=\"" +
                    (lang == sheet_language::ro ? "en" : "ro") + "\">" + w.other + "</a></nav>\n" +
                    (info.title.empty() ? "" : "<p id=\"title\">" + html_text(info.title) + "</p>\n") + "<h1>" +
                    html_text(info.task) + ": " + w.title + "</h1>\n<dl>\n";
    h += std::string("<dt>") + w.contestant + "</dt><dd id=\"name\">" + name + "</dd>\n";
    h += std::string("<dt>") + "Total" + "</dt><dd id=\"total\">" + printed(w.total, s.total, info.max) + "</dd>\n";
    h += std::string("<dt>") + w.rank_label + "</dt><dd id=\"rank\">" + printed(w.rank, s.rank, count) + "</dd>\n";
    // In a contest with awards the row appears for those without one too, as "-".
    if (!info.awards.empty())
        h += std::string("<dt>") + w.award + "</dt><dd id=\"award\">" + (s.award.empty() ? "-" : html_text(s.award)) +
             "</dd>\n";
    h += std::string("<dt>") + w.source + "</dt><dd id=\"source\">" + html_text(s.source) +
         (s.language.empty() ? "" : " (" + html_text(s.language) + ")") + "</dd>\n";
    // the limits this contestant's language had
    limit_values l = limits_graded_under(s, info);
    // The factor stretches the two time limits only: a CPU limit of 2 s with a factor of 1.5 shows
    // as 3 s, while memory and file size stay as they are.
    double factor = time_factor(l.time_factors, text_of(s.result, "language"));
    h += std::string("<dt>") + w.limits + "</dt><dd id=\"limits\">" +
         html_text(printed(w.limits_text, number(l.cpu_s * factor).c_str(), number(l.wall_s * factor).c_str(),
                           number(l.mem_mib).c_str(), number(l.fsize_mib).c_str())) + "</dd>\n";
    h += std::string("<dt>") + w.graded + "</dt><dd>" + html_time(graded_time(s, info)) + "</dd>\n</dl>\n";
    if (info.not_graded > 0)    // a contest stopped before its end: the rank is among those graded so far
        h += "<p class=\"note\" id=\"unfinished\">" + printed(w.unfinished, info.not_graded, info.contestants) + "</p>\n";

    if (s.kind == standing_kind::problem) {
        // The note is kept in English, and its known opening is swapped for the Romanian one:
        // "empty source: ana.c" becomes "sursă goală: ana.c". Escaping comes last, as the note can
        // hold file names.
        std::string why = lang == sheet_language::ro ? problem_in_romanian(s.note) : s.note;
        return h + "<p id=\"problem\">" + html_text(why) + "</p>\n</body>\n</html>\n";
    }
    if (compile_failed(s)) {
        // A result without a compile member gives an empty block instead of a null dereference.
        const json* compile = member(s.result, "compile");
        h += std::string("<p>") + w.compile_failed + "</p>\n<pre>" +
             html_text(compiler_said(compile != nullptr ? text_of(*compile, "message") : "", w)) + "</pre>\n";
        return h + appeal_html(pack, s.result, lang == sheet_language::ro) + "</body>\n</html>\n";
    }
    // Checked after the failed compilation, whose page gives the actual reason that no test ran.
    if (tests_of(s).empty())
        return h + "<p>" + w.no_tests + "</p>\n</body>\n</html>\n";
    // Seven columns, in the same order as the cells of each row below.
    h += std::string("<table class=\"tests\">\n<thead><tr><th class=\"num\">") + w.test + "</th><th class=\"num\">N</th><th>" +
         w.verdict + "</th><th class=\"num\">" + w.points + "</th><th class=\"num\">" + w.cpu +
         "</th><th class=\"num\">" + w.memory + "</th><th>" + w.message + "</th></tr></thead>\n<tbody>\n";
    // each cell names its column, for a phone that shows a test as a block
    auto cell = [](const char* label, const char* kind, const std::string& text) {
        // The text goes in as it is, so callers escape it unless it is a number. An empty kind
        // leaves out the class attribute.
        return std::string("<td") + (*kind != 0 ? std::string(" class=\"") + kind + "\"" : "") + " data-label=\"" +
               label + "\">" + text + "</td>";
    };
    for (const json& t : tests_of(s)) {
        const json* n = member(t, "n");
        // A missing or non-integer n leaves the cell blank, since a 0 would read as a recorded
        // value.
        std::string n_text = n != nullptr && n->is_number_integer() ? std::to_string(n->get<long long>()) : "";
        h += "<tr>" + cell(w.test, "num", std::to_string(whole_of(t, "test"))) + cell("N", "num", n_text) +
             cell(w.verdict, "verdict", html_text(verdict_words(text_of(t, "verdict"), lang))) +
             cell(w.points, "num", std::to_string(whole_of(t, "points"))) +
             cell(w.cpu, "num", fixed3(number_of(t, "cpu_s"))) +
             cell(w.memory, "num", std::to_string(whole_of(t, "mem_kib"))) +
             cell(w.message, "", html_text(message_in(t, w, lang))) + "</tr>\n";
    }
    return h + "</tbody>\n</table>\n" + appeal_html(pack, s.result, lang == sheet_language::ro) + "</body>\n</html>\n";
}
