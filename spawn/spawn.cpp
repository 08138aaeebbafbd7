/*
 * Forks a child, gives it its descriptors, process group and folder, then execs a program or calls
 * a function in it. A close-on-exec pipe carries the outcome back: the child writes to it when a
 * step or exec fails, so end of data with nothing read is taken as a start. The parent waits on
 * that pipe and reaps a child that reported a failure; a started one is left for the caller to
 * reap.
 */
#include "spawn.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's descriptors are set at numbers below this one; its report of a failed
// start is written above it.
constexpr int high_fd = 64;

// Needs first below keep: with 3 and 70, descriptors 3 to 69 and 71 upwards are closed. The loop
// takes over when close_range fails, as on a kernel without it.
void close_from(int first, int keep)
{
    if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0) == 0 &&
        ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0)
        return;
    for (int fd = first; fd < 1024; ++fd)
        if (fd != keep)
            ::close(fd);
}

[[noreturn]] void give_up(int report, char kind, const char* why)
{
    char line[256];
    std::size_t n = std::strlen(why);
    if (n > sizeof line - 2)
        n = sizeof line - 2;
    line[0] = kind;
    std::memcpy(line + 1, why, n);
    ssize_t ignored = ::write(report, line, n + 1);
    (void)ignored;
    ::_exit(127);
}

[[noreturn]] void step_failed(int report, const char* step)
{
    char why[200];
    // Saved before a later call can change errno. The text takes at most 100 + 2 + 90 bytes and a
    // zero, 193 of the 200.
    int e = errno;
    std::strncpy(why, step, 100);
    why[100] = 0;
    std::strcat(why, ": ");
    std::strncat(why, std::strerror(e), 90);
    give_up(report, 'F', why);
}

// In the child: descriptors, group, folder, the caller's own steps. Returns the
// descriptor that reports a failed start.
int set_up(const child_setup& s, int report_pipe)
{
    // Searches from 70 (64 + 6), past 64 to 69, where the searches for the lifted sources begin.
    int report = ::fcntl(report_pipe, F_DUPFD_CLOEXEC, high_fd + max_child_fds);
    if (report < 0)
        ::_exit(127);
    if (s.own_group)
        ::setpgid(0, 0);
    // Lift every source clear of the targets first, so that no dup2 overwrites one.
    int lifted[max_child_fds];
    // If 0 and 1 are to swap places, a direct dup2 of 1 onto 0 would destroy the source still
    // needed for 1.
    for (int i = 0; i < s.fd_count; ++i)
        if ((lifted[i] = ::fcntl(s.fds[i].from, F_DUPFD, high_fd + i)) < 0)
            step_failed(report, "descriptor");
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        step_failed(report, "/dev/null");
    // /dev/null goes in first, so that the caller's targets can then replace it.
    for (int std_fd = 0; std_fd < 3; ++std_fd)
        ::dup2(null, std_fd);
    for (int i = 0; i < s.fd_count; ++i)
        if (::dup2(lifted[i], s.fds[i].to) < 0)
            step_failed(report, "descriptor");
    if (s.close_others) {
        // With targets 0, 1 and 3, first becomes 4; the lifted copies from 64 up are closed here
        // too.
        int first = 3;
        for (int i = 0; i < s.fd_count; ++i)
            if (s.fds[i].to >= first)
                first = s.fds[i].to + 1;
        // the report descriptor lies above every target
        close_from(first, report);
    }
    if (s.dir != nullptr && ::chdir(s.dir) != 0)
        step_failed(report, "chdir");
    if (s.prepare != nullptr)
        if (const char* why = s.prepare(s.prepare_arg))
            give_up(report, 'F', why);
    return report;
}

// In the parent: reads the child's word on its start; empty when it started.
child_start await_start(pid_t pid, int report)
{
    child_start r;
    std::string said = read_all(report);
    ::close(report);
    if (said.empty()) {
        r.pid = pid;
        return r;
    }
    reap(pid);
    // The raw bytes of errno follow 'E', five bytes in all with a 4-byte int; otherwise the text
    // after the kind byte is the fault.
    if (said[0] == 'E' && said.size() == 1 + sizeof(int))
        std::memcpy(&r.exec_errno, said.data() + 1, sizeof(int));
    else
        r.fault = said.substr(1);
    if (r.fault.empty() && r.exec_errno == 0)
        r.fault = "the child ended before it started";
    return r;
}

child_start start(const child_setup& s, char* const* argv, int (*fn)(void*), void* arg)
{
    child_start r;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        r.fault = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        r.fault = std::string("fork: ") + std::strerror(errno);
        r.exec_errno = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return r;
    }
    if (pid == 0) {
        int report = set_up(s, pipe_fds[1]);
        // No exec closes the report on this path, hence the explicit close. _exit skips the exit
        // handlers and stdio buffers copied from the parent.
        if (fn != nullptr) {
            ::close(report);
            ::_exit(fn(arg));
        }
        if (s.env != nullptr)
            ::execve(argv[0], argv, s.env);
        else
            ::execv(argv[0], argv);
        // Reached only when exec failed, since a successful one does not return.
        char word[1 + sizeof(int)];
        int e = errno;
        word[0] = 'E';
        std::memcpy(word + 1, &e, sizeof e);
        ssize_t ignored = ::write(report, word, sizeof word);
        (void)ignored;
        ::_exit(127);
    }
    if (s.own_group)
        ::setpgid(pid, pid);    // both sides, so that the group exists before any kill
    ::close(pipe_fds[1]);
    return await_start(pid, pipe_fds[0]);
}

} // namespace

void give_fd(child_setup& s, int from, int to)
{
    if (s.fd_count < max_child_fds)
        s.fds[s.fd_count++] = child_fd{from, to};
}

child_start start_program(const child_setup& s, char* const* argv)
{
    return start(s, argv, nullptr, nullptr);
}

child_start start_function(const child_setup& s, int (*fn)(void*), void* arg)
{
    return start(s, nullptr, fn, arg);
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

// A -1 from reap stays -1; on Linux status 0x0300 gives 3, and 9 (killed by SIGKILL) gives -1.
int exit_code(int status)
{
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A read error other than EINTR ends the data too, and what was read so far is returned.
std::string read_all(int fd)
{
    std::string bytes;
    char block[4096];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0)
            bytes.append(block, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return bytes;
    }
}
