#include "grader/run/serve.h"

#include "grader/run/carried.h"
#include "grader/run/own_folder.h"
#include "grader/run/own_program.h"

#include "grader/common/files.h"
#include "grader/run/place.h"
#include "grader/run/supervise.h"

#include <cerrno>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// A test still running after this long has the next one's groups and process made
// meanwhile: joining a group may wait for the kernel (a grace period, some 20 ms,
// once no process has joined one for a while), which is best waited beside a test.
constexpr std::int64_t ahead_us = 5000;

// Whether run number may still be asked for: none is made ready beyond what grade said.
bool may_come(const serving& sv, int number)
{
    return sv.setup.runs <= 0 || number < sv.setup.runs;
}

bool write_all(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += static_cast<std::size_t>(put);
    }
    return true;
}

// The next command line into line; false once grade has closed its end.
bool next_command(std::string& pending, std::string& line)
{
    char block[512];
    std::size_t eol;
    while ((eol = pending.find('\n')) == std::string::npos) {
        ssize_t got = ::read(command_fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        pending.append(block, static_cast<std::size_t>(got));
    }
    line = pending.substr(0, eol);
    pending.erase(0, eol + 1);
    return true;
}

// Runs test number in place; next is made beside a long run, where the disk is known
// ahead (without groups the test's end kills every other process of ours).
run_report run_test(const serving& sv, int number, test_place& place, test_place& next, net_maker& nets,
                    const std::string& dir, const std::string& key)
{
    std::string why;
    bool carried = !sv.setup.carried.empty();
    if (carried && !carry_in(sv.setup.carried, dir, sv.setup.uid, why)) {
        run_report r;
        r.key = key;
        record_fault(r.fault, why);
        return r;
    }
    test_run t = start_run(sv, place, dir, key);
    if (t.started.pid <= 0)
        return finish_run(sv, place, t);
    bool look_ahead = sv.setup.groups != group_kind::none && disk_ahead(sv) && may_come(sv, number + 1);
    if (!supervise(sv, place.group, t, look_ahead ? ahead_us : until_the_end)) {
        prepare_place(sv, number + 1, next, true, nets);
        supervise(sv, place.group, t, until_the_end);
    }
    run_report r = finish_run(sv, place, t);
    if (carried && r.fault.empty() && !carry_back(sv.setup.carried, dir, why))
        record_fault(r.fault, why);
    return r;
}

} // namespace

std::string unmount_all(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (::umount2(path.c_str(), MNT_DETACH) != 0 && errno != EINVAL && errno != ENOENT)
            return system_error("the build's " + path + " stays in sight of the tests: umount");
    return "";
}

bool serve(const serving& sv, std::string& pending, int most, own_program* program)
{
    std::string line;
    net_maker nets;
    // one run alone makes its own namespace: none could be ready for the first
    if (sv.setup.own_sandbox && sv.setup.runs != 1)
        start_net_maker(nets, sv.setup.runs);
    test_place place, next;
    make_place(sv, 0, place, nets);
    bool more_commands = true;
    for (int number = 0; number != most && (more_commands = next_command(pending, line)); ++number) {
        std::string dir, key;
        run_report r;
        if (!place.prepared)
            make_place(sv, number, place, nets);     // a run beyond those said
        bool parsed = parse_command(line, dir, key);
        dir = reached(dir);
        if (!parsed) {
            record_fault(r.fault, "bad command: " + line);
        } else if (!sv.fault.empty() || (program != nullptr && !fill_program(*program))) {
            r.key = key;
            record_fault(r.fault, sv.fault.empty() ? program->fault : sv.fault);
        } else {
            r = run_test(sv, number, place, next, nets, dir, key);
        }
        std::string shown_key = r.key.empty() ? "-" : r.key;
        std::string report = stream_header(shown_key, "stdout", r.out.size()) + r.out +
                             stream_header(shown_key, "stderr", r.err.size()) + r.err + report_line(r);
        if (!write_all(report_fd, report))
            return false;
        // In a world of its own the next test's place is made first, as its command
        // waits for it, and then the old one cleared; otherwise its disk takes the
        // old one's mount point. A place that could not be cleared is the next test's
        // fault to report.
        bool more = may_come(sv, number + 1);
        if (sv.setup.own_sandbox && more)
            make_place(sv, number + 1, next, nets);
        std::string left;
        clear_place(sv, place, left);
        place = std::move(next);
        next = test_place{};
        if (!left.empty())
            record_fault(place.fault, "after the previous test: " + left);
        if (!sv.setup.own_sandbox && more)
            make_place(sv, number + 1, place, nets);
    }
    std::string ignored;
    clear_place(sv, place, ignored);
    clear_place(sv, next, ignored);
    return more_commands;
}
