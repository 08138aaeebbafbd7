// grade-run: the supervisor of the contestant's runs. It serves one test per line
// that grade writes on command_fd and answers each on report_fd (protocol.h):
//
//   grade-run --serve LIMIT-WORDS -- PROGRAM [ARGS...]
//   grade-run --probe        exits 0: the grader asking whether a sandbox can start us
//
// Each test: a fresh tmpfs as the work folder, control groups for the whole process
// tree, the contestant's own user, no keyring, an empty environment; afterwards every
// process of the test killed, its SysV IPC objects removed and its groups and disk
// thrown away.
#include "grader/files.h"
#include "grader/groups.h"
#include "grader/processes.h"
#include "grader/protocol.h"
#include "spawn/child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// How often the CPU time of a test's group is compared with its limit.
constexpr int poll_ms = 5;
// A test still running after this long has the next one's groups and process made
// meanwhile: joining a group may wait for the kernel (a grace period, some 20 ms,
// once no process has joined one for a while), which is best waited beside a test.
constexpr std::int64_t ahead_us = 5000;
// What a run's own processes add to the count of its user when no group counts it:
// grade-run and the sandbox's init.
constexpr long own_processes = 2;

char contestant_path[] = "PATH=/usr/bin:/bin", contestant_lang[] = "LANG=C.UTF-8";
char* contestant_env[] = {contestant_path, contestant_lang, nullptr};

std::int64_t now_us()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

std::string failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A seccomp filter with jumps to labels, resolved once the program is whole.
struct filter {
    enum label : std::uint32_t { allow, refuse, next_arch };
    std::vector<sock_filter> code;
    std::vector<std::pair<std::size_t, label>> jumps;    // conditional jumps whose true branch goes to a label
    std::size_t arch_check = 0;

    void load(std::uint32_t offset) { code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void refuse_if(std::uint32_t op, std::uint32_t value)
    {
        jumps.emplace_back(code.size(), refuse);
        code.push_back(BPF_JUMP(BPF_JMP | op | BPF_K, value, 0, 0));
    }
    // Refuses call nr when its first argument (an int) is one of values.
    void refuse_call_on(std::uint32_t nr, std::initializer_list<std::uint32_t> values)
    {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, static_cast<std::uint8_t>(values.size() + 2)));
        load(offsetof(struct seccomp_data, args[0]));    // the low half: an int on a little-endian machine
        for (std::uint32_t v : values)
            refuse_if(BPF_JEQ, v);
        jumps.emplace_back(code.size(), allow);
        code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    }
    bool install()
    {
        std::size_t allow_at = code.size(), refuse_at = allow_at + 1;
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
        for (auto [at, to] : jumps) {
            std::size_t target = to == allow ? allow_at : to == refuse ? refuse_at : arch_check;
            std::size_t offset = target - at - 1;
            if (BPF_OP(code[at].code) == BPF_JA)
                code[at].k = static_cast<std::uint32_t>(offset);
            else if (offset <= 255)
                code[at].jt = static_cast<std::uint8_t>(offset);
            else
                return false;
        }
        struct sock_fprog prog = {static_cast<unsigned short>(code.size()), code.data()};
        return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
    }
};

// The contestant's filter. The key management calls are refused, so that no keyring
// carries data from one test to the next (its user outlives the test); so are the
// calls that would signal or limit the supervisor, which may share its user.
bool install_filter(pid_t supervisor)
{
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
    constexpr std::uint32_t native = AUDIT_ARCH_X86_64, compat = AUDIT_ARCH_I386;
    constexpr std::uint32_t compat_keys[] = {286, 287, 288};   // add_key, request_key, keyctl on i386
#else
    constexpr std::uint32_t native = AUDIT_ARCH_AARCH64, compat = AUDIT_ARCH_ARM;
    constexpr std::uint32_t compat_keys[] = {309, 310, 311};
#endif
    auto self = static_cast<std::uint32_t>(supervisor), group = static_cast<std::uint32_t>(-supervisor),
         everyone = static_cast<std::uint32_t>(-1);
    std::uint32_t init = 1;
    filter f;
    f.load(offsetof(struct seccomp_data, arch));
    f.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native, 1, 0));
    f.jumps.emplace_back(f.code.size(), filter::next_arch);
    f.code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    f.load(offsetof(struct seccomp_data, nr));
#if defined(__x86_64__)
    f.refuse_if(BPF_JGE, 0x40000000);     // the x32 calls: no contest program needs them
