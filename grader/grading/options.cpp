#include "grader/grading/options.h"

#include "grader/grading/languages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

using o = options;

} // namespace

// In the order of --help, under the heading of each group.
const option_row option_table[] = {
    {nullptr, option_value::none, "Single grading:", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {nullptr, option_value::none, "  SOURCE is compiled first: .c C, .cpp .cc .cxx C++, .pas Pascal, .py Python 3; -- PROGRAM runs as it is", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--lang", option_value::text, "--lang NAME       the source's language, whatever its name: c, c++, pascal, python3", nullptr, nullptr, nullptr, &o::lang, nullptr, nullptr, false},
    {"--out", option_value::text, "--out DIR         the results folder (default: a new one, named on standard error)", nullptr, nullptr, nullptr, &o::out_dir, nullptr, nullptr, false},
    {"--append", option_value::none, "--append          add to the report files already in --out", &o::append, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--json", option_value::none, "--json            print one JSON document instead of the table", &o::json, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--checker", option_value::text, "--checker PATH    the checker program (default: the one built with the grader)", nullptr, nullptr, nullptr, &o::checker, nullptr, nullptr, false},
    {"--tests", option_value::text, "--tests DIR       the test set (default: the bundled one)", nullptr, nullptr, nullptr, &o::tests, nullptr, nullptr, false},
    {nullptr, option_value::none, "Contest:", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--contest", option_value::text, "--contest DIR     grade every contestant of DIR (a folder or a source file each)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--jobs", option_value::whole, "--jobs N          with --contest: gradings at once, each on a CPU of its own (default: one per physical core, less one)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--again", option_value::none, "--again           with --contest: grade again who has a complete result", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--awards", option_value::text, "--awards LIST      with --contest: awards by cumulative shares, gold=1/12,silver=1/4,bronze=1/2 (or: medals), or by points, \"Premiul I=90,Premiul II=75\"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--title", option_value::text, "--title TEXT      with --contest: the contest's name on the page, the sheets and the CSV", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--changed", option_value::none, "--changed         with --contest: grade again the kept results graded under other options (per language), keep the rest", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--keep", option_value::none, "--keep            with --contest: keep results graded under other options", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {nullptr, option_value::none, "Similarity report (with --contest, or alone with --similarity):", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--similarity", option_value::text, "--similarity DIR  compare the sources of contest DIR, without grading; --out names the results folder", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--no-similarity", option_value::none, "--no-similarity   with --contest: make no similarity report", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--similarity-base", option_value::text, "--similarity-base FILE...   code every contestant was given (a template): it never counts", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"--similarity-threshold", option_value::number, "--similarity-threshold S   flag the pairs scoring S and above (default: from the contest's own scores)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {nullptr, option_value::none, "Limits (per test unless said):", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--cpu", option_value::number, "--cpu SECONDS     CPU time of all its processes (default 1)", nullptr, &o::cpu_s, nullptr, nullptr, nullptr, nullptr, false},
    {"--wall", option_value::number, "--wall SECONDS    wall clock (default 3)", nullptr, &o::wall_s, nullptr, nullptr, nullptr, nullptr, false},
    {"--time-factor", option_value::factor, "--time-factor LANG=F   CPU and wall clock times F for a source in LANG; once per language", nullptr, nullptr, nullptr, nullptr, &o::time_factors, nullptr, false},
    {"--mem", option_value::number, "--mem MIB         memory of the whole process tree (default 256)", nullptr, &o::mem_mib, nullptr, nullptr, nullptr, nullptr, false},
    {"--fsize", option_value::number, "--fsize MIB       the largest file it may write (default 1)", nullptr, &o::fsize_mib, nullptr, nullptr, nullptr, nullptr, false},
    {"--disk", option_value::number, "--disk MIB        size of its private work folder (default 64)", nullptr, &o::disk_mib, nullptr, nullptr, nullptr, nullptr, false},
    {"--pids", option_value::whole, "--pids N          processes and threads alive at once (default 64)", nullptr, nullptr, &o::pids, nullptr, nullptr, nullptr, false},
    {"--rerun-margin", option_value::percent, "--rerun-margin PERCENT  a test this near the CPU limit runs up to 2 more times, the fastest counts (default 10)", nullptr, &o::rerun_margin, nullptr, nullptr, nullptr, nullptr, false},
    {"--compile-cpu", option_value::number, "--compile-cpu SECONDS   CPU time of the compiler (default 10; wall clock twice that)", nullptr, &o::compile_cpu_s, nullptr, nullptr, nullptr, nullptr, false},
    {"--compile-mem", option_value::number, "--compile-mem MIB       memory of the compiler (default 1024)", nullptr, &o::compile_mem_mib, nullptr, nullptr, nullptr, nullptr, false},
    {nullptr, option_value::none, "Sandbox:", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--no-sandbox", option_value::none, "--no-sandbox      run without bubblewrap: only for a trusted program", &o::no_sandbox, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--cpus", option_value::text, "--cpus LIST       the CPUs it runs on, such as 2 or 0-3,7 (default: all it may use)", nullptr, nullptr, nullptr, &o::cpus, nullptr, nullptr, false},
    {"--test-jobs", option_value::whole, "--test-jobs N     tests at once, each alone on a CPU of its own (default 1)", nullptr, nullptr, &o::test_jobs, nullptr, nullptr, nullptr, false},
    {"--hide", option_value::text, "--hide PATH       a file or folder of the jury's the sandbox must not show; repeatable", nullptr, nullptr, nullptr, nullptr, nullptr, &o::hidden, false},
    {"--first-uid", option_value::whole, "--first-uid UID   the contestant's users are UID plus a slot number (default 60000)", nullptr, nullptr, &o::first_uid, nullptr, nullptr, nullptr, false},
    {nullptr, option_value::none, "Other:", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--help", option_value::none, "--help            print this text", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {"--version", option_value::none, "--version         print the version", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
};

const std::size_t option_count = std::size(option_table);

namespace {

std::string usage_from_table()
{
    std::string text = "usage: grade [options] SOURCE\n"
                       "       grade [options] -- PROGRAM [ARGS...]\n"
                       "       grade --contest DIR [--jobs N] [--out OUT] [--again | --changed | --keep] [--awards LIST] [--title TEXT] [options]\n"
                       "       grade --similarity DIR [--out OUT] [--similarity-base FILE...] [--similarity-threshold S]\n";
    for (const option_row& row : option_table)
        if (row.help != nullptr)
            text = text + (row.name != nullptr ? "  " : "") + row.help + "\n";
    return text;
}

const std::string usage = usage_from_table();

bool positive(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && value > 0 && value < 1e6;
}

// A share in per cent as a fraction: 0 up to (not including) 100.
bool percent(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end) / 100;
    return end != text && *end == 0 && value >= 0 && value < 1;
}

bool positive_whole(const char* text, std::int64_t& value)
{
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text, &end, 10);
    value = n;
    return end != text && *end == 0 && errno == 0 && n > 0 && n < 1000000;
}

// The value v of the option of row into opts; false, with why, when it is no value of its kind.
bool take_value(const option_row& row, const char* v, options& opts, std::string& why)
{
    if (row.value == option_value::percent) {
        if (!percent(v, opts.*row.number)) {
            why = std::string(row.name) + " takes a share in per cent, 0 up to 100, not " + v;
            return false;
        }
    } else if (row.number != nullptr && !positive(v, opts.*row.number)) {
        why = std::string(row.name) + " takes a positive number, not " + v;
        return false;
    }
    if (row.whole != nullptr && !positive_whole(v, opts.*row.whole)) {
        why = std::string(row.name) + " takes a positive whole number, not " + v;
        return false;
    }
    if (row.text != nullptr)
        opts.*row.text = v;
    if (row.factors != nullptr) {
        std::string word = v;
        std::size_t eq = word.find('=');
        double factor = 0;
        std::string lang = word.substr(0, eq);
        if (eq == std::string::npos || !positive(word.c_str() + eq + 1, factor)) {
            why = std::string(row.name) + " takes LANG=F, a language and a positive number, not " + v;
            return false;
        }
        if (language_named(lang) == nullptr) {
            why = std::string(row.name) + ": unknown language " + lang + " (known: " + known_names() + ")";
            return false;
        }
        auto& given = opts.*row.factors;
        // once per language: the last one given counts
        std::erase_if(given, [&](const auto& f) { return f.first == lang; });
        given.emplace_back(lang, factor);
    }
    if (row.list != nullptr)
        (opts.*row.list).push_back(v);
    return true;
}

} // namespace

const char* const usage_text = usage.c_str();
const char* const try_help = "try 'grade --help'";

const option_row* find_option(const std::string& name)
{
    for (const option_row& row : option_table)
        if (row.name != nullptr && name == row.name)
            return &row;
    return nullptr;
}

bool parse_options(int argc, char** argv, options& opts, std::string& why)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--")
            break;
        const option_row* row = find_option(a);
        // a contest's own options and --help, --version are no single grading's
        bool single = row != nullptr && (row->flag || row->number || row->whole || row->text || row->factors || row->list);
        if (single && row->flag != nullptr) {
            opts.*row->flag = true;
            continue;
        }
        if (a.empty() || a[0] != '-' || a == "-") {
            if (!opts.source.empty()) {
                why = "one source file only: " + opts.source + " and " + a;
                return false;
            }
            opts.source = a;
            continue;
        }
        if (row == nullptr) {
            why = "unknown option: " + a;
            return false;
        }
        if (row->contest_only) {
            why = a + " needs --contest";
            return false;
        }
        if (!single) {
            why = a + " stands alone: grade " + a;
            return false;
        }
        if (i + 1 >= argc) {
            why = a + " takes a value";
            return false;
        }
        const char* v = argv[++i];
        if (!take_value(*row, v, opts, why))
            return false;
    }
    if (i < argc && !opts.source.empty()) {
        why = "give a SOURCE or -- PROGRAM, not both";
        return false;
    }
    if (!opts.source.empty())
        return true;
    if (i >= argc || i + 1 >= argc) {
        why = "no program to grade: give a SOURCE, or -- PROGRAM [ARGS...]";
        return false;
    }
    if (!opts.lang.empty()) {
        why = "--lang names a source's language; a program after -- runs as it is";
        return false;
    }
    opts.program.assign(argv + i + 1, argv + argc);
    return true;
}
