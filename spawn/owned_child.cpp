/*
 * Keeps one child until it is waited for, killed or given up. A positive pid_ means a reap is
 * still owed; every way of settling that sets it to -1, so a later stop does nothing.
 */
#include "spawn/owned_child.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

owned_child::owned_child(owned_child&& other) noexcept : pid_(other.pid_), group_(other.group_)
{
    other.pid_ = -1;
}

owned_child& owned_child::operator=(owned_child&& other) noexcept
{
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        group_ = other.group_;
        other.pid_ = -1;
    }
    return *this;
}

int owned_child::wait(struct rusage* usage)
{
    if (pid_ <= 0)
        return -1;
    int status = reap(pid_, usage);
    pid_ = -1;
    return status;
}

void owned_child::wait_if_ended() noexcept
{
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;
}

pid_t owned_child::release() noexcept
{
    pid_t pid = this->pid();
    pid_ = -1;
    return pid;
}

void owned_child::stop() noexcept
{
    // kill would take 0 as the caller's own group and -1 as every process it may signal.
    if (pid_ <= 0)
        return;
    ::kill(group_ ? -pid_ : pid_, SIGKILL);
    reap(pid_);
    pid_ = -1;
}

int reap(pid_t pid, struct rusage* usage)
{
    int status = 0;
    for (;;) {
        pid_t got = usage != nullptr ? ::wait4(pid, &status, 0, usage) : ::waitpid(pid, &status, 0);
        if (got == pid)
            return status;
        if (got < 0 && errno != EINTR)
            return -1;
    }
}

int exit_code(int status)
{
    // A failed reap gives -1, which is no status to decode.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
