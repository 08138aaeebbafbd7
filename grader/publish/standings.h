// What a contest publishes of its results, apart from its page (page.h):
// the standings, the ranking, the CSV and the JSON document. Text only; writing the files is the caller's.
#pragma once
#include "grader/grading/languages.h"
#include "grader/publish/awards.h"
#include "grader/publish/shown_language.h"
#include "grader/report/result_document.h"

#include <string>
#include <vector>

enum class standing_kind {
    graded,     // a complete result of a single grading
    problem,    // nothing to grade, the contestant's doing: 0 points
    failed,     // the grading itself failed: no result, graded again next time
    pending,    // not graded yet: the contest was stopped before
};

struct standing {
    std::string name;
    standing_kind kind = standing_kind::problem;
    std::string note;            // the problem or the failure, in words
    std::string language;        // the source's language, for people ("C++"); "" without a source
    std::string source;          // the source as the contest folder holds it ("ana/sol.cpp")
    bool sheet = false;          // a sheet of its own in its folder under OUT
    document result;       // the single grading's document (graded only)
    int total = 0;
    int rank = 0;
    std::string award;           // its award's name (give_awards); "" for none
    bool graded_now = false;     // its result graded in this run, not kept from an earlier one
};

// The limits each grading was given, as numbers.
struct limit_values {
    double cpu_s = 1, wall_s = 3, mem_mib = 256, fsize_mib = 1, disk_mib = 64, pids = 64;
    double compile_cpu_s = 10, compile_mem_mib = 1024;
    language_factors time_factors;
};

struct contest_info {
    std::string task = "duodigit";
    std::string title;           // --title: the contest's name, as the organiser gave it; "" for none
    std::string started, ended;  // when the grading began and ended: ISO 8601, UTC
    std::string limits;          // this run's limits of each test, in words: shown when no result says its own
    limit_values lim;            // this run's, as numbers
    std::string isolation;       // as the gradings reported it
    std::vector<int> tests;      // test numbers of the test set
    int max = 0;
    std::string note;            // said under the header: a grading stopped before the end
    std::size_t contestants = 0, not_graded = 0;   // in the contest, and of them not graded yet (stopped)
    std::string kept;            // and results kept (--keep) though graded under other options
    int kept_otherwise = 0;      // how many, and the options they differ in ("--cpu, --mem"), for the Romanian page
    std::string kept_options;
    int jobs = 0;                // gradings at once
    double wall_s = 0;           // the contest's wall time, from start to the last grading's end
    std::vector<award_level> awards;  // --awards, best first, once given: with their cut-offs
    std::string similarity;      // what the similarity report beside the page found, in words; "" when none was made
};

const document& tests_of(const standing& s);
bool compile_failed(const standing& s);

// The entry of test k in s's result, or null.
const document* test_entry(const standing& s, int k);

// What has befallen one who has no result, or a compilation error, in words; "" otherwise.
std::string state_text(const standing& s, sheet_language lang = sheet_language::en);

// The CPU time of the gradings, their compiles and their tests, as their results
// tell: of this run's (graded_now), or of the results kept from earlier runs.
double cpu_of_all(const std::vector<standing>& all, bool graded_now);

// How many results were kept from earlier runs rather than graded in this one.
std::size_t kept_results(const std::vector<standing>& all);

// A standing from a single grading's JSON text; false when it is not a complete one.
bool read_result(const std::string& text, standing& s);

// Totals descending, then names; equal totals share the better rank (1, 1, 3).
// Who has no result (failed, pending) comes last with rank 0: unranked.
void rank_standings(std::vector<standing>& all);

// Each ranked standing's award (ranked as rank_standings leaves them), and each level's
// lowest total and count. Nobody with 0 points gets an award.
void give_awards(std::vector<standing>& ranked, std::vector<award_level>& levels);

// "" for rank 0, else the rank.
std::string rank_text(const standing& s);

// What ranking.csv's status column says: "graded", "compilation error", "no source",
// "several sources", "empty source", "source too large", "a link", "unsupported language",
// "grading failure", "not graded".
const char* status_of(const standing& s);

// One CSV field, RFC 4180: quoted when it holds a comma, a quote or a line end;
// from_outside (a name, say) led by an apostrophe where a spreadsheet would see a formula.
std::string csv_field(std::string s, bool from_outside);

// A UTF-8 byte-order mark, the title's row when there is one, "rank,contestant,total,status,language,award,
// test <K>..." and one row per contestant, RFC 4180.
std::string ranking_csv(const std::vector<standing>& ranked, const contest_info& info);

// Why a contestant lost points, in a few words: the first test not accepted and its
// verdict, a compilation error, the problem or the failure; "" at full marks.
std::string loss_note(const standing& s, int max, sheet_language lang = sheet_language::en);

// The contest document's layout: 2 since it holds the title, the awards and its tests' runs.
constexpr int contest_format = 2;

// {"format", "task", "title", "started", "ended", "jobs", "wall_s", "cpu_s", "limit_values", "max", "isolation",
// "limits", "out", "awards": [...], "contestants": [...]}: every key always there.
std::string contest_json(const std::vector<standing>& ranked, const contest_info& info, const std::string& out);

// The single gradings' isolation words, "bubblewrap, cgroup v1" say; "" when none graded.
std::string isolation_of(const std::vector<standing>& all);
