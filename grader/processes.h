// The processes of this machine (or of our PID namespace) as /proc lists them.
#pragma once
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

struct process_entry {
    pid_t pid;
    pid_t ppid;
    char state;      // 'Z' or 'X': dead, only not reaped yet
};

// Calls visit(entry) for every process; does nothing where there is no /proc.
template <typename Visit>
void for_each_process(Visit visit)
{
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return;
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
        // "pid (name) state ppid ...": the name may hold blanks and parentheses
        const char* close_paren = got > 0 ? std::strrchr(stat, ')') : nullptr;
        char state = 0;
        long ppid = 0;
        if (close_paren && std::sscanf(close_paren + 1, " %c %ld", &state, &ppid) == 2)
            visit(process_entry{static_cast<pid_t>(pid), static_cast<pid_t>(ppid), state});
    }
    ::closedir(proc);
}

// Kills and reaps every process that has become our child (we are their subreaper):
// what a program left running, setsid or not, once its parents are gone. Gives up
// after rounds pauses of pause_ns, should children keep coming.
inline void kill_own_children(int rounds, long pause_ns)
{
    for (int round = 0; round < rounds; ++round) {
        if (::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD)
            return;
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
        struct timespec pause = {0, pause_ns};
        ::nanosleep(&pause, nullptr);
    }
}
