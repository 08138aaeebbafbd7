#include "grader/grading/lanes.h"

#include "grader/common/cpusets.h"
#include "grader/common/groups.h"
#include "grader/common/lending.h"
#include "grader/grading/user_slot.h"
#include "spawn/owned_fd.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct lane {
    sandbox* box = nullptr;
    int lent_cpu = -1;           // a CPU the contest lent: given back once the lane ends
    bool beside_checker = false; // on the one CPU the checker runs on
    bool ended = false;          // (under the mutex) it starts no more tests
    bool given_back = false;
    std::thread worker;
};

// What the lanes share: the next test to start, and each test's run as it ends.
struct lanes {
    const grading* g = nullptr;
    const std::vector<int>* tests = nullptr;
    std::mutex m;
    std::condition_variable judged_now;
    std::size_t next = 0;        // the next test to start
    std::size_t judged = 0;      // tests judged so far
    bool quit = false;
    std::vector<ran_test> ran;
    double ran_s = 0;            // how long the tests that ended took, each from its start on its lane
    std::size_t ran_count = 0;
    std::vector<std::uint8_t> done, set_up;
    std::vector<std::string> why;
    owned_fd wake[2];            // a byte whenever a test or a lane ends
    std::list<lane> all;         // a list: each lane's place stays while its worker runs
    int lend = -1;               // the contest's socket, while it is open
    lend_reader from_contest;
    sandbox_config like;         // what each new lane's sandbox is made from, as it was before any ran
    std::size_t told = SIZE_MAX; // the tests not started yet, as the contest last heard
    std::int64_t told_ms = -1;   // and their mean time so far
};

void wake_up(lanes& p)
{
    ssize_t ignored = ::write(p.wake[1].get(), "x", 1);   // a full pipe wakes the reader already
    (void)ignored;
}

void serve_lane(lanes& p, lane& l)
{
    std::size_t last = SIZE_MAX;
    for (;;) {
        std::size_t i = 0;
        {
            std::unique_lock<std::mutex> lock(p.m);
            // a test never runs beside the checker of the one before on its CPU, as serially
            if (l.beside_checker && last != SIZE_MAX)
                p.judged_now.wait(lock, [&] { return p.quit || p.judged > last; });
            if (p.quit || p.next >= p.tests->size() || stop_asked()) {
                l.ended = true;
                break;
            }
            i = p.next++;
        }
        wake_up(p);     // one test fewer waits to start: the contest hears of it
        ran_test t;
        std::string why;
        auto started = std::chrono::steady_clock::now();
        bool ok = run_test(*l.box, *p.g, (*p.tests)[i], t, why);
        {
            std::lock_guard<std::mutex> lock(p.m);
            p.ran_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            ++p.ran_count;
            p.ran[i] = std::move(t);
            p.set_up[i] = ok ? 1 : 0;
            p.why[i] = why;
            p.done[i] = 1;
        }
        wake_up(p);
        last = i;
    }
    end_sandbox(*l.box);
    wake_up(p);
}

// A new sandbox like the grading's, on cpu alone: its cpuset (where the grading has
// one), its groups inside the grading's, its own scratch folder.
sandbox* open_lane(grading_owner& own, const sandbox_config& like, int cpu, std::string& why)
{
    int slot = static_cast<int>(own.lanes.size()) + 1;
    if (slot >= most_sandboxes) {
        why = "too many sandboxes";
        return nullptr;
    }
    sandbox_config config = like;
    config.slot = slot;
    config.cpu = cpu;
    config.sweeps = false;
    run_setup& s = config.setup;
    std::string name = own.group_name + "-lane" + std::to_string(slot);
    // a user of its own: a test's processes, counted by user too, never limit another's
    if (s.uid >= 0 && (s.uid = lock_user_slot(own.first_uid, why)) < 0)
        return nullptr;
    s.cpus = std::to_string(cpu);
    // nothing inside may leave the lane's CPU for another's
    if (!s.cpuset_group.empty()) {
        if (!make_cpuset({cpu}, name, s.cpuset_group, why))
            return nullptr;
        own.groups.push_back(s.cpuset_group);
    }
    // each grade-run names its tests' groups by its own count: one folder per lane
    if (s.groups != group_kind::none &&
        !make_grading_groups(s.groups, s.memory_group, s.pids_group, s.cpu_group, "lane" + std::to_string(slot),
                             s, why))
        return nullptr;
    if (!s.scratch.empty()) {
        s.scratch = own.work_base + "/test-lane" + std::to_string(slot);
        if (::mkdir(s.scratch.c_str(), 0755) != 0) {
            why = "cannot make " + s.scratch;
            return nullptr;
        }
    }
    sandbox& made = own.lanes.emplace_back();
    made.config = std::move(config);
    return &made;
}

