// Who takes part in a contest: one entry of the contest folder per contestant,
// a folder with one source file in it or a source file on its own.
#pragma once
#include "grader/verdict/phrases.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The problems of a contestant with nothing to grade, as they begin, in English
// and in the contestants' language: their sheet says why in both.
constexpr words::phrase no_source{"no source", "nicio sursă"};
constexpr words::phrase not_at_top{"no source at the top of the folder (found ",
                                   "nicio sursă în dosarul de sus (găsită "};
constexpr words::phrase several_sources{"several sources: ", "mai multe surse: "};
constexpr words::phrase empty_source{"empty source: ", "sursă goală: "};
// source_most (grading/compile.h), which grade would refuse: no copy of it is made
constexpr words::phrase large_source{"source larger than 64 MiB: ", "sursă mai mare de 64 MiB: "};
constexpr words::phrase unsupported_language{"unsupported language: ", "limbaj neacceptat: "};
constexpr words::phrase known_ones{" (known: ", " (cunoscute: "};
// whatever a link points at (a root-only file, another's source) is not the contestant's to hand in
constexpr words::phrase linked_source{"a link: not graded", "o legătură: nu se notează"};

// A problem as the contestant's Romanian sheet says it.
std::string problem_in_romanian(const std::string& problem);

struct contestant {
    std::string name;       // the bytes of a file name, whatever they are
    std::string source;     // full path of the one source file; "" when there is none
    std::string shown;      // the source as the contest folder holds it: "ana/sol.c", "mihai.py"
    dev_t device = 0;       // the source file as found: only that one is graded
    ino_t inode = 0;
    std::string problem;    // why there is nothing to grade ("no source", "unsupported language: ...")
};

// The extension (".cpp") of a source file of a known language, or "".
std::string source_extension(const std::string& file_name);

// The contestants of dir in name order; ignored gets the entries that are neither.
// False, with why, when dir cannot be read.
bool find_contestants(const std::string& dir, std::vector<contestant>& found, std::vector<std::string>& ignored,
                      std::string& why);

// A name that may stand for a folder of its own under the results folder.
bool usable_name(const std::string& name);
