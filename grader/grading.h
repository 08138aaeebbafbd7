// One grading's resources and the choices made for it once: what the tests' work
// folder is.
#pragma once
#include "grader/protocol.h"
#include "grader/sandbox.h"

#include <cstdint>

// The work disk of every test: only root mounts a tmpfs for each; bwrap makes one
// for a grading that is not root's, emptied after each test; without both (or
// without a size) the work folder is a plain folder, removed whole.
work_disk choose_work_disk(bool root, isolation iso, std::uint64_t disk_bytes);
