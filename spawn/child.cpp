#include "spawn/child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

// The lowest number the child's own descriptors (the report, the release, the lifted
// sources) may take: above every target, so that no dup2 onto a target overwrites
// one. They take the lowest free numbers from here, never fixed high ones: a judge
// may allow as few as 16 open files (isolate 64), and a number at or above the limit
// cannot be made at all.
int above_targets(const child_setup& s)
{
    int first = 3;
    for (int i = 0; i < s.fd_count; ++i)
        if (s.fds[i].to >= first)
            first = s.fds[i].to + 1;
    return first;
}

// Closes every descriptor from first on but keep and also.
void close_from(int first, int keep, int also)
{
    int low = also >= 0 && also < keep ? also : keep, high = also > keep ? also : keep;
    if (first <= low - 1)
        close_descriptors(first, low - 1);
    if (low != high && low + 1 <= high - 1)
        close_descriptors(low + 1, high - 1);
    close_descriptors(high + 1);
}

[[noreturn]] void report_and_exit(int report, char kind, const char* why)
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

[[noreturn]] void step_fault(int report, const char* step)
{
    char why[200];
    int e = errno;
    std::strncpy(why, step, 100);
    why[100] = 0;
    std::strcat(why, ": ");
    std::strncat(why, std::strerror(e), 90);
    report_and_exit(report, 'F', why);
}

// In the child: descriptors, group, folder, the caller's own steps. Returns the
// descriptor that reports a failed start.
int set_up(const child_setup& s, int report_pipe, int& go)
{
    int first = above_targets(s);
    // Nothing is moved yet: should the report itself not move, the pipe still says why.
    int report = ::fcntl(report_pipe, F_DUPFD_CLOEXEC, first);
    if (report < 0)
        step_fault(report_pipe, "moving the report descriptor");
    if (go >= 0 && (go = ::fcntl(go, F_DUPFD_CLOEXEC, first)) < 0)
        step_fault(report, "moving the release descriptor");
    if (s.own_group)
        ::setpgid(0, 0);
    // Lift every source clear of the targets first, so that no dup2 overwrites one;
    // the lifted copies close on exec, the dup2 copies do not.
    int lifted[max_child_fds];
    for (int i = 0; i < s.fd_count; ++i)
        if ((lifted[i] = ::fcntl(s.fds[i].from, F_DUPFD_CLOEXEC, first)) < 0)
            step_fault(report, "moving a descriptor");
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        step_fault(report, "/dev/null");
    for (int std_fd = 0; std_fd < 3; ++std_fd)
        if ((std_fd == null ? ::fcntl(null, F_SETFD, 0) : ::dup2(null, std_fd)) < 0)
            step_fault(report, "moving a descriptor");
    for (int i = 0; i < s.fd_count; ++i)
        if (::dup2(lifted[i], s.fds[i].to) < 0)
            step_fault(report, "moving a descriptor");
    // the report descriptor (and the one that releases us) lie above every target
    if (s.close_others)
        close_from(first, report, go);
    if (s.dir != nullptr && ::chdir(s.dir) != 0)
        step_fault(report, "chdir");
    if (s.prepare != nullptr)
        if (const char* why = s.prepare(s.prepare_arg))
            report_and_exit(report, 'F', why);
    return report;
}

// In the parent: reads the child's word on its start; empty when it started.
child_start await_start(pid_t pid, owned_fd report)
{
    child_start r;
    std::string said = read_all(report.get());
    report.reset();
    if (said.empty()) {
        r.pid = pid;
        return r;
    }
    reap(pid);
    if (said[0] == 'E' && said.size() == 1 + sizeof(int))
        std::memcpy(&r.exec_errno, said.data() + 1, sizeof(int));
    else
        r.fault = said.substr(1);
    if (r.fault.empty() && r.exec_errno == 0)
        r.fault = "the child ended before it started";
    return r;
}

// Forks and sets the child up; it waits for a byte on go_pipe[0] first when one is
// given. Returns the pid and report, the reading end of its word on the start, or -1
// with r filled in.
pid_t fork_child(const child_setup& s, char* const* argv, int (*fn)(void*), void* arg, owned_fd& report_end,
                 const int* go_pipe, child_start& r)
{
    owned_fd report_write;
    if (s.too_many) {
        r.fault = "more descriptors to give than a child takes (" + std::to_string(max_child_fds) + ")";
        return -1;
    }
    if (!make_pipe(report_end, report_write, O_CLOEXEC)) {
        r.fault = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    // clone without CLONE_VM is fork, in namespaces of its own when asked
    pid_t pid = s.namespaces != 0 ? static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD | s.namespaces, 0, 0, 0, 0))
                                  : ::fork();
    if (pid < 0) {
        r.fault = std::string("fork: ") + std::strerror(errno);
        r.exec_errno = errno;
        report_end.reset();
        return -1;
    }
    if (pid == 0) {
        int go = go_pipe != nullptr ? go_pipe[0] : -1;
        int report = set_up(s, report_write.get(), go);
        if (go >= 0) {
            char byte = 0;
            ssize_t got;
            while ((got = ::read(go, &byte, 1)) < 0 && errno == EINTR) {
            }
            if (got != 1)
                ::_exit(0);     // dropped before its time
            if (s.on_release != nullptr)
                if (const char* why = s.on_release(s.prepare_arg))
                    report_and_exit(report, 'F', why);
        }
        if (fn != nullptr) {
            ::close(report);
            ::_exit(fn(arg));
        }
        if (s.env != nullptr)
            ::execve(argv[0], argv, s.env);
        else
            ::execv(argv[0], argv);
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
    return pid;
}

