/*
 * Builds the appeal part of a contestant's sheet in two steps: read_appeal_pack loads the kept
 * files that a result names, and appeal_html turns them into HTML without touching the disk. Both
 * must be given the same result, because they meet through the test number, the key of
 * pack.answers. A test gets a section only if the result has an "appeal" object for it and the
 * pack has its entry. Text taken from the result or from the kept files passes through html_text
 * before it enters the page, and new code here has to keep to that.
 */
#include "grader/publish/appeal.h"

#include "grader/common/files.h"
#include "grader/grading/appeal_files.h"
#include "grader/grading/compile.h"     // source_most
#include "grader/publish/page.h"
#include "grader/verdict/phrases.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t values_shown = 12;      // rows of a comparison, at least the expected answer's
constexpr std::size_t value_bytes = 40;       // of one value: a longer one is cut
constexpr std::size_t source_lines = 3000;    // of the source on the sheet; all of it is in its file

// The two tables below fill this by position, so a field added or moved here must be added or
// moved in both. The conversions in each pattern must agree, in type and order, with the arguments
// given to printed.
struct appeal_words {
    const char* heading;
    const char* test;            // "%lld"
    const char* checker;
    const char* answer, *expected;
    const char* not_written;
    const char* bytes;           // "%llu"
    const char* kept;            // "%zu" of them
    const char* more;            // "%zu" values
    const char* files;
    const char* compiler;
    const char* source;
    const char* digest;
    const char* lines_cut;       // "%zu" of "%zu", then the file
};

const appeal_words ro = {
    "Pentru contestații", "Testul %lld", "evaluatorul a scris", "duodigit.out (răspunsul dat)",
    "duodigit.ok (răspunsul corect)", "fișierul nu a fost scris", "%llu octeți", "; primii %zu păstrați",
    "încă %zu valori în duodigit.out", "Fișiere", "Mesajele compilatorului", "Sursa evaluată", "amprenta",
    "primele %zu linii din %zu; toată în %s",
};

const appeal_words en = {
    "For appeals", "Test %lld", "the checker wrote", "duodigit.out (the answer given)",
    "duodigit.ok (the expected answer)", "the file was not written", "%llu bytes", "; the first %zu kept",
    "%zu more values in duodigit.out", "Files", "The compiler's messages", "The source graded", "digest",
    "the first %zu lines of %zu; all of it in %s",
};

