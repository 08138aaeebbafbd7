/*
 * Turns grade's command line into an options record, driven by one table whose rows name an
 * option, its kind of value and the member that keeps it. parse_options looks each word up with
 * find_option and hands values to take_value, which checks them and stores them through the row's
 * member pointer. The usage text is built from the same rows at start-up, so parsing and help stay
 * in step. Parsing stops at the first mistake with why set, and opts then keeps whatever was
 * stored before it.
 */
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
    {.help = "Single grading:"},
    {.help = "  SOURCE is compiled first: .c C, .cpp .cc .cxx C++, .pas Pascal, .py Python 3; -- PROGRAM runs as it is"},
    {.name = "--lang", .value = option_value::text, .help = "--lang NAME       the source's language, whatever its name: c, c++, pascal, python3", .text = &o::lang},
    {.name = "--out", .value = option_value::text, .help = "--out DIR         the results folder (default: a new one, named on standard error)", .text = &o::out_dir},
    {.name = "--append", .help = "--append          add to the report files already in --out", .flag = &o::append},
    {.name = "--json", .help = "--json            print one JSON document instead of the table", .flag = &o::json},
    {.name = "--checker", .value = option_value::text, .help = "--checker PATH    the checker program (default: the one built with the grader)", .text = &o::checker},
    {.name = "--tests", .value = option_value::text, .help = "--tests DIR       the test set (default: the bundled one)", .text = &o::tests},
    {.help = "Contest:"},
    {.name = "--contest", .value = option_value::text, .help = "--contest DIR     grade every contestant of DIR (a folder or a source file each)"},
    {.name = "--jobs", .value = option_value::whole, .help = "--jobs N          with --contest: gradings at once, each on a CPU of its own (default: one per physical core, less one)", .contest_only = true},
    {.name = "--again", .help = "--again           with --contest: grade again who has a complete result", .contest_only = true},
    {.name = "--awards", .value = option_value::text, .help = "--awards LIST      with --contest: awards by cumulative shares, gold=1/12,silver=1/4,bronze=1/2 (or: medals), or by points, \"Premiul I=90,Premiul II=75\"", .contest_only = true},
    {.name = "--title", .value = option_value::text, .help = "--title TEXT      with --contest: the contest's name on the page, the sheets and the CSV", .contest_only = true},
    {.name = "--changed", .help = "--changed         with --contest: grade again the kept results graded under other options (per language), keep the rest", .contest_only = true},
    {.name = "--keep", .help = "--keep            with --contest: keep results graded under other options", .contest_only = true},
    {.help = "Similarity report (with --contest, or alone with --similarity):"},
    {.name = "--similarity", .value = option_value::text, .help = "--similarity DIR  compare the sources of contest DIR, without grading; --out names the results folder", .contest_only = true},
    {.name = "--no-similarity", .help = "--no-similarity   with --contest: make no similarity report", .contest_only = true},
    {.name = "--similarity-base", .value = option_value::text, .help = "--similarity-base FILE...   code every contestant was given (a template): it never counts", .contest_only = true},
    {.name = "--similarity-threshold", .value = option_value::number, .help = "--similarity-threshold S   flag the pairs scoring S and above (default: from the contest's own scores)", .contest_only = true},
    {.help = "Limits (per test unless said):"},
    {.name = "--cpu", .value = option_value::number, .help = "--cpu SECONDS     CPU time of all its processes (default 1)", .number = &o::cpu_s},
    {.name = "--wall", .value = option_value::number, .help = "--wall SECONDS    wall clock (default 3)", .number = &o::wall_s},
    {.name = "--time-factor", .value = option_value::factor, .help = "--time-factor LANG=F   CPU and wall clock times F for a source in LANG; once per language", .factors = &o::time_factors},
    {.name = "--mem", .value = option_value::number, .help = "--mem MIB         memory of the whole process tree (default 256)", .number = &o::mem_mib},
    {.name = "--fsize", .value = option_value::number, .help = "--fsize MIB       the largest file it may write (default 1)", .number = &o::fsize_mib},
    {.name = "--disk", .value = option_value::number, .help = "--disk MIB        size of its private work folder (default 64)", .number = &o::disk_mib},
    {.name = "--pids", .value = option_value::whole, .help = "--pids N          processes and threads alive at once (default 64)", .whole = &o::pids},
    {.name = "--rerun-margin", .value = option_value::percent, .help = "--rerun-margin PERCENT  a test this near the CPU limit runs up to 2 more times, the fastest counts (default 10)", .number = &o::rerun_margin},
    {.name = "--compile-cpu", .value = option_value::number, .help = "--compile-cpu SECONDS   CPU time of the compiler (default 10; wall clock twice that)", .number = &o::compile_cpu_s},
    {.name = "--compile-mem", .value = option_value::number, .help = "--compile-mem MIB       memory of the compiler (default 1024)", .number = &o::compile_mem_mib},
    {.help = "Sandbox:"},
    {.name = "--no-sandbox", .help = "--no-sandbox      run without bubblewrap: only for a trusted program", .flag = &o::no_sandbox},
    {.name = "--cpus", .value = option_value::text, .help = "--cpus LIST       the CPUs it runs on, such as 2 or 0-3,7 (default: all it may use)", .text = &o::cpus},
    {.name = "--test-jobs", .value = option_value::whole, .help = "--test-jobs N     tests at once, each alone on a CPU of its own (default 1)", .whole = &o::test_jobs},
    {.name = "--hide", .value = option_value::text, .help = "--hide PATH       a file or folder of the jury's the sandbox must not show; repeatable", .list = &o::hidden},
    {.name = "--first-uid", .value = option_value::whole, .help = "--first-uid UID   the contestant's users are UID plus a slot number (default 60000)", .whole = &o::first_uid},
    {.help = "Other:"},
    {.name = "--help", .help = "--help            print this text"},
    {.name = "--version", .help = "--version         print the version"},
};

