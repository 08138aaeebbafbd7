#include "grader/decide.h"

#include "checker/verdict.h"
#include "grader/files.h"

#include <optional>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace {

// What the sandbox and the limits say, before the checker counts; "" when the run was clean.
std::optional<verdict_kind> limit_verdict(bool reported, const run_report& m, const run_limits& held, const output_seen& out,
                          std::string& message)
{
    const limits& lim = held.lim;
    char text[160];
    if (!reported) {
        // why there is no report, when the sandbox knows: it never started, say
        message = m.fault.empty() ? "grade-run reported nothing" : "sandbox: " + m.fault;
        return verdict_kind::grading_failure;
    }
    if (!m.fault.empty()) {
        message = "sandbox: " + m.fault;
        return verdict_kind::grading_failure;
    }
    bool signalled = WIFSIGNALED(m.status);
    int sig = signalled ? WTERMSIG(m.status) : 0;
    bool failed = signalled || (WIFEXITED(m.status) && WEXITSTATUS(m.status) != 0);
    if (m.exec_errno != 0) {
        message = std::string("cannot start: ") + std::strerror(m.exec_errno);
        return m.exec_errno == ENOMEM || m.exec_errno == E2BIG ? verdict_kind::memory_limit : verdict_kind::runtime_error;
    }
    // With a control group the kernel counts the limit's hits; with per-process limits
    // allocations fail at the address-space limit, so a run that fails near it is taken as over it.
    bool near_limit = near_memory_limit(m, held);
    // The kernel's OOM kill comes first: reclaim near the limit burns CPU time too.
    if (m.oom || (failed && near_limit)) {
        message = "memory " + std::to_string(m.mem_kib) + " KiB, limit " + std::to_string(lim.mem_bytes / 1024) +
                  " KiB";
        return verdict_kind::memory_limit;
    }
    if (m.cpu_over || sig == SIGXCPU || m.cpu_us > lim.cpu_ms * 1000) {
        std::snprintf(text, sizeof text, "CPU %.2f s, limit %.2f s", static_cast<double>(m.cpu_us) / 1e6,
                      static_cast<double>(lim.cpu_ms) / 1e3);
        message = text;
        return verdict_kind::time_limit;
    }
    if (m.wall_over) {
        std::snprintf(text, sizeof text, "wall clock limit %.2f s", static_cast<double>(lim.wall_ms) / 1e3);
        message = text;
        return verdict_kind::wall_limit;
    }
    if (sig == SIGXFSZ || (out.present && out.bytes >= lim.fsize_bytes)) {
        message = "output file larger than " + std::to_string(lim.fsize_bytes) + " bytes";
        return verdict_kind::output_limit;
    }
    if (signalled) {
        message = std::string("killed by signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
        return verdict_kind::runtime_error;
    }
    if (failed) {
        message = "exit code " + std::to_string(WEXITSTATUS(m.status));
        return verdict_kind::runtime_error;
    }
    return std::nullopt;
}

} // namespace

checker_outcome read_checker(const checker_said& c, int k, std::string& message, int& points)
{
    verdict_line v;
    checker_outcome how = read_checker_run(c.code, c.text, v);
    if (how == checker_outcome::judged && v.test != k)
        return checker_outcome::failed;     // a verdict for another test
    message = trim(std::string(v.message));
    points = v.points;
    return how;
}

bool near_memory_limit(const run_report& m, const run_limits& held)
{
    return held.groups == group_kind::none &&
           static_cast<double>(m.mem_kib) * 1024 >= 0.75 * static_cast<double>(held.lim.mem_bytes);
}

bool output_counts(bool reported, const run_report& m, const run_limits& held, const output_seen& out)
{
    std::string ignored;
    return out.present && !limit_verdict(reported, m, held, out, ignored);
}

verdict decide(int k, bool reported, const run_report& m, const run_limits& held, const output_seen& out,
               const checker_said& c)
{
    verdict v;
    std::string limit_message;
    std::optional<verdict_kind> limit = limit_verdict(reported, m, held, out, limit_message);
    std::string message;
    int points = 0;
    checker_outcome how = read_checker(c, k, message, points);
    bool judged = how == checker_outcome::judged;
    if (!judged && !(how == checker_outcome::bad_number && !limit)) {
        // The report files lack this test: the jury's problem, whatever the run did.
        v.kind = verdict_kind::grading_failure;
        v.message = "checker exit code " + std::to_string(c.code) + ": " + trim(c.text);
        if (limit == verdict_kind::grading_failure)
            v.message = limit_message + "; " + v.message;
    } else if (limit) {
        v.kind = *limit;
        v.message = limit_message;
    } else if (judged) {
        v.points = points;
        v.message = message;
        v.kind = points == points_full ? verdict_kind::accepted : points == points_run ? verdict_kind::partial
               : message == message_absent ? verdict_kind::no_output : verdict_kind::wrong;
    } else {
        v.kind = verdict_kind::malformed_output;
        v.message = trim(c.text);
    }
    return v;
}
