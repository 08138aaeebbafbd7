/*
 * Makes a grading's result document, lays it out as text and reads it back. result_document fills
 * an ordered object from a grading_result; result_json prints it through laid_out, while
 * stored_result lets nlohmann dump it. Reading starts with read_result_document, which refuses an
 * incomplete grading, and goes on through member, text_of, number_of and whole_of, which give a
 * default where a key is missing or of another type. A key renamed on the writing side must
 * therefore be renamed in the readers as well, or they quietly return defaults.
 */
#include "grader/report/result_document.h"

#include "grader/common/text.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace {

// Text as a document holds it: what is not UTF-8, and control bytes, become '?'.
document text_value(const std::string& text)
{
    return printable(text, text.size());
}

// N as a number; null when the input holds none, or one past 64 bits.
document n_value(const std::string& n)
{
    // The whole text must be digits: "12x" stops before the end, "-5" does not parse as unsigned,
    // and 18446744073709551616 is out of range, so each gives null.
    std::uint64_t value = 0;
    auto [end, fault] = std::from_chars(n.data(), n.data() + n.size(), value);
    if (n.empty() || fault != std::errc{} || end != n.data() + n.size())
        return nullptr;
    return value;
}

document test_entry(const test_result& t)
{
    document e = document::object();
    e["test"] = t.test;
    e["n"] = n_value(t.n);
    e["verdict"] = verdict_name(t.verdict);
    e["points"] = t.points;
    e["cpu_s"] = t.cpu_s;
    e["wall_s"] = t.wall_s;
    e["mem_kib"] = t.mem_kib;
    // Messages may carry whatever bytes a program or checker wrote, so they go through text_value.
    e["message"] = text_value(t.message);
    e["checker_message"] = text_value(t.checker_message);
    e["stderr"] = text_value(t.stderr_line);
    document runs = document::array();
    for (const run_time& run : t.runs)
        runs.push_back(document{{"cpu_s", run.cpu_s}, {"wall_s", run.wall_s}});
    e["runs"] = std::move(runs);
    const appeal_kept& a = t.appeal;
    // Null when nothing was kept. When something was kept but the program wrote no answer, only
    // out and out_bytes are null, and ok still names the expected file.
    e["appeal"] = !a.kept ? document(nullptr)
                          : document{{"out", a.answered ? document(a.answer_file) : document(nullptr)},
                                     {"out_bytes", a.answered ? document(a.answer_bytes) : document(nullptr)},
                                     {"ok", a.expected_file}};
    return e;
}

// A value within its line: objects and arrays on one line, seconds (the only
// fractions) with three decimals.
std::string inline_text(const document& v)
{
    // Calls itself for nested values, so that a test's runs and appeal stay on the test's own
    // line.
    if (v.is_object() || v.is_array()) {
        std::string text = v.is_object() ? "{" : "[";
        for (auto it = v.begin(); it != v.end(); ++it) {
            text += it == v.begin() ? "" : ", ";
            if (v.is_object())
                text += document(it.key()).dump() + ": ";
            text += inline_text(*it);
        }
        return text + (v.is_object() ? "}" : "]");
    }
    // Only values stored as floating point get the three decimals: a cpu_s of 1.0 prints as 1.000,
    // while points of 1, an integer, stay 1.
    if (v.is_number_float()) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.3f", v.get<double>());
        return digits;
    }
    return v.dump(-1, ' ', false, document::error_handler_t::replace);
}

// The layout grade --json has always printed: a key a line, an array's
// entries (the tests) a line each.
std::string laid_out(const document& doc)
{
    std::string text = "{\n";
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        text += (it == doc.begin() ? "  " : ",\n  ") + document(it.key()).dump() + ": ";
        // An empty array stays on its key's line as [], and so do objects and plain values; only
        // an array with entries is spread over lines.
        if (!it->is_array() || it->empty()) {
            text += inline_text(*it);
            continue;
        }
        text += "[\n";
        for (std::size_t i = 0; i < it->size(); ++i)
            text += "    " + inline_text((*it)[i]) + (i + 1 < it->size() ? ",\n" : "\n");
        text += "  ]";
    }
    return text + "\n}\n";
}

} // namespace

std::string utc_text(const timespec& t)
{
    std::tm parts{};
    ::gmtime_r(&t.tv_sec, &parts);
    char text[40];
    // strftime returns the length written, which is where the milliseconds go on. The division
    // cuts and does not round: 250999999 ns gives .250, so the seconds never need a carry.
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", t.tv_nsec / 1000000);
    return text;
}