// Whether the checker, run where checker_cpus say, may only run on the CPU of a
// lane on cpu (-1: where grade runs): then the lane's tests wait for it, as serially.
bool beside_checker(const cpu_set_t& checker_cpus, int cpu)
{
    return CPU_COUNT(&checker_cpus) == 1 && (cpu < 0 || CPU_ISSET(cpu, &checker_cpus));
}

void start_lane(lanes& p, sandbox* box, int lent_cpu, const cpu_set_t& checker_cpus)
{
    // Its sweep would end the other lanes' sandboxes and a checker under way too:
    // the grading sweeps once all its lanes have ended.
    box->config.sweeps = false;
    lane& l = p.all.emplace_back();
    l.box = box;
    l.lent_cpu = lent_cpu;
    l.beside_checker = beside_checker(checker_cpus, box->config.cpu);
    l.worker = std::thread(serve_lane, std::ref(p), std::ref(l));
}

// A line to the contest; should it have gone, the grading goes on alone.
void say(lanes& p, const std::string& line)
{
    ssize_t ignored = ::write(p.lend, line.data(), line.size());
    (void)ignored;
}

// CPUs the contest lent, each a new lane while tests wait to start; the others back.
void take_lent(lanes& p, grading_owner& own, const cpu_set_t& checker_cpus)
{
    bool closed = false;
    std::vector<std::string> lines = read_lend_lines(p.lend, p.from_contest, closed);
    if (closed) {
        p.lend = -1;            // the contest has gone: nothing more comes
        return;
    }
    for (const std::string& line : lines) {
        lend_message m;
        if (!parse_lend_line(line, m) || m.word != lend_word::cpu)
            continue;
        int cpu = static_cast<int>(m.n);
        bool wanted;
        {
            std::lock_guard<std::mutex> lock(p.m);
            wanted = p.next < p.tests->size() && !stop_asked();
        }
        std::string why;
        sandbox* box = wanted ? open_lane(own, p.like, cpu, why) : nullptr;
        if (box != nullptr) {
            start_lane(p, box, cpu, checker_cpus);
            continue;
        }
        say(p, give_back_line(cpu));
    }
}

// Lent CPUs whose lanes have ended go back to the contest, which hears how many
// tests still wait to start and how long one takes.
void tell_contest(lanes& p)
{
    std::lock_guard<std::mutex> lock(p.m);
    std::size_t waiting = p.tests->size() - p.next;
    std::int64_t mean_ms = p.ran_count == 0 ? 0 : static_cast<std::int64_t>(p.ran_s * 1000 / static_cast<double>(p.ran_count));
    mean_ms = std::clamp<std::int64_t>(mean_ms, p.ran_count == 0 ? 0 : 1, longest_test_ms);
    if (waiting != p.told || mean_ms != p.told_ms) {
        say(p, wants_line(waiting, mean_ms));
        p.told = waiting;
        p.told_ms = mean_ms;
    }
    for (lane& l : p.all)
        if (l.lent_cpu >= 0 && l.ended && !l.given_back) {
            say(p, give_back_line(l.lent_cpu));
            l.given_back = true;
        }
}

// Every lane ended and waited for; quick, unless a test is under way.
void end_lanes(lanes& p)
{
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.quit = true;
    }
    p.judged_now.notify_all();
    for (lane& l : p.all)
        if (l.worker.joinable())
            l.worker.join();
    p.all.clear();
    for (owned_fd& fd : p.wake)
        fd.reset();
}

