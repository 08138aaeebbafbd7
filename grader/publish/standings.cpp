/*
 * Turns the result documents of a contest's gradings into ranks, awards, the text of ranking.csv
 * and the contest's JSON document. read_result fills a standing from one document; rank_standings
 * sorts the vector in place and sets the ranks; give_awards relies on that order and those ranks;
 * ranking_csv and contest_json write the rows as they get them. The calls must come in that
 * sequence, and a changed total calls for ranking and awarding again. The state they work on is
 * the vector of standings that the caller owns and passes along.
 */
#include "grader/publish/standings.h"

#include "grader/publish/collation.h"
#include "grader/publish/roster.h"
#include "grader/verdict/verdicts.h"

#include <algorithm>
#include <cmath>
#include <set>

using json = document;

// Refers into s.result, so it holds only while that stays unchanged. Without a tests array it
// refers to one static empty array, which lets callers loop over a failed or pending standing with
// no check of their own.
const json& tests_of(const standing& s)
{
    static const json none = json::array();
    const json* t = member(s.result, "tests");
    return t != nullptr && t->is_array() ? *t : none;
}


const json* test_entry(const standing& s, int k)
{
    // The default of -1 keeps an entry without a whole test number from passing for test 0.
    for (const json& t : tests_of(s))
        if (whole_of(t, "test", -1) == k)
            return &t;
    return nullptr;
}

bool compile_failed(const standing& s)
{
    // Only an explicit false in ok counts. A program graded as it is has a null compile, in which
    // member finds no ok, so it has not failed to compile.
    const json* compile = member(s.result, "compile");
    const json* ok = compile != nullptr ? member(*compile, "ok") : nullptr;
    return ok != nullptr && ok->is_boolean() && !ok->get<bool>();
}

// What has befallen one who has no result, or a compilation error, in words; "" otherwise.
std::string state_text(const standing& s, sheet_language lang)
{
    // A problem's note is kept in English and translated only here. status_of compares the note
    // with the English phrases, so one stored in Romanian would come out there as "no source".
    if (s.kind == standing_kind::problem)
        return lang == sheet_language::ro ? problem_in_romanian(s.note) : s.note;
    if (s.kind == standing_kind::failed)
        return said({"grading failure: ", "eșec al evaluării: "}, lang) + s.note;
    if (s.kind == standing_kind::pending)
        return said({"not graded", "neevaluat"}, lang);
    if (!compile_failed(s))
        return "";
    return lang == sheet_language::ro ? look_of(verdict_name(verdict_kind::compilation_error)).ro
                                      : verdict_name(verdict_kind::compilation_error);
}

namespace {

std::string dump(const json& j, int indent = -1)
{
    // By default nlohmann throws on a string that is not UTF-8; with replace it writes U+FFFD
    // instead, so one odd name does not cost the whole document.
    return j.dump(indent, ' ', false, json::error_handler_t::replace);
}

} // namespace

// One CSV field, RFC 4180: quoted when it holds a comma, a quote or a line end.
// A name that a spreadsheet would take for a formula (=, +, -, @, tab, CR first)
// is led by an apostrophe, so that opening the ranking runs nothing.
std::string csv_field(std::string s, bool from_outside)
{
    // This comes before the quoting, so that the apostrophe lands inside the quotes: =A1,B1
    // becomes "'=A1,B1".
    if (from_outside && !s.empty() && std::string("=+-@\t\r").find(s[0]) != std::string::npos)
        s = "'" + s;
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char ch : s) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (ch == '"')
            q += '"';
        q += ch;
    }
    return q + "\"";
}

bool read_result(const std::string& text, standing& s)
{
    // Parsed into a local document first, so that a refused text leaves s as it was.
    document doc;
    if (!read_result_document(text, doc))
        return false;
    s.kind = standing_kind::graded;
    // The total is read before doc is moved from. Name, language, source and graded_now are not
    // touched here: they are the caller's to set.
    s.total = static_cast<int>(whole_of(doc, "total"));
    s.result = std::move(doc);
    s.note.clear();
    return true;
}

bool ranked_at_all(const standing& s)
{
    // A problem is a score of 0 and takes a rank like any graded result; a failed or pending
    // grading says nothing of the contestant's work.
    return s.kind == standing_kind::graded || s.kind == standing_kind::problem;
}

double cpu_of_all(const std::vector<standing>& all, bool graded_now)
{
    double sum = 0;
    // A standing without a result adds nothing, as its null document has neither a compile nor
    // tests.
    for (const standing& s : all) {
        if (s.graded_now != graded_now)
            continue;
        if (const json* compile = member(s.result, "compile"))
            sum += number_of(*compile, "cpu_s");
        for (const json& t : tests_of(s))
            sum += number_of(t, "cpu_s");
    }
    return sum;
}

