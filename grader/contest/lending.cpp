#include "grader/contest/lending.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

bool open_lending(lending& l, owned_fd& theirs)
{
    l = lending{};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    owned_fd ours(pair[0]), grading_end(pair[1]);
    if (::fcntl(pair[0], F_SETOWN, ::getpid()) != 0 || ::fcntl(pair[0], F_SETFL, O_NONBLOCK | O_ASYNC) != 0)
        return false;
    l.socket = std::move(ours);
    theirs = std::move(grading_end);
    return true;
}

void take_back(lending& l)
{
    if (!l.socket.valid())
        return;
    bool closed = false;
    for (const std::string& line : read_lend_lines(l.socket.get(), l.said, closed)) {
        lend_message m;
        if (!parse_lend_line(line, m))
            continue;
        if (m.word == lend_word::wants) {
            l.waiting = static_cast<int>(m.n);
            l.test_s = static_cast<double>(m.ms) / 1000;
            continue;
        }
        auto it = std::find_if(l.lent.begin(), l.lent.end(), [&](const lent_cpu& c) { return c.cpu == m.n; });
        if (m.word == lend_word::back && it != l.lent.end())
            l.lent.erase(it);       // and its lock with it
    }
    // a grading that has gone wants nothing more; what it held comes back as it is reaped
    if (closed)
        l.waiting = 0;
}

bool lend_cpu(lending& l, int cpu, owned_fd lock)
{
    std::string line = lend_line(cpu);
    if (!l.socket.valid() ||
        ::send(l.socket.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        l.waiting = 0;
        return false;
    }
    l.lent.push_back({cpu, std::move(lock)});
    --l.waiting;       // until it says again: a lane there takes one of them
    return true;
}

void close_lending(lending& l)
{
    l = lending{};      // the socket and every lent CPU's lock closed with it
}