// The pattern is not a literal at the snprintf call, so a mismatch with args may go unnoticed when
// building. Pass a string as c_str(), never as std::string. The result holds at most 255 bytes; a
// longer one is cut.
template <class... A> std::string printed(const char* pattern, A... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Splits at runs of blanks, line ends and the byte 0x1A, so "3 14\r\n7" gives three values and no
// empty ones. Differences in layout alone therefore do not show up in the comparison.
std::vector<std::string> values_of(const std::string& text)
{
    std::vector<std::string> values;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\n\x1a", at)) != std::string::npos) {
        std::size_t end = text.find_first_of(" \t\r\n\x1a", at);
        values.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return values;
}

// Two values the same: as whole numbers where both are ("007" is 7), else as text.
bool same_value(const std::string& a, const std::string& b)
{
    char* end_a = nullptr;
    char* end_b = nullptr;
    // One reset serves both calls: if either number overflows, the values are compared as text.
    // Without this, two different huge numbers would both be clamped to the same limit and count
    // as equal.
    errno = 0;
    long long x = std::strtoll(a.c_str(), &end_a, 10), y = std::strtoll(b.c_str(), &end_b, 10);
    // The tests for empty text are needed because strtoll stops at once on "" and leaves *end at
    // 0, as it does after a full number. "5.0" is not a whole number, so it differs from "5".
    bool numbers = !a.empty() && !b.empty() && *end_a == 0 && *end_b == 0 && errno == 0;
    return numbers ? x == y : a == b;
}

// An index past the end gives an empty cell, as the two lists may differ in length. The value is
// cut before html_text is applied, so that an escaped character is not split.
std::string value_cell(const std::vector<std::string>& values, std::size_t i, bool differ)
{
    if (i >= values.size())
        return "<td></td>";
    std::string v = values[i].size() > value_bytes ? values[i].substr(0, value_bytes) + "…" : values[i];
    return differ ? "<td class=\"differ\"><mark>" + html_text(v) + "</mark></td>" : "<td>" + html_text(v) + "</td>";
}

std::string file_link(const std::string& file, const std::string& shown)
{
    return "<a href=\"" + html_text(file) + "\">" + html_text(shown) + "</a>";
}

// One test's section: the values side by side, the checker's words, its files.
std::string test_section(const document& t, const document& kept, const std::pair<std::string, std::string>& files,
                         const appeal_words& w, bool romanian)
{
    long long k = whole_of(t, "test");
    // An empty "out" means that no answer file was written. A file that was written but is empty
    // has a name, and is shown as an answer with no values.
    bool answered = text_of(kept, "out") != "";
    std::vector<std::string> given = values_of(files.first), expected = values_of(files.second);
    std::string message = text_of(t, "message");
    // v is read only if verdict_named recognised the verdict and set it; otherwise the message
    // stays as recorded.
    verdict_kind v;
    if (romanian && verdict_named(text_of(t, "verdict"), v))
        message = message_in_romanian(v, message);
    std::string h = "<section class=\"appeal\" id=\"test-" + std::to_string(k) + "\">\n<h3>" +
                    printed(w.test, k) + ": " + html_text(look_of(text_of(t, "verdict")).code) + " " +
                    html_text(message) + "</h3>\n<p>" + w.checker + ": <q>" +
                    html_text(text_of(t, "checker_message")) + "</q></p>\n";
    h += std::string("<table class=\"compare\">\n<thead><tr><th class=\"num\">#</th><th>") + w.answer +
         "</th><th>" + w.expected + "</th></tr></thead>\n<tbody>\n";
    // With no answer there is nothing to pair up, so rows is 0 and the expected text stands in a
    // single cell.
    if (!answered)
        h += std::string("<tr><td class=\"num\"></td><td class=\"differ\"><mark>") + w.not_written +
             "</mark></td><td>" + html_text(files.second) + "</td></tr>\n";
    // Every expected value gets a row, while surplus given ones are shown only up to values_shown.
    // With 3 expected and 20 given, rows is max(3, min(20, 12)) = 12 and the line below the table
    // counts the other 8; with 50 expected and 2 given there are 50 rows.
    std::size_t rows = answered ? std::max(expected.size(), std::min(given.size(), values_shown)) : 0;
    for (std::size_t i = 0; i < rows; ++i) {
        // The two bounds tests must come before same_value, which indexes both lists. A value
        // missing on one side marks the other side's value as differing.
        bool differ = i >= given.size() || i >= expected.size() || !same_value(given[i], expected[i]);
        h += "<tr><td class=\"num\">" + std::to_string(i + 1) + "</td>" + value_cell(given, i, differ) +
             value_cell(expected, i, differ) + "</tr>\n";
    }
    // The sizes are unsigned, so the subtraction is valid only under this test.
    if (answered && given.size() > rows)
        h += "<tr><td class=\"num\"></td><td colspan=\"2\">" + printed(w.more, given.size() - rows) + "</td></tr>\n";
    h += "</tbody>\n</table>\n<p class=\"files\">" + std::string(w.files) + ": ";
    if (answered) {
        // The size recorded in the result, which may exceed what was kept; only then is the note
        // about the first bytes added. The cast matches %llu, since printed converts nothing.
        auto bytes = static_cast<unsigned long long>(whole_of(kept, "out_bytes"));
        h += file_link(text_of(kept, "out"), "duodigit.out") + " (" + printed(w.bytes, bytes) +
             (bytes > answer_kept_bytes ? printed(w.kept, answer_kept_bytes) : "") + "), ";
    }
    // Unlike the answer files, whose names come from the result, these two are named after the
    // test: 7.stdout and 7.stderr for test 7.
    std::string stem = std::to_string(k);
    return h + file_link(text_of(kept, "ok"), "duodigit.ok") + ", " + file_link(stem + ".stdout", "stdout") + ", " +
           file_link(stem + ".stderr", "stderr") + "</p>\n</section>\n";
}

// The source with its line numbers, which a copy of the text leaves out.
std::string source_listing(const std::string& source, const std::string& file, const appeal_words& w)
{
    std::string h = "<pre class=\"source\"><code>";
    std::size_t at = 0, line = 0, lines = 0;
    // Counts all the lines, for the note on a cut listing. A last line without a line end is added
    // afterwards, so "a\nb" has 2 lines and "a\n" has 1.
    for (char c : source)
        lines += c == '\n' ? 1 : 0;
    lines += !source.empty() && source.back() != '\n' ? 1 : 0;
    for (; at < source.size() && line < source_lines; ++line) {
        std::size_t eol = source.find('\n', at);
        std::string text = source.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();    // a line as an editor on Windows ends it: no mark of it shown
        // Only the number goes through printed; the line itself is appended apart, because its
        // length could exceed printed's buffer.
        h += printed("<span class=\"ln\">%4zu </span>", line + 1) + html_text(text) + "\n";
        at = eol == std::string::npos ? source.size() : eol + 1;
    }
    h += "</code></pre>\n";
    // Text is left over only when the loop stopped at source_lines: a source of 3500 lines is
    // listed up to 3000, and the note gives both numbers.
    if (at < source.size())
        h += "<p>(" + printed(w.lines_cut, line, lines, html_text(file).c_str()) + ")</p>\n";
    return h;
}

// A file the result names, read from folder: only a name grade keeps there, never a path.
bool read_kept(const std::string& folder, const std::string& name, std::string& bytes, std::size_t most)
{
    // The name is checked first, so a refused one is never opened and leaves bytes untouched.
    return appeal_file_name(name) && read_whole(folder + "/" + name, bytes, most);
}

} // namespace

