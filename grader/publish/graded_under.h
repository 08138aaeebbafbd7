// What a result was graded under: the options that change a result (limits, the
// language override, the sandbox), the identity of the checker and of the test set,
// and the grader's version. A contest keeps it in each result.json, so that a kept
// result is never shown as graded under options it was not.
#pragma once
#include "grader/grading/options.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The key of the record in result.json, of the time the result was made, and of
// the digest of the source it was made from.
extern const char* const graded_under_key;
extern const char* const graded_at_key;
extern const char* const source_digest_key;

// The record for a grading with these options and the digests of its checker and
// test set (digests.h); an object of JSON values, compared key by key.
nlohmann::json graded_under(const options& opts, const std::string& checker_digest, const std::string& tests_digest);

// The record in a result document, or null when it has none.
nlohmann::json record_in(const nlohmann::json& result);

// The options in which two records differ for a result in language (its --lang
// name; "" for a program), as a user names them ("--cpu", "the checker"): the time
// factors of other languages do not count. A missing record differs in every one.
std::vector<std::string> record_differences(const nlohmann::json& wanted, const nlohmann::json& found,
                                            const std::string& language);

// The limits of a record in words ("CPU 1 s, wall 3 s, ..."); "not recorded" when
// the record is missing.
std::string limits_text(const nlohmann::json& record);
