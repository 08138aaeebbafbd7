// grade-run CPU_MS WALL_MS MEM_BYTES FSIZE_BYTES -- PROGRAM [ARGS...]
// Runs one contestant program under limits, as nobody when started as root, and
// writes what it measured of the contestant alone to descriptor 3:
//   "status S cpu_us C wall_us W maxrss_kib M timed_out T exec_errno E\n"
// A failed exec adds a line of its own, with its errno, before that one.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int report_fd = 3;
constexpr uid_t nobody = 65534;

volatile sig_atomic_t timed_out = 0;
volatile pid_t contestant = 0;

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

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: grade-run CPU_MS WALL_MS MEM_BYTES FSIZE_BYTES -- PROGRAM [ARGS...]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0)
        return 0;       // the grader asking whether a sandbox can start us
    if (argc < 7 || std::strcmp(argv[5], "--") != 0)
        usage();
    long long cpu_ms = std::atoll(argv[1]), wall_ms = std::atoll(argv[2]);
    rlim_t mem = std::strtoull(argv[3], nullptr, 10), fsize = std::strtoull(argv[4], nullptr, 10);
    if (::fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0)
        usage();

    long long start = now_us();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        rlim_t cpu_s = static_cast<rlim_t>((cpu_ms + 999) / 1000);
        set_limit(RLIMIT_CPU, cpu_s, cpu_s + 1);
        set_limit(RLIMIT_AS, mem, mem);
        set_limit(RLIMIT_FSIZE, fsize, fsize);
        set_limit(RLIMIT_CORE, 0, 0);
        // Contestant code never runs as root.
        if (::geteuid() == 0) {
            set_limit(RLIMIT_NPROC, 64, 64);
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(126);
        }
        ::execv(argv[6], argv + 6);
        int err = errno;
        dprintf(report_fd, "status 0 cpu_us 0 wall_us 0 maxrss_kib 0 timed_out 0 exec_errno %d\n", err);
        ::_exit(127);
    }
    if (pid < 0)
        return 1;
    contestant = pid;
    ::setpgid(pid, pid);     // both sides, so that the group exists before any kill

    struct sigaction sa = {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
    struct itimerval timer = {};
    timer.it_value.tv_sec = wall_ms / 1000;
    timer.it_value.tv_usec = static_cast<suseconds_t>(wall_ms % 1000 * 1000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);

    int status = 0;
    struct rusage ru = {};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    long long wall = now_us() - start;
    timer = {};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    ::kill(-pid, SIGKILL);   // whatever it left in its group goes with it

    long long cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000LL + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
    dprintf(report_fd, "status %d cpu_us %lld wall_us %lld maxrss_kib %ld timed_out %d exec_errno 0\n", status, cpu,
            wall, ru.ru_maxrss, static_cast<int>(timed_out));
    return 0;
}
