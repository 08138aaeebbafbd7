#include "grader/contest/lending.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

bool open_lending(lending& l, int& theirs)
{
    l = lending{};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    if (::fcntl(pair[0], F_SETOWN, ::getpid()) != 0 || ::fcntl(pair[0], F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    l.socket = pair[0];
    theirs = pair[1];
    return true;
}

void take_back(lending& l)
{
    if (l.socket < 0)
        return;
    bool closed = false;
    for (const std::string& line : read_lend_lines(l.socket, l.said, closed)) {
        lend_message m;
        if (!parse_lend_line(line, m))
            continue;
        if (m.word == lend_word::wants) {
            l.waiting = static_cast<int>(m.n);
            l.test_s = static_cast<double>(m.ms) / 1000;
            continue;
        }
        auto it = std::find_if(l.lent.begin(), l.lent.end(), [&](const lent_cpu& c) { return c.cpu == m.n; });
        if (m.word == lend_word::back && it != l.lent.end()) {
            ::close(it->lock);
            l.lent.erase(it);
        }
    }
    // a grading that has gone wants nothing more; what it held comes back as it is reaped
    if (closed)
        l.waiting = 0;
}

bool lend_cpu(lending& l, int cpu, int lock)
{
    std::string line = lend_line(cpu);
    if (l.socket < 0 || ::send(l.socket, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(lock);
        l.waiting = 0;
        return false;
    }
    l.lent.push_back({cpu, lock});
    --l.waiting;       // until it says again: a lane there takes one of them
    return true;
}

void close_lending(lending& l)
{
    if (l.socket >= 0)
        ::close(l.socket);
    for (const lent_cpu& c : l.lent)
        ::close(c.lock);
    l = lending{};
}
