/*
 * Ranks the CPUs this process may use, counts the physical cores under them, and gives a grading
 * one CPU marked by a lock file. The ranking joins the affinity mask, the counts of
 * /proc/interrupts and the sysfs topology. claim_cpu and wait_for_cpu lock the same file names in
 * the same per-user folder, so a CPU held through one is busy for the other. The lock descriptor
 * is the claim: the caller keeps it open while the CPU is in use.
 */
#include "grader/common/cpus.h"

#include "grader/common/files.h"
#include "grader/common/slot_locks.h"
#include "grader/common/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sched.h>
#include <set>
#include <unistd.h>

namespace {

// Each CPU's mark in cpu_marks_folder() is named so, with the CPU's number.
const char* const cpu_prefix = "cpu-";

// Interrupts served so far by each CPU, as /proc/interrupts counts them.
std::map<int, unsigned long long> interrupts_by_cpu()
{
    std::string text;
    std::map<int, unsigned long long> count;
    if (!read_whole("/proc/interrupts", text, std::size_t{1} << 22))
        return count;
    // A column's place need not be its CPU number, as offline CPUs have no column: after "CPU0
    // CPU2" the second count belongs to CPU 2.
    std::vector<int> columns;
    std::size_t line_end = text.find('\n');
    for (std::size_t at = text.find("CPU"); at < line_end; at = text.find("CPU", at + 3))
        columns.push_back(std::atoi(text.c_str() + at + 3));
    for (std::size_t from = line_end + 1; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const char* p = text.c_str() + from;
        const char* colon = std::strchr(p, ':');
        if (colon != nullptr && colon < text.c_str() + end) {
            p = colon + 1;
            for (int cpu : columns) {
                char* next = nullptr;
                unsigned long long n = std::strtoull(p, &next, 10);
                // Rows such as ERR hold fewer counts than there are columns; the first word that
                // is no number ends the row.
                if (next == p)
                    break;
                count[cpu] += n;
                p = next;
            }
        }
        from = end + 1;
    }
    return count;
}

// What the CPUs of one physical core share: their list of siblings, or, on a
// kernel without that file, their package and core numbers; "" when unknown.
std::string core_of(int cpu, const std::string& root)
{
    std::string topo = root + "/cpu" + std::to_string(cpu) + "/topology/", siblings, package, core;
    // Threads of one core read the same text here, such as "0,4" for both CPU 0 and CPU 4, so the
    // text serves as the core's key.
    if (read_whole(topo + "thread_siblings_list", siblings) && !trim(siblings).empty())
        return trim(siblings);
    if (read_whole(topo + "core_id", core) && !trim(core).empty()) {
        read_whole(topo + "physical_package_id", package);
        return trim(package) + ":" + trim(core);
    }
    return "";
}

} // namespace

std::string cpu_marks_folder()
{
    return "/run/lock/duodigit-grade-cpus-" + std::to_string(::geteuid());
}

int physical_cores(const std::vector<int>& cpus, const std::string& root)
{
    std::set<std::string> cores;
    int unknown = 0;
    for (int c : cpus) {
        std::string core = core_of(c, root);
        if (core.empty())
            ++unknown;
        else
            cores.insert(core);
    }
    return static_cast<int>(cores.size()) + unknown;
}

int default_jobs(const std::vector<int>& cpus, const std::string& root)
{
    // Eight CPUs on four cores give 3 jobs; a single core gives max(1, 0) = 1.
    return std::max(1, physical_cores(cpus, root) - 1);
}

std::vector<int> cpus_in_order()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
    if (cpus.empty())
        cpus.push_back(0);
    std::map<int, unsigned long long> busy = interrupts_by_cpu();
    // A CPU without a count gets 0 from busy[] and sorts to the front; equal counts keep the order
    // of CPU numbers.
    std::stable_sort(cpus.begin(), cpus.end(), [&](int a, int b) { return busy[a] < busy[b]; });
    std::vector<int> first, rest;
    std::set<std::string> cores;
    for (int c : cpus) {
        // With cores {0,2} and {1,3} and the busy order 2 1 3 0, first becomes 2 1 and rest 3 0,
        // so the result is 2 1 3 0.
        std::string core = core_of(c, sysfs_cpu_root);
        (core.empty() || cores.insert(core).second ? first : rest).push_back(c);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// order must not be empty and slot not negative, for the modulo at the end. A negative lock on
// return means that the CPU is not held.
int claim_cpu(const std::vector<int>& order, const std::vector<int>& in_use, int slot, int& lock)
{
    std::vector<long> free;
    for (int cpu : order)
        if (std::find(in_use.begin(), in_use.end(), cpu) == in_use.end())
            free.push_back(cpu);
    std::string folder = cpu_marks_folder(), why;
    bool marks = lock_folder_ready(folder, 0700, ::geteuid(), why);
    long cpu = -1;
    lock = marks ? lock_first_free(folder, cpu_prefix, free, cpu) : -1;
    if (lock >= 0)
        return static_cast<int>(cpu);
    // without a folder for the marks, the first free here is taken unmarked
    if (!marks && !free.empty())
        return static_cast<int>(free.front());
    // Shared by turns: with order 0 2 1, slot 4 gives index 4 % 3 = 1, CPU 2.
    return order[static_cast<std::size_t>(slot) % order.size()];
}

int wait_for_cpu(int cpu)
{
    std::string folder = cpu_marks_folder(), why;
    if (!lock_folder_ready(folder, 0700, ::geteuid(), why))
        return -1;
    return lock_waiting(folder, cpu_prefix, cpu);
}
