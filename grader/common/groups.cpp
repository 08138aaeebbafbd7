/*
 * Makes, limits, measures and tears down control group folders, under cgroup v1 with one folder
 * per controller or under v2 with one folder for all three. The mount table and the process's own
 * group paths together show where groups may be made; a grading's folders go there and each test's
 * inside those. For one test the order is make, join from the child, read the counters, kill,
 * remove: the counters are files that vanish with the folder, and rmdir works only on a group
 * without processes. State lives in the kernel's files and in the structs passed in.
 */
#include "grader/common/groups.h"

#include "grader/common/files.h"
#include "spawn/owned_fd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How long a group may take to empty after SIGKILL, in rounds of one millisecond.
constexpr int empty_rounds = 2000;

// dir/name into out; false when it does not fit.
bool join_path(char (&out)[4096], const char* dir, const char* name)
{
    int n = std::snprintf(out, sizeof out, "%s/%s", dir, name);
    // snprintf returns the length the whole path needs, so 4095 characters still fit with the NUL,
    // and 4096 or more means the path was cut.
    return n > 0 && static_cast<std::size_t>(n) < sizeof out;
}

void pause_ms(long ms)
{
    // ms must stay below 1000, since nanosleep refuses a nanosecond part of a full second or more.
    struct timespec t = {0, ms * 1000000L};
    ::nanosleep(&t, nullptr);
}

// Up to size - 1 bytes of a small file, NUL-ended; -1 when it cannot be read.
ssize_t read_small(const char* path, char* buf, std::size_t size)
{
    owned_fd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return -1;
    ssize_t got = ::read(file.get(), buf, size - 1);
    file.reset();
    // An empty or failed read leaves "" in buf, but a failed open leaves buf untouched, so a
    // caller must check the result or clear buf beforehand.
    buf[got > 0 ? got : 0] = 0;
    return got;
}

bool control_file_exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// The number after word in text ("oom_kill 3"), or 0.
std::int64_t field(const char* text, const char* word)
{
    std::size_t n = std::strlen(word);
    // The word must start a line and be followed by a space. Looking for "oom_kill" in
    // "oom_kill_disable 0\nunder_oom 0\noom_kill 3" skips the first match, which is followed by
    // '_', and returns 3.
    for (const char* at = std::strstr(text, word); at != nullptr; at = std::strstr(at + 1, word))
        if ((at == text || at[-1] == '\n') && at[n] == ' ')
            return std::strtoll(at + n + 1, nullptr, 10);
    return 0;
}

// -1 stands for a file that is unreadable or empty, so that 0 remains a real reading.
std::int64_t number_in_file(const std::string& path)
{
    char buf[64];
    return read_small(path.c_str(), buf, sizeof buf) > 0 ? std::strtoll(buf, nullptr, 10) : -1;
}

// Sends SIGKILL to every process listed in procs; returns how many were listed.
int kill_listed(const char* procs)
{
    owned_fd file(::open(procs, O_RDONLY | O_CLOEXEC));
    int fd = file.get();
    if (fd < 0)
        return 0;
    char buf[4096];
    int listed = 0;
    // pid and digits outlive each block, so a number split between two reads stays whole: "12"
    // ending one block and "34\n" starting the next give 1234.
    long pid = 0;
    bool digits = false;
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buf[i] >= '0' && buf[i] <= '9') {
                pid = pid * 10 + (buf[i] - '0');
                digits = true;
            } else if (digits) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                ++listed;
                pid = 0;
                digits = false;
            }
        }
    }
    // A last number with no line end after it is still pending here.
    if (digits) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ++listed;
    }
    return listed;
}

// Reads the list anew each round, because a process may have forked before its SIGKILL landed, and
// a killed one stays listed until it has exited. A folder that is already gone counts as empty.
bool empty_group(const char* dir)
{
    char procs[4096];
    if (!join_path(procs, dir, "cgroup.procs"))
        return false;
    for (int round = 0; round < empty_rounds; ++round) {
        if (kill_listed(procs) == 0)
            return true;
        pause_ms(1);
    }
    return false;
}

// A folder that is already gone counts as removed. EBUSY is retried for about 200 ms, since the
// kernel may hold a group briefly after its last process ends; other errors end the attempt at
// once.
bool remove_dir(const char* dir)
{
    for (int round = 0; round < 200; ++round) {
        if (::rmdir(dir) == 0 || errno == ENOENT)
            return true;
        if (errno != EBUSY)
            return false;
        pause_ms(1);
    }
    return false;
}

