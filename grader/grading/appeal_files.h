// What a grading keeps in its results folder for an appeal: for each test that
// did not get full points, the contestant's duodigit.out (its first bytes) and the
// expected answer beside K.stdout and K.stderr, and a copy of the graded source.
// The names are here alone: the contest recognises them as grade's, the sheet
// shows and links them.
#pragma once
#include "checker/verdict.h"
#include "grader/grading/languages.h"
#include "grader/report/result_document.h"

#include <cstddef>
#include <string>

// Of the contestant's duodigit.out, kept: enough for any answer, and the whole
// size is stated beside it.
constexpr std::size_t answer_kept_bytes = 64 * 1024;

// "3.duodigit.out" and "3.duodigit.ok": test k's answer and its expected answer.
std::string answer_file(int k);
std::string expected_file(int k);

// Whether name is one of those files, or a copy of a graded source (sol.c, ...).
bool appeal_file_name(const std::string& name);

// Keeps test k's answer (none when duodigit.out was not written) and expected
// answer in out_dir, and says so in r, unless r got full points (then what an
// earlier grading kept of it goes); false when a file cannot be written.
bool keep_for_appeal(const std::string& out_dir, int k, bool answered, const std::string& answer,
                     const std::string& expected, test_result& r);

// Keeps the graded source's bytes in out_dir under the name it was compiled as,
// and says so in b with their digest; false when it cannot be written.
bool keep_source(const std::string& out_dir, const language& lang, const std::string& bytes, build_report& b);
