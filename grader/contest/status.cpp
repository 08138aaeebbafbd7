/*
 * Keeps the counts of finished contestants and words the progress on stderr. tell counts each one
 * and, without a terminal, prints its line; on a terminal it prints nothing, and the counts appear
 * when show_status next draws. status_width links show_status to clear_status: above 0, a line
 * stands there to be wiped.
 */
#include "grader/contest/status.h"

#include "grader/common/text.h"
#include "grader/publish/roster.h"
#include "grader/publish/standings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>

std::string counted(long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void clear_status(contest& c)
{
    if (c.tty && c.status_width > 0) {
        std::fputs("\r\033[K", stderr);
        c.status_width = 0;
    }
}

// With 30 s each, 4 pending, 10 and 50 s running and 2 jobs, 180 s of work shared by two gives 90.
// With none pending the share is 30, but the longest grading still needs its 50.
long seconds_left(double each_s, std::size_t pending, const std::vector<double>& running_s, std::size_t jobs)
{
    double all = each_s * static_cast<double>(pending), longest = 0;
    for (double own : running_s) {
        all += own;
        longest = std::max(longest, own);
    }
    double shared = all / static_cast<double>(std::max<std::size_t>(1, jobs));
    return std::max(1L, std::lround(std::max(shared, longest)));
}

void show_status(contest& c)
{
    if (!c.tty)
        return;
    std::string line = "done " + std::to_string(c.done) + " of " + std::to_string(c.roster.size()) + ", " +
                       counted(c.compile_errors, "compilation error", "compilation errors");
    if (!c.running.empty()) {
        line += "; running: ";
        for (std::size_t i = 0; i < c.running.size(); ++i)
            line += (i > 0 ? ", " : "") + escaped_name(c.roster[c.running[i].who].name);
    }
    // After a stop signal no time is given, as the pending gradings no longer count.
    if (c.stop_signal != 0) {
        line += "; stopping";
    } else if (c.graded_now > 0) {
        // A running grading's rest: the test under way and those waiting at its
        // tests' pace so far (a wall-limited test at its wall time), or before any
        // of them ended the mean grading less what it has run; a grading past
        // either still needs a moment, so the estimate is never 0 while work is left.
        double each = c.graded_now > 0 ? c.graded_seconds / c.graded_now : 0;
        std::vector<double> rests;
        auto now = clock_type::now();
        // With 5 tests waiting, one lent CPU and 3 s a test, 3 rounds take 9 s, and the test under
        // way makes it 12.
        for (const job& j : c.running)
            rests.push_back(std::max(1.0, j.lend.test_s > 0
                                              ? serial_left_s(j, 0) + j.lend.test_s
                                              : each - std::chrono::duration<double>(now - j.started).count()));
        // Slots with nothing to run do not speed things up: 8 slots with 2 running and 1 pending
        // count as 3.
        std::size_t jobs = std::min(c.slot_busy.size(), std::max<std::size_t>(1, c.running.size() + c.pending.size()));
        long s = seconds_left(each, c.pending.size(), rests, jobs);
        line += "; about " + (s >= 60 ? std::to_string(s / 60) + " min " : "") + std::to_string(s % 60) + " s left";
    }
    // One column stays free so that the line never wraps; the carriage return could not reach the
    // first row of a wrapped one.
    winsize ws{};
    std::size_t width = ::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
    line = cut_to_columns(line, width);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    c.status_width = columns(line);
}

// Call it once for each contestant, as a second call would count the same one twice.
void tell(contest& c, std::size_t who, bool from_before)
{
    const standing& s = c.standings[who];
    c.finished[who] = true;
    ++c.done;
    if (s.kind == standing_kind::graded && compile_failed(s))
        ++c.compile_errors;
    if (c.tty)
        return;
    std::string line = escaped_name(s.name) + ": ";
    if (s.kind == standing_kind::problem)
        line += s.note + ", 0 points";
    else if (s.kind == standing_kind::failed)
        line += "grading failure: " + escaped_name(s.note);
    else
        line += std::to_string(s.total) + " of " + std::to_string(whole_of(s.result, "max")) +
                (compile_failed(s) ? " (compilation error)" : "") + (from_before ? " (graded before)" : "");
    std::fprintf(stderr, "%s\n", line.c_str());
}

