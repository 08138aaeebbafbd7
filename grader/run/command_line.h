// grade-run's command line, as grade makes it (grader/common/protocol.h):
//   --serve [--build LIMIT-WORDS -- COMPILER [ARGS...] --tests] LIMIT-WORDS -- PROGRAM [ARGS...]
#pragma once
#include "grader/run/contestant.h"

// Reads the words after "--serve" (argv[0] is the first of them) into the build's
// serving (its program left null without a build) and the tests'; false when they
// are not such words. The compiler's words end with a null where "--tests" stood.
bool read_serve_words(int argc, char** argv, serving& build, serving& sv);
