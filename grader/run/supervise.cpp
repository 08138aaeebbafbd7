#include "grader/run/supervise.h"

#include "grader/common/files.h"
#include "grader/common/groups.h"
#include "grader/common/processes.h"
#include "grader/run/sweeps.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How often the CPU time of a test's group is compared with its limit once it is
// near (it cannot be passed sooner than its rest spread over every CPU the run may
// use, nor the wall limit before its time): the limits are seen as closely as by
// looking every poll_ms throughout, and a long run is not woken for nothing.
constexpr int poll_ms = 5;

std::int64_t now_us()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// Reads what is there on fd into kept, up to stream_kept_bytes, and drops the rest.
// As read(2): above 0 some bytes, 0 the end, below 0 an error in errno.
ssize_t take(int fd, std::string& kept)
{
    char block[16384];
    ssize_t got = ::read(fd, block, sizeof block);
    if (got > 0) {
        std::size_t room = stream_kept_bytes - std::min(stream_kept_bytes, kept.size());
        kept.append(block, std::min(room, static_cast<std::size_t>(got)));
    }
    return got;
}

// Reads what is ready on the run's streams; a stream at its end (or failing) is closed to us.
void read_streams(test_run& t, const struct pollfd (&ready)[4])
{
    std::string* kept[2] = {&t.report.out, &t.report.err};
    for (int i = 0; i < 2; ++i) {
        if (t.streams[i] < 0 || (ready[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        ssize_t read = take(t.streams[i], *kept[i]);
        if (read == 0 || (read < 0 && errno != EINTR && errno != EAGAIN))
            t.streams[i] = -1;
    }
}

// Whether the run has just passed a limit (each is marked once in the report);
// wait_us, how long it may run on before it could pass one.
bool passed_a_limit(const serving& sv, const test_group& group, test_run& t, std::int64_t ran, std::int64_t& wait_us)
{
    run_report& r = t.report;
    bool over = false;
    wait_us = sv.lim.wall_ms * 1000 - ran;
    if (!r.cpu_over && sv.setup.groups != group_kind::none) {
        std::int64_t used = group_cpu_us(group), left = sv.lim.cpu_ms * 1000 - used;
        if (used < 0 || left < 0)
            over = r.cpu_over = used >= 0;
        else
            wait_us = std::min(wait_us, left / std::max(1, sv.cpus));
    }
    if (!r.wall_over && ran > sv.lim.wall_ms * 1000)
        over = r.wall_over = true;
    return over;
}

// Every process of the test is in its group, which it may not leave; without a
// group, everything else in a sandbox of ours, or what has come to us, is the test's.
void sweep_processes(const serving& sv, const test_group& group, test_run& t)
{
    if (t.started.pid > 0)
        ::kill(-t.started.pid, SIGKILL);
    // what the main process left is killed with its world, and here by its group
    if (sv.setup.groups != group_kind::none && !kill_test_group(group))
        record_fault(t.report.fault, "processes of the test survive SIGKILL");
    if (sv.setup.groups != group_kind::none)
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    else if (sv.setup.own_sandbox)
        clear_sandbox();
    else
        kill_own_children(2000, 500000);
}

// CPU time and peak memory: the group's count, or the program's own without one.
void measure(const serving& sv, const test_group& group, test_run& t)
{
    run_report& r = t.report;
    if (sv.setup.groups != group_kind::none) {
        std::int64_t cpu = group_cpu_us(group);
        bool killed = false, hit = false;
        group_memory(group, r.mem_kib, killed, hit);
        bool ended_badly = WIFSIGNALED(r.status) || (WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0);
        r.oom = killed || (hit && ended_badly);
        r.cpu_us = cpu >= 0 ? cpu : 0;
        if (cpu < 0)
            record_fault(r.fault, "cannot read the group's CPU time");
    } else {
        const struct rusage& u = t.usage;
        r.cpu_us = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
        r.mem_kib = u.ru_maxrss;
    }
    r.cpu_over = r.cpu_over || r.cpu_us > sv.lim.cpu_ms * 1000;
}

// A regular file in the folder of descriptor at, never through a link: at most most
// bytes and one more.
bool read_at(int at, const char* name, std::string& bytes, std::size_t most)
{
    owned_fd file(::openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return read_open(file.get(), bytes, most);
}

} // namespace

test_run start_run(const serving& sv, test_place& p, const std::string& dir, const std::string& key)
{
    test_run t;
    run_report& r = t.report;
    r.key = key;
    record_fault(r.fault, p.fault);
    t.dir = dir;
    t.run_dir = p.mounted ? sv.setup.scratch : dir;
    std::string input, in_path = dir + "/duodigit.in", run_in = t.run_dir + "/duodigit.in";
    // Without a private disk the folder is used as it is (a compiler's build folder).
    if (r.fault.empty() && p.mounted && !read_whole(in_path, input, 1 << 20))
        record_fault(r.fault, system_error("cannot read " + in_path));
    // a disk of a world of its own is reached through its descriptor alone
    if (r.fault.empty() && p.mounted &&
        !(p.disk.valid() ? write_whole_at(p.disk.get(), "duodigit.in", input, 0644, sv.setup.uid) : write_whole(run_in, input, 0644, sv.setup.uid)))
        record_fault(r.fault, system_error("cannot write " + run_in));
    if (!r.fault.empty())
        return t;

    child_setup setup;
    bool held = p.contestant.child.running();
    if (!held && !set_up_contestant(sv, p, &t.run_dir, setup)) {
        record_fault(r.fault, p.fault);
        return t;
    }
    t.began = true;
    // The clock starts at exec: joining the groups may wait for the kernel a while.
    t.started = held ? release(p.contestant) : start_program(setup, sv.program);
    t.start_us = now_us();
    keep_reading_ends(p);
    t.streams[0] = p.out[0].get();
    t.streams[1] = p.err[0].get();
    if (t.started.pid > 0)
        t.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, t.started.pid, 0)));
    if (sv.setup.own_sandbox) {
        t.init_word = p.status[0].get();
        p.init = owned_child(t.started.pid);
    }
    return t;
}