// The groups below dir first (a group is removed only once empty of groups), then dir.
void remove_tree_at(const char* dir, int depth)
{
    // Bounds the recursion, each level of which keeps a directory open and a 4 KiB path on the
    // stack. The first dir is depth 0.
    if (depth > 8)
        return;
    if (DIR* d = ::opendir(dir)) {
        while (dirent* e = ::readdir(d)) {
            // Plain entries are the kernel's control files, which go with the folder and need no
            // unlink; the dot test keeps "." and ".." from recursing.
            if (e->d_type != DT_DIR || e->d_name[0] == '.')
                continue;
            char sub[4096];
            if (join_path(sub, dir, e->d_name))
                remove_tree_at(sub, depth + 1);
        }
        ::closedir(d);
    }
    char kill_file[4096];
    // Where the kernel offers cgroup.kill (v2), one write kills the whole group at once, forks
    // included. Elsewhere the open fails and empty_group does all the killing, so the result of
    // the write doesn't matter.
    owned_fd killer(join_path(kill_file, dir, "cgroup.kill") ? ::open(kill_file, O_WRONLY | O_CLOEXEC) : -1);
    if (killer.valid()) {
        ssize_t ignored = ::write(killer.get(), "1", 1);
        (void)ignored;
        killer.reset();
    }
    empty_group(dir);
    remove_dir(dir);
}

// The lines of a small proc file.
std::vector<std::string> lines_of(const char* path)
{
    std::vector<std::string> lines;
    FILE* f = std::fopen(path, "re");
    if (f == nullptr)
        return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        lines.push_back(s);
    }
    std::fclose(f);
    return lines;
}

// Empty parts in the middle are kept, which holds field positions steady, while an empty string
// gives no parts at all.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        parts.push_back(part);
    return parts;
}

struct mount_entry {
    std::string root, point, type, options;
};

std::vector<mount_entry> cgroup_mounts()
{
    std::vector<mount_entry> mounts;
    for (const std::string& line : lines_of("/proc/self/mountinfo")) {
        std::vector<std::string> f = split(line, ' ');
        // The number of optional fields before "-" varies, so type and options are counted from
        // the dash. In "36 35 0:30 / /sys/fs/cgroup/memory rw shared:9 - cgroup cgroup rw,memory"
        // the dash is field 7, the type field 8 and the options field 10.
        std::size_t dash = 0;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        // Without a dash, dash equals f.size(), so the second test is true and f[dash + 1] is not
        // reached.
        if (f.size() < 5 || dash + 3 >= f.size() + 0 || (f[dash + 1] != "cgroup" && f[dash + 1] != "cgroup2"))
            continue;
        mounts.push_back({f[3], f[4], f[dash + 1], f[dash + 3]});
    }
    return mounts;
}

// Our own group's folder for a v1 controller (or v2 when controller is empty).
std::string controller_folder(const std::vector<mount_entry>& mounts, const std::string& controller)
{
    for (const std::string& line : lines_of("/proc/self/cgroup")) {
        // "4:memory:/user/a" splits into names "memory" and path "/user/a"; the v2 line,
        // "0::/user/a", has empty names. Colons after the second belong to the path.
        std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        std::string names = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
        std::vector<std::string> list = split(names, ',');
        bool wanted = controller.empty() ? names.empty() : std::find(list.begin(), list.end(), controller) != list.end();
        if (!wanted)
            continue;
        for (const mount_entry& m : mounts) {
            bool right_kind = controller.empty() ? m.type == "cgroup2" : m.type == "cgroup";
            std::vector<std::string> opts = split(m.options, ',');
            if (!right_kind || (!controller.empty() && std::find(opts.begin(), opts.end(), controller) == opts.end()))
                continue;
            // root is the part of the hierarchy that this mount shows. With root "/" the path is
            // appended whole; with root "/box" and path "/box/x" only "/x" goes after the mount
            // point. A path outside root leaves the next mount to be tried.
            if (m.root == "/")
                return m.point + (path == "/" ? "" : path);
            if (path.compare(0, m.root.size(), m.root) == 0)
                return m.point + path.substr(m.root.size());
        }
    }
    return "";
}

bool usable(const std::string& dir)
{
    // Making groups needs write permission on the folder, and cgroup.procs shows that it is a
    // control group and not a plain directory.
    return !dir.empty() && ::access(dir.c_str(), W_OK) == 0 && control_file_exists(dir + "/cgroup.procs");
}

} // namespace

