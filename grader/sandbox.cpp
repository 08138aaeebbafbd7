#include "sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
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

constexpr int report_fd = 3;

// Inside the sandbox everything of ours stands under one folder; bwrap would make
// the folders above a path of the host for root alone.
const std::string box_runner = "/grade/run", box_program = "/grade/program", box_work = "/grade/work";

std::vector<std::string> bwrap_words(const std::string& bwrap, const std::string& runner, const std::string& work,
                                     const std::string& program)
{
    std::vector<std::string> w = {bwrap, "--unshare-pid", "--unshare-net", "--unshare-ipc", "--unshare-uts",
                                  "--die-with-parent", "--new-session"};
    // Root keeps the real user ids, so that grade-run can drop to nobody; anyone else
    // needs a user namespace to make the others.
    if (::geteuid() != 0)
        w.push_back("--unshare-user");
    w.insert(w.end(), {"--ro-bind", "/usr", "/usr"});
    for (const char* dir : {"/lib", "/lib64", "/lib32", "/bin"})
        w.insert(w.end(), {"--ro-bind-try", dir, dir});
    w.insert(w.end(), {"--perms", "0755", "--dir", "/grade", "--ro-bind", runner, box_runner});
    if (!program.empty())
        w.insert(w.end(), {"--ro-bind", program, box_program});
    if (!work.empty())
        w.insert(w.end(), {"--bind", work, box_work, "--chdir", box_work});
    w.insert(w.end(), {"--proc", "/proc", "--dev", "/dev", "--"});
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

// Kills and reaps every process that has become our child: what a contestant
// left running, setsid or not, once its parents are gone.
void kill_leftovers()
{
#ifdef __linux__
    for (int round = 0; round < 200; ++round) {
        bool found = false;
        if (DIR* proc = ::opendir("/proc")) {
            while (dirent* e = ::readdir(proc)) {
                char* end = nullptr;
                long pid = std::strtol(e->d_name, &end, 10);
                if (*end != 0 || pid <= 0)
                    continue;
                char path[64], stat[512] = {};
                std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
                int fd = ::open(path, O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                ssize_t got = ::read(fd, stat, sizeof stat - 1);
                ::close(fd);
                const char* close_paren = got > 0 ? std::strrchr(stat, ')') : nullptr;
                long ppid = 0;
                if (close_paren && std::sscanf(close_paren + 1, " %*c %ld", &ppid) == 1 && ppid == ::getpid()) {
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                    found = true;
                }
            }
            ::closedir(proc);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0)
            found = true;
        if (!found)
            return;
        struct timespec pause = {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
#endif
}

[[noreturn]] void exec_child(std::vector<std::string>& words, const std::string& work, int report)
{
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::dup2(report, report_fd);
    for (int fd = report_fd + 1; fd < 1024; ++fd)
        ::close(fd);
    if (!work.empty() && ::chdir(work.c_str()) != 0)
        ::_exit(126);
    auto argv = as_argv(words);
    ::execv(argv[0], argv.data());
    ::_exit(127);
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
    auto words = bwrap_words(bwrap, runner, "", "");
    words.insert(words.end(), {box_runner, "--probe"});
    pid_t pid = ::fork();
    if (pid == 0)
        exec_child(words, "", 2);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "bwrap may not make namespaces here";
        return isolation::none;
    }
    return isolation::bubblewrap;
}

measured run_contestant(isolation iso, const std::string& runner, const std::string& work,
                        const std::vector<std::string>& program, const limits& lim)
{
    std::vector<std::string> words;
    bool boxed = iso == isolation::bubblewrap;
    if (boxed)
        words = bwrap_words(find_on_path("bwrap"), runner, work, program[0]);
    words.insert(words.end(), {boxed ? box_runner : runner, std::to_string(lim.cpu_ms), std::to_string(lim.wall_ms),
                               std::to_string(lim.mem_bytes), std::to_string(lim.fsize_bytes), "--"});
    words.push_back(boxed ? box_program : program[0]);
    words.insert(words.end(), program.begin() + 1, program.end());

    int pipe_fds[2];
    measured m;
    if (::pipe(pipe_fds) != 0)
        return m;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        exec_child(words, work, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    ::setpgid(pid, pid);

    // grade-run keeps the wall limit itself; this is only a backstop should it hang.
    std::string report;
    long long backstop_ms = lim.wall_ms + 10000;
    struct pollfd p = {pipe_fds[0], POLLIN, 0};
    for (;;) {
        int ready = ::poll(&p, 1, static_cast<int>(backstop_ms));
        if (ready == 0) {
            ::kill(-pid, SIGKILL);
            break;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        char block[512];
        ssize_t got = ::read(pipe_fds[0], block, sizeof block);
        if (got <= 0)
            break;
        report.append(block, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    kill_leftovers();

    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        int timed_out = 0, exec_errno = 0;
        if (std::sscanf(line.c_str(), "status %d cpu_us %lld wall_us %lld maxrss_kib %ld timed_out %d exec_errno %d",
                        &m.status, &m.cpu_us, &m.wall_us, &m.maxrss_kib, &timed_out, &exec_errno) == 6) {
            m.reported = true;
            m.timed_out = m.timed_out || timed_out != 0;
            if (exec_errno != 0)
                m.exec_errno = exec_errno;
        }
    }
    return m;
}
