/*
 * Sorts a contest's command line into the contest's own settings and the words handed on to each
 * grading. Similarity options are offered each word first, then the tables and the two specially
 * parsed options are tried, and what remains is passed on in its original order. Checks that
 * depend on the whole line, such as options that exclude each other, come after the loop.
 */
#include "grader/contest/command_line.h"

#include "grader/grading/options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The contest's own options that take a text, and those that take nothing.
struct text_option {
    const char* name;
    std::string contest_options::*field;
};
const text_option text_options[] = {
    {"--contest", &contest_options::dir},
    {"--out", &contest_options::out},
    {"--cpus", &contest_options::cpus},
    {"--title", &contest_options::title},
};
struct flag_option {
    const char* name;
    bool contest_options::*field;
};
const flag_option flag_options[] = {
    {"--again", &contest_options::again},
    {"--changed", &contest_options::changed},
    {"--keep", &contest_options::keep},
    {"--json", &contest_options::json},
};

// Options of grade that take no value (and --name=value); every other one takes the next word.
bool is_flag(const std::string& a)
{
    // A name that find_option does not know counts as taking a value, so the word after it travels
    // along with it.
    const option_row* row = find_option(a);
    return (row != nullptr && row->value == option_value::none) || a.find('=') != std::string::npos;
}

} // namespace

bool parse_contest(int argc, char** argv, contest_options& o, std::string& why)
{
    for (int i = 1; i < argc; ++i) {
        // True with an empty why means the word was taken; true with why set ends the parsing. The
        // caller must therefore hand in an empty why.
        if (take_similarity_option(argc, argv, i, o.similarity, why)) {
            if (!why.empty())
                return false;
            continue;
        }
        std::string a = argv[i];
        // "--jobs=4" splits into key "--jobs" and value "4". Without '=' the key is the whole
        // word, and an option listed in ours then takes its value from the next word, whatever
        // that looks like.
        std::string key = a.substr(0, a.find('=')), value;
        bool has_value = key.size() < a.size();
        if (has_value)
            value = a.substr(key.size() + 1);
        bool ours = key == "--jobs" || key == "--awards" ||
                    std::any_of(std::begin(text_options), std::end(text_options),
                                [&](const text_option& t) { return key == t.name; });
        if (ours && !has_value) {
            if (i + 1 >= argc) {
                why = a + " takes a value";
                return false;
            }
            value = argv[++i];
        }
        auto text = std::find_if(std::begin(text_options), std::end(text_options),
                                 [&](const text_option& t) { return key == t.name; });
        // Flags are compared with the whole word, not the key, so one written with "=value" does
        // not match here.
        auto flag = std::find_if(std::begin(flag_options), std::end(flag_options),
                                 [&](const flag_option& f) { return a == f.name; });
        if (text != std::end(text_options)) {
            o.*(text->field) = value;
        } else if (flag != std::end(flag_options)) {
            o.*(flag->field) = true;
        } else if (key == "--awards") {
            if (!parse_awards(value, o.awards, why))
                return false;
        } else if (key == "--jobs") {
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            // strtol stops at the first character that is not part of the number, so "4x" leaves
            // end at 'x' and is refused. An overflowing number comes back as LONG_MAX or LONG_MIN,
            // both outside the range.
            if (value.empty() || *end != 0 || n < 1 || n > 4096) {
                why = "--jobs takes a whole number from 1, not " + value;
                return false;
            }
            o.jobs = static_cast<int>(n);
        } else if (a.compare(0, 2, "--") != 0 || a == "--") {
            why = "a contest grades the sources in its folder; no SOURCE or PROGRAM is taken (" + a + ")";
            return false;
        } else {
            // The value must follow its option into passed at once; left for the next round, it
            // would be refused as a SOURCE.
            o.passed.push_back(a);
            if (!is_flag(a) && i + 1 < argc)
                o.passed.push_back(argv[++i]);
        }
    }
    if (o.dir.empty()) {
        why = "--contest takes the contest folder";
        return false;
    }
    // The three bools add up as integers, so a sum above 1 means at least two were given.
    if (o.again + o.keep + o.changed > 1) {
        why = "--again grades everyone again, --changed the kept results graded under other options, --keep keeps "
              "them: give one of them";
        return false;
    }
    return true;
}

bool command_line_names(int argc, char** argv, const char* option)
{
    std::size_t length = std::strlen(option);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        // The character after the matched start must end the word or be '=', so "--contestant"
        // does not count as "--contest".
        if (std::strncmp(argv[i], option, length) == 0 && (argv[i][length] == 0 || argv[i][length] == '='))
            return true;
    }
    return false;
}
