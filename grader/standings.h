// What a contest publishes, from each contestant's result: the ranking, the CSV,
// the page and the JSON document. Text only; writing the files is the caller's.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

enum class standing_kind {
    graded,     // a complete result of a single grading
    problem,    // nothing to grade, the contestant's doing: 0 points
    failed,     // the grading itself failed: no result, graded again next time
};

struct standing {
    std::string name;
    standing_kind kind = standing_kind::problem;
    std::string note;            // the problem or the failure, in words
    nlohmann::json result;       // the single grading's document (graded only)
    int total = 0;
    int rank = 0;
};

struct contest_info {
    std::string task = "duodigit";
    std::string limits;          // this run's limits of each test, in words: shown when no result says its own
    std::string isolation;       // as the gradings reported it
    std::vector<int> tests;      // test numbers of the test set
    int max = 0;
    std::string note;            // said under the header: a grading stopped before the end
    std::string kept;            // and results kept (--keep) though graded under other options
};

// A standing from a single grading's JSON text; false when it is not a complete one.
bool read_result(const std::string& text, standing& s);

// Totals descending, then names; equal totals share the better rank (1, 1, 3).
void rank_standings(std::vector<standing>& all);

// "rank,contestant,total,<test>..." and one row per contestant, RFC 4180.
std::string ranking_csv(const std::vector<standing>& ranked, const std::vector<int>& tests);

// One self-contained HTML page.
std::string contest_page(const std::vector<standing>& ranked, const contest_info& info);

// {"contestants": [...], "max", "isolation", "out"}.
std::string contest_json(const std::vector<standing>& ranked, const contest_info& info, const std::string& out);

// The single gradings' isolation words, "bubblewrap, cgroup v1" say; "" when none graded.
std::string isolation_of(const std::vector<standing>& all);

// Text made safe for HTML: markup characters as entities, bytes that are not
// UTF-8 and control characters as U+FFFD.
std::string html_text(const std::string& s);
