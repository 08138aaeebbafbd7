// The languages grade takes source files in: one row each, in languages.cpp.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct language {
    const char* name;                       // as --lang takes it
    const char* title;                      // for people: "C++"
    std::vector<std::string> extensions;    // ".cpp"; the first is the usual one
    const char* source;                     // the source's name in the build folder
    std::vector<std::string> compile;       // run in the build folder; the first word from /usr/bin
    const char* program;                    // what is graded: a file the compile left in the build folder
    std::vector<std::string> run_prefix;    // words before the program (its interpreter), the first from /usr/bin; or none
    const char* package;                    // the Debian package that brings the first compile word
    std::vector<std::string> binds;         // files outside /usr the compiler reads, shown read-only
};

// Each language's factor of the CPU and wall clock limits, by its --lang name, as
// --time-factor gives them.
using language_factors = std::vector<std::pair<std::string, double>>;

// The factor of language's limits among factors: 1 unless given.
double time_factor(const language_factors& factors, const std::string& language);

// The row named name, or null.
const language* language_named(const std::string& name);

// The row whose extension the path ends in, or null.
const language* language_of_file(const std::string& path);

// The row whose source is compiled under name ("sol.c"), or null.
const language* language_compiled_as(const std::string& name);

// The extension of a source file in a language grade does not build (".java"), or "".
std::string ungraded_extension(const std::string& path);

// ".c .cpp ..." and "c, c++, ...", for messages.
std::string known_extensions();
std::string known_names();
