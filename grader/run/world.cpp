#include "grader/run/world.h"

#include <algorithm>
#include <dirent.h>
#include <linux/seccomp.h>
#include <sys/signalfd.h>
#include <vector>
#include <cstdlib>
#include <poll.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace {

char why_text[200];
char* command_start = nullptr;
std::size_t command_length = 0;

const char* step_fault(const char* step)
{
    std::snprintf(why_text, sizeof why_text, "%s: %s", step, std::strerror(errno));
    return why_text;
}

bool loopback_up()
{
    owned_fd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return false;
    struct ifreq ifr = {};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s.get(), SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    return ok && ::ioctl(s.get(), SIOCSIFFLAGS, &ifr) == 0;
}

// One byte on sock, with the descriptor fd beside it where fd >= 0: how the helper
// hands a namespace over, and the contestant its filter's listener.
bool send_with_fd(int sock, char byte, int fd)
{
    struct iovec io = {&byte, 1};
    alignas(struct cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    struct msghdr msg = {};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    if (fd >= 0) {
        msg.msg_control = room;
        msg.msg_controllen = sizeof room;
        struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    return ::sendmsg(sock, &msg, MSG_NOSIGNAL) == 1;
}

// One byte from sock into byte, and the descriptor that came with it into fd (-1:
// none; it closes on exec); recvmsg's count, again after a signal.
ssize_t receive_with_fd(int sock, char& byte, int& fd, int flags)
{
    struct iovec io = {&byte, 1};
    alignas(struct cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    struct msghdr msg = {};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = room;
    msg.msg_controllen = sizeof room;
    ssize_t got;
    while ((got = ::recvmsg(sock, &msg, flags | MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    struct cmsghdr* c = got == 1 ? CMSG_FIRSTHDR(&msg) : nullptr;
    fd = -1;
    if (c != nullptr && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
        std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
    return got;
}

// The listener's flag that wakes the other side on the waker's CPU (Linux 6.6),
// newer than the headers here.
constexpr unsigned long seccomp_set_flags = _IOW(SECCOMP_IOC_MAGIC, 4, __u64);
constexpr unsigned long seccomp_sync_wake_up = 1;

// The contestant's end of the socket by which its filter's listener reaches the init.
int end_watch_sock = -1;

// Takes the listener the contestant sends once its filter is installed; -1 when it
// sends none (it failed before, or runs without one).
int take_end_watch(int sock)
{
    char byte = 0;
    int listener = -1;
    receive_with_fd(sock, byte, listener, 0);
    ::close(sock);
    // The contestant's exit_group wakes the init, and the init's answer the
    // contestant, each on the CPU of the one that wakes it, which is about to
    // wait: a hand-over instead of two wakes on other CPUs at every test's end. A
    // kernel before 6.6 refuses the flag and wakes them as it would any other.
    if (listener >= 0)
        ::ioctl(listener, seccomp_set_flags, seccomp_sync_wake_up);
    return listener;
}

// The init's count of the test's tasks (world_plan::tasks_at), or -1.
int tasks_fd = -1;

// Whether the one task of the test is the one that called exit_group: then there is
// nothing to end, and /proc need not be looked through. The init is not in the
// test's groups; a task being forked is counted from its start, so no fork can be
// on its way unseen.
bool caller_alone()
{
    char count[32];
    ssize_t got = tasks_fd >= 0 ? ::pread(tasks_fd, count, sizeof count - 1, 0) : -1;
    if (got <= 0)
        return false;
    count[got] = 0;
    return std::strtol(count, nullptr, 10) == 1;
}

// Every process of the test but the init and the contestant, killed: those that
// fork meanwhile are found on the next look, until one finds only those killed.
void end_others(pid_t contestant)
{
    std::vector<pid_t> killed;
    for (bool found = true; found;) {
        found = false;
        DIR* d = ::opendir("/proc");
        for (struct dirent* e; d != nullptr && (e = ::readdir(d)) != nullptr;) {
            pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= world_init_pid || pid == contestant ||
                std::find(killed.begin(), killed.end(), pid) != killed.end())
                continue;
            ::kill(pid, SIGKILL);
            killed.push_back(pid);
            found = true;
        }
        if (d != nullptr)
            ::closedir(d);
    }
}

// One exit_group the filter holds: the contestant's (any thread of it) ends every
// other process first; any other goes on at once.
void hear_end(int listener, pid_t contestant)
{
    struct seccomp_notif req;
    std::memset(&req, 0, sizeof req);
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0)
        return;     // it died meanwhile
    pid_t tid = static_cast<pid_t>(req.pid);
    std::string task = "/proc/" + std::to_string(contestant) + "/task/" + std::to_string(tid);
    if ((tid == contestant || ::access(task.c_str(), F_OK) == 0) && !caller_alone())
        end_others(contestant);
    struct seccomp_notif_resp resp = {};
    resp.id = req.id;
    resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
}

void add_time(struct rusage& to, const struct rusage& from)
{
    timeradd(&to.ru_utime, &from.ru_utime, &to.ru_utime);
    timeradd(&to.ru_stime, &from.ru_stime, &to.ru_stime);
}

// pid 1 of the test: reaps every process of the test, reports the contestant's end.
// The CPU time of every process it reaps is the test's too (what a control group
// counts where there is one): an orphan's, a vfork child's its parent never waited
// for, and those ended with the test.
[[noreturn]] void serve_as_init(pid_t contestant, int watch, int tasks)
{
    if (command_start != nullptr)
        std::memset(command_start, 0, command_length);
    ::close_range(0, world_status_fd - 1, 0);
    // both above where they go first, so that neither lands on the other
    watch = ::fcntl(watch, F_DUPFD_CLOEXEC, world_status_fd + 3);
    tasks = tasks >= 0 ? ::fcntl(tasks, F_DUPFD_CLOEXEC, world_status_fd + 3) : -1;
    if (watch < 0 || ::dup2(watch, world_status_fd + 1) < 0 || (tasks >= 0 && ::dup2(tasks, world_status_fd + 2) < 0))
        ::_exit(1);
    watch = world_status_fd + 1;
    tasks_fd = tasks >= 0 ? world_status_fd + 2 : -1;
    ::close_range(world_status_fd + 3, ~0U, 0);
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child_ended, nullptr);
    int ends = ::signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    int listener = take_end_watch(watch);
    world_status s;
    struct rusage others = {};
    bool ended = false, none_left = false;
    while (!ended && !none_left) {
        for (;;) {
            int status = 0;
            struct rusage usage = {};
            pid_t got = ::wait4(-1, &status, __WALL | WNOHANG, &usage);
            if (got < 0 && errno == EINTR)
                continue;
            none_left = got < 0;
            if (got <= 0)
                break;
            if (got != contestant) {
                add_time(others, usage);
                continue;
            }
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            s.ended_us = now.tv_sec * 1000000LL + now.tv_nsec / 1000;
            s.status = status;
            s.usage = usage;
            ended = true;
            break;
        }
        if (ended || none_left)
            break;
        // a child's end or an exit_group held; the timeout in case a wake was lost
        struct pollfd ready[2] = {{ends, POLLIN, 0}, {listener, POLLIN, 0}};
        if (::poll(ready, 2, ends >= 0 ? 1000 : 5) > 0) {
            struct signalfd_siginfo info;
            while (ends >= 0 && ::read(ends, &info, sizeof info) > 0) {
            }
            if (ready[1].revents & POLLIN)
                hear_end(listener, contestant);
            else if (ready[1].revents != 0 && ::close(listener) == 0)
                listener = -1;      // no process of the filter's is left to hold
        }
    }
    if (ended) {
        // The test ends with its main process: every other one ends before the
        // supervisor hears of it and reads the output. In a PID namespace kill(-1)
        // reaches every process of it but its init.
        ::kill(-1, SIGKILL);
        struct rusage usage = {};
        for (pid_t got; (got = ::wait4(-1, nullptr, __WALL, &usage)) > 0 || (got < 0 && errno == EINTR);)
            if (got > 0)
                add_time(others, usage);
        add_time(s.usage, others);
        ssize_t ignored = ::write(world_status_fd, &s, sizeof s);
        (void)ignored;
    }
    ::_exit(0);
}

// How many namespaces the helper keeps made ahead of their tests.
constexpr int nets_ahead = 2;

// The helper's loop: one namespace per byte asked, sent back as a descriptor; home
// is the namespace it returns to after each, so that it never stays in a test's.
[[noreturn]] void make_nets(int sock, int home)
{
    char asked;
    while (::read(sock, &asked, 1) == 1) {
        owned_fd made_net;
        if (::unshare(CLONE_NEWNET) == 0) {
            if (loopback_up())
                made_net.reset(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
            if (::setns(home, CLONE_NEWNET) != 0)
                ::_exit(1);
        }
        // a namespace, or none: the test then makes its own
        if (!send_with_fd(sock, made_net.valid() ? 0 : 1, made_net.get()))
            break;
    }
    ::_exit(0);
}

// Asks for namespaces until nets_ahead are on their way, or as many as the places left.
void ask_for_nets(net_maker& m)
{
    while (m.asked < nets_ahead && (m.left < 0 || m.asked < m.left)) {
        char one = 1;
        if (::write(m.sock.get(), &one, 1) != 1)
            return;
        ++m.asked;
    }
}

} // namespace

bool start_net_maker(net_maker& m, std::int64_t places)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    owned_fd ours(pair[0]), theirs(pair[1]), home_net(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
    int home = home_net.get();
    pid_t pid = home >= 0 ? ::fork() : -1;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // nothing of ours but its socket and its way home
        int sock = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 5), back = ::fcntl(home, F_DUPFD_CLOEXEC, 5);
        if (sock < 0 || back < 0 || ::dup2(sock, 3) < 0 || ::dup2(back, 4) < 0)
            ::_exit(1);
        ::close_range(5, ~0U, 0);
        make_nets(3, 4);
    }
    if (pid < 0)
        return false;
    m.helper = owned_child(pid);
    m.sock = std::move(ours);
    m.left = places > 0 ? places : -1;
    ask_for_nets(m);
    return true;
}

int take_net(net_maker& m)
{
    if (m.left > 0)
        --m.left;       // this place's, taken or not
    if (!m.sock.valid() || m.asked == 0)
        return -1;
    char none = 1;
    int net = -1;
    if (receive_with_fd(m.sock.get(), none, net, MSG_DONTWAIT) != 1)
        return -1;      // none ready yet: the test makes its own
    owned_fd made(net);
    --m.asked;
    ask_for_nets(m);
    return none == 0 ? made.release() : -1;
}

void keep_command_line(int argc, char** argv)
{
    if (argc < 1)
        return;
    command_start = argv[0];
    command_length = static_cast<std::size_t>(argv[argc - 1] + std::strlen(argv[argc - 1]) - argv[0]);
}

int make_test_disk(std::uint64_t bytes, std::uint64_t inodes, long uid, long gid)
{
    owned_fd fs_context(static_cast<int>(::syscall(SYS_fsopen, "tmpfs", FSOPEN_CLOEXEC)));
    int fs = fs_context.get();
    if (fs < 0)
        return -1;
    std::string values[] = {std::to_string(bytes), std::to_string(inodes), "0755", std::to_string(uid),
                            std::to_string(gid)};
    const char* keys[] = {"size", "nr_inodes", "mode", "uid", "gid"};
    bool ok = true;
    for (int i = 0; i < 5 && ok; ++i)
        ok = ::syscall(SYS_fsconfig, fs, FSCONFIG_SET_STRING, keys[i], values[i].c_str(), 0) == 0;
    ok = ok && ::syscall(SYS_fsconfig, fs, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0;
    int disk = ok ? static_cast<int>(::syscall(SYS_fsmount, fs, FSMOUNT_CLOEXEC,
                                               MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV))
                  : -1;
    int e = errno;
    fs_context.reset();
    errno = e;
    return disk;
}

const char* enter_test_world(const world_plan& plan)
{
    // the count of the test's tasks, for the init alone; opened while the groups'
    // folders are reached as before (none where it cannot be: /proc is looked through)
    owned_fd tasks(plan.tasks_at != nullptr ? ::open(plan.tasks_at, O_RDONLY | O_CLOEXEC) : -1);
    // nothing mounted here shows anywhere else
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return step_fault("private mounts");
    if (plan.disk_at != nullptr &&
        (::syscall(SYS_move_mount, world_disk_fd, "", AT_FDCWD, plan.disk_at, MOVE_MOUNT_F_EMPTY_PATH) != 0 ||
         ::chdir(plan.disk_at) != 0))
        return step_fault("the test's tmpfs");
    ::close(world_disk_fd);
    // its own processes alone, and none of another user's
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=invisible") != 0)
        return step_fault("/proc of the test");
    // its own network, made ahead with its loopback up, or now
    if (plan.net_made) {
        if (::setns(world_net_fd, CLONE_NEWNET) != 0)
            return step_fault("the test's network");
        ::close(world_net_fd);
    } else if (!loopback_up()) {
        return step_fault("the test's loopback");
    }
    // the contestant's filter's listener comes to the init on this
    int watch[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, watch) != 0)
        return step_fault("the init's watch on the end");
    pid_t pid = ::fork();
    if (pid < 0)
        return step_fault("fork in the test's namespaces");
    if (pid > 0) {
        ::close(watch[1]);
        serve_as_init(pid, watch[0], tasks.get());
    }
    tasks.reset();
    ::close(watch[0]);
    end_watch_sock = watch[1];
    ::close(world_status_fd);
    return nullptr;
}

bool give_end_watch(int listener)
{
    bool sent = end_watch_sock >= 0 && send_with_fd(end_watch_sock, 'w', listener);
    if (listener >= 0)
        ::close(listener);
    if (end_watch_sock >= 0)
        ::close(end_watch_sock);
    end_watch_sock = -1;
    return sent;
}

bool read_world_status(int fd, world_status& s)
{
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return ::read(fd, &s, sizeof s) == static_cast<ssize_t>(sizeof s);
}