#endif
    // a pidfd may come from opening /proc/PID: whose it is, the filter cannot see
    for (std::uint32_t nr : {__NR_add_key, __NR_request_key, __NR_keyctl, __NR_pidfd_send_signal})
        f.refuse_if(BPF_JEQ, nr);
    f.refuse_call_on(__NR_kill, {self, group, everyone, init});
    for (std::uint32_t nr : {__NR_tkill, __NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo,
                             __NR_pidfd_open, __NR_prlimit64})
        f.refuse_call_on(nr, {self, init});
    f.jumps.emplace_back(f.code.size(), filter::allow);
    f.code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    // a 32-bit program: its keyring calls refused
    f.arch_check = f.code.size();
    f.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, compat, 1, 0));
    f.jumps.emplace_back(f.code.size(), filter::allow);
    f.code.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0));
    f.load(offsetof(struct seccomp_data, nr));
    for (std::uint32_t nr : compat_keys)
        f.refuse_if(BPF_JEQ, nr);
    return f.install();
#else
    (void)supervisor;
    return false;
#endif
}

// What grade said for every test: the limits, how we are wired in, and the program.
struct serving {
    limits lim;
    run_setup setup;
    char** program = nullptr;
};

struct child_plan {
    const serving* sv;
    const test_group* group;
    const char* dir;        // where a held child goes once released
    char why[256];
};

bool set_limit(int what, rlim_t value)
{
    struct rlimit old;
    if (::getrlimit(what, &old) != 0)
        return false;
    // without privilege a limit may only go down
    if (::geteuid() != 0 && old.rlim_max != RLIM_INFINITY && value > old.rlim_max)
        value = old.rlim_max;
    struct rlimit lim = {value, value};
    return ::setrlimit(what, &lim) == 0;
}

// In the contestant's child: every step that fails is the sandbox's fault.
const char* join_groups(void* arg)
{
    auto* plan = static_cast<child_plan*>(arg);
    return plan->sv->setup.groups != group_kind::none ? join_test_group(*plan->group) : nullptr;
}

// The steps after the groups, just before exec.
const char* limit_contestant(child_plan* plan)
{
    const serving& sv = *plan->sv;
    auto stop = [plan](const char* step) {
        std::snprintf(plan->why, sizeof plan->why, "%s: %s", step, std::strerror(errno));
        return plan->why;
    };
    // With a group its time is the limit and this a backstop; without, this is the limit.
    rlim_t cpu_s = static_cast<rlim_t>((sv.lim.cpu_ms + 999) / 1000) + (sv.setup.groups != group_kind::none ? 1 : 0);
    struct rlimit cpu = {cpu_s, cpu_s + 1};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0)
        return stop("setrlimit CPU");
    if (!set_limit(RLIMIT_FSIZE, sv.lim.fsize_bytes))
        return stop("setrlimit FSIZE");
    if (!set_limit(RLIMIT_CORE, 0))
        return stop("setrlimit CORE");
    if (!set_limit(RLIMIT_STACK, sv.lim.mem_bytes))
        return stop("setrlimit STACK");
    if (!set_limit(RLIMIT_MSGQUEUE, 0))
        return stop("setrlimit MSGQUEUE");
    if (sv.setup.groups == group_kind::none) {
        // no group counts the tree: the user's processes counted
        if (!set_limit(RLIMIT_NPROC, static_cast<rlim_t>(sv.lim.pids + (sv.setup.uid < 0 ? own_processes : 0))))
            return stop("setrlimit NPROC");
    } else if (sv.setup.uid >= 0 && !set_limit(RLIMIT_NPROC, static_cast<rlim_t>(sv.lim.pids))) {
        // a backstop, where the user is the grading's alone
        return stop("setrlimit NPROC");
    }
    if (sv.setup.uid >= 0) {
        auto id = static_cast<uid_t>(sv.setup.uid);
        if (::setgroups(0, nullptr) != 0)
            return stop("setgroups");
        if (::setresgid(id, id, id) != 0)
            return stop("setgid");
        if (::setresuid(id, id, id) != 0)
            return stop("setuid");
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return stop("no_new_privs");
    if (!install_filter(::getppid()))
        return stop("seccomp");
    // Last, as nothing of ours may need memory after it: each process under the memory
    // limit where no group counts the tree.
    if (sv.setup.groups == group_kind::none && !set_limit(RLIMIT_AS, sv.lim.mem_bytes))
        return stop("setrlimit AS");
    return nullptr;
}

