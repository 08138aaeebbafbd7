// The processes of this machine (or of our PID namespace) as /proc lists them.
#pragma once
#include "spawn/owned_fd.h"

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
        owned_fd file(::open(path, O_RDONLY | O_CLOEXEC));
        if (!file.valid())
            continue;
        ssize_t got = ::read(file.get(), stat, sizeof stat - 1);
        file.reset();
        // "pid (name) state ppid ...": the name may hold blanks and parentheses
        const char* close_paren = got > 0 ? std::strrchr(stat, ')') : nullptr;
        char state = 0;
        long ppid = 0;
        if (close_paren && std::sscanf(close_paren + 1, " %c %ld", &state, &ppid) == 2)
            visit(process_entry{static_cast<pid_t>(pid), static_cast<pid_t>(ppid), state});
    }
    ::closedir(proc);
}

// The one sweep: kills (SIGKILL) every process doomed(entry) picks, look after
// look, since what is killed may have started more. After each look that found
// some, a pause of pause_ns; then settle() (reaping, say), which returns whether
// it found more to do. Ends when a look and its settle find nothing (true), or
// after rounds looks (false), should processes keep coming.
template <typename Doomed, typename Settle>
bool kill_processes_where(Doomed doomed, Settle settle, int rounds, long pause_ns)
{
    for (int round = 0; round < rounds; ++round) {
        bool found = false;
        for_each_process([&](const process_entry& p) {
            if (doomed(p)) {
                ::kill(p.pid, SIGKILL);
                found = true;
            }
        });
        if (found) {
            struct timespec pause = {pause_ns / 1000000000L, pause_ns % 1000000000L};
            ::nanosleep(&pause, nullptr);
        }
        if (!(settle() || found))
            return true;
    }
    return false;
}

// Kills and reaps every process that has become our child (we are their subreaper):
// what a program left running, setsid or not, once its parents are gone. Gives up
// after rounds pauses of pause_ns, should children keep coming.
inline void kill_own_children(int rounds, long pause_ns)
{
    if (::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD)
        return;     // no child at all: nothing to look for
    pid_t me = ::getpid();
    kill_processes_where([&](const process_entry& p) { return p.ppid == me; },
                         [] {
                             bool reaped = false;
                             while (::waitpid(-1, nullptr, WNOHANG) > 0)
                                 reaped = true;
                             return reaped;
                         },
                         rounds, pause_ns);
}
