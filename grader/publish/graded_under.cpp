/*
 * Builds the JSON record of the options and digests a result is graded under, finds it again in a
 * result document, compares two records and puts the limits of one into words. The table
 * record_rows drives both the comparison and the wording, so a key written by graded_under needs a
 * row there before a difference in it is noticed. A record that is missing or is no object comes
 * out of record_in as null, which as the found record differs in every row and reads "not
 * recorded".
 */
#include "grader/publish/graded_under.h"

#include "grader/grading/languages.h"

#include <cstdio>

using nlohmann::json;

const char* const graded_under_key = "graded_under";
const char* const graded_at_key = "graded_at";
const char* const source_digest_key = "source_digest";

namespace {

const char* const rerun_margin_key = "rerun_margin";

// The options of a record: its key, how a user names it, and for a limit its
// words on the page ("CPU %g s").
struct record_row {
    const char* key;
    const char* shown;
    const char* limit;       // nullptr: not a limit
};

// The order of the rows is the order in which differences are listed and limits are printed. Each
// limit format takes exactly one double.
const record_row record_rows[] = {
    {"cpu_s", "--cpu", "CPU %g s"},
    {"wall_s", "--wall", "wall %g s"},
    {"mem_mib", "--mem", "memory %g MiB"},
    {"fsize_mib", "--fsize", "output file %g MiB"},
    {"disk_mib", "--disk", "disk %g MiB"},
    {"pids", "--pids", "%g processes"},
    {"compile_cpu_s", "--compile-cpu", "compilation: CPU %g s"},
    {"compile_mem_mib", "--compile-mem", "memory %g MiB"},
    {"time_factors", "--time-factor", nullptr},
    {rerun_margin_key, "--rerun-margin", nullptr},
    {"lang", "--lang", nullptr},
    {"sandbox", "--no-sandbox", nullptr},
    {"checker", "the checker", nullptr},
    {"tests", "the test set", nullptr},
    {"grader", "the grader's version", nullptr},
};

} // namespace

json graded_under(const options& o, const std::string& checker_digest, const std::string& tests_digest)
{
    // An explicit object, so that having no factors is stored as {} and not as null, which
    // factor_in would take for a record without factors.
    json factors = json::object();
    for (const auto& [lang, factor] : o.time_factors)
        factors[lang] = factor;
    return json{{"cpu_s", o.cpu_s},
                {"wall_s", o.wall_s},
                {"mem_mib", o.mem_mib},
                {"fsize_mib", o.fsize_mib},
                {"disk_mib", o.disk_mib},
                {"pids", o.pids},
                {"compile_cpu_s", o.compile_cpu_s},
                {"compile_mem_mib", o.compile_mem_mib},
                {"time_factors", factors},
                {rerun_margin_key, o.rerun_margin},
                {"lang", o.lang.empty() ? json(nullptr) : json(o.lang)},
                {"sandbox", !o.no_sandbox},
                {"checker", checker_digest},
                {"tests", tests_digest},
                {"grader", DUODIGIT_VERSION}};
}

json record_in(const json& result)
{
    auto it = result.is_object() ? result.find(graded_under_key) : result.end();
    return result.is_object() && it != result.end() && it->is_object() ? *it : json(nullptr);
}

namespace {

// The factor a record gives language's CPU and wall limits: 1 unless given; -1 when
// the record holds no factors.
double factor_in(const json& record, const std::string& language)
{
    // The -1 never counts as a match: record_differences asks for a factor of at least 0, so two
    // records that both lack factors still differ.
    auto factors = record.find("time_factors");
    if (factors == record.end() || !factors->is_object())
        return -1;
    auto it = factors->find(language);
    return it == factors->end() ? 1 : it->is_number() ? it->get<double>() : -1;
}

} // namespace

std::vector<std::string> record_differences(const json& wanted, const json& found, const std::string& language)
{
    std::vector<std::string> differ;
    for (const record_row& row : record_rows) {
        // Both contains checks come before operator[], which on a const json must not be given a
        // missing key. A key absent from either record is a difference, unless one of the two
        // exceptions below overrides it.
        bool same = found.is_object() && wanted.is_object() && found.contains(row.key) &&
                    wanted.contains(row.key) && found[row.key] == wanted[row.key];
        // a language's result is graded under its own factor alone
        if (std::string(row.key) == "time_factors" && found.is_object() && wanted.is_object())
            same = factor_in(found, language) >= 0 && factor_in(found, language) == factor_in(wanted, language);
        // a result recorded before tests were run again was graded with none
        if (std::string(row.key) == rerun_margin_key && found.is_object() && !found.contains(row.key))
            same = wanted.value(row.key, 0.0) == 0;
        if (!same)
            differ.push_back(row.shown);
    }
    return differ;
}

std::string limits_text(const json& record)
{
    if (!record.is_object())
        return "not recorded";
    std::string text;
    for (const record_row& row : record_rows) {
        if (row.limit == nullptr)
            continue;
        auto it = record.find(row.key);
        // A limit that is absent or no number keeps its place in the text as "?".
        char words[64] = "?";
        if (it != record.end() && it->is_number())
            std::snprintf(words, sizeof words, row.limit, it->get<double>());
        // The compilation limits form a group of their own: "; " opens it at compile_cpu_s and a
        // comma joins its memory limit, so the row order matters here.
        text += (text.empty() ? "" : std::string(row.key) == "compile_cpu_s" ? "; " : ", ") + std::string(words);
    }
    // the time of a language that was given more, as a result of it had
    auto factors = record.find("time_factors");
    auto cpu = record.find("cpu_s"), wall = record.find("wall_s");
    if (factors != record.end() && factors->is_object() && cpu != record.end() && cpu->is_number() &&
        wall != record.end() && wall->is_number())
        for (auto it = factors->begin(); it != factors->end(); ++it) {
            if (!it->is_number())
                continue;
            const language* l = language_named(it.key());
            char words[96];
            // With cpu_s 1, wall_s 3 and a factor of 2 this adds "CPU 2 s, wall 6 s" after the
            // language's title, or after its key when the language is not known here. Longer text
            // is cut to the buffer.
            std::snprintf(words, sizeof words, "; %s: CPU %g s, wall %g s", l != nullptr ? l->title : it.key().c_str(),
                          cpu->get<double>() * it->get<double>(), wall->get<double>() * it->get<double>());
            text += words;
        }
    return text;
}
