/*
 * Checks grading results, ranks the contestants and writes the ranking as CSV, as an HTML page and
 * as JSON. read_result takes a result's text into a standing, and rank_standings sorts the
 * standings and numbers them; the writers print them in the order they are given, so ranking comes
 * first. A result stays a JSON tree inside its standing and is read through small helpers that
 * give a default where a key is missing or of another type. Whether a standing is graded, failed
 * or a problem decides what each writer shows for it.
 */
#include "grader/standings.h"

#include "grader/verdicts.h"

#include "graded_under.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

using nlohmann::json;

namespace {

// Gives a pointer into j, not a copy, so it holds only while j lives unchanged. Anything that is
// not an object gives null, which lets callers chain lookups and pass a document that failed to
// parse.
const json* member(const json& j, const char* key)
{
    if (!j.is_object())
        return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// A missing key and a value of another type both give an empty text; asking the library for a
// string where there is none would throw.
std::string text_of(const json& j, const char* key)
{
    const json* m = member(j, key);
    return m != nullptr && m->is_string() ? m->get<std::string>() : "";
}

// Takes whole and fractional numbers alike, so a time written as 1 is read as well as 1.0.
double number_of(const json& j, const char* key)
{
    const json* m = member(j, key);
    return m != nullptr && m->is_number() ? m->get<double>() : 0;
}

// Takes integers only: 3.0 counts as absent. Callers pass -1 as the fallback where 0 is a value
// they must tell from a missing one, such as a test's number.
long long whole_of(const json& j, const char* key, long long otherwise = 0)
{
    const json* m = member(j, key);
    return m != nullptr && m->is_number_integer() ? m->get<long long>() : otherwise;
}

const json& tests_of(const standing& s)
{
    // Static, because a reference to it is returned and must outlive the call. Callers can loop
    // over the tests without asking whether there are any.
    static const json none = json::array();
    const json* t = member(s.result, "tests");
    return t != nullptr && t->is_array() ? *t : none;
}

// The test's entry of a result, or null.
const json* test_entry(const standing& s, int k)
{
    // Should a number occur twice, the first entry counts. The pointer leads into s.result, so the
    // standing must outlive it.
    for (const json& t : tests_of(s))
        if (whole_of(t, "test", -1) == k)
            return &t;
    return nullptr;
}

std::string dump(const json& j, int indent = -1)
{
    // Bytes that are not UTF-8, as a program's output may hold, are replaced; the default handler
    // would throw and lose the whole document.
    return j.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string format(const char* pattern, double value)
{
    // The pattern must take exactly one double. A longer text would be cut at 63 characters, not
    // written past the end.
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// One CSV field, RFC 4180: quoted when it holds a comma, a quote or a line end.
// A name that a spreadsheet would take for a formula (=, +, -, @, tab, CR first)
// is led by an apostrophe, so that opening the ranking runs nothing.
std::string csv_field(std::string s, bool from_outside)
{
    // Done before the test for quoting, so the apostrophe ends up inside the quotes: =A1,B1
    // becomes "'=A1,B1". Only the first character matters, so a-b stays as it is.
    if (from_outside && !s.empty() && std::string("=+-@\t\r").find(s[0]) != std::string::npos)
        s.insert(0, "'");
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char ch : s) {
        // A quote inside a quoted field is doubled: a"b is written "a""b".
        if (ch == '"')
            q += '"';
        q += ch;
    }
    return q + "\"";
}

// The colour family of a verdict on the page.
const char* verdict_class(const std::string& name)
{
    verdict_kind v;
    // A verdict name that is not known gets the colour of a test not graded.
    return verdict_named(name, v) ? verdict_family(v) : "none";
}

// The classes from ok to none are the ones the legend in contest_page writes, so a rule renamed
// here must be renamed there too.
const char* const page_style = R"(
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; margin: 0 0 .2em; }
header p { margin: .1em 0; color: #444; }
table { border-collapse: collapse; margin: .5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: .2em .5em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.num, th.num { text-align: right; }
#grid td.cell { text-align: center; min-width: 2.2em; }
#grid td.cell:hover { outline: 2px solid #000; }
.ok { background: #b9e4bf; } .partial { background: #fff2a8; } .wrong { background: #f7b8b8; }
.limit { background: #cdbdf0; } .crash { background: #f9c99a; } .compile { background: #c9d3d8; }
.failure { background: #333; color: #fff; } .none { background: #f4f4f4; }
.legend span { display: inline-block; padding: .1em .6em; margin-right: .4em; border: 1px solid #bbb; }
pre { background: #f6f6f6; padding: .5em; white-space: pre-wrap; max-width: 60em; }
details { margin: .3em 0; } summary { cursor: pointer; }
.note { color: #a00; }
)";

std::string points_text(const standing& s)
{
    return std::to_string(s.total);
}

std::string hover_text(const json& t)
{
    std::string v = text_of(t, "verdict");
    return v + ", CPU " + format("%.3f", number_of(t, "cpu_s")) + " s, memory " +
           std::to_string(whole_of(t, "mem_kib")) + " KiB";
}

std::string histogram(const std::vector<standing>& ranked, int max)
{
    // Eleven bars: ten equal steps below the maximum, and the maximum itself.
    int step = std::max(1, (max + 9) / 10);
    // A maximum of 100 gives steps of 10 and 11 bars; a maximum of 5 gives steps of 1 and 6 bars,
    // one for each total from 0 to 5.
    int bars = max / step + 1;
    std::vector<int> count(static_cast<std::size_t>(bars), 0);
    // The clamp keeps the index inside the vector whatever the total: with a maximum of 100, a
    // total of 120 falls in the last bar and a negative one in the first.
    for (const standing& s : ranked)
        ++count[static_cast<std::size_t>(std::clamp(s.total / step, 0, bars - 1))];
    // At least 1, since the bars' heights are divided by it and with no contestants every count is
    // 0.
    int highest = std::max(1, *std::max_element(count.begin(), count.end()));
    const int bar_w = 48, gap = 8, left = 30, top = 20, height = 160;
    int width = left + bars * (bar_w + gap) + 10;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(top + height + 40) +
                      "\" aria-label=\"number of contestants per total\">\n";
    svg += "<line x1=\"" + std::to_string(left - 4) + "\" y1=\"" + std::to_string(top + height) + "\" x2=\"" +
           std::to_string(width - 6) + "\" y2=\"" + std::to_string(top + height) + "\" stroke=\"#555\"/>\n";
    for (int b = 0; b < bars; ++b) {
        int n = count[static_cast<std::size_t>(b)];
        // The fullest bar takes the whole height and the others their share, in whole pixels: 3
        // contestants where the highest count is 8 make 3 * 160 / 8 = 60 pixels, with the top edge
        // at 120. SVG's y grows downwards, hence the subtraction.
        int h = n * height / highest, x = left + b * (bar_w + gap), y = top + height - h;
        int low = b * step, high = std::min(max, low + step - 1);
        // With steps of 10 the third bar is labelled 20-29; with steps of 1 both ends are the same
        // and one number is enough.
        std::string label = low >= high || b == bars - 1 ? std::to_string(low) : std::to_string(low) + "-" +
                                                                                  std::to_string(high);
        svg += "<g><title>" + label + ": " + std::to_string(n) + "</title><rect x=\"" + std::to_string(x) +
               "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(bar_w) + "\" height=\"" +
               std::to_string(h) + "\" fill=\"#4a7fb5\"/>";
        svg += "<text x=\"" + std::to_string(x + bar_w / 2) + "\" y=\"" + std::to_string(y - 4) +
               "\" text-anchor=\"middle\" font-size=\"12\">" + std::to_string(n) + "</text>";
        svg += "<text x=\"" + std::to_string(x + bar_w / 2) + "\" y=\"" + std::to_string(top + height + 16) +
               "\" text-anchor=\"middle\" font-size=\"12\">" + label + "</text></g>\n";
    }
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top + height + 34) +
           "\" font-size=\"12\">total points</text>\n</svg>\n";
    return svg;
}

// Gives plain text, which callers escape. A graded result has something to say only when its
// compilation is recorded as false; otherwise the text is empty.
std::string state_text(const standing& s)
{
    if (s.kind == standing_kind::problem)
        return s.note;
    if (s.kind == standing_kind::failed)
        return "grading failure: " + s.note;
    const json* compile = member(s.result, "compile");
    const json* ok = compile != nullptr ? member(*compile, "ok") : nullptr;
    return ok != nullptr && ok->is_boolean() && !ok->get<bool>() ? verdict_name(verdict_kind::compilation_error) : "";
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
    // The set melts equal texts into one. An empty answer is what contest_page takes as its sign
    // to print each contestant's own limits.
    std::set<std::string> seen;
    for (const standing& s : ranked)
        if (s.kind == standing_kind::graded)
            seen.insert(limits_of(s));
    return seen.empty() ? run_limits : seen.size() == 1 ? *seen.begin() : "";
}

// "2026-12-23T13:55:02Z" as the page shows it: "2026-12-23 13:55 UTC".
std::string shown_time(const std::string& t)
{
    // Text that is too short or has no T in its place is passed on unchanged. The seconds are
    // dropped, so results graded within the same minute count as one time in graded_span.
    return t.size() >= 16 && t[10] == 'T' ? t.substr(0, 10) + " " + t.substr(11, 5) + " UTC" : t;
}

// When the results shown were graded: from the earliest to the latest of their own times.
std::string graded_span(const std::vector<standing>& ranked)
{
    // Times written year first sort as text in the order of time, so the set's first and last
    // entries are the earliest and the latest.
    std::set<std::string> times;
    // Tells apart two reasons for having no times: nothing was graded, or the graded results do
    // not say when.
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
    // The id is the contestant's position in the ranked list, not the rank, which ties share. The
    // links of the ranking table are built from the same position.
    std::string h = "<details id=\"c" + std::to_string(index) + "\"><summary>" + std::to_string(s.rank) + ". " +
                    html_text(s.name) + ": " + points_text(s) + " points</summary>\n";
    // Without a graded result there is no compilation or table to show, only the reason.
    if (s.kind != standing_kind::graded)
        return h + "<p class=\"note\">" + html_text(state_text(s)) + "</p>\n</details>\n";
    if (mixed_limits)
        h += "<p class=\"limits\">Limits per test of this result: " + html_text(limits_of(s)) + "</p>\n";
    const json* compile = member(s.result, "compile");
    if (compile != nullptr && compile->is_object()) {
        const json* ok = member(*compile, "ok");
        // Counts as done only when ok is there, is a boolean and is true.
        bool fine = ok != nullptr && ok->is_boolean() && ok->get<bool>();
        std::string message = text_of(*compile, "message");
        h += std::string("<p>Compilation: ") + (fine ? "done" : "<span class=\"note\">failed</span>") +
             (message.empty() ? ", no messages" : "") + ".</p>\n";
        if (!message.empty())
            h += "<pre>" + html_text(message) + "</pre>\n";
    }
    h += "<table><thead><tr><th>test</th><th>N</th><th>verdict</th><th class=\"num\">points</th>"
         "<th class=\"num\">CPU s</th><th class=\"num\">wall s</th><th class=\"num\">memory KiB</th>"
         "<th>message</th></tr></thead><tbody>\n";
    for (const json& t : tests_of(s)) {
        std::string v = text_of(t, "verdict"), message = text_of(t, "message"), err = text_of(t, "stderr");
        const json* n = member(t, "n");
        // N may be missing, a text or a number. A text is taken without its JSON quotes, and
        // anything else is written as JSON would.
        std::string n_text = n == nullptr || n->is_null() ? "" : n->is_string() ? n->get<std::string>() : dump(*n);
        // What the program wrote to stderr shares the cell with the grader's message: "m" and "e"
        // become "m; stderr: e".
        if (!err.empty())
            message += (message.empty() ? "" : "; ") + std::string("stderr: ") + err;
        h += "<tr><td class=\"num\">" + std::to_string(whole_of(t, "test")) + "</td><td class=\"num\">" +
             html_text(n_text) + "</td><td class=\"" + verdict_class(v) + "\">" + html_text(v) +
             "</td><td class=\"num\">" + std::to_string(whole_of(t, "points")) + "</td><td class=\"num\">" +
             format("%.3f", number_of(t, "cpu_s")) + "</td><td class=\"num\">" +
             format("%.3f", number_of(t, "wall_s")) + "</td><td class=\"num\">" +
             std::to_string(whole_of(t, "mem_kib")) + "</td><td>" + html_text(message) + "</td></tr>\n";
    }
    return h + "</tbody></table>\n</details>\n";
}

} // namespace

bool read_result(const std::string& text, standing& s)
{
    // With exceptions turned off, a text that is not JSON gives a discarded value; member finds
    // nothing in it, so it is refused like any document without a total.
    json doc = json::parse(text, nullptr, false);
    const json* total = member(doc, "total");
    const json* tests = member(doc, "tests");
    // A result with an empty list of tests is refused too.
    if (total == nullptr || !total->is_number_integer() || tests == nullptr || !tests->is_array() || tests->empty())
        return false;
    // Each test needs a number of 0 or more, a verdict and whole points. Times, memory and
    // messages are not checked, as the writers have defaults for them.
    for (const json& t : *tests) {
        const json* verdict = member(t, "verdict");
        if (whole_of(t, "test", -1) < 0 || verdict == nullptr || !verdict->is_string() ||
            member(t, "points") == nullptr || !member(t, "points")->is_number_integer())
            return false;
    }
    // The standing is changed only from here on, after all the checks, so a refused text leaves it
    // as it was.
    s.kind = standing_kind::graded;
    // total points into doc, so it must be read before doc is moved away.
    s.total = total->get<int>();
    s.result = std::move(doc);
    s.note.clear();
    return true;
}

void rank_standings(std::vector<standing>& all)
{
    // Highest total first, equal totals by name; the names settle only the order, not the rank.
    std::stable_sort(all.begin(), all.end(), [](const standing& a, const standing& b) {
        return a.total != b.total ? a.total > b.total : a.name < b.name;
    });
    // Equal totals share a rank and the next one skips ahead: 50, 40, 40, 30 are ranked 1, 2, 2,
    // 4. Each tie takes its rank from the entry before, so the loop must run from front to back.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i].rank = i > 0 && all[i].total == all[i - 1].total ? all[i - 1].rank : static_cast<int>(i) + 1;
}

std::string ranking_csv(const std::vector<standing>& ranked, const std::vector<int>& tests)
{
    const char* const end = "\r\n";
    std::string csv = "rank,contestant,total";
    // The columns follow the order of tests, and the rows below go through the same list, so each
    // figure stands under its test.
    for (int k : tests) {
        csv.push_back(',');
        csv += std::to_string(k);
    }
    csv += end;
    for (const standing& s : ranked) {
        csv += std::to_string(s.rank) + "," + csv_field(s.name, true) + "," + std::to_string(s.total);
        for (int k : tests) {
            // The comma is written whatever follows, which keeps the columns in line. A problem
            // gives 0 for each test; a failed grading, or a test missing from the result, leaves
            // the field empty.
            csv += ",";
            if (s.kind == standing_kind::problem)
                csv += "0";
            else if (const json* t = s.kind == standing_kind::graded ? test_entry(s, k) : nullptr)
                csv += std::to_string(whole_of(*t, "points"));
        }
        csv += end;
    }
    return csv;
}

namespace {

// A field of the gradings' documents, as one text: "a; b" where they differ.
std::string field_of_all(const std::vector<standing>& all, const char* key)
{
    // The set drops repeats and orders the texts by their characters, so the answer does not
    // depend on the ranking.
    std::set<std::string> seen;
    for (const standing& s : all)
        if (s.kind == standing_kind::graded && !text_of(s.result, key).empty())
            seen.insert(text_of(s.result, key));
    std::string text;
    for (const std::string& w : seen)
        text += (text.empty() ? "" : "; ") + w;
    return text;
}

} // namespace

std::string isolation_of(const std::vector<standing>& all)
{
    std::set<std::string> seen;
    for (const standing& s : all) {
        if (s.kind != standing_kind::graded)
            continue;
        // Isolation and limits are joined within each result before repeats are dropped, so a
        // result keeps its own pairing: "A, x" and "A, y" give "A, x; A, y".
        std::string words = text_of(s.result, "isolation"), limits = text_of(s.result, "limits");
        if (!limits.empty())
            words += (words.empty() ? "" : ", ") + limits;
        if (!words.empty())
            seen.insert(words);
    }
    std::string text;
    for (const std::string& w : seen)
        text += (text.empty() ? "" : "; ") + w;
    return text;
}

// Escapes markup and mends the encoding in one pass. The five escaped characters make the text fit
// for element content and for quoted attributes alike, and the output is well-formed UTF-8
// whatever bytes come in.
std::string html_text(const std::string& s)
{
    static const char* const replacement = "\xEF\xBF\xBD";
    std::string h;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Plain ASCII takes one byte. Line feeds and tabs are kept for text shown in pre blocks;
        // other control characters, CR among them, are replaced.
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
        // the length of a well-formed UTF-8 sequence (no overlongs, no surrogates), or 0
        std::size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // The length is checked first, so a sequence cut off by the end of the text is refused
        // before its missing bytes would be read.
        bool good = len > 0 && i + len <= s.size();
        for (std::size_t j = 1; good && j < len; ++j)
            good = (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80;
        if (good && len >= 3) {
            // The first byte alone does not settle it: after E0 or F0 a low second byte is an
            // overlong form, after ED a high one is a surrogate, and after F4 a high one lies past
            // the last code point.
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            good = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d > 0x9F) && !(c == 0xF0 && d < 0x90) &&
                   !(c == 0xF4 && d > 0x8F);
        }
        if (good) {
            h.append(s, i, len);
            i += len;
        } else {
            // Only the one byte is skipped, so what follows gets its own chance: of the bytes E2
            // 28, the first is replaced and the second is kept as an opening bracket.
            h += replacement;
            ++i;
        }
    }
    return h;
}

std::string contest_page(const std::vector<standing>& ranked, const contest_info& info)
{
    std::string title = html_text(info.task) + ": contest results";
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    // nothing from outside, and no script at all, whatever a name holds
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'\">\n<title>" + title + "</title>\n<style>" + page_style +
                    "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
    h += "<p id=\"task\">Task: " + html_text(info.task) + ", " + std::to_string(info.tests.size()) +
         " tests, at most " + std::to_string(info.max) + " points</p>\n";
    h += "<p id=\"date\">Graded: " + html_text(graded_span(ranked)) + "</p>\n";
    // Settled before any table is written, because mixed also decides whether the ranking's notes
    // and the details carry limits of their own.
    std::string limits = shared_limits(ranked, info.limits);
    bool mixed = limits.empty();
    if (mixed)
        h += "<p class=\"note\" id=\"limits\">Limits per test: not the same for every result; each "
             "contestant's are shown with its result</p>\n";
    else
        h += "<p id=\"limits\">Limits per test: " + html_text(limits) + "</p>\n";
    h += "<p id=\"isolation\">Isolation: " + html_text(info.isolation.empty() ? "none graded" : info.isolation) +
         "</p>\n";
    h += "<p>Contestants: " + std::to_string(ranked.size()) + "</p>\n";
    if (!info.note.empty())
        h += "<p class=\"note\" id=\"stopped\">" + html_text(info.note) + "</p>\n";
    if (!info.kept.empty())
        h += "<p class=\"note\" id=\"kept\">" + html_text(info.kept) + "</p>\n";
    h += "</header>\n";

    h += "<h2>Ranking</h2>\n<table id=\"ranking\"><thead><tr><th class=\"num\">rank</th><th>contestant</th>"
         "<th class=\"num\">total</th><th>note</th></tr></thead><tbody>\n";
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const standing& s = ranked[i];
        // The reason comes first, then the limits if they differ between results, so one cell may
        // hold both.
        std::string note = state_text(s);
        if (mixed && s.kind == standing_kind::graded)
            note += (note.empty() ? "" : "; ") + std::string("limits: ") + limits_of(s);
        h += "<tr><td class=\"num rank\">" + std::to_string(s.rank) + "</td><td class=\"name\"><a href=\"#c" +
             std::to_string(i) + "\">" + html_text(s.name) + "</a></td><td class=\"num total\">" + points_text(s) +
             "</td><td class=\"note\">" + html_text(note) + "</td></tr>\n";
    }
    h += "</tbody></table>\n";

    h += "<h2>Tests</h2>\n<p class=\"legend\">";
    for (const char* kind : {"ok:accepted", "partial:partial", "wrong:wrong or no output", "limit:limit",
                             "crash:run-time error", "compile:compilation error", "failure:grading failure",
                             "none:not graded"}) {
        // Each entry is a style class and its label, split at the first colon.
        std::string k = kind;
        std::size_t colon = k.find(':');
        h += "<span class=\"" + k.substr(0, colon) + "\">" + k.substr(colon + 1) + "</span>";
    }
    h += "</p>\n<table id=\"grid\"><thead><tr><th>contestant</th>";
    for (int k : info.tests)
        h += "<th class=\"num\">" + std::to_string(k) + "</th>";
    h += "<th class=\"num\">total</th></tr></thead><tbody>\n";
    for (const standing& s : ranked) {
        h += "<tr><td class=\"name\">" + html_text(s.name) + "</td>";
        for (int k : info.tests) {
            // Null stands for two cases: the contestant has no graded result, or the result lacks
            // this test. The hover text tells which.
            const json* t = s.kind == standing_kind::graded ? test_entry(s, k) : nullptr;
            if (t == nullptr) {
                std::string why = s.kind == standing_kind::graded ? "not graded" : state_text(s);
                // A problem shows the 0 that the CSV gives it; a failed grading leaves the cell
                // empty, since no points were settled.
                h += "<td class=\"cell none\" title=\"" + html_text(why) + "\">" +
                     (s.kind == standing_kind::problem ? "0" : "") + "</td>";
            } else {
                std::string v = text_of(*t, "verdict");
                h += std::string("<td class=\"cell ") + verdict_class(v) + "\" title=\"" + html_text(hover_text(*t)) +
                     "\">" + std::to_string(whole_of(*t, "points")) + "</td>";
            }
        }
        h += "<td class=\"num\">" + points_text(s) + "</td></tr>\n";
    }
    h += "</tbody></table>\n";

    // A maximum of 0 is raised to 1, so the chart has at least two bars.
    h += "<h2>Totals</h2>\n" + histogram(ranked, std::max(1, info.max));
    h += "<h2>Details</h2>\n";
    // Goes through ranked with the same index as the ranking table, so the link #c3 there opens
    // the entry with the id c3 here.
    for (std::size_t i = 0; i < ranked.size(); ++i)
        h += details(ranked[i], i, mixed);
    return h + "</body>\n</html>\n";
}

std::string contest_json(const std::vector<standing>& ranked, const contest_info& info, const std::string& out)
{
    // This json type keeps its keys sorted, so the order in which they are set here is not the
    // order in the file.
    json doc = json::object();
    json list = json::array();
    for (const standing& s : ranked) {
        json c = json::object();
        c["name"] = s.name;
        c["rank"] = s.rank;
        c["total"] = s.total;
        const json* compile = member(s.result, "compile");
        // The key is there for every contestant, as null when nothing was recorded, and tests is
        // an empty array in that case; a reader need not ask whether they exist.
        c["compile"] = compile != nullptr ? *compile : json(nullptr);
        c["tests"] = tests_of(s);
        // Only contestants without a graded result get this key. A failed compilation is a graded
        // result and shows under compile.
        if (s.kind != standing_kind::graded)
            c["error"] = state_text(s);
        list.push_back(std::move(c));
    }
    doc["contestants"] = std::move(list);
    doc["max"] = info.max;
    // as a single grading says them
    doc["isolation"] = field_of_all(ranked, "isolation");
    // Left out when no graded result names its limits, while isolation is set even when it is
    // empty.
    if (std::string limits = field_of_all(ranked, "limits"); !limits.empty())
        doc["limits"] = limits;
    doc["out"] = out;
    return dump(doc, 2) + "\n";
}
