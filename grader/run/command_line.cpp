/*
 * Splits the serve words in place: both program pointers point into argv, so argv must outlive the
 * two servings.
 */
#include "grader/run/command_line.h"

#include <cstring>

bool read_serve_words(int argc, char** argv, serving& build, serving& sv)
{
    int at = 0;
    if (argc > at && std::strcmp(argv[at], build_word) == 0) {
        int taken = parse_run_words(argc - at - 1, argv + at + 1, build.lim, build.setup);
        if (taken < 0)
            return false;
        at += 1 + taken + 1;
        build.program = argv + at;
        while (at < argc && std::strcmp(argv[at], tests_word) != 0)
            ++at;
        if (at >= argc || build.program == argv + at)
            return false;
        argv[at++] = nullptr;       // the compiler's words end here
    }
    int taken = parse_run_words(argc - at, argv + at, sv.lim, sv.setup);
    // One word is skipped after the taken ones, and another must follow it, or there is no program
    // to run.
    if (taken < 0 || at + taken + 1 >= argc)
        return false;
    sv.program = argv + at + taken + 1;
    return true;
}
