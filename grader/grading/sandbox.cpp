#include "grader/grading/sandbox.h"

#include "grader/common/cpusets.h"
#include "grader/common/files.h"
#include "grader/common/processes.h"
#include "grader/grading/jury.h"
#include "grader/grading/locate.h"
#include "spawn/child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

volatile pid_t running_sandboxes[most_sandboxes];

namespace {

// How long grade-run may take to end by itself once told to.
constexpr long long end_wait_ms = 2000;

// Inside the sandbox everything of ours stands under one folder: bwrap would make
// the folders above a host path for root alone. What is grade-run's alone (itself,
// the tests' folders, the groups) lies under a read-only tmpfs of mode 000, which no
// run can enter; the compiler's build folder is its own, beside it.
const std::string inside_supervisor = "/grade/supervisor", inside_runner = inside_supervisor + "/run",
                  inside_groups = inside_supervisor + "/groups", inside_scratch = "/grade/test";

std::string inside_work(const run_setup& setup)
{
    return setup.disk != work_disk::folder ? inside_supervisor + "/work" : "/grade/work";
}

// A build's folder, where a run's work folder is when it is a plain folder: a build
// beside the tests has their work folders on a disk of their own (grade's caller
// sees to it).
const std::string inside_build = "/grade/work";

// What the sandbox shows of the host, read-only: /usr, bound, and the folders beside
// it, each bound too unless it is a link into /usr on the host (a merged /usr). Such
// a link is made the same inside, which costs bwrap no mount, nor each test's world
// one to copy, and shows the same files.
struct shown_folder {
    std::string path;
    std::string link;       // what the link says; "": bound
};

const std::vector<shown_folder>& shown_folders()
{
    static const std::vector<shown_folder> shown = [] {
        const std::string usr = "/usr";
        std::vector<shown_folder> found = {{usr, ""}};
        for (const char* dir : {"/lib", "/lib64", "/lib32", "/bin"}) {
            shown_folder f = {dir, ""};
            char link[4096];
            ssize_t n = ::readlink(dir, link, sizeof link - 1);
            std::string target = absolute(dir);
            if (n > 0 && target.compare(0, usr.size() + 1, usr + "/") == 0)
                f.link.assign(link, static_cast<std::size_t>(n));
            found.push_back(f);
        }
        return found;
    }();
    return shown;
}

// The folders bound, where the jury's paths below them must be masked.
std::vector<std::string> bound_folders()
{
    std::vector<std::string> bound;
    for (const shown_folder& f : shown_folders())
        if (f.link.empty())
            bound.push_back(f.path);
    return bound;
}

char helper_path[] = "PATH=/usr/bin:/bin", helper_lang[] = "LANG=C.UTF-8";
char* helper_env[] = {helper_path, helper_lang, nullptr};

std::vector<std::string> bwrap_words(const std::string& bwrap, const std::string& runner)
{
    // grade-run is the sandbox's pid 1 (it reaps what the tests leave anyway): bwrap's
    // own would end after bwrap, and come to us to be sought among all processes
    std::vector<std::string> w = {bwrap, "--unshare-pid", "--unshare-net", "--unshare-ipc", "--unshare-uts",
                                  "--as-pid-1", "--die-with-parent", "--new-session"};
    // Root keeps the real user ids, so that grade-run can drop to the slot's user;
    // anyone else needs a user namespace to make the others. grade-run then keeps,
    // inside that namespace alone, what it needs to give each test a world of its
    // own (mounts, namespaces, a loopback) and to reach its own folder; the
    // contestant's start drops them.
    if (::geteuid() != 0)
        w.insert(w.end(), {"--unshare-user", "--cap-add", "CAP_SYS_ADMIN", "--cap-add", "CAP_NET_ADMIN", "--cap-add",
                           "CAP_DAC_READ_SEARCH"});
    for (const shown_folder& f : shown_folders()) {
        if (!f.link.empty())
            w.insert(w.end(), {"--symlink", f.link, f.path});
        else
            w.insert(w.end(), {f.path == "/usr" ? "--ro-bind" : "--ro-bind-try", f.path, f.path});
    }
    // bwrap's own --dev would put grade-run in a second user namespace, which may not
    // mount in the sandbox's: the few devices a program needs, bound one by one
    w.insert(w.end(), {"--proc", "/proc", "--perms", "0755", "--dir", "/dev", "--perms", "0755", "--dir", "/dev/shm"});
    for (const char* dev : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
        w.insert(w.end(), {"--dev-bind", dev, dev});
    const char* const links[][2] = {{"/proc/self/fd", "/dev/fd"}, {"/proc/self/fd/0", "/dev/stdin"},
                                    {"/proc/self/fd/1", "/dev/stdout"}, {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& link : links)
        w.insert(w.end(), {"--symlink", link[0], link[1]});
    w.insert(w.end(), {"--perms", "0755", "--dir", "/grade", "--perms", "0000", "--tmpfs", inside_supervisor,
                       "--ro-bind", runner, inside_runner});
    return w;
}

std::vector<char*> as_argv(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// In grade-run's child before exec: on the CPU of its sandbox, where its tests run,
// and not beside another sandbox's test.
const char* pin_to_cpu(void* arg)
{
    return pin_to_one_cpu(arg);
}

// In a child of ours: joins the group whose cgroup.procs is arg, and ends.
int join_and_end(void* arg)
{
    int fd = ::open(static_cast<const char*>(arg), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, "0", 1);
        (void)ignored;
        ::close(fd);
    }
    return 0;
}

// The kernel makes the first process to join a control group after a quiet while
// wait a grace period (some 20 ms here), and every join soon after none: a process
// that joins the grading's group (or, under v2, tries: it may hold none) while bwrap
// starts takes that wait off the first test. Reaped once it has ended.
pid_t warm_groups(const run_setup& wanted)
{
    if (wanted.groups == group_kind::none)
        return -1;
    std::string procs = wanted.memory_group + "/cgroup.procs";
    child_setup setup;
    return start_function(setup, join_and_end, procs.data()).pid;
}

void reap_warm(sandbox& box)
{
    if (box.warm > 0)
        reap(box.warm);
    box.warm = -1;
}

// bwrap's words before grade-run's own: the sandbox's view of the program, the work
// folder, the test's disk, a compiler's files and the groups; wired, program and
// runner become what grade-run sees inside.
std::vector<std::string> sandbox_words(const sandbox_config& config, run_setup& wired, std::string& program, std::string& runner)
{
    std::vector<std::string> words = bwrap_words(find_on_path("bwrap"), config.runner);
    std::string inside_program = "/grade/" + config.name;
    if (!program.empty())
        words.insert(words.end(), {"--ro-bind", program, inside_program});
    // grade-run's alone: no test's world shows it (grader/run/world.h)
    words.insert(words.end(), {"--bind", config.base, inside_work(wired)});
    if (config.build.wanted)
        words.insert(words.end(), {"--bind", config.build.base, inside_build});
    words.insert(words.end(), {"--perms", "0755", "--dir", inside_scratch});
    if (wired.disk != work_disk::folder)
        wired.scratch = inside_scratch;
    // bwrap would make the folders above a file for root alone
    std::vector<std::string> made;
    for (const std::string& file : config.binds) {
        for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
            std::string dir = file.substr(0, slash);
            if (std::find(made.begin(), made.end(), dir) == made.end()) {
                words.insert(words.end(), {"--perms", "0755", "--dir", dir});
                made.push_back(dir);
            }
        }
        words.insert(words.end(), {"--ro-bind-try", file, file});
    }
    // the jury's paths under what is shown, masked there; all of them checked
    std::vector<std::string> shown = bound_folders();
    shown.insert(shown.end(), config.binds.begin(), config.binds.end());
    std::vector<std::string> views = jury_views(config.jury, shown), masks = mask_words(views, config.mask_file);
    words.insert(words.end(), masks.begin(), masks.end());
    wired.hidden = views;
    for (const std::string& path : config.jury)
        if (std::find(views.begin(), views.end(), path) == views.end())
            wired.hidden.push_back(path);
    if (wired.groups != group_kind::none || !wired.cpuset_group.empty())
        words.insert(words.end(), {"--perms", "0700", "--dir", inside_groups});
    if (!wired.cpuset_group.empty()) {
        words.insert(words.end(), {"--bind", wired.cpuset_group, inside_groups + "/cpuset"});
        wired.cpuset_group = inside_groups + "/cpuset";
    }
    if (wired.groups != group_kind::none) {
        std::vector<std::pair<std::string*, std::string>> groups = {
            {&wired.memory_group, "memory"}, {&wired.pids_group, "pids"}, {&wired.cpu_group, "cpu"}};
        if (wired.groups == group_kind::v2)
            groups.resize(1);
        for (auto& [dir, name] : groups) {
            words.insert(words.end(), {"--bind", *dir, inside_groups + "/" + name});
            *dir = inside_groups + "/" + name;
        }
        if (wired.groups == group_kind::v2)
            wired.pids_group = wired.cpu_group = wired.memory_group;
    }
    // nothing of bwrap's own is writable: each test's tmpfs is the only place
    words.insert(words.end(), {"--remount-ro", inside_supervisor, "--remount-ro", "/", "--"});
    if (!program.empty())
        program = inside_program;
    runner = inside_runner;
    wired.own_sandbox = true;
    return words;
}

bool start_sandbox(sandbox& box, std::string& why)
{
    int to_box[2], from_box[2];
    if (::pipe2(to_box, O_CLOEXEC) != 0) {
        why = system_error("cannot start grade-run: pipe");
        return false;
    }
    if (::pipe2(from_box, O_CLOEXEC) != 0) {
        why = system_error("cannot start grade-run: pipe");
        ::close(to_box[0]);
        ::close(to_box[1]);
        return false;
    }
    run_setup wired = box.config.setup;
    std::vector<std::string> words;
    std::string program = box.config.program.empty() ? "" : box.config.program[0], runner = box.config.runner;
    if (box.config.iso == isolation::bubblewrap)
        words = sandbox_words(box.config, wired, program, runner);
    words.insert(words.end(), {runner, "--serve"});
    if (box.config.build.wanted) {
        // its one run in its folder, wired in as the tests are
        run_setup built = wired;
        built.disk = work_disk::folder;
        built.scratch.clear();
        built.runs = 1;
        built.tmpdir = box.config.build.tmpdir;
        if (box.config.iso == isolation::bubblewrap) {
            built.unmount = {inside_build};
            built.unmount.insert(built.unmount.end(), box.config.binds.begin(), box.config.binds.end());
        }
        words.push_back(build_word);
        for (const std::string& w : run_words(box.config.build.lim, built))
            words.push_back(w);
        words.push_back("--");
        words.insert(words.end(), box.config.build.command.begin(), box.config.build.command.end());
        words.push_back(tests_word);
    }
    for (const std::string& w : run_words(box.config.lim, wired))
        words.push_back(w);
    words.push_back("--");
    words.insert(words.end(), box.config.run_prefix.begin(), box.config.run_prefix.end());
    if (!program.empty()) {
        words.push_back(program);
        words.insert(words.end(), box.config.program.begin() + 1, box.config.program.end());
    }

    child_setup setup;
    setup.own_group = true;
    setup.env = helper_env;
    if (box.config.cpu >= 0) {
        setup.prepare = pin_to_cpu;
        setup.prepare_arg = &box.config.cpu;
    }
    give_fd(setup, from_box[1], report_fd);
    give_fd(setup, to_box[0], command_fd);
    auto argv = as_argv(words);
    child_start started = start_program(setup, argv.data());
    // after bwrap, which takes some ten milliseconds to reach grade-run: a fork of
    // ours takes one
    if (box.warm <= 0)
        box.warm = warm_groups(box.config.setup);
    ::close(to_box[0]);
    ::close(from_box[1]);
    box.commands = to_box[1];
    box.reports = from_box[0];
    box.pending.clear();
    box.pid = started.pid;
    if (started.pid > 0)
        running_sandboxes[box.config.slot] = started.pid;
    if (started.pid <= 0) {
        why = "cannot start grade-run: " +
              (started.fault.empty() ? std::string(std::strerror(started.exec_errno)) : started.fault);
        ::close(box.commands);
        ::close(box.reports);
        return false;
    }
    return true;
}

// Reads one report line into line; false when grade-run ended, hung or we were stopped.
bool read_line(int fd, std::string& pending, long long backstop_ms, std::string& line)
{
    char block[16384];
    for (;;) {
        std::size_t eol = pending.find('\n');
        if (eol != std::string::npos) {
            line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            return true;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(backstop_ms));
        if (ready < 0 && errno == EINTR)
            return false;       // a signal to stop: the caller ends the grading
        if (ready <= 0)
            return false;
        ssize_t got = ::read(fd, block, sizeof block);
        if (got <= 0)
            return false;
        pending.append(block, static_cast<std::size_t>(got));
    }
}

// Reads exactly length bytes into bytes; false when grade-run ended, hung or we were stopped.
bool read_bytes(int fd, std::string& pending, long long backstop_ms, std::size_t length, std::string& bytes)
{
    char block[16384];
    while (pending.size() < length) {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(backstop_ms)) <= 0)
            return false;
        ssize_t got = ::read(fd, block, sizeof block);
        if (got <= 0)
            return false;
        pending.append(block, static_cast<std::size_t>(got));
    }
    bytes = pending.substr(0, length);
    pending.erase(0, length);
    return true;
}

