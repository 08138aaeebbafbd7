// What a contest makes of what a grading says about CPUs lent to it: the grading is
// a program we run and its socket an outside input, so a line that is not one of
// ours, a number out of bounds, a CPU never lent, a line without end or a flood
// change nothing and hold nothing.
#include "grader/contest/lending.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(Lending, OnlyOurLinesInBoundsAreRead)
{
    struct row {
        const char* line;
        bool ours;
        lend_word word;
        std::int64_t n, ms;
    };
    const row rows[] = {
        {"cpu 3", true, lend_word::cpu, 3, 0},
        {"back 0", true, lend_word::back, 0, 0},
        {"wants 9 1042", true, lend_word::wants, 9, 1042},
        {"wants 0 0", true, lend_word::wants, 0, 0},
        {"cpu 1023", true, lend_word::cpu, 1023, 0},
        {"cpu 1024", false, {}, 0, 0},                          // beyond any CPU set
        {"wants 1000001 5", false, {}, 0, 0},
        {"wants 5 86400001", false, {}, 0, 0},
        {"wants 99999999999999999999 1", false, {}, 0, 0},      // beyond any integer
        {"cpu -1", false, {}, 0, 0},
        {"cpu +1", false, {}, 0, 0},
        {"cpu 0x1", false, {}, 0, 0},
        {"cpu 1 ", false, {}, 0, 0},
        {"cpu  1", false, {}, 0, 0},
        {" cpu 1", false, {}, 0, 0},
        {"cpu 1\r", false, {}, 0, 0},
        {"cpu", false, {}, 0, 0},
        {"cpu 1 2", false, {}, 0, 0},
        {"wants 3", false, {}, 0, 0},
        {"wants 3 4 5", false, {}, 0, 0},
        {"take 3", false, {}, 0, 0},
        {"", false, {}, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        lend_message m;
        m.n = -7;
        ASSERT_EQ(parse_lend_line(r.line, m), r.ours);
        if (!r.ours) {
            EXPECT_EQ(m.n, -7) << "a refused line changed the message";
            continue;
        }
        EXPECT_EQ(m.word, r.word);
        EXPECT_EQ(m.n, r.n);
        EXPECT_EQ(m.ms, r.ms);
    }
    lend_message m;
    EXPECT_FALSE(parse_lend_line(std::string("cpu 1\0junk", 10), m)) << "a NUL inside a line";
}

// A socket pair as a contest opens for a grading; the grading's end is ours to write.
// What comes raises SIGIO, which a contest waits for and we ignore.
struct grading_socket {
    lending l;
    owned_fd theirs;
    grading_socket()
    {
        std::signal(SIGIO, SIG_IGN);
        EXPECT_TRUE(open_lending(l, theirs));
    }
    ~grading_socket()
    {
        close_lending(l);
    }
    grading_socket(const grading_socket&) = delete;
    grading_socket& operator=(const grading_socket&) = delete;
    void say(const std::string& text) { ASSERT_EQ(::write(theirs.get(), text.data(), text.size()), static_cast<ssize_t>(text.size())); }
};

TEST(Lending, WhatAGradingSaysChangesOnlyWhatItMay)
{
    grading_socket g;
    ASSERT_TRUE(lend_cpu(g.l, 5, owned_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC))));
    char heard[16] = {};
    ASSERT_EQ(::read(g.theirs.get(), heard, sizeof heard - 1), 6);
    EXPECT_STREQ(heard, "cpu 5\n");

    // junk, a CPU never lent, a line cut in two, numbers out of bounds: only the good lines count
    g.say("wants 7 250\nback 4\nhello\nwants -1 5\nwants 3 99999999999\nwan");
    take_back(g.l);
    EXPECT_EQ(g.l.waiting, 7);
    EXPECT_DOUBLE_EQ(g.l.test_s, 0.25);
    ASSERT_EQ(g.l.lent.size(), 1u) << "a CPU it was never lent given back";
    g.say("ts 2 500\n");     // the end of the line cut in two
    take_back(g.l);
    EXPECT_EQ(g.l.waiting, 2);
    EXPECT_DOUBLE_EQ(g.l.test_s, 0.5);

    // a line without end is not kept beyond any line of ours, nor taken once it ends
    g.say(std::string(100000, 'x'));
    for (int i = 0; i < 200; ++i)
        take_back(g.l);
    EXPECT_LE(g.l.said.pending.size(), lend_line_max);
    g.say(" back 5\nback 5\n");
    take_back(g.l);
    EXPECT_TRUE(g.l.lent.empty()) << "the line after the long one was lost";
}

TEST(Lending, AFloodingGradingDoesNotHoldTheContest)
{
    grading_socket g;
    int flags = ::fcntl(g.theirs.get(), F_GETFL);
    ASSERT_EQ(::fcntl(g.theirs.get(), F_SETFL, flags | O_NONBLOCK), 0);
    std::string block(4096, '\n');
    while (::write(g.theirs.get(), block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    take_back(g.l);     // returns with the socket still full: it reads a few blocks at a time
    char probe;
    EXPECT_EQ(::recv(g.l.socket.get(), &probe, 1, MSG_PEEK | MSG_DONTWAIT), 1);

    // the grading gone: it wants nothing more
    g.l.waiting = 3;
    g.theirs.reset();
    for (int i = 0; i < 100000 && g.l.waiting != 0; ++i)
        take_back(g.l);
    EXPECT_EQ(g.l.waiting, 0);
}

} // namespace
