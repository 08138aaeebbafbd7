// grade-run: runs contestant programs under limits, as nobody when started as root,
// and reports what it measured of the contestant alone on descriptor 3. A run reports
// the first 64 KiB of what the program wrote to standard output and error, each as a
// line with its length and then the bytes, and then one line of figures:
//   "stdout LEN\n" BYTES "stderr LEN\n" BYTES
//   "status S cpu_us C wall_us W maxrss_kib M timed_out T exec_errno E\n"
//
//   grade-run CPU_MS WALL_MS MEM_BYTES FSIZE_BYTES -- PROGRAM [ARGS...]
//       one run in the current directory.
//   grade-run --serve CPU_MS WALL_MS MEM_BYTES FSIZE_BYTES -- PROGRAM [ARGS...]
//       inside a sandbox of its own: one run per directory named on descriptor 4, and
//       after each, every other process of the sandbox killed.
//   grade-run --probe
//       exits 0: the grader asking whether a sandbox can start us.
#include "processes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <poll.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int report_fd = 3;
constexpr int command_fd = 4;
constexpr uid_t nobody = 65534;
constexpr std::size_t kept_bytes = 64 * 1024;   // of each of standard output and error

struct limits {
    long long cpu_ms, wall_ms;
    rlim_t mem, fsize;
};

volatile sig_atomic_t timed_out = 0;
volatile pid_t contestant = 0;

// Only there to wake ppoll when the contestant ends.
extern "C" void on_child(int) {}

extern "C" void on_alarm(int)
{
    timed_out = 1;
    if (contestant > 0)
        ::kill(-contestant, SIGKILL);
}

void set_limit(int what, rlim_t soft, rlim_t hard)
{
    struct rlimit lim = {soft, hard};
    ::setrlimit(what, &lim);
}

long long now_us()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

