// The marker of a results folder grade made, and knows it made: a text file that
// names the tool, the format and what the folder holds results of. A single
// grading marks its --out; a contest marks its results folder and each
// contestant's folder in it.
#pragma once
#include <string>

// The marker's file name.
extern const char* const marker_name;

enum class marker_kind {
    contest,        // a contest's results folder
    contestant,     // a contestant's folder in it
    grading,        // a single grading's --out
};

// Writes the marker into folder: results of what (the contest folder, or the
// source or program graded; a full path).
bool write_marker(const std::string& folder, marker_kind kind, const std::string& what);

// Whether folder carries a marker of that kind; what gets what it names.
bool has_marker(const std::string& folder, marker_kind kind, std::string* what = nullptr);

// Whether folder carries a marker of any kind.
bool marked_by_grade(const std::string& folder);