std::string new_key()
{
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return "";
    char hex[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return hex;
}

} // namespace

pid_t start_probe(const std::string& runner, std::string& why)
{
    std::string bwrap = find_on_path("bwrap");
    if (bwrap.empty()) {
        why = "bwrap is not installed (Debian package bubblewrap)";
        return -1;
    }
    auto words = bwrap_words(bwrap, runner);
    words.insert(words.end(), {"--", inside_runner, "--probe"});
    auto argv = as_argv(words);
    child_setup setup;
    setup.own_group = true;
    setup.env = helper_env;
    child_start started = start_program(setup, argv.data());
    if (started.pid <= 0)
        why = "bwrap may not make namespaces here";
    return started.pid;
}

isolation probe_outcome(pid_t probe, std::string& why)
{
    if (probe <= 0 || exit_code(reap(probe)) != 0) {
        why = "bwrap may not make namespaces here";
        return isolation::none;
    }
    return isolation::bubblewrap;
}

isolation probe_isolation(const std::string& runner, std::string& why)
{
    pid_t probe = start_probe(runner, why);
    return probe > 0 ? probe_outcome(probe, why) : isolation::none;
}

void kill_running_sandboxes()
{
    for (volatile pid_t& pid : running_sandboxes)
        if (pid > 0)
            ::kill(-pid, SIGKILL);
}

