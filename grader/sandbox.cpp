/*
 * Runs programs through a runner, with or without bwrap, and reads their measurements back over a
 * pipe. run_test and run_once build a list of words, hand it to start and let read_report parse
 * what comes back. With bubblewrap, run_test keeps one sandbox alive between calls: the first call
 * starts it, each test is one line on the command pipe, and a failure stops it so that the next
 * call starts another. Without it, and in run_once, each run has a child of its own, killed and
 * reaped once reading ends. become_subreaper has to come first, or orphans pass to another reaper
 * and kill_leftovers cannot find them.
 */
#include "sandbox.h"

#include "processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

constexpr int report_fd = 3, command_fd = 4;

// Inside the sandbox everything of ours stands under one folder: bwrap would make
// the folders above a host path for root alone.
const std::string box_runner = "/grade/run", box_work = "/grade/work", box_build = "/grade/build";

// The list stops before bwrap's "--", so a caller can still add binds; it must then add "--" and
// the command itself.
std::vector<std::string> bwrap_words(const std::string& bwrap, const std::string& runner)
{
    // --new-session takes the sandboxed command out of the process group that stop_sandbox kills,
    // so --die-with-parent is what brings it down along with bwrap.
    std::vector<std::string> w = {bwrap, "--unshare-pid", "--unshare-net", "--unshare-ipc", "--unshare-uts",
                                  "--die-with-parent", "--new-session"};
    // Root keeps the real user ids, so that grade-run can drop to nobody; anyone else
    // needs a user namespace to make the others.
    if (::geteuid() != 0)
        w.push_back("--unshare-user");
    w.insert(w.end(), {"--ro-bind", "/usr", "/usr"});
    // The -try form skips folders that this system lacks, such as /lib32, where a plain bind would
    // make bwrap fail.
    for (const char* dir : {"/lib", "/lib64", "/lib32", "/bin"})
        w.insert(w.end(), {"--ro-bind-try", dir, dir});
    w.insert(w.end(), {"--proc", "/proc", "--dev", "/dev", "--perms", "0755", "--dir", "/grade",
                       "--ro-bind", runner, box_runner});
    return w;
}

