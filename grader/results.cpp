/*
 * Writes a finished grading to standard output, either as one JSON document or as a table with
 * columns of set width. Both printers walk the results in the order given and only format them:
 * points, verdicts and times arrive worked out. In the document, messages, out and the language
 * name pass through json_string and the two moments through utc_text; the table prints its text as
 * it stands.
 */
#include "grader/results.h"

#include "grader/text.h"

#include <cstdio>

namespace {

// A JSON string of s; what is not UTF-8 becomes '?', so that the document stays valid.
std::string json_string(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, as bytes of 0x80 and above would be negative in a signed char, pass the test below
    // 0x20 and be escaped as control characters.
    for (unsigned char c : printable(text, text.size())) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

std::string utc_text(const timespec& t)
{
    std::tm parts{};
    ::gmtime_r(&t.tv_sec, &parts);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // strftime returned the characters it wrote, 19 for a four-digit year, so the milliseconds
    // start over its ending null. The division cuts and does not round: 999999999 ns gives .999,
    // never a carry into the seconds.
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", t.tv_nsec / 1000000);
    return text;
}

void print_json(const std::vector<test_result>& results, int total, int max, isolation iso, const char* limits,
                const std::string& out, const build_report& build, const grading_times& times)
{
    std::printf("{\n  \"format\": 1,\n  \"tests\": [\n");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const test_result& r = results[i];
        // An empty n becomes null and any other goes in unquoted. The comma is left off after the
        // last test, as JSON requires.
        std::printf("    {\"test\": %d, \"n\": %s, \"verdict\": %s, \"points\": %d, \"cpu_s\": %.3f, "
                    "\"wall_s\": %.3f, \"mem_kib\": %ld, \"message\": %s, \"checker_message\": %s, \"stderr\": %s}%s\n",
                    r.test, r.n.empty() ? "null" : r.n.c_str(), json_string(verdict_name(r.verdict)).c_str(), r.points, r.cpu_s,
                    r.wall_s, r.mem_kib, json_string(r.message).c_str(), json_string(r.checker_message).c_str(),
                    json_string(r.stderr_line).c_str(), i + 1 < results.size() ? "," : "");
    }
    std::printf("  ],\n  \"total\": %d,\n  \"max\": %d,\n  \"isolation\": \"%s\",\n  \"limits\": \"%s\",\n"
                "  \"out\": %s,\n  \"started\": \"%s\",\n  \"ended\": \"%s\",\n",
                total, max, iso == isolation::bubblewrap ? "bubblewrap" : "none", limits, json_string(out).c_str(),
                utc_text(times.started).c_str(), utc_text(times.ended).c_str());
    // Both branches write the same two keys and close the document, so a reader finds them there,
    // as null, when no source was given.
    if (build.compiled)
        std::printf("  \"language\": %s,\n  \"compile\": {\"ok\": %s, \"cpu_s\": %.3f, \"wall_s\": %.3f, "
                    "\"message\": %s}\n}\n",
                    json_string(build.language).c_str(), build.ok ? "true" : "false", build.cpu_s, build.wall_s,
                    json_string(build.message).c_str());
    else
        std::printf("  \"language\": null,\n  \"compile\": null\n}\n");
}

void print_table(const std::vector<test_result>& results, int total, int max, const build_report& build)
{
    // The widths here and in the two row formats below must change together, or the columns no
    // longer line up.
    std::printf("%-4s  %-10s  %-17s  %6s  %6s  %6s  %8s  %s\n", "test", "N", "verdict", "points", "cpu_s", "wall_s",
                "mem_kib", "message");
    bool unbuilt = build.compiled && !build.ok;
    for (const test_result& r : results) {
        if (unbuilt && r.verdict == verdict_kind::compilation_error) {
            // nothing ran: no times, and the compiler's line once below, not per test
            std::printf("%-4d  %-10s  %-17s  %6d  %6s  %6s  %8s\n", r.test, r.n.c_str(), verdict_name(r.verdict), r.points,
                        "-", "-", "-");
            continue;
        }
        std::printf("%-4d  %-10s  %-17s  %6d  %6.3f  %6.3f  %8ld  %s\n", r.test, r.n.c_str(), verdict_name(r.verdict),
                    r.points, r.cpu_s, r.wall_s, r.mem_kib, r.message.c_str());
    }
    std::printf("total %d of %d\n", total, max);
    if (unbuilt) {
        // The compiler's line is taken from the first test's message; without tests it stays
        // empty.
        std::string first = results.empty() ? "" : results.front().message;
        std::printf("compilation error: %s\n  (all the compiler said is in %s)\n", first.c_str(), build.file.c_str());
    }
}