std::size_t kept_results(const std::vector<standing>& all)
{
    // The kind is checked too, because graded_now is also false by default in a failed or pending
    // standing.
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const standing& s) {
        return s.kind == standing_kind::graded && !s.graded_now;
    }));
}

void rank_standings(std::vector<standing>& all)
{
    // Those with no result (a grading that failed, or that never ran) come last,
    // unranked: a 0 of theirs is no score.
    std::stable_sort(all.begin(), all.end(), [](const standing& a, const standing& b) {
        if (ranked_at_all(a) != ranked_at_all(b))
            return ranked_at_all(a);
        // The name only orders equal totals for display; the ranks below compare totals alone.
        return a.total != b.total ? a.total > b.total : name_before(a.name, b.name);
    });
    // Totals 90, 90, 70 get ranks 1, 1, 3: an equal total copies the rank before it, another takes
    // its position plus one. The sort has put the ranked ones first, so the entry before a ranked
    // one already has its rank.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!ranked_at_all(all[i]))
            all[i].rank = 0;
        else
            all[i].rank = i > 0 && all[i].total == all[i - 1].total ? all[i - 1].rank : static_cast<int>(i) + 1;
    }
}

std::string rank_text(const standing& s)
{
    return s.rank > 0 ? std::to_string(s.rank) : "";
}

const char* status_of(const standing& s)
{
    // ranking_csv writes these words without csv_field, so a new one must hold no comma, quote or
    // line end. The notes are matched by their beginning, so that details after the phrase do no
    // harm.
    switch (s.kind) {
    case standing_kind::graded: return compile_failed(s) ? "compilation error" : "graded";
    case standing_kind::problem:
        if (s.note.starts_with(unsupported_language.en))
            return "unsupported language";
        if (s.note.starts_with(several_sources.en))
            return "several sources";
        if (s.note.starts_with(empty_source.en))
            return "empty source";
        if (s.note.starts_with(large_source.en))
            return "source too large";
        if (s.note.starts_with(linked_source.en))
            return "a link";
        return "no source";
    case standing_kind::failed: return "grading failure";
    case standing_kind::pending: return "not graded";
    }
    return "";
}

