// Digests that tell one checker, test set or source from another, for the record
// of what a result was graded under.
#pragma once
#include <string>

// Of bytes ("fnv1a64:...").
std::string bytes_digest(const std::string& bytes);

// Of a file's bytes ("fnv1a64:..."), or "unreadable".
std::string file_digest(const std::string& path);

// Of a test set: each test's number, input and expected answer.
std::string tests_digest(const std::string& dir);