void become_subreaper()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

void stop_sandbox(sandbox& box)
{
    reap_warm(box);
    if (box.probe > 0) {
        ::kill(-box.probe, SIGKILL);
        reap(box.probe);
        box.probe = -1;
    }
    if (box.pid <= 0)
        return;
    ::close(box.commands);
    ::close(box.reports);
    ::kill(-box.pid, SIGKILL);
    reap(box.pid);
    box.pid = -1;
    running_sandboxes[box.config.slot] = 0;
    // Should grade-run have died first, what it started has come to us.
    if (box.config.sweeps)
        kill_own_children(200, 1000000);
}

void end_sandbox(sandbox& box)
{
    // grade-run ends once its commands do, and its sandbox with it: bwrap's own
    // processes, killed instead, would leave one of theirs to be sought among all
    int ended = box.pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, box.pid, 0)) : -1;
    if (ended >= 0) {
        ::close(box.commands);
        box.commands = -1;
        struct pollfd p = {ended, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(end_wait_ms));
        ::close(ended);
    }
    stop_sandbox(box);
}

bool open_sandbox(sandbox& box, std::string& why)
{
    return box.pid > 0 || start_sandbox(box, why);
}

namespace {

// One run in dir as grade-run sees it, under lim.
bool run_in(sandbox& box, const std::string& dir, const limits& lim, run_report& r, std::string& why)
{
    // grade-run keeps the limits itself; this is only a backstop should it hang.
    long long backstop_ms = lim.wall_ms + 10000;
    if (box.pid <= 0 && !start_sandbox(box, why))
        return false;
    std::string key = new_key();
    if (key.empty()) {
        why = "no random key for the test";
        return false;
    }
    std::string command = command_line(dir, key), line;
    bool sent = ::write(box.commands, command.data(), command.size()) == static_cast<ssize_t>(command.size());
    std::string out, err, stream_key, stream;
    std::size_t length = 0;
    bool heard = sent && read_line(box.reports, box.pending, backstop_ms, line);
    // the program's streams come first, each as a header line and its bytes
    while (heard && parse_stream_header(line, stream_key, stream, length)) {
        if (stream_key != key || !read_bytes(box.reports, box.pending, backstop_ms, length, stream == "stdout" ? out : err))
            break;
        heard = read_line(box.reports, box.pending, backstop_ms, line);
    }
    if (!heard) {
        why = "grade-run reported nothing";
        stop_sandbox(box);      // a sandbox that failed once is not trusted again
        return false;
    }
    if (!parse_report(line, r) || r.key != key) {
        why = "a report that does not belong to this test: " + line.substr(0, 120);
        stop_sandbox(box);
        return false;
    }
    r.out = out;
    r.err = err;
    if (box.warm > 0 && ::waitpid(box.warm, nullptr, WNOHANG) == box.warm)
        box.warm = -1;
    return true;
}

} // namespace

bool run_test(sandbox& box, const std::string& name, run_report& r, std::string& why)
{
    std::string dir = (box.config.iso == isolation::bubblewrap ? inside_work(box.config.setup) : box.config.base) + "/" + name;
    return run_in(box, dir, box.config.lim, r, why);
}

bool run_build(sandbox& box, run_report& r, std::string& why)
{
    std::string dir = (box.config.iso == isolation::bubblewrap ? inside_build : box.config.build.base) + "/build";
    return run_in(box, dir, box.config.build.lim, r, why);
}