// The pointers lead into the strings of words, so the result holds only while words lives and is
// not changed.
std::vector<char*> as_argv(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts words in a process group of its own, standard files on /dev/null, with
// report on descriptor 3 and commands (if any) on 4.
pid_t start(std::vector<std::string>& words, const std::string& dir, int report, int commands)
{
    pid_t pid = ::fork();
    if (pid != 0) {
        // Parent and child both set the group, so it exists whichever runs first; a later kill of
        // -pid relies on it.
        if (pid > 0)
            ::setpgid(pid, pid);
        return pid;
    }
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // The command pipe may itself sit on descriptor 3, which the dup2 of report would overwrite,
    // so it is first copied to 10 or above.
    int moved = commands >= 0 ? ::fcntl(commands, F_DUPFD, 10) : -1;
    ::dup2(report, report_fd);
    if (moved >= 0)
        ::dup2(moved, command_fd);
    // Closes the pipe ends and other files inherited from the grader, up to 1023. A stray write
    // end kept here would hide the end of a pipe from its reader.
    for (int fd = moved >= 0 ? command_fd + 1 : report_fd + 1; fd < 1024; ++fd)
        ::close(fd);
    // The folder changes before execv, so a relative path in words[0] would be looked up from dir,
    // not from the grader's folder.
    if (!dir.empty() && ::chdir(dir.c_str()) != 0)
        ::_exit(126);
    auto argv = as_argv(words);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Kills and reaps every process that has become our child: what a contestant left
// running, setsid or not, once its parents are gone.
void kill_leftovers()
{
#ifdef __linux__
    // Killing a parent hands its children to us, so one pass is not enough: rounds go on, 1 ms
    // apart, until one finds no child and reaps none, or 200 have passed. Every child of this
    // process is hit, so no child that should live may be running at this point.
    for (int round = 0; round < 200; ++round) {
        bool found = false;
        for_each_process([&](const process_entry& p) {
            if (p.ppid == ::getpid()) {
                ::kill(p.pid, SIGKILL);
                found = true;
            }
        });
        while (::waitpid(-1, nullptr, WNOHANG) > 0)
            found = true;
        if (!found)
            return;
        struct timespec pause = {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
#endif
}

// Reads the report into m until "done" or the end; false when grade-run hung. A
// line "stdout LEN" or "stderr LEN" is followed by that many bytes of the stream.
bool read_report(int fd, std::string& pending, long long backstop_ms, measured& m)
{
    char block[16384];
    for (;;) {
        std::size_t eol;
        // Takes all whole lines out of pending before waiting for more. With "stdout 5\nhello",
        // eol is 8 and 14 - 8 - 1 = 5 bytes follow, enough to take; with "hel" the header stays in
        // pending and is parsed again after the next read.
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            char name[8] = {};
            std::size_t length = 0;
            if (std::sscanf(line.c_str(), "%7s %zu", name, &length) == 2 &&
                (std::strcmp(name, "stdout") == 0 || std::strcmp(name, "stderr") == 0)) {
                if (pending.size() - eol - 1 < length)
                    break;      // the bytes are still on their way
                (name[3] == 'o' ? m.out : m.err) = pending.substr(eol + 1, length);
                pending.erase(0, eol + 1 + length);
                continue;
            }
            pending.erase(0, eol + 1);
            if (line == "done")
                return true;
            int timed_out = 0, exec_errno = 0;
            if (std::sscanf(line.c_str(),
                            "status %d cpu_us %lld wall_us %lld maxrss_kib %ld timed_out %d exec_errno %d",
                            &m.status, &m.cpu_us, &m.wall_us, &m.maxrss_kib, &timed_out, &exec_errno) == 6) {
                m.reported = true;
                m.timed_out = m.timed_out || timed_out != 0;
                if (exec_errno != 0)
                    m.exec_errno = exec_errno;
            }
        }
        struct pollfd p = {fd, POLLIN, 0};
        // The limit is on each silence, not on the whole report: any bytes that arrive, or an
        // interrupted wait, start it afresh.
        int ready = ::poll(&p, 1, static_cast<int>(backstop_ms));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t got = ::read(fd, block, sizeof block);
        // An end of the pipe without "done" also gives true, so a caller that needs a result must
        // check m.reported.
        if (got <= 0)
            return true;
        pending.append(block, static_cast<std::size_t>(got));
    }
}

// The limits go by position: cpu 1000, wall 2000, memory 4096 and file size 512 give "1000 2000
// 4096 512 --". What the caller appends after "--" is the command to run.
std::vector<std::string> runner_words(const std::string& runner, const limits& lim, bool serve)
{
    std::vector<std::string> w = {runner};
    if (serve)
        w.push_back("--serve");
    w.insert(w.end(), {std::to_string(lim.cpu_ms), std::to_string(lim.wall_ms), std::to_string(lim.mem_bytes),
                       std::to_string(lim.fsize_bytes), "--"});
    return w;
}

bool start_sandbox(sandbox& box)
{
    int to_box[2], from_box[2];
    if (::pipe(to_box) != 0)
        return false;
    if (::pipe(from_box) != 0) {
        ::close(to_box[0]);
        ::close(to_box[1]);
        return false;
    }
    auto words = bwrap_words(find_on_path("bwrap"), box.runner);
    // box.name shares /grade with the runner and the work folder, so it must be neither "run" nor
    // "work".
    std::string box_program = "/grade/" + box.name;
    // The whole base is bound, not one test's folder, so folders made there after the sandbox has
    // started are seen inside too.
    words.insert(words.end(), {"--ro-bind", box.program[0], box_program, "--bind", box.base, box_work, "--"});
    auto serve = runner_words(box_runner, box.lim, true);
    words.insert(words.end(), serve.begin(), serve.end());
    words.insert(words.end(), box.interpreter.begin(), box.interpreter.end());
    words.push_back(box_program);
    words.insert(words.end(), box.program.begin() + 1, box.program.end());
    ::fcntl(to_box[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(from_box[0], F_SETFD, FD_CLOEXEC);
    // Our copies of the child's ends are closed right after this: while we held the write end of
    // the report pipe, read_report would never see its end.
    box.pid = start(words, "", from_box[1], to_box[0]);
    ::close(to_box[0]);
    ::close(from_box[1]);
    box.commands = to_box[1];
    box.reports = from_box[0];
    // Text left from an earlier sandbox would be read as the new one's report.
    box.pending.clear();
    return box.pid > 0;
}

} // namespace

void become_subreaper()
{
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

std::string find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH stands for the current folder.
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(full.c_str(), X_OK) == 0)
            return full;
    }
    return "";
}

isolation probe_isolation(const std::string& runner, std::string& why)
{
    std::string bwrap = find_on_path("bwrap");
    if (bwrap.empty()) {
        why = "bwrap (Debian package bubblewrap) is not installed";
        return isolation::none;
    }
    auto words = bwrap_words(bwrap, runner);
    words.insert(words.end(), {"--", box_runner, "--probe"});
    // No report is wanted here: start has put /dev/null on descriptor 2 by the time it copies it
    // to 3. Only the exit code counts.
    pid_t pid = start(words, "", 2, -1);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "bwrap may not make namespaces here";
        return isolation::none;
    }
    return isolation::bubblewrap;
}

void stop_sandbox(sandbox& box)
{
    if (box.pid <= 0)
        return;
    ::close(box.commands);
    ::close(box.reports);
    ::kill(-box.pid, SIGKILL);
    while (::waitpid(box.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    box.pid = -1;
    kill_leftovers();
}

measured run_test(sandbox& box, const std::string& name)
{
    measured m;
    // grade-run keeps the wall limit itself; this is only a backstop should it hang.
    long long backstop_ms = box.lim.wall_ms + 10000;
    if (box.iso == isolation::bubblewrap) {
        if (box.pid <= 0 && !start_sandbox(box))
            return m;
        // The path is the one seen inside the sandbox, "/grade/work/7" for test "7". The newline
        // ends the command, so name must not hold one.
        std::string line = box_work + "/" + name + "\n";
        bool sent = ::write(box.commands, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (!sent || !read_report(box.reports, box.pending, backstop_ms, m) || !m.reported)
            stop_sandbox(box);      // a sandbox that failed once is not trusted again
        return m;
    }

    int fds[2];
    if (::pipe(fds) != 0)
        return m;
    auto words = runner_words(box.runner, box.lim, false);
    words.insert(words.end(), box.interpreter.begin(), box.interpreter.end());
    words.insert(words.end(), box.program.begin(), box.program.end());
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_t pid = start(words, box.base + "/" + name, fds[1], -1);
    ::close(fds[1]);
    std::string pending;
    read_report(fds[0], pending, backstop_ms, m);
    ::close(fds[0]);
    // After a failed fork pid is -1: the kill would then aim at process 1 and waitpid would take
    // any child.
    if (pid > 0) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    kill_leftovers();
    return m;
}

measured run_once(isolation iso, const std::string& runner, const limits& lim, const std::string& dir,
                  const std::vector<std::string>& binds, const std::vector<std::string>& command)
{
    measured m;
    std::string here = iso == isolation::bubblewrap ? box_build : dir;
    // Nothing of the grader's environment: a path to the tools and a folder for
    // temporary files, which is the build folder itself.
    std::vector<std::string> words;
    if (iso == isolation::bubblewrap) {
        words = bwrap_words(find_on_path("bwrap"), runner);
        // bwrap would make the folders above a file for root alone
        std::vector<std::string> made;
        for (const std::string& file : binds) {
            // Makes each folder above the file once, outermost first: "/opt/a/x.h" gives "/opt",
            // then "/opt/a". The search starts at 1 to pass the leading slash, so binds are
            // expected to be absolute.
            for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
                // Hides the parameter dir inside this loop only; the --bind further down uses the
                // parameter again.
                std::string dir = file.substr(0, slash);
                if (std::find(made.begin(), made.end(), dir) == made.end()) {
                    words.insert(words.end(), {"--perms", "0755", "--dir", dir});
                    made.push_back(dir);
                }
            }
            words.insert(words.end(), {"--ro-bind-try", file, file});
        }
        words.insert(words.end(), {"--bind", dir, box_build, "--chdir", box_build, "--"});
        auto run = runner_words(box_runner, lim, false);
        words.insert(words.end(), run.begin(), run.end());
    } else {
        words = runner_words(runner, lim, false);
    }
    // The runner starts env, which then starts the tool, so a missing tool shows as env's exit
    // code 127. command must hold at least one word.
    words.insert(words.end(), {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TMPDIR=" + here,
                               "/usr/bin/" + command[0]});
    words.insert(words.end(), command.begin() + 1, command.end());

    int fds[2];
    if (::pipe(fds) != 0)
        return m;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Under bwrap the folder is set by --chdir inside the sandbox, so start is given none.
    pid_t pid = start(words, iso == isolation::bubblewrap ? "" : dir, fds[1], -1);
    ::close(fds[1]);
    std::string pending;
    read_report(fds[0], pending, lim.wall_ms + 10000, m);
    ::close(fds[0]);
    if (pid > 0) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    kill_leftovers();
    return m;
}
