// What a sandbox shows, as bwrap's words: the host's folders that shown.h chooses,
// a few devices, grade-run itself, and (for a grading) the program, the work folder,
// a compiler's files, the control groups, and the jury's paths masked.
#pragma once
#include "grader/common/protocol.h"
#include "grader/grading/sandbox_config.h"

#include <string>
#include <vector>

// Where grade-run is inside, and where a build's folder is: a build beside the
// tests has their work folders on a disk of their own (grade's caller sees to it).
extern const std::string inside_runner, inside_build;

// Where grade's build folder lies inside, out of the build's sight: the build's own
// is a tmpfs, its files carried in and back by grade-run (run_setup::carried).
extern const std::string inside_carried;

// The folder of the tests' work folders inside, by the kind of their disk.
std::string inside_work(const run_setup& setup);

// bwrap (its path) and its words that make the sandbox, for grade-run as pid 1: what
// any sandbox shows, the probe's too.
std::vector<std::string> bwrap_words(const std::string& bwrap, const std::string& runner);

// bwrap's words before grade-run's own: the sandbox's view of the program, the work
// folder, the test's disk, a compiler's files and the groups; wired, program and
// runner become what grade-run sees inside.
std::vector<std::string> sandbox_words(const sandbox_config& config, run_setup& wired, std::string& program,
                                       std::string& runner);