// A child started at once.
const char* prepare_contestant(void* arg)
{
    if (const char* why = join_groups(arg))
        return why;
    return limit_contestant(static_cast<child_plan*>(arg));
}

// A held child waits in its groups, still root and without its limits, so that the
// test before it (under the contestant's user) can neither signal nor limit it; it
// takes its folder once released, as the test's tmpfs is mounted only then.
const char* release_contestant(void* arg)
{
    auto* plan = static_cast<child_plan*>(arg);
    if (::chdir(plan->dir) != 0) {
        std::snprintf(plan->why, sizeof plan->why, "chdir: %s", std::strerror(errno));
        return plan->why;
    }
    return limit_contestant(plan);
}

// In a sandbox of our own: kill(-1) reaches every process but its init and ourselves.
void clear_sandbox()
{
    for (int round = 0; round < 2000; ++round) {
        ::kill(-1, SIGKILL);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        bool alive = false;
        for_each_process([&](const process_entry& p) {
            if (p.pid > 1 && p.pid != ::getpid() && p.state != 'Z' && p.state != 'X')
                alive = true;
        });
        if (!alive)
            return;
        struct timespec pause = {0, 200000};
        ::nanosleep(&pause, nullptr);
    }
}

// Removes the SysV IPC objects and POSIX shared memory of the contestant's user (in
// a sandbox: all of them), so that none carries memory or data into the next test.
// (POSIX message queues cannot be made: RLIMIT_MSGQUEUE is 0.)
void remove_ipc(const serving& sv)
{
    const std::string shm = "/dev/shm";
    for (const std::string& name : folder_entries(shm)) {
        struct stat st;
        std::string path = shm + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && (sv.setup.own_sandbox || (sv.setup.uid >= 0 && st.st_uid == sv.setup.uid)))
            remove_tree(path);
    }
    struct kind {
        const char* file;
        int uid_column;
        int (*remove)(int id);
    } kinds[] = {
        {"/proc/sysvipc/shm", 7, [](int id) { return ::shmctl(id, IPC_RMID, nullptr); }},
        {"/proc/sysvipc/msg", 7, [](int id) { return ::msgctl(id, IPC_RMID, nullptr); }},
        {"/proc/sysvipc/sem", 4, [](int id) { return ::semctl(id, 0, IPC_RMID); }},
    };
    for (const kind& k : kinds) {
        FILE* f = std::fopen(k.file, "re");
        if (f == nullptr)
            continue;
        char line[512];
        bool header = true;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (header) {
                header = false;
                continue;
            }
            long column[12] = {};
            int got = 0;
            char* at = line;
            for (char* end; got < 12; ++got, at = end) {
                column[got] = std::strtol(at, &end, 10);
                if (end == at)
                    break;
            }
            // the second column is the id; the owner and the creator follow at uid_column and +2
            long owner = column[k.uid_column], creator = column[k.uid_column + 2];
            if (got > k.uid_column + 2 && (sv.setup.own_sandbox || owner == sv.setup.uid || creator == sv.setup.uid))
                k.remove(static_cast<int>(column[1]));
        }
        std::fclose(f);
    }
}

// A regular file of the work folder, never through a link and never blocking on a
// FIFO; at most most bytes and one more.
bool read_output(const std::string& path, std::string& bytes, std::uint64_t most)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char block[65536];
    bytes.clear();
    while (ok && bytes.size() <= most) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got <= 0)
            break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (bytes.size() > most + 1)
        bytes.resize(most + 1);
    return ok;
}

bool write_file(const std::string& path, const std::string& bytes, long owner)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (owner >= 0)
        ok = ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(owner)) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// Reads what is there on fd into kept, up to stream_kept_bytes, and drops the rest.
// As read(2): above 0 some bytes, 0 the end, below 0 an error in errno.
ssize_t take(int fd, std::string& kept)
{
    char block[16384];
    ssize_t got = ::read(fd, block, sizeof block);
    if (got > 0) {
        std::size_t room = stream_kept_bytes - std::min(stream_kept_bytes, kept.size());
        kept.append(block, std::min(room, static_cast<std::size_t>(got)));
    }
    return got;
}

