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

// Its colour family on the contest page: "ok", "partial", "wrong", "limit", "crash",
// "compile" or "failure".
const char* verdict_family(verdict_kind v);