bool write_small(const std::string& path, const std::string& text)
{
    owned_fd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.valid())
        return false;
    bool ok = ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Closing the file may change errno, which callers use to say why the write failed.
    int e = errno;
    file.reset();
    errno = e;
    return ok;
}

std::string own_group_folder(const std::string& controller)
{
    return controller_folder(cgroup_mounts(), controller);
}

bool find_own_groups(group_kind& kind, std::string& memory, std::string& pids, std::string& cpu, std::string& why)
{
    // v1 is tried first and needs all three controllers usable; v2 is the second choice. The three
    // paths are overwritten even when the result is false.
    std::vector<mount_entry> mounts = cgroup_mounts();
    memory = controller_folder(mounts, "memory");
    pids = controller_folder(mounts, "pids");
    cpu = controller_folder(mounts, "cpuacct");
    if (usable(memory) && usable(pids) && usable(cpu)) {
        kind = group_kind::v1;
        return true;
    }
    std::string unified = controller_folder(mounts, "");
    char control[256] = {};
    if (usable(unified)) {
        read_small((unified + "/cgroup.subtree_control").c_str(), control, sizeof control);
        // The line end is cut off first, or the last word would be "pids\n" and not match. A
        // failed read leaves control all zero, hence no words.
        std::vector<std::string> on = split(std::string(control).substr(0, std::strcspn(control, "\n")), ' ');
        if (std::find(on.begin(), on.end(), "memory") != on.end() &&
            std::find(on.begin(), on.end(), "pids") != on.end()) {
            kind = group_kind::v2;
            memory = pids = cpu = unified;
            return true;
        }
    }
    kind = group_kind::none;
    why = "no control groups to make here (cgroup v1 memory, pids and cpuacct, or cgroup v2 with memory and pids "
          "delegated, writable by us)";
    return false;
}

bool make_grading_groups(group_kind kind, const std::string& memory, const std::string& pids,
                         const std::string& cpu, const std::string& name, run_setup& setup, std::string& why)
{
    std::vector<std::string> made;
    for (const std::string& base : kind == group_kind::v1 ? std::vector<std::string>{memory, pids, cpu}
                                                           : std::vector<std::string>{memory}) {
        std::string dir = base + "/" + name;
        // mkdir fails on a folder that exists, so a leftover has to go first.
        remove_group_tree(dir.c_str());      // left by a grading that was killed outright
        if (::mkdir(dir.c_str(), 0755) != 0) {
            // why is filled before the clean-up, whose own calls may change errno.
            why = system_error("cannot make the control group " + dir);
            for (const std::string& d : made)
                remove_group_tree(d.c_str());
            return false;
        }
        made.push_back(dir);
    }
    if (kind == group_kind::v2) {
        // Under v2 a test's group gets memory and pids files only if its parent enables those
        // controllers. Each is written separately so that a refused "+cpu", which is tolerated,
        // doesn't take the others with it: cpu.stat reports usage without that controller.
        for (const char* c : {"+memory", "+pids", "+cpu"})
            if (!write_small(made[0] + "/cgroup.subtree_control", c) && std::strcmp(c, "+cpu") != 0) {
                why = system_error("cannot enable " + std::string(c + 1) + " in " + made[0]);
                remove_group_tree(made[0].c_str());
                return false;
            }
    }
    setup.groups = kind;
    setup.memory_group = made[0];
    // Under v2 all three names point at the one folder, so later code can use them without asking
    // the kind.
    setup.pids_group = kind == group_kind::v1 ? made[1] : made[0];
    setup.cpu_group = kind == group_kind::v1 ? made[2] : made[0];
    return true;
}

void remove_group_tree(const char* dir)
{
    remove_tree_at(dir, 0);
}

