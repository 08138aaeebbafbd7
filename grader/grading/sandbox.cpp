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
#include <utility>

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
    owned_fd procs(::open(static_cast<const char*>(arg), O_WRONLY | O_CLOEXEC));
    if (procs.valid()) {
        ssize_t ignored = ::write(procs.get(), "0", 1);
        (void)ignored;
    }
    return 0;
}

// The kernel makes the first process to join a control group after a quiet while
// wait a grace period (some 20 ms here), and every join soon after none: a process
// that joins the grading's group (or, under v2, tries: it may hold none) while bwrap
// starts takes that wait off the first test. Reaped once it has ended.
owned_child warm_groups(const run_setup& wanted)
{
    if (wanted.groups == group_kind::none)
        return owned_child();
    std::string procs = wanted.memory_group + "/cgroup.procs";
    child_setup setup;
    return owned_child(start_function(setup, join_and_end, procs.data()).pid);
}

bool start_sandbox(sandbox& box, std::string& why)
{
    owned_fd commands_read, commands, reports, reports_write;
    if (!make_pipe(commands_read, commands, O_CLOEXEC) || !make_pipe(reports, reports_write, O_CLOEXEC)) {
        why = system_error("cannot start grade-run: pipe");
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
        built.own_program.clear();
        if (box.config.iso == isolation::bubblewrap) {
            built.carried = inside_carried;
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
    give_fd(setup, reports_write.get(), report_fd);
    give_fd(setup, commands_read.get(), command_fd);
    auto argv = as_argv(words);
    child_start started = start_program(setup, argv.data());
    // after bwrap, which takes some ten milliseconds to reach grade-run: a fork of
    // ours takes one
    if (!box.warm.running())
        box.warm = warm_groups(box.config.setup);
    box.pending.clear();
    if (started.pid <= 0) {
        why = "cannot start grade-run: " +
              (started.fault.empty() ? std::string(std::strerror(started.exec_errno)) : started.fault);
        return false;
    }
    box.commands = std::move(commands);
    box.reports = std::move(reports);
    box.supervisor = owned_child(started.pid, true);
    running_sandboxes[box.config.slot] = started.pid;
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

owned_child start_probe(const std::string& runner, std::string& why)
{
    std::string bwrap = find_on_path("bwrap");
    if (bwrap.empty()) {
        why = "bwrap is not installed (Debian package bubblewrap)";
        return owned_child();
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
    return owned_child(started.pid, true);
}

isolation probe_outcome(owned_child& probe, std::string& why)
{
    if (!probe.running() || exit_code(probe.wait()) != 0) {
        why = "bwrap may not make namespaces here";
        return isolation::none;
    }
    return isolation::bubblewrap;
}

isolation probe_isolation(const std::string& runner, std::string& why)
{
    owned_child probe = start_probe(runner, why);
    return probe.running() ? probe_outcome(probe, why) : isolation::none;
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

sandbox::~sandbox()
{
    stop_sandbox(*this);
}

void stop_sandbox(sandbox& box)
{
    box.warm.wait();        // it ends by itself, at once
    box.probe.stop();
    if (!box.supervisor.running())
        return;
    box.commands.reset();
    box.reports.reset();
    box.supervisor.stop();
    running_sandboxes[box.config.slot] = 0;
    // Should grade-run have died first, what it started has come to us.
    if (box.config.sweeps)
        kill_own_children(200, 1000000);
}

void end_sandbox(sandbox& box)
{
    // grade-run ends once its commands do, and its sandbox with it: bwrap's own
    // processes, killed instead, would leave one of theirs to be sought among all
    owned_fd ended(box.supervisor.running() ? static_cast<int>(::syscall(SYS_pidfd_open, box.supervisor.pid(), 0)) : -1);
    if (ended.valid()) {
        box.commands.reset();
        struct pollfd p = {ended.get(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(end_wait_ms));
    }
    stop_sandbox(box);
}

bool open_sandbox(sandbox& box, std::string& why)
{
    return box.supervisor.running() || start_sandbox(box, why);
}

namespace {

// One run in dir as grade-run sees it, under lim.
bool run_in(sandbox& box, const std::string& dir, const limits& lim, run_report& r, std::string& why)
{
    // grade-run keeps the limits itself; this is only a backstop should it hang.
    long long backstop_ms = lim.wall_ms + 10000;
    if (!box.supervisor.running() && !start_sandbox(box, why))
        return false;
    std::string key = new_key();
    if (key.empty()) {
        why = "no random key for the test";
        return false;
    }
    std::string command = command_line(dir, key), line;
    bool sent = ::write(box.commands.get(), command.data(), command.size()) == static_cast<ssize_t>(command.size());
    std::string out, err, stream_key, stream;
    std::size_t length = 0;
    bool heard = sent && read_line(box.reports.get(), box.pending, backstop_ms, line);
    // the program's streams come first, each as a header line and its bytes
    while (heard && parse_stream_header(line, stream_key, stream, length)) {
        if (stream_key != key || !read_bytes(box.reports.get(), box.pending, backstop_ms, length, stream == "stdout" ? out : err))
            break;
        heard = read_line(box.reports.get(), box.pending, backstop_ms, line);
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
    box.warm.wait_if_ended();
    return true;
}

} // namespace

bool run_in_sandbox(sandbox& box, const std::string& name, run_report& r, std::string& why)
{
    std::string dir = (box.config.iso == isolation::bubblewrap ? inside_work(box.config.setup) : box.config.base) + "/" + name;
    return run_in(box, dir, box.config.lim, r, why);
}

bool run_build(sandbox& box, run_report& r, std::string& why)
{
    std::string dir = (box.config.iso == isolation::bubblewrap ? inside_build : box.config.build.base) + "/build";
    return run_in(box, dir, box.config.build.lim, r, why);
}
