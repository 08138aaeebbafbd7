#include "grader/grading/sandbox.h"

#include "grader/common/cpusets.h"
#include "grader/common/files.h"
#include "grader/common/processes.h"
#include "grader/grading/locate.h"
#include "grader/grading/sandbox_view.h"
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

char helper_path[] = "PATH=/usr/bin:/bin", helper_lang[] = "LANG=C.UTF-8";
char* helper_env[] = {helper_path, helper_lang, nullptr};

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
