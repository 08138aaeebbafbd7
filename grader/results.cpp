#include "results.h"

#include "files.h"

#include <cstdio>

namespace {

// A JSON string of s; what is not UTF-8 becomes '?', so that the document stays valid.
std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : printable(text, text.size())) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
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

void print_json(const std::vector<test_result>& results, int total, int max, isolation iso, const std::string& out)
{
    std::printf("{\n  \"tests\": [\n");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const test_result& r = results[i];
        std::printf("    {\"test\": %d, \"n\": %s, \"verdict\": %s, \"points\": %d, \"cpu_s\": %.3f, "
                    "\"wall_s\": %.3f, \"mem_kib\": %ld, \"message\": %s, \"stderr\": %s}%s\n",
                    r.test, r.n.empty() ? "null" : r.n.c_str(), json_string(r.verdict).c_str(), r.points, r.cpu_s,
                    r.wall_s, r.mem_kib, json_string(r.message).c_str(), json_string(r.stderr_line).c_str(), i + 1 < results.size() ? "," : "");
    }
    std::printf("  ],\n  \"total\": %d,\n  \"max\": %d,\n  \"isolation\": \"%s\",\n  \"out\": %s\n}\n", total, max,
                iso == isolation::bubblewrap ? "bubblewrap" : "none", json_string(out).c_str());
}

void print_table(const std::vector<test_result>& results, int total, int max)
{
    std::printf("%-4s  %-10s  %-16s  %6s  %6s  %6s  %8s  %s\n", "test", "N", "verdict", "points", "cpu_s", "wall_s",
                "mem_kib", "message");
    for (const test_result& r : results)
        std::printf("%-4d  %-10s  %-16s  %6d  %6.3f  %6.3f  %8ld  %s\n", r.test, r.n.c_str(), r.verdict.c_str(),
                    r.points, r.cpu_s, r.wall_s, r.mem_kib, r.message.c_str());
    std::printf("total %d of %d\n", total, max);
}

