// Control groups: one per grading under the grader's own group of each controller
// (grade makes and removes it), one per test inside it (grade-run makes and removes
// it), for memory, process count and CPU time of the test's whole process tree.
#pragma once
#include "grader/common/protocol.h"

#include <cstdint>
#include <string>

// The grader's own groups, where a grading's group may be made; why says otherwise.
// Our own group's folder of a v1 controller (or of v2 when controller is empty); "" when none.
std::string own_group_folder(const std::string& controller);

bool find_own_groups(group_kind& kind, std::string& memory, std::string& pids, std::string& cpu, std::string& why);

// Makes the grading's groups named name under the own ones (removing a stale one of
// the same name first) and points setup at them.
bool make_grading_groups(group_kind kind, const std::string& memory, const std::string& pids,
                         const std::string& cpu, const std::string& name, run_setup& setup, std::string& why);

// Kills every process in dir and below and removes the groups there, dir included.
void remove_group_tree(const char* dir);

// One test's groups (the same folder for all three under v2).
struct test_group {
    group_kind kind = group_kind::none;
    std::string memory, pids, cpu;
};

// Makes the test's groups under the grading's (as setup names them) and sets the limits.
bool make_test_group(const limits& lim, const run_setup& setup, const std::string& name, test_group& g,
                     std::string& why);

// In the child before exec: moves the calling process into the groups; nullptr or why not.
const char* join_test_group(const test_group& g);

// CPU time of the whole group so far, in microseconds; -1 when it cannot be read.
std::int64_t group_cpu_us(const test_group& g);

// Peak memory (with swap where counted) in KiB, and whether the limit was hit: an
// OOM kill, or (hit) a charge that failed.
void group_memory(const test_group& g, std::int64_t& peak_kib, bool& oom_killed, bool& hit);

// Kills every process of the group and waits until none is left; false when some stay.
bool kill_test_group(const test_group& g);

// Removes the test's groups; false with why when one stays.
bool remove_test_group(const test_group& g, std::string& why);

// Writes a control file whole in one write, as the kernel takes it; false (errno
// kept) when it cannot.
bool write_small(const std::string& path, const std::string& text);