bool make_test_group(const limits& lim, const run_setup& setup, const std::string& name, test_group& g,
                     std::string& why)
{
    // g names its folders before any is made, so after a failure remove_test_group can still be
    // given g; it treats those never made as removed.
    g = test_group{};
    g.kind = setup.groups;
    g.memory = setup.memory_group + "/" + name;
    g.pids = setup.pids_group + "/" + name;
    g.cpu = setup.cpu_group + "/" + name;
    std::vector<std::string> dirs = {g.memory};
    if (g.kind == group_kind::v1)
        dirs.insert(dirs.end(), {g.pids, g.cpu});
    for (const std::string& d : dirs) {
        remove_group_tree(d.c_str());
        if (::mkdir(d.c_str(), 0755) != 0) {
            why = system_error("cannot make the control group " + d);
            return false;
        }
    }
    std::string mem = std::to_string(lim.mem_bytes), pids = std::to_string(lim.pids);
    struct setting {
        std::string file, value;
        bool optional;      // swap is counted only where the kernel accounts it
    };
    std::vector<setting> settings;
    // Order matters under v1: the kernel refuses a memsw limit below the memory limit, which
    // starts out unlimited. memsw counts memory and swap together, so giving both the same number
    // leaves no extra room in swap; v2 counts swap alone, hence "0".
    if (g.kind == group_kind::v1)
        settings = {{g.memory + "/memory.limit_in_bytes", mem, false},
                    {g.memory + "/memory.memsw.limit_in_bytes", mem, true},
                    {g.pids + "/pids.max", pids, false}};
    else
        settings = {{g.memory + "/memory.max", mem, false},
                    {g.memory + "/memory.swap.max", "0", true},
                    {g.memory + "/pids.max", pids, false}};
    for (const setting& s : settings) {
        // Only a missing file is excused; an optional one that exists must take its value.
        if (s.optional && !control_file_exists(s.file))
            continue;
        if (!write_small(s.file, s.value)) {
            why = system_error("cannot write " + s.value + " to " + s.file);
            return false;
        }
    }
    return true;
}

const char* join_test_group(const test_group& g)
{
    // Writing "0" to cgroup.procs moves the writing process itself. Paths are built on the stack
    // and the error is a literal, so nothing is allocated here between fork and exec.
    const std::string* dirs[] = {&g.memory, &g.pids, &g.cpu};
    int count = g.kind == group_kind::v1 ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        char procs[4096];
        owned_fd file(join_path(procs, dirs[i]->c_str(), "cgroup.procs") ? ::open(procs, O_WRONLY | O_CLOEXEC) : -1);
        if (!file.valid() || ::write(file.get(), "0", 1) != 1)
            return "cannot join the test's control group";
    }
    return nullptr;
}

std::int64_t group_cpu_us(const test_group& g)
{
    if (g.kind == group_kind::v1) {
        std::int64_t ns = number_in_file(g.cpu + "/cpuacct.usage");
        // cpuacct.usage counts nanoseconds: 1234567 becomes 1234 microseconds.
        return ns < 0 ? -1 : ns / 1000;
    }
    char buf[1024];
    if (read_small((g.cpu + "/cpu.stat").c_str(), buf, sizeof buf) <= 0)
        return -1;
    return field(buf, "usage_usec");
}

void group_memory(const test_group& g, std::int64_t& peak_kib, bool& oom_killed, bool& hit)
{
    char buf[2048];
    if (g.kind == group_kind::v1) {
        std::string swap = g.memory + "/memory.memsw.max_usage_in_bytes";
        // One choice decides both the peak and the failure counter, so the two describe the same
        // limit.
        bool with_swap = control_file_exists(swap);
        std::int64_t peak = number_in_file(with_swap ? swap : g.memory + "/memory.max_usage_in_bytes");
        peak_kib = peak > 0 ? peak / 1024 : 0;
        oom_killed = read_small((g.memory + "/memory.oom_control").c_str(), buf, sizeof buf) > 0 &&
                     field(buf, "oom_kill") > 0;
        hit = number_in_file(g.memory + (with_swap ? "/memory.memsw.failcnt" : "/memory.failcnt")) > 0;
        return;
    }
    std::int64_t peak = number_in_file(g.memory + "/memory.peak");
    // An unreadable peak (-1) is reported as 0 KiB, not as an error.
    peak_kib = peak > 0 ? peak / 1024 : 0;
    bool read = read_small((g.memory + "/memory.events").c_str(), buf, sizeof buf) > 0;
    oom_killed = read && field(buf, "oom_kill") > 0;
    hit = read && field(buf, "max") > 0;
}

bool kill_test_group(const test_group& g)
{
    if (g.kind == group_kind::v2)
        write_small(g.pids + "/cgroup.kill", "1");
    // The pids group's list is enough under v1 too, since a test joins all three groups and its
    // children inherit them.
    return empty_group(g.pids.c_str());
}

bool remove_test_group(const test_group& g, std::string& why)
{
    std::vector<std::string> dirs = {g.memory};
    if (g.kind == group_kind::v1)
        dirs.insert(dirs.end(), {g.pids, g.cpu});
    bool ok = true;
    // Goes on after a failure so that one stuck folder doesn't keep the others; why then tells of
    // the last failure. Nothing is killed here, so kill_test_group must come first.
    for (const std::string& d : dirs)
        if (!remove_dir(d.c_str())) {
            why = system_error("cannot remove the control group " + d);
            ok = false;
        }
    return ok;
}
