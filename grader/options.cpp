/*
 * Turns the command line into an options struct and builds the help text, both from option_table.
 * Each row pairs an option's name with its help line and a pointer to the member it sets, so
 * parse_options needs no branch per option: find_option gives the row, and the row's non-null
 * pointer tells take_value how to read the value. Rows without such a pointer are a help note, the
 * contest's own options, --help and --version, and parse_options turns those away as unknown. The
 * help text is put together once, during static initialisation, in the order table, usage,
 * usage_text.
 */
#include "grader/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

using o = options;

} // namespace

// In the order of --help.
const option_row option_table[] = {
    {"--contest", option_value::text, "--contest DIR     every contestant of DIR (a folder or a source file each), N at once", nullptr, nullptr, nullptr, nullptr},
    {nullptr, option_value::none, "SOURCE is compiled first: .c C, .cpp .cc .cxx C++, .pas Pascal, .py Python 3", nullptr, nullptr, nullptr, nullptr},
    {"--lang", option_value::text, "--lang NAME       the source's language, whatever its name: c, c++, pascal, python3", nullptr, nullptr, nullptr, &o::lang},
    {"--compile-cpu", option_value::number, "--compile-cpu SECONDS   CPU time limit of the compiler (default 10)", nullptr, &o::compile_cpu_s, nullptr, nullptr},
    {"--compile-mem", option_value::number, "--compile-mem MIB       memory limit of the compiler (default 1024)", nullptr, &o::compile_mem_mib, nullptr, nullptr},
    {"--cpu", option_value::number, "--cpu SECONDS     CPU time limit per test (default 1)", nullptr, &o::cpu_s, nullptr, nullptr},
    {"--wall", option_value::number, "--wall SECONDS    wall-clock limit per test (default 3)", nullptr, &o::wall_s, nullptr, nullptr},
    {"--mem", option_value::number, "--mem MIB         memory limit of the whole process tree (default 256)", nullptr, &o::mem_mib, nullptr, nullptr},
    {"--fsize", option_value::number, "--fsize MIB       output file size limit (default 1)", nullptr, &o::fsize_mib, nullptr, nullptr},
    {"--disk", option_value::number, "--disk MIB        size of each test's private work folder (default 64)", nullptr, &o::disk_mib, nullptr, nullptr},
    {"--pids", option_value::whole, "--pids N          processes alive at once (default 64)", nullptr, nullptr, &o::pids, nullptr},
    {"--first-uid", option_value::whole, "--first-uid UID   the contestant's users are UID plus a slot number (default 60000)", nullptr, nullptr, &o::first_uid, nullptr},
    {"--out", option_value::text, "--out DIR         folder for PUNCTAJ.TXT and Borderou.rez (default: a new one)", nullptr, nullptr, nullptr, &o::out_dir},
    {"--append", option_value::none, "--append          add to the report files already in --out", &o::append, nullptr, nullptr, nullptr},
    {"--no-sandbox", option_value::none, "--no-sandbox      run without bubblewrap: only for a trusted program", &o::no_sandbox, nullptr, nullptr, nullptr},
    {"--json", option_value::none, "--json            print one JSON document instead of the table", &o::json, nullptr, nullptr, nullptr},
    {"--checker", option_value::text, "--checker PATH    the checker program (default: the one built with the grader)", nullptr, nullptr, nullptr, &o::checker},
    {"--tests", option_value::text, "--tests DIR       the test set (default: the bundled one)", nullptr, nullptr, nullptr, &o::tests},
    {"--version", option_value::none, "--version         print the version", nullptr, nullptr, nullptr, nullptr},
    {"--jobs", option_value::whole, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"--again", option_value::none, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"--keep", option_value::none, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"--help", option_value::none, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Counts every row, including the one without a name and those without help, so code that walks
// the table must test name and help for null before using them.
const std::size_t option_count = std::size(option_table);

namespace {

// Rows whose help is null, such as --jobs, are still found by find_option but print nothing here.
std::string usage_from_table()
{
    std::string text = "usage: grade [options] SOURCE\n"
                       "       grade [options] -- PROGRAM [ARGS...]\n"
                       "       grade --contest DIR [--jobs N] [--out OUT] [--again | --keep] [options]\n";
    for (const option_row& row : option_table)
        if (row.help != nullptr)
            text = text + "  " + row.help + "\n";
    return text;
}

// Has to stay below option_table and above usage_text, since initialisation within one file
// follows the order of definition and usage_text points into this string.
const std::string usage = usage_from_table();

// Takes the whole text or nothing: "0.5" passes, "2s" fails because end stops at the s. The
// comparisons also refuse infinity and NaN. value is written even when the answer is false.
bool positive(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && value > 0 && value < 1e6;
}

// Accepts 1 to 999999; "1.5" fails because strtoll stops at the point.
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
    // The number is parsed straight into the member of opts that the row points to, so after a
    // false return that member may hold the refused value.
    if (row.number != nullptr && !positive(v, opts.*row.number)) {
        why = std::string(row.name) + " takes a positive number, not " + v;
        return false;
    }
    if (row.whole != nullptr && !positive_whole(v, opts.*row.whole)) {
        why = std::string(row.name) + " takes a positive whole number, not " + v;
        return false;
    }
    if (row.text != nullptr)
        opts.*row.text = v;
    return true;
}

} // namespace

const char* const usage_text = usage.c_str();

// Matches the full name only, with no abbreviations and no "--cpu=2" form. The null test comes
// first because comparing a std::string with a null pointer is undefined. The pointer returned is
// into the static table and stays valid.
const option_row* find_option(const std::string& name)
{
    for (const option_row& row : option_table)
        if (row.name != nullptr && name == row.name)
            return &row;
    return nullptr;
}

// On true exactly one of opts.source and opts.program is filled. opts must come in with an empty
// source, or the first SOURCE on the line is refused as a second one.
bool parse_options(int argc, char** argv, options& opts, std::string& why)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--")
            break;
        const option_row* row = find_option(a);
        // a contest's own options and --help, --version are no single grading's
        bool single = row != nullptr && (row->flag || row->number || row->whole || row->text);
        // A flag takes no value, so it must be handled before the code below, which consumes the
        // next argument.
        if (single && row->flag != nullptr) {
            opts.*row->flag = true;
            continue;
        }
        // Anything without a leading dash is the source, and so is a lone "-". Options may stand
        // before or after it.
        if (a.empty() || a[0] != '-' || a == "-") {
            if (!opts.source.empty()) {
                why = "one source file only: " + opts.source + " and " + a;
                return false;
            }
            opts.source = a;
            continue;
        }
        // Tested before argv[++i], which would otherwise read the null pointer that ends argv. The
        // message covers both cases because at this point row may be null.
        if (i + 1 >= argc) {
            why = "unknown option or missing value: " + a;
            return false;
        }
        // The next argument is the value whatever it looks like, so "--cpu -5" reaches take_value
        // and is refused there as not positive.
        const char* v = argv[++i];
        if (!single) {
            why = "unknown option: " + a;
            return false;
        }
        if (!take_value(*row, v, opts, why))
            return false;
    }
    // i < argc here means that the loop stopped at "--"; otherwise it ran through all the
    // arguments.
    if (i < argc && !opts.source.empty()) {
        why = "give a SOURCE or -- PROGRAM, not both";
        return false;
    }
    if (!opts.source.empty())
        return true;
    // Either there was no "--" at all, or it was the last argument with no program after it.
    if (i >= argc || i + 1 >= argc) {
        why = "no program to grade: give a SOURCE, or -- PROGRAM [ARGS...]";
        return false;
    }
    if (!opts.lang.empty()) {
        why = "--lang names a source's language; a program after -- runs as it is";
        return false;
    }
    // Everything after "--" is copied unparsed, so the program keeps its own options: for "grade
    // --cpu 2 -- ./a --json", i is 3 and program becomes "./a", "--json".
    opts.program.assign(argv + i + 1, argv + argc);
    return true;
}
