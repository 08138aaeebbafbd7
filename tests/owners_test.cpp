// The owners of a descriptor and of a child: what an owner holds ends with it, once,
// and a move hands it on whole; a held child never released ends with its owner too.
#include "spawn/child.h"
#include "spawn/owned_child.h"
#include "spawn/owned_fd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

bool is_open(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// Whether pid runs (a zombie has ended: whose it is to reap is not ours to say).
bool runs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close_paren = text.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] != 'Z';
}

// Whether pid is still a child of ours, running or a zombie not reaped.
bool still_ours(pid_t pid)
{
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// A child that waits for ever in a group of its own, with a grandchild in the same group.
pid_t start_waiting_pair(pid_t& grandchild_out)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            for (;;)
                ::pause();
        }
        ssize_t put = ::write(pipe_fds[1], &grandchild, sizeof grandchild);
        (void)put;
        for (;;)
            ::pause();
    }
    ::setpgid(pid, pid);
    ::close(pipe_fds[1]);
    grandchild_out = -1;
    if (::read(pipe_fds[0], &grandchild_out, sizeof grandchild_out) != sizeof grandchild_out)
        grandchild_out = -1;
    ::close(pipe_fds[0]);
    return pid;
}

TEST(Owners, ADescriptorIsClosedOnceByItsLastOwner)
{
    owned_fd read_end, write_end;
    ASSERT_TRUE(make_pipe(read_end, write_end, O_CLOEXEC));
    int fd = read_end.get();
    {
        owned_fd moved = std::move(read_end);
        EXPECT_FALSE(read_end.valid()) << "a move leaves nothing behind";
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_FALSE(is_open(fd)) << "closed as its owner ended";

    int kept = write_end.release();
    EXPECT_FALSE(write_end.valid());
    EXPECT_TRUE(is_open(kept)) << "released, it stays open";
    owned_fd again(kept);
    owned_fd other(::dup(kept));
    int second = other.get();
    again = std::move(other);
    EXPECT_FALSE(is_open(kept)) << "what an owner held is closed when it takes another";
    EXPECT_TRUE(is_open(second));
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(is_open(second));
    EXPECT_TRUE(again.close()) << "closing nothing is no error";
}

struct child_case {
    const char* name;
    bool group;          // the owner kills the child's whole group
    bool move_first;     // the child goes through a move before its owner ends
};

TEST(Owners, AChildEndsWithItsOwnerAndIsReaped)
{
    const child_case cases[] = {
        {"the child alone", false, false},
        {"its whole group", true, false},
        {"after a move", true, true},
    };
    for (const child_case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t grandchild = -1;
        pid_t pid = start_waiting_pair(grandchild);
        ASSERT_GT(pid, 0);
        ASSERT_GT(grandchild, 0);
        {
            owned_child owner(pid, c.group);
            if (c.move_first) {
                owned_child next = std::move(owner);
                EXPECT_FALSE(owner.running());
                owner = std::move(next);
            }
            EXPECT_TRUE(still_ours(pid)) << "alive while its owner lives";
        }
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "reaped: no zombie left";
        EXPECT_EQ(errno, ECHILD);
        // the grandchild is not ours to reap: it is gone only with the group
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = !runs(grandchild);
            if (!gone)
                ::usleep(5000);
        }
        EXPECT_EQ(gone, c.group) << "the group ends whole, the child alone leaves the rest";
        if (!gone)
            ::kill(grandchild, SIGKILL);
    }
}

TEST(Owners, AChildGivenUpOrWaitedForIsNotKilled)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(7);
    ASSERT_GT(pid, 0);
    owned_child ended(pid);
    EXPECT_EQ(exit_code(ended.wait()), 7);
    EXPECT_FALSE(ended.running());

    pid_t grandchild = -1;
    pid_t waiting = start_waiting_pair(grandchild);
    ASSERT_GT(waiting, 0);
    {
        owned_child given(waiting, true);
        EXPECT_EQ(given.release(), waiting);
    }
    EXPECT_TRUE(still_ours(waiting)) << "given up, it runs on";
    ::kill(-waiting, SIGKILL);
    EXPECT_EQ(reap(waiting) & 0x7f, SIGKILL);
}

TEST(Owners, AHeldChildNeverReleasedEndsWithItsOwner)
{
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    child_setup setup;
    pid_t pid = -1;
    {
        held_child held = hold_program(setup, argv);
        ASSERT_TRUE(held.child.running());
        pid = held.child.pid();
        EXPECT_TRUE(still_ours(pid)) << "it waits to be released";
    }
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    held_child released = hold_program(setup, argv);
    ASSERT_TRUE(released.child.running());
    child_start started = release(released);
    ASSERT_GT(started.pid, 0) << started.fault;
    EXPECT_FALSE(released.child.running()) << "released, the child is the caller's";
    EXPECT_EQ(exit_code(reap(started.pid)), 0);
}

} // namespace