// The grading ends before test i's verdict: what the tests after it wrote goes too,
// so that the results folder holds only the tests judged, as serially.
void drop_unjudged(lanes& p, std::size_t i)
{
    for (std::size_t later = i + 1; later < p.tests->size(); ++later)
        if (p.done[later] != 0)
            for (const char* stream : {".stdout", ".stderr"})
                ::unlink((p.g->out_dir + "/" + std::to_string((*p.tests)[later]) + stream).c_str());
}

// Waits until test i has run, meanwhile taking and giving back lent CPUs.
void wait_for(lanes& p, grading_owner& own, std::size_t i, const cpu_set_t& checker_cpus)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(p.m);
            if (p.done[i] != 0)
                return;
        }
        if (stop_asked())
            return;
        if (p.lend >= 0) {
            tell_contest(p);
            take_lent(p, own, checker_cpus);
        }
        struct pollfd fds[2] = {{p.wake[0].get(), POLLIN, 0}, {p.lend, POLLIN, 0}};
        ::poll(fds, p.lend >= 0 ? 2 : 1, -1);
        char drained[64];
        while (::read(p.wake[0].get(), drained, sizeof drained) > 0) {
        }
    }
}

} // namespace

// The socket on which a contest lends this grading its idle CPUs (grader/common/lending.h), or -1.
int lend_socket()
{
    const char* named = std::getenv(lend_variable);
    if (named == nullptr || std::strcmp(named, std::to_string(lend_fd).c_str()) != 0)
        return -1;
    ::unsetenv(lend_variable);     // nothing we start has it
    struct stat st;
    if (::fstat(lend_fd, &st) != 0 || !S_ISSOCK(st.st_mode) || ::fcntl(lend_fd, F_SETFD, FD_CLOEXEC) != 0 ||
        ::fcntl(lend_fd, F_SETFL, O_NONBLOCK) != 0)
        return -1;
    return lend_fd;
}

std::vector<test_result> run_on_lanes(grading_owner& own, const grading& g, const std::vector<int>& tests,
                                      const std::vector<int>& cpus, int lend, bool& grading_failed,
                                      void (*judged)(const test_result&))
{
    lanes p;
    p.g = &g;
    p.tests = &tests;
    p.ran.resize(tests.size());
    p.done.assign(tests.size(), 0);
    p.set_up.assign(tests.size(), 0);
    p.why.resize(tests.size());
    p.lend = lend;
    // what a lane's sandbox is made from: the grading's, none of it running
    p.like = own.box.config;
    if (!make_pipe(p.wake[0], p.wake[1], O_CLOEXEC | O_NONBLOCK))
        grading_fault(own, "cannot make a pipe for the tests' lanes");
    cpu_set_t checker_cpus;
    CPU_ZERO(&checker_cpus);
    ::sched_getaffinity(0, sizeof checker_cpus, &checker_cpus);

    std::vector<sandbox*> boxes;
    for (int cpu : cpus) {
        std::string why;
        sandbox* box = open_lane(own, p.like, cpu, why);
        if (box == nullptr) {
            end_lanes(p);
            grading_fault(own, "no sandbox on CPU " + std::to_string(cpu) + ": " + why);
        }
        boxes.push_back(box);
    }
    if (cpus.empty())
        boxes.push_back(&own.box);
    for (sandbox* box : boxes)
        start_lane(p, box, -1, checker_cpus);

    grading_failed = false;
    std::vector<test_result> results;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        own.unjudged_test = tests[i];
        wait_for(p, own, i, checker_cpus);
        bool stopped = stop_asked();
        if (stopped || p.set_up[i] == 0) {
            kill_running_sandboxes();   // the grading ends here: no test of it runs on
            end_lanes(p);
            drop_unjudged(p, i);
            if (stopped)
                stop_if_asked(own);
            grading_fault(own, p.why[i]);
        }
        test_result r;
        std::string why;
        if (!judge_test(g, p.ran[i], r, why)) {
            kill_running_sandboxes();
            end_lanes(p);
            drop_unjudged(p, i);
            grading_fault(own, why);
        }
        {
            std::lock_guard<std::mutex> lock(p.m);
            p.judged = i + 1;
        }
        p.judged_now.notify_all();
        if (r.verdict == verdict_kind::grading_failure)
            grading_failed = true;
        if (judged != nullptr)
            judged(r);
        results.push_back(r);
    }
    own.unjudged_test = -1;
    end_lanes(p);
    return results;
}
