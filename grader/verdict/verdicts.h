// A test's verdict: one enum and its one name table, which the table, the JSON
// document and the contest page all show.
#pragma once
#include <string>

enum class verdict_kind {
    accepted,
    partial,
    wrong,
    no_output,
    malformed_output,
    time_limit,
    wall_limit,
    memory_limit,
    output_limit,
    runtime_error,
    compilation_error,
    grading_failure,
};

// "accepted", "time limit", ...: as the table and the JSON document say it.
const char* verdict_name(verdict_kind v);

// The verdict a name stands for; false when it names none.
bool verdict_named(const std::string& name, verdict_kind& v);

constexpr std::size_t verdict_count = static_cast<std::size_t>(verdict_kind::grading_failure) + 1;

// Its code on the contest page, which says it without colour: "AC", "TLE", ...
const char* verdict_code(verdict_kind v);

// Its colour on the contest page, a class of its own for each limit: "ok", "tle", ...
const char* verdict_family(verdict_kind v);

// In the contestants' language, for their sheet: "limită de timp depășită".
const char* verdict_words_ro(verdict_kind v);

// How a verdict the result document names is shown: its code in a cell, its
// colour, its words in the contestants' language; "?" for a name that is none.
struct verdict_look {
    const char* name;
    const char* code;            // "TLE"
    const char* css;             // the cell's class
    const char* ro;
};
verdict_look look_of(const std::string& verdict);