std::string utc_now()
{
    std::time_t t = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

document result_document(const grading_result& r)
{
    // The keys come out in the order they are set here, since the document is an ordered one.
    document doc = document::object();
    doc["format"] = result_format;
    document tests = document::array();
    for (const test_result& t : r.tests)
        tests.push_back(test_entry(t));
    doc["tests"] = std::move(tests);
    doc["total"] = r.total;
    doc["max"] = r.max;
    doc["isolation"] = r.isolation;
    doc["limits"] = r.limits;
    doc["out"] = text_value(r.out);
    doc["started"] = utc_text(r.times.started);
    doc["ended"] = utc_text(r.times.ended);
    const build_report& b = r.build;
    // Null language and compile mean that no source was built, which differs from a build that
    // failed: that one has a compile whose ok is false.
    doc["language"] = b.compiled ? text_value(b.language) : document(nullptr);
    doc["compile"] = b.compiled ? document{{"ok", b.ok}, {"cpu_s", b.cpu_s}, {"wall_s", b.wall_s},
                                           {"message", text_value(b.message)}}
                                : document(nullptr);
    doc["source"] = b.source_file.empty() ? document(nullptr)
                                          : document{{"file", b.source_file}, {"digest", b.source_digest}};
    document warnings = document::array();
    for (const std::string& w : r.warnings)
        warnings.push_back(text_value(w));
    doc["warnings"] = std::move(warnings);
    return doc;
}

std::string result_json(const grading_result& r)
{
    return laid_out(result_document(r));
}

std::string stored_result(const document& doc)
{
    // Unlike result_json, this keeps the seconds at the precision they have as doubles, so reading
    // them back loses nothing.
    return doc.dump(2, ' ', false, document::error_handler_t::replace) + "\n";
}

bool read_result_document(const std::string& text, document& doc)
{
    // With exceptions off, text that is not JSON gives a discarded value. That is no object, so
    // member finds no total and the text is refused. doc is overwritten even when the answer is
    // false.
    doc = document::parse(text, nullptr, false);
    const document* total = member(doc, "total");
    const document* tests = member(doc, "tests");
    if (total == nullptr || !total->is_number_integer() || tests == nullptr || !tests->is_array() || tests->empty())
        return false;
    for (const document& t : *tests) {
        const document* verdict = member(t, "verdict");
        const document* points = member(t, "points");
        // The default of -1 refuses a missing or fractional test number together with a negative
        // one; 0 is accepted.
        if (whole_of(t, "test", -1) < 0 || verdict == nullptr || !verdict->is_string() || points == nullptr ||
            !points->is_number_integer())
            return false;
    }
    return true;
}

std::vector<std::string> warnings_of(const document& doc)
{
    std::vector<std::string> said;
    if (const document* w = member(doc, "warnings"); w != nullptr && w->is_array())
        for (const document& line : *w)
            if (line.is_string())
                said.push_back(line.get<std::string>());
    return said;
}

std::vector<run_time> runs_of(const document& t)
{
    std::vector<run_time> runs;
    // A run that is not an object still gives an entry, with both times 0.
    if (const document* r = member(t, "runs"); r != nullptr && r->is_array())
        for (const document& run : *r)
            runs.push_back({number_of(run, "cpu_s"), number_of(run, "wall_s")});
    return runs;
}

bool verdict_is(const document& t, verdict_kind v)
{
    verdict_kind named;
    // named has no value until verdict_named succeeds, so the order of the two conditions matters.
    return verdict_named(text_of(t, "verdict"), named) && named == v;
}

const document* member(const document& j, const char* key)
{
    // Null for anything but an object lets lookups be chained without a check of each level. A key
    // that holds null is still found: the pointer is then to a null value. It points into j and
    // lasts only while j is unchanged.
    if (!j.is_object())
        return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::string text_of(const document& j, const char* key)
{
    const document* m = member(j, key);
    return m != nullptr && m->is_string() ? m->get<std::string>() : "";
}

double number_of(const document& j, const char* key)
{
    const document* m = member(j, key);
    return m != nullptr && m->is_number() ? m->get<double>() : 0;
}

long long whole_of(const document& j, const char* key, long long otherwise)
{
    const document* m = member(j, key);
    // A fractional type is refused even when its value is whole: 3.0 gives otherwise, whereas
    // number_of takes both kinds.
    return m != nullptr && m->is_number_integer() ? m->get<long long>() : otherwise;
}