// Counted here because the header declares the array without a bound, so std::size works only
// where the rows are in view.
const std::size_t option_count = std::size(option_table);

namespace {

std::string usage_from_table()
{
    std::string text = "usage: grade [options] SOURCE\n"
                       "       grade [options] -- PROGRAM [ARGS...]\n"
                       "       grade --contest DIR [--jobs N] [--out OUT] [--again | --changed | --keep] [--awards LIST] [--title TEXT] [options]\n"
                       "       grade --similarity DIR [--out OUT] [--similarity-base FILE...] [--similarity-threshold S]\n";
    // Rows keep their table order. One with a name is an option and is indented by two spaces; one
    // without is a heading and starts at the margin unless its own text brings spaces.
    for (const option_row& row : option_table)
        if (row.help != nullptr)
            text = text + (row.name != nullptr ? "  " : "") + row.help + "\n";
    return text;
}

// Filled during start-up, after option_table and before usage_text, which points into it. Moving
// it below usage_text would take c_str() of a string not yet constructed.
const std::string usage = usage_from_table();

// The whole word must be a number above 0 and below 1000000: "0.5" passes, while "", "2s", "0" and
// "1e6" fail. "inf" and "nan" parse but fail the range tests. value is written even when the
// answer is false.
bool positive(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && value > 0 && value < 1e6;
}

// A share in per cent as a fraction: 0 up to (not including) 100.
bool percent(const char* text, double& value)
{
    // "10" gives 0.10 and "100" gives 1, which is refused. Unlike positive, this takes 0, which
    // the rerun margin needs to mean never.
    char* end = nullptr;
    value = std::strtod(text, &end) / 100;
    return end != text && *end == 0 && value >= 0 && value < 1;
}

// Takes 1 to 999999 in decimal. "4.5" fails because parsing stops at the point, and an empty word
// because nothing was read.
bool positive_whole(const char* text, std::int64_t& value)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    long long n = std::strtoll(text, &end, 10);
    value = n;
    return end != text && *end == 0 && errno == 0 && n > 0 && n < 1000000;
}

// The value v of the option of row into opts; false, with why, when it is no value of its kind.
bool take_value(const option_row& row, const char* v, options& opts, std::string& why)
{
    // A percent row also has a number member, so its kind is tested first. The else matters as
    // well: falling through to positive would refuse 0 and would store 10 over the fraction 0.10.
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
    // A repeated text option overwrites the earlier word, so the last one counts; a list option
    // further down keeps them all.
    if (row.text != nullptr)
        opts.*row.text = v;
    if (row.factors != nullptr) {
        std::string word = v;
        // For "python3=2.5" eq is 7, lang is "python3" and the factor is read from index 8.
        // Without an equals sign lang is the whole word, and the test for npos must come first,
        // since npos + 1 would wrap to 0 and parse the word from its start.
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
        // Reached only once both the factor and the language have been accepted, so a refused word
        // leaves the earlier factors as they were.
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

// Matches the whole name exactly: neither an abbreviation nor "--cpu=2" finds a row. The pointer
// is into the static table, so nobody frees it.
const option_row* find_option(const std::string& name)
{
    for (const option_row& row : option_table)
        if (row.name != nullptr && name == row.name)
            return &row;
    return nullptr;
}

// Works in two steps: the loop takes options and at most one source until it meets "--" or the
// end, then the checks below it decide between source and program. argv[0] is skipped as the name
// of the command itself.
bool parse_options(int argc, char** argv, options& opts, std::string& why)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // i stays on the "--", which is how the code after the loop knows that one was given and
        // where the program starts.
        if (a == "--")
            break;
        const option_row* row = find_option(a);
        // a contest's own options and --help, --version are no single grading's
        bool single = row != nullptr && (row->flag || row->number || row->whole || row->text || row->factors || row->list);
        // Flags are done here, before the code that demands a following word; without the
        // continue, "--json sol.c" would swallow the source as a value.
        if (single && row->flag != nullptr) {
            opts.*row->flag = true;
            continue;
        }
        // Words that do not start with a dash, and a lone "-", are sources. This has to come
        // before the test for a missing row, because a source has no row either and would be
        // reported as an unknown option.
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
        // Tested before the missing member below, since these rows have none either: "--jobs" is
        // told that it needs --contest, while "--help" gets the answer that it stands alone.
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
        // Moves i onto the value, and the loop's own step then passes it: with "--cpu 2" at 1 and
        // 2, the next word read is 3. The value is taken whatever it looks like, so a word
        // starting with a dash, even "--", is consumed here and not read as an option.
        const char* v = argv[++i];
        if (!take_value(*row, v, opts, why))
            return false;
    }
    // i below argc means that the loop stopped at a "--".
    if (i < argc && !opts.source.empty()) {
        why = "give a SOURCE or -- PROGRAM, not both";
        return false;
    }
    // A source is enough by itself; opts.program stays as the caller passed it.
    if (!opts.source.empty())
        return true;
    // Covers both a line without "--" and one where "--" is the last word, so that the assign
    // below has at least one word to copy.
    if (i >= argc || i + 1 >= argc) {
        why = "no program to grade: give a SOURCE, or -- PROGRAM [ARGS...]";
        return false;
    }
    if (!opts.lang.empty()) {
        why = "--lang names a source's language; a program after -- runs as it is";
        return false;
    }
    // Everything after "--" is kept unparsed, so the program may have options named like grade's.
    // In "grade --cpu 2 -- ./a x" i is 3 and argc is 6, which gives "./a" and "x".
    opts.program.assign(argv + i + 1, argv + argc);
    return true;
}