std::string ranking_csv(const std::vector<standing>& ranked, const contest_info& info)
{
    // The byte-order mark tells a spreadsheet the file is UTF-8, whatever the
    // locale it opens in: without it "Ștefan" is read in the locale's code page.
    const char* const end = "\r\n";
    std::string csv = "\xEF\xBB\xBF";
    // The heading must be complete before the title's row is made, which copies its number of
    // commas: with two tests there are 7, so the title is followed by 7 commas and fills 8
    // columns.
    std::string head = "rank,contestant,total,status,language,award";
    for (int k : info.tests)
        head += ",test " + std::to_string(k);
    // the title alone in the first row, as wide as the others, so that the file stays a table
    if (!info.title.empty())
        csv += csv_field(info.title, true) + std::string(static_cast<std::size_t>(std::count(head.begin(), head.end(), ',')), ',') + end;
    csv += head + end;
    for (const standing& s : ranked) {
        csv += rank_text(s) + "," + csv_field(s.name, true) + "," + std::to_string(s.total) + "," + status_of(s) +
               "," + csv_field(s.language, false) + "," + csv_field(s.award, true);
        for (int k : info.tests) {
            csv += ",";
            // A problem shows 0 for each test, as it scored nothing. A failed or pending grading,
            // or a test the result has no entry for, leaves the cell blank: no score is known.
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
    // The set keeps each distinct text once, in byte order and not in the order of the ranking, so
    // the same results give the same text however they are sorted.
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
    // The two fields are joined within each result before duplicates are dropped, so it stays
    // visible which went together: "bubblewrap, cgroup v1; none, per-process".
    std::set<std::string> seen;
    for (const standing& s : all) {
        if (s.kind != standing_kind::graded)
            continue;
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

std::string loss_note(const standing& s, int max, sheet_language lang)
{
    // Tested before the loop below, so a compilation error is told once and not as the verdict of
    // the first test.
    if (s.kind != standing_kind::graded || compile_failed(s))
        return state_text(s, lang);
    if (s.total >= max)
        return "";
    // The first in the document's order. A verdict name that verdict_named does not know counts as
    // not accepted, and is shown as stored when there is no Romanian for it.
    for (const json& t : tests_of(s)) {
        std::string v = text_of(t, "verdict");
        if (!verdict_is(t, verdict_kind::accepted))
            return said({"test ", "testul "}, lang) + std::to_string(whole_of(t, "test")) + ": " + look_of(v).code +
                   " " + (lang == sheet_language::ro && *look_of(v).ro != 0 ? look_of(v).ro : v.c_str());
    }
    return "";
}

std::string contest_json(const std::vector<standing>& ranked, const contest_info& info, const std::string& out)
{
    // Every key always there, null where there is nothing, in this order.
    json doc = json::object();
    doc["format"] = contest_format;
    doc["task"] = info.task;
    doc["title"] = info.title.empty() ? json(nullptr) : json(info.title);
    doc["started"] = info.started;
    doc["ended"] = info.ended;
    doc["jobs"] = info.jobs;
    // Seconds are rounded to milliseconds: 12.34567 becomes 12.346.
    doc["wall_s"] = std::round(info.wall_s * 1000) / 1000;
    doc["cpu_s"] = std::round(cpu_of_all(ranked, true) * 1000) / 1000;
    doc["kept"] = {{"results", kept_results(ranked)}, {"cpu_s", std::round(cpu_of_all(ranked, false) * 1000) / 1000}};
    const limit_values& l = info.lim;
    json factors = json::object();
    for (const auto& [name, factor] : l.time_factors)
        factors[name] = factor;
    doc["limit_values"] = {{"cpu_s", l.cpu_s}, {"wall_s", l.wall_s}, {"mem_mib", l.mem_mib},
                           {"fsize_mib", l.fsize_mib}, {"disk_mib", l.disk_mib}, {"pids", l.pids},
                           {"compile_cpu_s", l.compile_cpu_s}, {"compile_mem_mib", l.compile_mem_mib},
                           {"time_factors", factors}};
    doc["max"] = info.max;
    // as a single grading says them
    doc["isolation"] = field_of_all(ranked, "isolation");
    doc["limits"] = field_of_all(ranked, "limits");
    doc["out"] = out;
    json awards = json::array();
    // The counts and cut-offs are those give_awards left. A level nobody reached has a null
    // lowest, since 0 would read as a cut-off.
    for (const award_level& a : info.awards)
        awards.push_back({{"name", a.name}, {"rule", a.rule == award_rule::share ? "share" : "points"}, {"value", a.given},
                          {"lowest", a.count > 0 ? json(a.lowest) : json(nullptr)}, {"count", a.count}});
    doc["awards"] = std::move(awards);
    json list = json::array();
    for (const standing& s : ranked) {
        json c = json::object();
        c["name"] = s.name;
        c["rank"] = s.rank > 0 ? json(s.rank) : json(nullptr);
        c["total"] = s.total;
        c["status"] = status_of(s);
        c["award"] = s.award.empty() ? json(nullptr) : json(s.award);
        c["language"] = s.language.empty() ? json(nullptr) : json(s.language);
        c["source"] = s.source.empty() ? json(nullptr) : json(s.source);
        std::string note = loss_note(s, info.max);
        c["note"] = note.empty() ? json(nullptr) : json(note);
        // A compilation error is a graded result, so its error is null; status and note tell of
        // it.
        c["error"] = s.kind == standing_kind::graded ? json(nullptr) : json(state_text(s));
        const json* compile = member(s.result, "compile");
        c["compile"] = compile != nullptr ? *compile : json(nullptr);
        c["tests"] = tests_of(s);
        list.push_back(std::move(c));
    }
    doc["contestants"] = std::move(list);
    return dump(doc, 2) + "\n";
}

void give_awards(std::vector<standing>& ranked, std::vector<award_level>& levels)
{
    // The ranked with 0 points count here too, though they get no award, so they widen the places
    // a share gives.
    std::size_t n = 0;
    for (const standing& s : ranked)
        n += s.rank > 0;
    // Cleared first, so that awarding again does not add to earlier counts.
    for (award_level& l : levels)
        l.count = l.lowest = 0;
    // A group of equal totals takes its places together: from its rank to the last of them.
    for (std::size_t start = 0; start < ranked.size();) {
        // One past the group's last index, and so also the number of places used up once the group
        // is in. An unranked standing makes a group of its own.
        std::size_t end = start + 1;
        while (end < ranked.size() && ranked[end].rank > 0 && ranked[end].rank == ranked[start].rank)
            ++end;
        award_level* given = nullptr;
        int total = ranked[start].total;
        // The first level earned wins, so the levels must come best first. With 10 ranked and a
        // share of 0.3 there are 3 places: a tie over places 3 and 4 has end 4 and tries the next
        // level. The 1e-9 makes up for rounding: 0.29 * 100 is just under 29 as a double, and
        // floor alone would give 28.
        for (award_level& l : levels) {
            if (ranked[start].rank <= 0 || total <= 0)
                break;
            // at most floor(share * n) places, a group that does not fit whole goes below
            bool earned = l.rule == award_rule::share ? static_cast<double>(end) <= std::floor(l.value * n + 1e-9)
                                                      : total >= l.value;
            if (earned) {
                given = &l;
                break;
            }
        }
        // Written for those without an award too, which clears a name left from an earlier call.
        for (std::size_t i = start; i < end; ++i)
            ranked[i].award = given != nullptr ? given->name : "";
        // Groups come with falling totals, so the last one written to lowest is the level's
        // cut-off.
        if (given != nullptr) {
            given->count += static_cast<int>(end - start);
            given->lowest = total;
        }
        start = end;
    }
}
