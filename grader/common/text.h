// Text as the grader shows it: trimmed, made printable, escaped for a terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The length of the well-formed UTF-8 character at s[i] (no overlong form, no
// surrogate, nothing beyond U+10FFFF; a control byte is one too), or 0 when the
// bytes there are not one.
std::size_t valid_utf8(const std::string& s, std::size_t i);

// Without trailing blanks and line ends.
std::string trim(std::string s);

// Text a program wrote, made safe to show: control bytes and broken UTF-8 become
// '?', and it is cut to at most most bytes without splitting a character.
std::string printable(const std::string& bytes, std::size_t most);

// The first line of bytes (up to its line end), printable, in at most most bytes.
std::string first_line(const std::string& bytes, std::size_t most);

// The name as it may be shown on a terminal: control bytes as \xNN, so that no
// name can move the cursor or retitle the window.
std::string escaped_name(const std::string& name);

// A time of ms milliseconds in seconds, "1.500 s": exact, to the millisecond (a
// verdict's figure); else as short as it goes, "0.05 s" (a limit as it was given).
std::string seconds_text(std::int64_t ms, bool exact);

// The columns a text takes on a terminal, near enough: one per UTF-8 character.
std::size_t columns(const std::string& s);

// The longest start of s that takes at most most columns.
std::string cut_to_columns(const std::string& s, std::size_t most);
