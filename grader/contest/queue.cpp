#include "grader/contest/queue.h"

#include "grader/common/cpus.h"
#include "grader/common/files.h"
#include "grader/common/processes.h"
#include "grader/contest/launch.h"
#include "grader/contest/lending.h"
#include "grader/contest/status.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int stop_grace_s = 10;              // a grade asked to stop may take this long to clean up
constexpr int tick_ms = 250;                  // how often the status line is redrawn

// Ends every process below us but the gradings still running: a child of ours
// that is not one of them is an orphan a grading left, a sandbox say.
void end_orphans(const std::vector<job>& running)
{
    pid_t me = ::getpid();
    kill_processes_where(
        [&](const process_entry& p) {
            bool grading = std::any_of(running.begin(), running.end(), [&](const job& j) { return j.grade.pid() == p.pid; });
            return p.ppid == me && !grading && p.state != 'Z';
        },
        [&] {
            // reaped here only when no grading runs: one that ended is the loop's to reap
            while (running.empty() && ::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            return false;
        },
        50, 20000000);
}

struct ended_grading {
    job j;
    int status;
};

// Gradings that ended: their slots and CPUs free at once, what they wrote taken in
// by finish_ended once the next contestants have started there (it waits for the
// disk, for a result that must outlast a power cut).
void reap_finished(contest& c, std::vector<ended_grading>& ended)
{
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
        auto it = std::find_if(c.running.begin(), c.running.end(), [&](const job& j) { return j.grade.pid() == pid; });
        if (it == c.running.end())
            continue;       // an orphan handed up to us
        job j = std::move(*it);
        c.running.erase(it);
        j.grade.release();      // reaped just now
        c.slot_busy[static_cast<std::size_t>(j.slot)] = false;
        j.cpu_lock.reset();
        close_lending(j.lend);
        ended.push_back({std::move(j), status});
        // A grade that ended of itself has ended its sandbox; only one ended by a
        // signal may have left processes, which have come to us.
        if (WIFSIGNALED(status))
            end_orphans(c.running);
    }
}

void finish_ended(contest& c, std::vector<ended_grading>& ended)
{
    for (const ended_grading& e : ended)
        finish(c, e.j, e.status);
    ended.clear();
}

// Once no contestant waits, the jobs' idle CPUs go to the running gradings whose
// tests wait to start, which run them there too (grader/common/lending.h), one CPU at a time to
// the one whose waiting tests would take longest, so that all end together; each
// lent CPU comes back once its grading has no test left to start there. Not
// before: a contestant not started yet may hide the longest tests of all, and the
// sooner it starts the sooner they are known, while the waiting tests of the
// running gradings, known and of any length, are what fills the last seconds.
void lend_idle_cpus(contest& c)
{
    for (job& j : c.running)
        take_back(j.lend);
    if (c.stop_signal != 0 || !c.pending.empty())
        return;
    std::size_t jobs = c.slot_busy.size();
    for (;;) {
        std::size_t held = c.running.size();
        double guess_s = 0;      // for a grading none of whose tests has ended: the slowest mean seen
        for (const job& j : c.running) {
            held += j.lend.lent.size();
            guess_s = std::max(guess_s, j.lend.test_s);
        }
        if (held >= jobs)
            return;
        if (guess_s == 0)
            guess_s = 1;         // none said: by the tests waiting alone
        job* neediest = nullptr;
        double most = 0;
        for (job& j : c.running) {
            if (!j.lend.socket.valid() || j.lend.waiting <= 0)
                continue;
            double left = serial_left_s(j, guess_s);
            if (neediest == nullptr || left > most) {
                neediest = &j;
                most = left;
            }
        }
        if (neediest == nullptr)
            return;
        int lock = -1;
        int cpu = claim_cpu(c.cpus, cpus_in_use(c), 0, lock);
        if (lock < 0)
            return;     // none of ours is free: only what another contest holds, or shared
        lend_cpu(neediest->lend, cpu, owned_fd(lock));
    }
}

void ask_to_stop(contest& c, int sig)
{
    if (c.stop_signal != 0)
        return;
    c.stop_signal = sig;
    c.stop_asked = clock_type::now();
    c.pending.clear();
    for (const job& j : c.running)
        ::kill(j.grade.pid(), SIGTERM);
}


} // namespace

// Runs the queue: gradings started while slots and CPUs are free (a CPU may be
// lent), their ends taken as they come.
void grade_all(contest& c)
{
    std::reverse(c.pending.begin(), c.pending.end());       // taken from the back, in name order
    std::vector<ended_grading> ended;
    for (;;) {
        while (c.stop_signal == 0 && !c.pending.empty() &&
               std::find(c.slot_busy.begin(), c.slot_busy.end(), false) != c.slot_busy.end() &&
               cpus_in_use(c).size() < c.slot_busy.size()) {
            std::size_t who = c.pending.back();
            c.pending.pop_back();
            std::string why;
            if (!launch(c, who, why)) {
                fail(c, who, why);
                tell(c, who);
            }
        }
        finish_ended(c, ended);
        if (c.pending.empty() && c.running.empty())
            break;
        show_status(c);
        timespec wait = {0, tick_ms * 1000000L};
        int sig = ::sigtimedwait(&c.wanted, nullptr, &wait);
        if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP)
            ask_to_stop(c, sig);
        reap_finished(c, ended);
        lend_idle_cpus(c);
        if (c.stop_signal != 0 && clock_type::now() - c.stop_asked > std::chrono::seconds(stop_grace_s))
            for (const job& j : c.running)
                ::kill(j.grade.pid(), SIGKILL);
    }
    show_status(c);     // the last finish too, before the line gives way to the ranking
    end_orphans(c.running);
    clear_status(c);
    remove_tree(c.work);
}

