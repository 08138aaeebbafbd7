// Which CPU each grading of a contest runs on.
#pragma once
#include <string>
#include <vector>

// Where the kernel tells each CPU's place, cpuN/topology/ below it.
inline const char* const sysfs_cpu_root = "/sys/devices/system/cpu";

// The CPUs we may use, in the order gradings get them: one of each physical core
// first (two gradings on the threads of one core slow each other down), and among
// those the ones that serve the fewest interrupts first, as a grading's CPU time
// takes in the interrupts served beside it.
std::vector<int> cpus_in_order();

// The physical cores that cpus lie on, as the topology files under root tell
// them: the threads of one core name the same siblings. A CPU whose files are
// missing counts as a core of its own.
int physical_cores(const std::vector<int>& cpus, const std::string& root = sysfs_cpu_root);

// A contest's gradings at once when --jobs is not given: one per physical core,
// less one for the system (the contest's own work, the disk, the terminal), at
// least 1. Two gradings on the threads of one core would slow each other down.
int default_jobs(const std::vector<int>& cpus, const std::string& root = sysfs_cpu_root);

// Where the CPUs in use on the machine are marked, a lock file each: the folder of
// the user we run as.
std::string cpu_marks_folder();

// A CPU for a new grading: the first of order that is not in_use here and that no
// other contest on the machine holds (a lock file per CPU, held through lock
// until the grading ends); when every one is held, one shared, by slot.
int claim_cpu(const std::vector<int>& order, const std::vector<int>& in_use, int slot, int& lock);

// Holds cpu as a grading of a contest holds it, waiting while another holder (a
// contest on the machine) has it: the descriptor that holds it until closed, or -1
// when there is no folder for the marks.
int wait_for_cpu(int cpu);
