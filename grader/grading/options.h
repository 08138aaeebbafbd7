// The grader's command line.
#pragma once
#include "grader/grading/languages.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct options {
    double cpu_s = 1.0;
    double wall_s = 3.0;
    double mem_mib = 256;
    double fsize_mib = 1;
    double disk_mib = 64;        // the private tmpfs of each test
    std::int64_t pids = 64;             // processes alive at once in a test
    std::int64_t first_uid = 60000;     // the contestant's users: this one plus a slot number
    bool no_sandbox = false;     // a trusted program may run without bubblewrap
    bool append = false;         // add to the report files already in --out
    std::string out_dir;         // empty: a new folder named by the grader
    bool json = false;
    std::string checker;         // our checker program
    std::string tests;           // the test set: folders 0 to 9
    std::string runner;          // grade-run
    std::vector<std::string> program;   // the submission and its arguments (after --)
    std::string source;          // or the submission's source file
    std::string lang;            // its language, when not the one its extension names
    std::string cpus;            // the CPUs of the grading (--cpus LIST); empty: all we may use
    std::int64_t test_jobs = 1;  // tests at once, each alone on a CPU of its own
    std::vector<std::string> hidden;    // more of the jury's paths that no sandbox may show (--hide)
    // A test whose CPU time is within this share of the limit, under or over it, is
    // run again; 0: never.
    double rerun_margin = 0.10;
    double compile_cpu_s = 10;
    double compile_mem_mib = 1024;
    // --time-factor LANG=F: a language's CPU and wall limits times F, as given
    language_factors time_factors;
};

// Parses argv into opts; on a mistake returns false and sets why.
bool parse_options(int argc, char** argv, options& opts, std::string& why);

// What an option's value is.
enum class option_value {
    none,       // a flag
    number,     // a positive number (seconds, MiB)
    whole,      // a positive whole number
    text,       // a word: a path, a name
    factor,     // NAME=F: a language and a positive number, once per language
    percent,    // a share in per cent, 0 up to (not including) 100, kept as a fraction
};

// One row per option of grade (the contest's own, --contest, --jobs and --again,
// included), and the headings of --help's groups (no name): it drives the parsing,
// the contest's pass-through and --help.
// A row names only what it has (designated initialisers): the rest is null.
struct option_row {
    const char* name = nullptr;  // "--cpu"; null for a line of --help that is no option
    option_value value = option_value::none;
    const char* help = nullptr;  // its line of --help; null when --help has none
    // where a single grading keeps it (one of them, by value; none for a contest's own)
    bool options::*flag = nullptr;
    double options::*number = nullptr;
    std::int64_t options::*whole = nullptr;
    std::string options::*text = nullptr;
    language_factors options::*factors = nullptr;
    std::vector<std::string> options::*list = nullptr;   // a word that may be given again, each kept
    bool contest_only = false;   // an option of a contest's alone: --jobs, --again
};

extern const option_row option_table[];
extern const std::size_t option_count;

// The row of name ("--cpu"), or null.
const option_row* find_option(const std::string& name);

extern const char* const usage_text;

// What follows a mistake on the command line, in place of the whole usage.
extern const char* const try_help;
