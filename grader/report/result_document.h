// One grading's result document: what grade --json prints and what a contest keeps
// as result.json. It is made, laid out and read back here alone, with nlohmann.
#pragma once
#include "grader/verdict/verdicts.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// A document as read: its keys in the order it was written, so that result.json and
// the contest's document keep that order.
using document = nlohmann::ordered_json;

// One run of a test: a test near the CPU limit is run again, and each run is kept.
struct run_time {
    double cpu_s = 0, wall_s = 0;
};

// What a test that did not get full points keeps for an appeal, in the results folder.
struct appeal_kept {
    bool kept = false;
    bool answered = false;          // the program wrote duodigit.out
    std::uint64_t answer_bytes = 0; // its whole size; its first bytes are in answer_file
    std::string answer_file, expected_file;
};

struct test_result {
    int test = 0;
    std::string n;               // N as the test's input gives it
    verdict_kind verdict = verdict_kind::grading_failure;
    int points = 0;
    double cpu_s = 0, wall_s = 0;
    long mem_kib = 0;
    std::string message;         // what went wrong, in words
    std::string checker_message; // the checker's own line
    std::string stderr_line;     // the first line the program wrote to standard error
    std::vector<run_time> runs;  // every run in the order they ran; the figures above are the fastest's
    appeal_kept appeal;
};

// The layout of the result document: 2 added each test's runs, what a test keeps
// for an appeal and the copy of the source.
constexpr int result_format = 2;

// How a source was built; none for a program graded as it is.
struct build_report {
    bool compiled = false;       // a source was given
    std::string language;        // its --lang name
    bool ok = false;
    std::string message;         // what the compiler said
    std::string file;            // compile.txt, where all of it is
    double cpu_s = 0, wall_s = 0;   // of the compiler
    std::string source_file, source_digest;   // the copy of the source graded, in the results folder
};

// When the grading started and ended, for the document.
struct grading_times {
    timespec started{}, ended{};
};

// Everything one grading's document says.
struct grading_result {
    std::vector<test_result> tests;
    int total = 0, max = 0;
    const char* isolation = "none";      // "bubblewrap" or "none"
    const char* limits = "per-process";  // how they held: "cgroup v1", "cgroup v2" or "per-process"
    std::string out;                     // the results folder
    grading_times times;
    build_report build;
    std::vector<std::string> warnings;   // what grade warned of, each as its line says after "warning: "
};

// A moment as UTC to the millisecond: "2026-05-01T09:30:00.250Z".
std::string utc_text(const timespec& t);

// Now as UTC to the second, as a contest records its times and a result's graded_at:
// "2026-12-23T13:55:02Z".
std::string utc_now();

// The document of a grading, every key always there, null where there is nothing.
document result_document(const grading_result& r);

// The document as grade --json prints it: a key a line, a test a line, seconds
// with three decimals.
std::string result_json(const grading_result& r);

// A document as result.json holds it.
std::string stored_result(const document& doc);

// The document in text, when it is a complete grading's: a total, and tests each
// with its number, verdict and points. False otherwise.
bool read_result_document(const std::string& text, document& doc);

// The warnings a document carries; none in one written before it carried them.
std::vector<std::string> warnings_of(const document& doc);

// The runs test entry t records; none in one written before it recorded them.
std::vector<run_time> runs_of(const document& t);

// Whether test entry t's verdict is v.
bool verdict_is(const document& t, verdict_kind v);

// Fields of a document: "", 0 (or otherwise) where a key is missing or of another type.
const document* member(const document& j, const char* key);
std::string text_of(const document& j, const char* key);
double number_of(const document& j, const char* key);
long long whole_of(const document& j, const char* key, long long otherwise = 0);
