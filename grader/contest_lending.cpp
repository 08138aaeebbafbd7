/*
 * Lends CPU locks to a grading over a local stream socket and takes them back as text lines
 * arrive. Each lock descriptor in lent is owned here until its CPU is returned or the lending
 * closes.
 */
#include "grader/contest_lending.h"

#include "grader/lending.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

bool open_lending(lending& l, int& theirs)
{
    l = lending{};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // The owner is set before O_ASYNC so that no SIGIO goes astray; O_NONBLOCK lets take_back read
    // until nothing is left.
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
    char block[256];
    ssize_t got;
    while ((got = ::read(l.socket, block, sizeof block)) > 0)
        l.pending.append(block, static_cast<std::size_t>(got));
    // A tail without its newline stays in pending for the next call.
    for (std::size_t eol; (eol = l.pending.find('\n')) != std::string::npos;) {
        std::string word;
        int n = -1;
        if (parse_lend_line(l.pending.substr(0, eol), word, n) && word == "wants")
            l.waiting = n;
        auto it = std::find_if(l.lent.begin(), l.lent.end(), [&](const lent_cpu& c) { return c.cpu == n; });
        // A CPU not in lent is ignored, so a repeated return closes nothing twice.
        if (word == "back" && it != l.lent.end()) {
            ::close(it->lock);
            l.lent.erase(it);
        }
        l.pending.erase(0, eol + 1);
    }
}

bool lend_cpu(lending& l, int cpu, int lock)
{
    std::string line = lend_line(cpu);
    // A short send counts as failure too; the lock is closed here, so the caller must not close it
    // again.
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