child_start start(const child_setup& s, char* const* argv, int (*fn)(void*), void* arg)
{
    child_start r;
    owned_fd report;
    pid_t pid = fork_child(s, argv, fn, arg, report, nullptr, r);
    return pid < 0 ? r : await_start(pid, std::move(report));
}

// Without steps of the caller's own, posix_spawn does the same set-up without copying
// our memory: the grader starts its checker once a test. The sources are lifted here,
// in the parent, to the lowest free numbers above the targets (close-on-exec, so the
// child keeps only the targets): a failure to lift one is then ours to report, and
// none of the child's file actions can fail for a number the limit forbids.
child_start spawn_plainly(const child_setup& s, char* const* argv)
{
    child_start r;
    int first = above_targets(s);
    owned_fd lifted[max_child_fds];
    for (int i = 0; i < s.fd_count; ++i) {
        lifted[i].reset(::fcntl(s.fds[i].from, F_DUPFD_CLOEXEC, first));
        if (!lifted[i].valid()) {
            r.fault = std::string("moving a descriptor: ") + std::strerror(errno);
            return r;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    for (int std_fd = 1; std_fd < 3 && e == 0; ++std_fd)
        e = posix_spawn_file_actions_adddup2(&actions, 0, std_fd);
    for (int i = 0; i < s.fd_count && e == 0; ++i)
        e = posix_spawn_file_actions_adddup2(&actions, lifted[i].get(), s.fds[i].to);
    if (s.close_others && e == 0)
        e = posix_spawn_file_actions_addclosefrom_np(&actions, first);
    if (s.dir != nullptr && e == 0)
        e = posix_spawn_file_actions_addchdir_np(&actions, s.dir);
    if (s.own_group) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = -1;
    if (e != 0)
        r.fault = std::string("setting up the start: ") + std::strerror(e);
    else
        e = ::posix_spawn(&pid, argv[0], &actions, &attr, argv, s.env != nullptr ? s.env : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (owned_fd& fd : lifted)
        fd.reset();
    if (!r.fault.empty())
        return r;
    if (e == 0) {
        r.pid = pid;
        return r;
    }
    // posix_spawn says only the errno of the step that failed: a set-up step that
    // fails again now is ours, not the program's
    if (::access("/dev/null", R_OK | W_OK) != 0)
        r.fault = std::string("/dev/null: ") + std::strerror(errno);
    else if (s.dir != nullptr && ::access(s.dir, X_OK) != 0)
        r.fault = std::string("chdir: ") + std::strerror(errno);
    else
        r.exec_errno = e;
    return r;
}

} // namespace

void give_fd(child_setup& s, int from, int to)
{
    if (s.fd_count < max_child_fds)
        s.fds[s.fd_count++] = child_fd{from, to};
    else
        s.too_many = true;
}

child_start start_program(const child_setup& s, char* const* argv)
{
    if (s.prepare == nullptr && s.fd_count <= 3 && s.namespaces == 0)
        return spawn_plainly(s, argv);
    return start(s, argv, nullptr, nullptr);
}

held_child hold_program(const child_setup& s, char* const* argv)
{
    held_child h;
    owned_fd go_read;
    if (!make_pipe(go_read, h.go, O_CLOEXEC))
        return held_child{};
    int go[2] = {go_read.get(), h.go.get()};
    child_start r;
    pid_t pid = fork_child(s, argv, nullptr, nullptr, h.report, go, r);
    if (pid < 0)
        return held_child{};
    h.child = owned_child(pid);
    return h;
}

child_start release(held_child& h)
{
    child_start r;
    if (!h.child.running()) {
        r.fault = "the child was never started";
        return r;
    }
    char byte = 1;
    ssize_t sent = ::write(h.go.get(), &byte, 1);
    h.go.reset();
    (void)sent;     // a child that gave up early has said why on its report
    return await_start(h.child.release(), std::move(h.report));
}

void drop(held_child& h)
{
    h = held_child{};
}

child_start start_function(const child_setup& s, int (*fn)(void*), void* arg)
{
    return start(s, nullptr, fn, arg);
}

void close_descriptors(int from, int to)
{
    unsigned last = to < 0 ? ~0U : static_cast<unsigned>(to);
    if (::close_range(static_cast<unsigned>(from), last, 0) != 0)
        for (int fd = from; (to < 0 || fd <= to) && fd < 1024; ++fd)
            ::close(fd);
}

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
