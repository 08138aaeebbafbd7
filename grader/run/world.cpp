#include "grader/run/world.h"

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
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace {

char why_text[200];
char* command_start = nullptr;
std::size_t command_length = 0;

const char* failed(const char* step)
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

// pid 1 of the test: reaps every process of the test, reports the contestant's end.
[[noreturn]] void serve_as_init(pid_t contestant)
{
    if (command_start != nullptr)
        std::memset(command_start, 0, command_length);
    ::close_range(0, world_status_fd - 1, 0);
    ::close_range(world_status_fd + 1, ~0U, 0);
    world_status s;
    bool ended = false;
    for (;;) {
        int status = 0;
        struct rusage usage = {};
        pid_t got = ::wait4(-1, &status, 0, &usage);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == contestant) {
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            s.ended_us = now.tv_sec * 1000000LL + now.tv_nsec / 1000;
            s.status = status;
            s.usage = usage;
            ended = true;
            break;      // the test ends with its main process: our end ends the rest
        }
        if (got < 0)
            break;      // no process of the test is left
    }
    if (ended) {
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
        int made = made_net.get();
        // a namespace, or none: the test then makes its own
        char none = made < 0 ? 1 : 0;
        struct iovec io = {&none, 1};
        alignas(struct cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
        struct msghdr msg = {};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        if (made >= 0) {
            msg.msg_control = room;
            msg.msg_controllen = sizeof room;
            struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &made, sizeof(int));
        }
        if (::sendmsg(sock, &msg, MSG_NOSIGNAL) != 1)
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
    struct iovec io = {&none, 1};
    alignas(struct cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    struct msghdr msg = {};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = room;
    msg.msg_controllen = sizeof room;
    if (::recvmsg(m.sock.get(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) != 1)
        return -1;      // none ready yet: the test makes its own
    --m.asked;
    ask_for_nets(m);
    struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
    int net = -1;
    if (none == 0 && c != nullptr && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
        std::memcpy(&net, CMSG_DATA(c), sizeof(int));
    return net;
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
    // nothing mounted here shows anywhere else
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("private mounts");
    if (plan.disk_at != nullptr &&
        (::syscall(SYS_move_mount, world_disk_fd, "", AT_FDCWD, plan.disk_at, MOVE_MOUNT_F_EMPTY_PATH) != 0 ||
         ::chdir(plan.disk_at) != 0))
        return failed("the test's tmpfs");
    ::close(world_disk_fd);
    // its own processes alone, and none of another user's
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=invisible") != 0)
        return failed("/proc of the test");
    // its own network, made ahead with its loopback up, or now
    if (plan.net_made) {
        if (::setns(world_net_fd, CLONE_NEWNET) != 0)
            return failed("the test's network");
        ::close(world_net_fd);
    } else if (!loopback_up()) {
        return failed("the test's loopback");
    }
    pid_t pid = ::fork();
    if (pid < 0)
        return failed("fork in the test's namespaces");
    if (pid > 0)
        serve_as_init(pid);
    ::close(world_status_fd);
    return nullptr;
}

bool read_world_status(int fd, world_status& s)
{
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return ::read(fd, &s, sizeof s) == static_cast<ssize_t>(sizeof s);
}
