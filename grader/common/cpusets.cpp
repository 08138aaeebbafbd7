/*
 * Turns CPU lists into text and back, and confines processes to those CPUs by a cpuset control
 * group or by affinity. make_cpuset creates and fills the group first; join_cpuset then moves the
 * calling process into the folder it returned through dir. The two pin functions need no group and
 * set only the affinity mask. Functions that prepare things report through a why string, while
 * join_cpuset and pin_to_one_cpu return a fixed text or nullptr and so build no strings.
 */
#include "grader/common/cpusets.h"

#include "grader/common/files.h"
#include "grader/common/groups.h"
#include "grader/common/text.h"
#include "spawn/owned_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The memory nodes the CPUs sit on, from sysfs ("node0" beside each CPU); parent's
// when sysfs does not say.
std::string memory_nodes(const std::vector<int>& cpus, const std::string& parent, const char* mems_file)
{
    // A set, since several CPUs usually share a node and cpu_list_text wants ascending numbers
    // without repeats.
    std::set<int> nodes;
    for (int cpu : cpus)
        for (const std::string& name : folder_entries("/sys/devices/system/cpu/cpu" + std::to_string(cpu)))
            if (name.compare(0, 4, "node") == 0 && name.size() > 4 &&
                name.find_first_not_of("0123456789", 4) == std::string::npos)
                nodes.insert(std::atoi(name.c_str() + 4));
    if (!nodes.empty())
        return cpu_list_text(std::vector<int>(nodes.begin(), nodes.end()));
    std::string text;
    read_whole(parent + "/" + mems_file, text);
    return trim(text);
}

} // namespace

// One turn of the loop takes one number or range and the comma behind it. Success is reached only
// where the text ends right after a number, so an empty text, "3-" and "0-3," all fail.
bool parse_cpu_list(const std::string& text, std::vector<int>& cpus, std::string& why)
{
    std::set<int> found;
    std::size_t at = 0;
    auto number = [&](int& n) {
        std::size_t from = at;
        n = 0;
        // The bound on n stops the digits before an int can overflow: n never passes 999999, and
        // the check below then refuses it.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && n < 100000)
            n = n * 10 + (text[at++] - '0');
        // CPU_SETSIZE is the limit of cpu_set_t, so an accepted number fits the masks that the pin
        // functions fill.
        return at > from && n < CPU_SETSIZE;
    };
    while (at < text.size()) {
        int first = 0, last = 0;
        if (!number(first))
            break;
        last = first;
        if (at < text.size() && text[at] == '-' && (++at, !number(last)))
            break;
        // A reversed range such as 5-2 adds nothing; alone it leaves the set empty and the list is
        // refused.
        for (int c = first; c <= last; ++c)
            found.insert(c);
        if (at == text.size()) {
            cpus.assign(found.begin(), found.end());
            if (!cpus.empty())
                return true;
            break;
        }
        if (text[at++] != ',')
            break;
    }
    why = "--cpus takes a list of CPUs such as 0-3,7, not " + text;
    return false;
}

// Expects ascending numbers. For 0 1 2 3 7, j runs from 0 to 3 and gives "0-3"; i then moves to 4
// and adds ",7".
std::string cpu_list_text(const std::vector<int>& cpus)
{
    std::string text;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1)
            ++j;
        if (!text.empty())
            text += ',';
        text += std::to_string(cpus[i]);
        if (j > i) {
            text += '-';
            text += std::to_string(cpus[j]);
        }
        i = j + 1;
    }
    return text;
}

bool make_cpuset(const std::vector<int>& cpus, const std::string& name, std::string& dir, std::string& why)
{
    // v1 names its files cpuset.cpus and cpuset.mems; v2 the same, once delegated
    std::string parent = own_group_folder("cpuset");
    if (parent.empty()) {
        std::string unified = own_group_folder(""), control;
        read_whole(unified + "/cgroup.subtree_control", control);
        // Spaces on both sides let the search match cpuset as a whole word, also at the start or
        // end of the list.
        std::string words = " ";
        words += trim(control);
        words += ' ';
        if (!unified.empty() && words.find(" cpuset ") != std::string::npos)
            parent = unified;
    }
    if (parent.empty() || ::access(parent.c_str(), W_OK) != 0) {
        why = "no cpuset control group to make here";
        return false;
    }
    dir = parent + "/" + name;
    remove_group_tree(dir.c_str());      // left by a grading that was killed outright
    std::string mems = memory_nodes(cpus, parent, "cpuset.mems");
    // Both files are filled before anyone joins: the kernel refuses a process in a cpuset whose
    // CPUs or memory nodes are empty.
    if (::mkdir(dir.c_str(), 0755) != 0 || !write_small(dir + "/cpuset.cpus", cpu_list_text(cpus)) ||
        !write_small(dir + "/cpuset.mems", mems)) {
        // The message is built before the clean-up, whose own calls may change errno.
        why = "cannot make the cpuset group " + dir + " for CPUs " + cpu_list_text(cpus) + ": " + std::strerror(errno);
        remove_group_tree(dir.c_str());
        dir.clear();
        return false;
    }
    return true;
}

const char* join_cpuset(const char* dir)
{
    char procs[4096];
    int n = std::snprintf(procs, sizeof procs, "%s/cgroup.procs", dir);
    // A path cut off by the buffer is not opened, as it would name another file; it ends in the
    // same error as a failed open.
    owned_fd file(n > 0 && static_cast<std::size_t>(n) < sizeof procs ? ::open(procs, O_WRONLY | O_CLOEXEC) : -1);
    // In cgroup.procs, 0 stands for the process that writes it.
    bool ok = file.valid() && ::write(file.get(), "0", 1) == 1;
    return ok ? nullptr : "cannot join the grading's cpuset";
}

bool pin_to_cpus(const std::vector<int>& cpus, std::string& why)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Each number must lie below CPU_SETSIZE, as parse_cpu_list ensures for its lists.
    for (int c : cpus)
        CPU_SET(c, &set);
    if (::sched_setaffinity(0, sizeof set, &set) == 0)
        return true;
    why = "cannot run on CPUs " + cpu_list_text(cpus) + ": " + std::strerror(errno);
    return false;
}

// cpu must point to a live int; it is read at the time of the call.
const char* pin_to_one_cpu(const void* cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(*static_cast<const int*>(cpu), &one);
    return ::sched_setaffinity(0, sizeof one, &one) == 0 ? nullptr : "sched_setaffinity failed";
}