// Waits for the contestant and, with a group, for every process it started: a test
// ends when its whole tree has ended, or is stopped (the group, or the process group)
// at a limit. Meanwhile it reads the standard output and error (streams[0] and [1],
// -1 once closed), so that the program never blocks on them. A test that runs
// ahead_us has meanwhile called once.
int supervise(pid_t pid, const serving& sv, const test_group& group, std::int64_t start, run_report& r,
              struct rusage& usage, int streams[2], const std::function<void()>& meanwhile)
{
    bool ahead_done = false;
    bool grouped = sv.setup.groups != group_kind::none;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    std::string* kept[2] = {&r.out, &r.err};
    int status = 0;
    bool main_ended = false;
    for (;;) {
        if (!main_ended && ::wait4(pid, &status, WNOHANG, &usage) == pid) {
            main_ended = true;
            if (pidfd >= 0)
                ::close(pidfd);
            pidfd = -1;
        }
        if (main_ended) {
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            if (!grouped || group_tasks(group) <= 0)
                return status;
        }
        // without a pidfd (or once the program ended) this only waits poll_ms
        struct pollfd p[3] = {{pidfd, POLLIN, 0}, {streams[0], POLLIN, 0}, {streams[1], POLLIN, 0}};
        ::poll(p, 3, poll_ms);
        for (int i = 0; i < 2; ++i) {
            if (streams[i] < 0 || (p[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            ssize_t read = take(streams[i], *kept[i]);
            if (read == 0 || (read < 0 && errno != EINTR && errno != EAGAIN))
                streams[i] = -1;
        }
        bool over = false;
        if (!r.cpu_over && grouped && group_cpu_us(group) > sv.lim.cpu_ms * 1000)
            over = r.cpu_over = true;
        std::int64_t ran = now_us() - start;
        if (!r.wall_over && ran > sv.lim.wall_ms * 1000)
            over = r.wall_over = true;
        if (!ahead_done && !main_ended && ran >= ahead_us && meanwhile) {
            ahead_done = true;
            meanwhile();
        }
        if (over) {
            ::kill(-pid, SIGKILL);
            if (grouped)
                kill_test_group(group);
        }
    }
}

// A test's private disk and groups, made before its command comes and thrown away
// after its report has gone: both wait for the kernel a while, and grade meanwhile
// does its own part.
struct test_place {
    bool mounted = false;
    bool grouped = false;
    bool prepared = false;       // its groups and held child made (or tried)
    test_group group;
    child_plan plan{};
    // forked, in its groups (and, unless made beside a test, under its user), waiting to exec
    held_child contestant;
    int out[2] = {-1, -1};       // its standard output and error: pipes we read
    int err[2] = {-1, -1};
    std::string fault;           // why the place could not be made or cleared
};

void close_pipes(test_place& p)
{
    for (int* fd : {&p.out[0], &p.out[1], &p.err[0], &p.err[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

// The contestant's start in dir, its standard output and error on new pipes; false
// (with the place's fault) when the pipes cannot be had.
// Without dir, the child is held while another test runs: it goes to the scratch
// folder, and takes its user and limits, once released.
bool set_up_contestant(const serving& sv, test_place& p, const std::string* dir, child_setup& setup)
{
    p.plan = child_plan{&sv, &p.group, sv.setup.scratch.c_str(), {}};
    setup.own_group = true;
    setup.dir = dir != nullptr ? dir->c_str() : nullptr;
    setup.env = contestant_env;
    setup.prepare = dir != nullptr ? prepare_contestant : join_groups;
    setup.on_release = dir != nullptr ? nullptr : release_contestant;
    setup.prepare_arg = &p.plan;
    close_pipes(p);
    if (::pipe2(p.out, O_CLOEXEC) != 0 || ::pipe2(p.err, O_CLOEXEC) != 0) {
        p.fault = failed("cannot make the pipes of standard output and error");
        close_pipes(p);
        return false;
    }
    give_fd(setup, p.out[1], 1);
    give_fd(setup, p.err[1], 2);
    return true;
}

// Once the child holds them, our copies of the pipes' writing ends go.
void keep_reading_ends(test_place& p)
{
    for (int* fd : {&p.out[1], &p.err[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

// Where the work folder is known ahead (a tmpfs of the test's own), so is everything
// the program needs but its input: its groups and its process, held before exec.
bool disk_ahead(const serving& sv)
{
    return sv.setup.disk != work_disk::folder;
}

// Made during the previous test (beside), or once it is gone with the disk ready.
void prepare_place(const serving& sv, int number, test_place& p, bool beside)
{
    p.prepared = true;
    if (sv.setup.groups != group_kind::none) {
        std::string why;
        p.grouped = make_test_group(sv.lim, sv.setup, "test" + std::to_string(number), p.group, why);
        if (!p.grouped && p.fault.empty())
            p.fault = why;
    }
    if (disk_ahead(sv) && p.fault.empty() && (beside || p.mounted)) {
        child_setup setup;
        if (set_up_contestant(sv, p, beside ? nullptr : &sv.setup.scratch, setup))
            p.contestant = hold_program(setup, sv.program);
        keep_reading_ends(p);
    }
}

// The test's private disk, once the previous test's is gone.
void mount_place(const serving& sv, test_place& p)
{
    if (sv.setup.disk == work_disk::shared_tmpfs) {
        p.mounted = true;       // the sandbox's own tmpfs, emptied after each test
    } else if (sv.setup.disk == work_disk::tmpfs_per_test) {
        char opts[160];
        std::snprintf(opts, sizeof opts, "size=%llu,nr_inodes=%llu,mode=0755,uid=%lld,gid=%lld",
                      static_cast<unsigned long long>(sv.lim.disk_bytes), static_cast<unsigned long long>(sv.lim.inodes),
                      static_cast<long long>(sv.setup.uid >= 0 ? sv.setup.uid : ::getuid()),
                      static_cast<long long>(sv.setup.uid >= 0 ? sv.setup.uid : ::getgid()));
        // on a mount point of its own, never on a folder grade made: a folder that
        // has been a mount point costs milliseconds to remove
        if (::mount("grade-work", sv.setup.scratch.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts) != 0) {
            p.fault = failed("cannot mount the test's tmpfs on " + sv.setup.scratch);
            return;
        }
        p.mounted = true;
    }
}

void make_place(const serving& sv, int number, test_place& p)
{
    mount_place(sv, p);
    if (!p.prepared)
        prepare_place(sv, number, p, false);
}

void clear_place(const serving& sv, test_place& p, std::string& fault)
{
    drop(p.contestant);
    close_pipes(p);
    if (p.grouped)
        kill_test_group(p.group);
    remove_ipc(sv);
    if (p.mounted && sv.setup.disk == work_disk::shared_tmpfs) {
        for (const std::string& name : folder_entries(sv.setup.scratch))
            if (!remove_tree(sv.setup.scratch + "/" + name) && fault.empty())
                fault = failed("cannot empty the work folder");
    } else if (p.mounted && ::umount2(sv.setup.scratch.c_str(), MNT_DETACH) != 0 && fault.empty()) {
        fault = failed("cannot unmount the test's tmpfs");
    }
    std::string why;
    if (p.grouped && !remove_test_group(p.group, why) && fault.empty())
        fault = why;
    p = test_place{};
}

// Runs the program once in place p for the test whose input lies in dir, and leaves
// its output there; meanwhile is the supervisor's to call during a long run.
run_report run_one(const serving& sv, test_place& p, const std::string& dir, const std::string& key,
                   const std::function<void()>& meanwhile)
{
    run_report r;
    r.key = key;
    r.fault = p.fault;
    std::string input, output;
    std::string in_path = dir + "/duodigit.in", out_path = dir + "/duodigit.out";
    std::string run_dir = p.mounted ? sv.setup.scratch : dir;
    std::string run_in = run_dir + "/duodigit.in", run_out = run_dir + "/duodigit.out";
    // Without a private disk the folder is used as it is (a compiler's build folder).
    if (r.fault.empty() && p.mounted && !read_output(in_path, input, 1 << 20))
        r.fault = failed("cannot read " + in_path);
    if (r.fault.empty() && p.mounted && !write_file(run_in, input, sv.setup.uid))
        r.fault = failed("cannot write " + run_in);
    if (!r.fault.empty())
        return r;

    const test_group& group = p.group;
    child_setup setup;
    bool held = p.contestant.pid > 0;
    if (!held && !set_up_contestant(sv, p, &run_dir, setup)) {
        r.fault = p.fault;
        return r;
    }
    // The clock starts at exec: joining the groups may wait for the kernel a while.
    child_start started = held ? release(p.contestant) : start_program(setup, sv.program);
    std::int64_t start = now_us();
    keep_reading_ends(p);
    struct rusage usage = {};
    int streams[2] = {p.out[0], p.err[0]};
    if (started.pid > 0)
        r.status = supervise(started.pid, sv, group, start, r, usage, streams, meanwhile);
    r.wall_us = now_us() - start;
    r.exec_errno = started.exec_errno;
    r.fault = started.fault;
    // nothing of the test lives on: its group, its process group, our orphans
    if (started.pid > 0)
        ::kill(-started.pid, SIGKILL);
    // Every process of the test is in its group, which it may not leave; without a
    // group, everything else in a sandbox of ours, or what has come to us, is the test's.
    if (sv.setup.groups != group_kind::none && !kill_test_group(group))
        r.fault = "processes of the test survive SIGKILL";
    if (sv.setup.groups != group_kind::none)
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    else if (sv.setup.own_sandbox)
        clear_sandbox();
    else
        kill_own_children(2000, 500000);
    // What it wrote just before its end is still in the pipes; whatever else holds
    // them open is not waited for.
    for (int i = 0; i < 2; ++i) {
        if (streams[i] < 0)
            continue;
        ::fcntl(streams[i], F_SETFL, O_NONBLOCK);
        while (take(streams[i], i == 0 ? r.out : r.err) > 0) {
        }
    }
    close_pipes(p);
    if (sv.setup.groups != group_kind::none) {
        std::int64_t cpu = group_cpu_us(group);
        bool killed = false, hit = false;
        group_memory(group, r.mem_kib, killed, hit);
        bool ended_badly = WIFSIGNALED(r.status) || (WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0);
        r.oom = killed || (hit && ended_badly);
        r.cpu_us = cpu >= 0 ? cpu : 0;
        if (cpu < 0 && r.fault.empty())
            r.fault = "cannot read the group's CPU time";
    } else {
        r.cpu_us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
                   usage.ru_stime.tv_usec;
        r.mem_kib = usage.ru_maxrss;
    }
    r.cpu_over = r.cpu_over || r.cpu_us > sv.lim.cpu_ms * 1000;
    if (p.mounted && r.fault.empty() && read_output(run_out, output, sv.lim.fsize_bytes) &&
        !write_file(out_path, output, -1))
        r.fault = failed("cannot keep " + out_path);
    return r;
}

bool write_all(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += static_cast<std::size_t>(put);
    }
    return true;
}

void serve(const serving& sv)
{
    std::string pending;
    char block[512];
    test_place place, next;
    make_place(sv, 0, place);
    for (int number = 0;; ++number) {
        std::size_t eol;
        while ((eol = pending.find('\n')) == std::string::npos) {
            ssize_t got = ::read(command_fd, block, sizeof block);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                std::string ignored;
                clear_place(sv, place, ignored);
                clear_place(sv, next, ignored);
                return;
            }
            pending.append(block, static_cast<std::size_t>(got));
        }
        std::string line = pending.substr(0, eol), dir, key;
        pending.erase(0, eol + 1);
        run_report r;
        if (!parse_command(line, dir, key))
            r.fault = "bad command: " + line;
        else
            r = run_one(sv, place, dir, key,
                        [&] {
                            // without groups the test's end kills every other process of ours
                            if (sv.setup.groups != group_kind::none && disk_ahead(sv))
                                prepare_place(sv, number + 1, next, true);
                        });
        std::string report = stream_header(r.key.empty() ? "-" : r.key, "stdout", r.out.size()) + r.out +
                             stream_header(r.key.empty() ? "-" : r.key, "stderr", r.err.size()) + r.err +
                             report_line(r);
        if (!write_all(report_fd, report))
            return;
        // a place that could not be cleared is the next test's fault to report
        std::string left;
        clear_place(sv, place, left);
        place = std::move(next);
        next = test_place{};
        make_place(sv, number + 1, place);
        if (!left.empty())
            place.fault = "after the previous test: " + left;
    }
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: grade-run --serve LIMITS -- PROGRAM [ARGS...] | grade-run --probe\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0)
        return 0;
    if (argc < 3 || std::strcmp(argv[1], "--serve") != 0)
        usage();
    serving sv;
    int taken = parse_run_words(argc - 2, argv + 2, sv.lim, sv.setup);
    if (taken < 0 || 2 + taken + 1 >= argc)
        usage();
    if (::fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(command_fd, F_SETFD, FD_CLOEXEC) != 0)
        usage();
    // The contestant may share our user (not root): then it must not reach our
    // descriptors or memory through /proc.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    std::signal(SIGPIPE, SIG_IGN);
    sv.program = argv + 2 + taken + 1;
    serve(sv);
    return 0;
}
