// The CPUs a grading runs on. As root, a cpuset control group of its own (cgroup v1,
// or v2 where the cpuset controller is delegated) holding those CPUs and their memory
// nodes: grade makes it, grade-run puts the compiler's and every test's processes in
// it, and nothing inside can leave it (sched_setaffinity inside is bounded by it).
// Where none can be made (not root), the affinity alone, which the contestant's
// filter keeps it from changing.
//
// For a caller that schedules gradings (a contest): give each grade its CPUs with
// --cpus (cpu_list_text), and hold them with claim_cpu (cpus.h) meanwhile.
#pragma once
#include <string>
#include <vector>

// "0-3,7" into 0 1 2 3 7 (sorted, no repeats); false with why on a malformed list.
bool parse_cpu_list(const std::string& text, std::vector<int>& cpus, std::string& why);

// The list as the kernel writes it: "0-3,7".
std::string cpu_list_text(const std::vector<int>& cpus);

// Makes the cpuset group name under our own (a stale one of that name removed first)
// holding cpus and the memory nodes they sit on; dir is its folder. False with why
// where no cpuset can be made here.
bool make_cpuset(const std::vector<int>& cpus, const std::string& name, std::string& dir, std::string& why);

// Moves the calling process into the cpuset group dir; nullptr or why not. Only
// async-signal-safe calls: it runs in a child between fork and exec.
const char* join_cpuset(const char* dir);

// Pins the calling process (and what it starts) to cpus; false with why.
bool pin_to_cpus(const std::vector<int>& cpus, std::string& why);

// Pins the calling process to the one CPU *cpu (an int); nullptr or why not. Only
// async-signal-safe calls: it runs in a child between fork and exec.
const char* pin_to_one_cpu(const void* cpu);