appeal_pack read_appeal_pack(const std::string& folder, const document& result)
{
    appeal_pack pack;
    if (const document* source = member(result, "source"); source != nullptr && source->is_object())
        pack.has_source = read_kept(folder, text_of(*source, "file"), pack.source, source_most);
    if (const document* tests = member(result, "tests"); tests != nullptr && tests->is_array())
        for (const document& t : *tests)
            if (const document* kept = member(t, "appeal"); kept != nullptr && kept->is_object()) {
                // Indexing creates the entry even if both reads below fail, so appeal_html still
                // shows the test, with empty values. The reference makes the reads fill the pack
                // itself.
                auto& [given, expected] = pack.answers[whole_of(t, "test")];
                if (!text_of(*kept, "out").empty())
                    read_kept(folder, text_of(*kept, "out"), given, answer_kept_bytes);
                read_kept(folder, text_of(*kept, "ok"), expected, answer_kept_bytes);
            }
    return pack;
}

std::string appeal_html(const appeal_pack& pack, const document& result, bool romanian)
{
    const appeal_words& w = romanian ? ro : en;
    std::string sections;
    if (const document* tests = member(result, "tests"); tests != nullptr && tests->is_array())
        for (const document& t : *tests) {
            const document* kept = member(t, "appeal");
            auto files = pack.answers.find(whole_of(t, "test"));
            if (kept != nullptr && kept->is_object() && files != pack.answers.end())
                sections += test_section(t, *kept, files->second, w, romanian);
        }
    const document* compile = member(result, "compile");
    const document* source = member(result, "source");
    bool compiled = compile != nullptr && compile->is_object();
    // The sections are built before the heading so that a result with nothing to show yields ""
    // and not a bare heading.
    if (sections.empty() && !compiled && !pack.has_source)
        return "";
    std::string h = std::string("<h2 id=\"appeal\">") + w.heading + "</h2>\n" + sections;
    if (compiled)
        h += std::string("<p class=\"files\">") + w.compiler + ": " + file_link("compile.txt", "compile.txt") +
             "</p>\n";
    // has_source says that the copy was really read; a result that merely names a source gets no
    // listing.
    if (pack.has_source && source != nullptr) {
        std::string file = text_of(*source, "file");
        h += std::string("<h3 id=\"source-copy\">") + w.source + ": " + file_link(file, file) + "</h3>\n<p>" +
             w.digest + " <code>" + html_text(text_of(*source, "digest")) + "</code></p>\n" +
             source_listing(pack.source, file, w);
    }
    return h;
}