bool supervise(const serving& sv, const test_group& group, test_run& t, std::int64_t until_us)
{
    pid_t pid = t.started.pid;
    if (t.main_ended)
        return true;
    std::int64_t wait_us = 0;       // the first look at once
    for (;;) {
        if (t.init_word >= 0) {
            struct pollfd w = {t.init_word, POLLIN, 0};
            if (::poll(&w, 1, 0) == 1) {
                if ((t.heard = read_world_status(t.init_word, t.said)))
                    return true;
                t.init_word = -1;     // the init was killed: its end is what is waited for
            }
        }
        // The test ends with its main process, as in CMS: finish_run kills what it left
        // running and counts that in. A child burning CPU meanwhile meets the limit here.
        if (::wait4(pid, &t.report.status, WNOHANG, &t.usage) == pid) {
            t.main_ended = true;
            return true;
        }
        // without a pidfd nothing wakes us at the end: poll_ms at a time
        struct pollfd ready[4] = {{t.pidfd.get(), POLLIN, 0}, {t.streams[0], POLLIN, 0}, {t.streams[1], POLLIN, 0},
                                  {t.init_word, POLLIN, 0}};
        std::int64_t wait_ms = t.pidfd.valid() ? std::clamp<std::int64_t>(wait_us / 1000, poll_ms, 1000) : poll_ms;
        if (until_us >= 0)
            wait_ms = std::clamp<std::int64_t>((until_us - (now_us() - t.start_us)) / 1000 + 1, 0, wait_ms);
        ::poll(ready, 4, static_cast<int>(wait_ms));
        read_streams(t, ready);
        std::int64_t ran = now_us() - t.start_us;
        if (passed_a_limit(sv, group, t, ran, wait_us)) {
            ::kill(-pid, SIGKILL);
            if (sv.setup.groups != group_kind::none)
                kill_test_group(group);
        }
        if (until_us >= 0 && ran >= until_us)
            return false;
    }
}

run_report finish_run(const serving& sv, test_place& p, test_run& t)
{
    if (!t.began)
        return t.report;
    run_report& r = t.report;
    t.pidfd.reset();
    r.wall_us = now_us() - t.start_us;
    // in a world of its own, the status is the program's as its init saw it, and so
    // is the end of its time: we may have been busy then
    if (t.heard || (t.init_word >= 0 && read_world_status(t.init_word, t.said))) {
        t.heard = true;
        r.status = t.said.status;
        t.usage = t.said.usage;
        if (t.said.ended_us > t.start_us && t.said.ended_us - t.start_us < r.wall_us)
            r.wall_us = t.said.ended_us - t.start_us;
    }
    r.exec_errno = t.started.exec_errno;
    record_fault(r.fault, t.started.fault);
    sweep_processes(sv, p.group, t);
    // What it wrote just before its end is still in the pipes; whatever else holds
    // them open is not waited for.
    for (int i = 0; i < 2; ++i) {
        if (t.streams[i] < 0)
            continue;
        ::fcntl(t.streams[i], F_SETFL, O_NONBLOCK);
        while (take(t.streams[i], i == 0 ? r.out : r.err) > 0) {
        }
    }
    r.read_stdin = input_read(p);
    close_pipes(p);
    measure(sv, p.group, t);
    std::string output, out_path = t.dir + "/duodigit.out";
    bool read = p.disk.valid() ? read_at(p.disk.get(), "duodigit.out", output, sv.lim.fsize_bytes)
                            : read_whole(t.run_dir + "/duodigit.out", output, sv.lim.fsize_bytes);
    if (p.mounted && r.fault.empty() && read && !write_whole(out_path, output))
        record_fault(r.fault, system_error("cannot keep " + out_path));
    return r;
}
