#include "grader/contest/command_line.h"

#include "grader/grading/options.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Options of grade that take no value (and --name=value); every other one takes the next word.
bool is_flag(const std::string& a)
{
    const option_row* row = find_option(a);
    return (row != nullptr && row->value == option_value::none) || a.find('=') != std::string::npos;
}

} // namespace

bool parse_contest(int argc, char** argv, contest_options& o, std::string& why)
{
    for (int i = 1; i < argc; ++i) {
        if (take_similarity_option(argc, argv, i, o.similarity, why)) {
            if (!why.empty())
                return false;
            continue;
        }
        std::string a = argv[i];
        std::string key = a.substr(0, a.find('=')), value;
        bool has_value = key.size() < a.size();
        if (has_value)
            value = a.substr(key.size() + 1);
        bool ours = key == "--contest" || key == "--jobs" || key == "--out" || key == "--cpus" || key == "--awards" ||
                    key == "--title";
        if (ours && !has_value) {
            if (i + 1 >= argc) {
                why = a + " takes a value";
                return false;
            }
            value = argv[++i];
        }
        if (key == "--contest") {
            o.dir = value;
        } else if (key == "--out") {
            o.out = value;
        } else if (key == "--cpus") {
            o.cpus = value;
        } else if (key == "--title") {
            o.title = value;
        } else if (key == "--awards") {
            if (!parse_awards(value, o.awards, why))
                return false;
        } else if (key == "--jobs") {
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || n < 1 || n > 4096) {
                why = "--jobs takes a whole number from 1, not " + value;
                return false;
            }
            o.jobs = static_cast<int>(n);
        } else if (a == "--again") {
            o.again = true;
        } else if (a == "--changed") {
            o.changed = true;
        } else if (a == "--keep") {
            o.keep = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a.compare(0, 2, "--") != 0 || a == "--") {
            why = "a contest grades the sources in its folder; no SOURCE or PROGRAM is taken (" + a + ")";
            return false;
        } else {
            o.passed.push_back(a);
            if (!is_flag(a) && i + 1 < argc)
                o.passed.push_back(argv[++i]);
        }
    }
    if (o.dir.empty()) {
        why = "--contest takes the contest folder";
        return false;
    }
    if (o.again + o.keep + o.changed > 1) {
        why = "--again grades everyone again, --changed the kept results graded under other options, --keep keeps "
              "them: give one of them";
        return false;
    }
    return true;
}

bool contest_wanted(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--contest") == 0 || std::strncmp(argv[i], "--contest=", 10) == 0)
            return true;
    }
    return false;
}
