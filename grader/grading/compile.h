// A contestant's source file made into the program that is graded: read, checked,
// copied into a fresh build folder and compiled there, first in the sandbox of the
// tests or in one of its own.
#pragma once
#include "grader/grading/languages.h"
#include "grader/grading/sandbox.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A source larger than this is no submission: it is not read, copied nor compiled.
constexpr std::size_t source_most = 64u << 20;
// What the compiler may write in one file (its object, the program).
constexpr std::uint64_t compile_output = 64ull << 20;

// The source and its language, checked before anything is started; false, with a
// one-line why, for bad input (the caller's exit code 2).
bool load_source(const std::string& path, const language* lang, std::string& bytes, std::string& why);

// The first words of lang's compile and run in /usr/bin; false, with why naming the
// Debian package, when one is missing.
bool tools_installed(const language& lang, std::string& why);

struct compiled {
    bool ok = false;
    std::string message;        // what the compiler said (first 64 KiB), and a limit it passed
    std::string summary;        // one line of it for each test's message
    std::string program;        // ok: the file to grade, in the build folder
    double cpu_s = 0, wall_s = 0;   // the compiler's and its children's, as measured
};

// Compiles source in a fresh folder under base under lim, wired in as setup says
// (its work folder is the build folder): as the first run of box, the tests'
// sandbox (not started yet), when beside says so, else in a sandbox of its own made
// like box. False, with why, when the compiler could not be run at all (a fault of
// ours, not the contestant's).
bool compile(const language& lang, const std::string& source, sandbox& box, bool beside, const limits& lim,
             const run_setup& setup, const std::string& base, compiled& result, std::string& why);