void set_timer(long long ms)
{
    struct itimerval timer = {};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// Reads what is there on fd into kept, up to kept_bytes, and throws the rest away.
// As read(2): above 0 some bytes, 0 the end, below 0 an error in errno.
ssize_t take(int fd, std::string& kept)
{
    char block[16384];
    ssize_t got = ::read(fd, block, sizeof block);
    if (got > 0) {
        std::size_t room = kept_bytes - std::min(kept_bytes, kept.size());
        kept.append(block, std::min(room, static_cast<std::size_t>(got)));
    }
    return got;
}

void report_stream(const char* name, const std::string& bytes)
{
    dprintf(report_fd, "%s %zu\n", name, bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t put = ::write(report_fd, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        at += static_cast<std::size_t>(put);
    }
}

void report_no_run(int error)
{
    dprintf(report_fd, "status 0 cpu_us 0 wall_us 0 maxrss_kib 0 timed_out 0 exec_errno %d\n", error);
}

// One run of the program in the current directory, reported on report_fd. Its
// standard output and error are pipes that we keep reading while it runs, so that
// it never blocks on them and never writes more than we keep into any file.
void run_one(const limits& lim, char** program)
{
    timed_out = 0;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        report_no_run(errno);
        return;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        report_no_run(errno);
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    // SIGCHLD stays blocked but while we wait in ppoll, so that an end is never missed.
    sigset_t chld, waiting;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &chld, &waiting);
    sigdelset(&waiting, SIGCHLD);
    long long start = now_us();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::sigprocmask(SIG_UNBLOCK, &chld, nullptr);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        rlim_t cpu_s = static_cast<rlim_t>((lim.cpu_ms + 999) / 1000);
        set_limit(RLIMIT_CPU, cpu_s, cpu_s + 1);
        set_limit(RLIMIT_AS, lim.mem, lim.mem);
        set_limit(RLIMIT_FSIZE, lim.fsize, lim.fsize);
        set_limit(RLIMIT_CORE, 0, 0);
        // Contestant code never runs as root.
        if (::geteuid() == 0) {
            set_limit(RLIMIT_NPROC, 64, 64);
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(126);
        }
        ::execv(program[0], program);
        report_no_run(errno);       // the parent reports the streams and the end
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        report_stream("stdout", "");
        report_stream("stderr", "");
        report_no_run(errno);
        ::close(out[0]);
        ::close(err[0]);
        ::sigprocmask(SIG_UNBLOCK, &chld, nullptr);
        return;
    }
    contestant = pid;
    ::setpgid(pid, pid);     // both sides, so that the group exists before any kill
    set_timer(lim.wall_ms);

    std::string kept[2];
    struct pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int status = 0;
    struct rusage ru = {};
    for (;;) {
        pid_t ended = ::wait4(pid, &status, WNOHANG, &ru);
        if (ended == pid)
            break;
        if (streams[0].fd < 0 && streams[1].fd < 0) {
            // both closed: only the end is left to wait for
            while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
            }
            break;
        }
        if (::ppoll(streams, 2, nullptr, &waiting) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            ssize_t got = take(streams[i].fd, kept[i]);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                streams[i].fd = -1;
        }
    }
    long long wall = now_us() - start;
    set_timer(0);
    contestant = 0;
    ::kill(-pid, SIGKILL);   // whatever it left in its group goes with it
    ::sigprocmask(SIG_UNBLOCK, &chld, nullptr);
    // What it wrote just before its end is still in the pipes; whatever else holds
    // them open is not waited for.
    for (int i = 0; i < 2; ++i) {
        if (streams[i].fd >= 0) {
            ::fcntl(streams[i].fd, F_SETFL, O_NONBLOCK);
            while (take(streams[i].fd, kept[i]) > 0) {
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    report_stream("stdout", kept[0]);
    report_stream("stderr", kept[1]);
    long long cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000LL + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
    dprintf(report_fd, "status %d cpu_us %lld wall_us %lld maxrss_kib %ld timed_out %d exec_errno 0\n", status, cpu,
            wall, ru.ru_maxrss, static_cast<int>(timed_out));
}

// True while a process of the sandbox other than its init and us is alive.
bool others_alive()
{
    bool alive = false;
    for_each_process([&](const process_entry& p) {
        if (p.pid > 1 && p.pid != ::getpid() && p.state != 'Z' && p.state != 'X')
            alive = true;
    });
    return alive;
}

// Ends everything the last contestant started, setsid or not: in our own PID
// namespace, kill(-1) reaches every process but its init and ourselves.
void clear_sandbox()
{
    for (int round = 0; round < 1000; ++round) {
        ::kill(-1, SIGKILL);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (!others_alive())
            return;
        struct timespec pause = {0, 200000};
        ::nanosleep(&pause, nullptr);
    }
}

void serve(const limits& lim, char** program)
{
    std::string pending;
    char block[512];
    for (;;) {
        std::size_t eol;
        while ((eol = pending.find('\n')) == std::string::npos) {
            ssize_t got = ::read(command_fd, block, sizeof block);
            if (got <= 0)
                return;
            pending.append(block, static_cast<std::size_t>(got));
        }
        std::string dir = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        if (::chdir(dir.c_str()) != 0) {
            report_stream("stdout", "");
            report_stream("stderr", "");
            report_no_run(errno);
            dprintf(report_fd, "done\n");
            continue;
        }
        run_one(lim, program);
        clear_sandbox();
        dprintf(report_fd, "done\n");
    }
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: grade-run [--serve] CPU_MS WALL_MS MEM_BYTES FSIZE_BYTES -- PROGRAM [ARGS...]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0)
        return 0;
    bool serving = argc > 1 && std::strcmp(argv[1], "--serve") == 0;
    char** a = argv + (serving ? 1 : 0);
    if (argc - (serving ? 1 : 0) < 7 || std::strcmp(a[5], "--") != 0)
        usage();
    limits lim = {std::atoll(a[1]), std::atoll(a[2]), std::strtoull(a[3], nullptr, 10),
                  std::strtoull(a[4], nullptr, 10)};
    if (::fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0)
        usage();
    struct sigaction sa = {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
    sa.sa_handler = on_child;
    ::sigaction(SIGCHLD, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (serving) {
        if (::fcntl(command_fd, F_SETFD, FD_CLOEXEC) != 0)
            usage();
        serve(lim, a + 6);
    } else {
        run_one(lim, a + 6);
    }
    return 0;
}
