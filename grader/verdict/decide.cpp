#include "grader/verdict/decide.h"

#include "checker/verdict.h"
#include "grader/common/text.h"
#include "grader/verdict/phrases.h"

#include <algorithm>
#include <optional>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/wait.h>

namespace {

constexpr std::size_t stderr_most = 200;    // bytes of standard error's line in a message

// A size in the unit it was given in: MiB when whole, else KiB.
std::string size_text(std::uint64_t bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes / 1024) + " KiB";
}

// The last line of standard error that holds more than blanks: where a traceback
// or an assertion says what went wrong.
std::string last_stderr_line(const std::string& err)
{
    std::size_t end = err.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return "";
    std::size_t start = err.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = err.substr(start, end + 1 - start);
    line.erase(0, line.find_first_not_of(" \t"));
    return printable(line, stderr_most);
}

// What the program did instead of writing its answer file, as a hint.
std::string instead(const run_report& m)
{
    std::string text;
    if (!m.out.empty())
        text += std::string(words::wrote.en) + (m.out.size() >= stream_kept_bytes ? words::at_least.en : "") +
                std::to_string(m.out.size()) + (m.out.size() == 1 ? words::byte_out.en : words::bytes_out.en);
    if (m.read_stdin)
        text += m.out.empty() ? words::read_in.en : words::also_read.en;
    return text;
}

std::string run_time_error(const run_report& m)
{
    std::string text;
    if (WIFSIGNALED(m.status)) {
        int sig = WTERMSIG(m.status);
        const char* name = sigabbrev_np(sig);
        text = name != nullptr ? words::killed_by.en + ("SIG" + std::string(name)) + " (" + strsignal(sig) + ")"
                               : words::killed_by.en + ("signal " + std::to_string(sig));
    } else {
        text = words::exit_code.en + std::to_string(WEXITSTATUS(m.status));
    }
    std::string line = last_stderr_line(m.err);
    return line.empty() ? text : text + ": " + line;
}

// What the sandbox and the limits say, before the checker counts; "" when the run was clean.
std::optional<verdict_kind> limit_verdict(bool reported, const run_report& m, const run_limits& held,
                                          const output_seen& out, std::string& message)
{
    const limits& lim = held.lim;
    if (!reported) {
        // why there is no report, when the sandbox knows: it never started, say
        message = m.fault.empty() ? "grade-run reported nothing" : "sandbox: " + m.fault;
        return verdict_kind::grading_failure;
    }
    if (!m.fault.empty()) {
        message = "sandbox: " + m.fault;
        return verdict_kind::grading_failure;
    }
    if (m.exec_errno != 0) {
        message = words::cannot_start.en + (": " + std::string(std::strerror(m.exec_errno)));
        return m.exec_errno == ENOMEM || m.exec_errno == E2BIG ? verdict_kind::memory_limit : verdict_kind::runtime_error;
    }
    // The limit, not the overshoot: a figure above it reads as what the program needs.
    switch (limit_passed(m, held, out)) {
    case passed_limit::memory:
        message = words::memory_over.en + size_text(lim.mem_bytes);
        return verdict_kind::memory_limit;
    case passed_limit::cpu:
        message = words::cpu_over.en + seconds_text(lim.cpu_ms, true);
        return verdict_kind::time_limit;
    case passed_limit::wall:
        message = words::wall_over.en + seconds_text(lim.wall_ms, true);
        return verdict_kind::wall_limit;
    case passed_limit::output_written:
        message = words::written_past.en + size_text(lim.fsize_bytes);
        return verdict_kind::output_limit;
    case passed_limit::output_file:
        message = "duodigit.out > " + size_text(lim.fsize_bytes);
        return verdict_kind::output_limit;
    case passed_limit::none:
        break;
    }
    bool failed = WIFSIGNALED(m.status) || (WIFEXITED(m.status) && WEXITSTATUS(m.status) != 0);
    if (failed) {
        message = run_time_error(m);
        return verdict_kind::runtime_error;
    }
    return std::nullopt;
}

// The checks of checker/judge.cpp that stop with 106, by the SSSS:OOOO its run-time
// error line names: those on the expected answer are the jury's fault (no place).
struct bad_token_check {
    const char* site;
    const char* place;
};
constexpr bad_token_check bad_token_checks[] = {
    {"0003:0016", ""}, {"0003:0070", ""}, {"0003:00B5", ""},
    {"0003:0029", words::first_number.en}, {"0003:0083", words::second_number.en}, {"0003:00D0", words::later_number.en},
};

// Where in the answer the checker found a token that is not a number, from its
// "Runtime error 106 at SSSS:OOOO." line; "" when in the expected answer.
std::string bad_token_place(const std::string& said)
{
    constexpr std::string_view stop = "Runtime error 106 at ";
    std::string site = said.substr(std::min(said.size(), stop.size()), 9);
    for (const bad_token_check& c : bad_token_checks)
        if (site == c.site)
            return c.place;
    return words::some_number.en;
}

// The checker's verdict in words, for a run that gave an answer file.
std::string judged_words(const verdict_line& v, const run_report& m)
{
    if (v.message == message_absent)
        return words::not_written.en + instead(m);
    if (v.message == message_empty)
        return words::empty_file.en + instead(m);
    if (v.message == message_different)
        return words::answer_none.en;
    if (v.message == message_surplus)
        return words::surplus.en;
    if (v.points == points_full)
        return words::right_answer.en;
    if (v.points == points_run)
        return words::one_run_right.en;
    return words::both_runs_wrong.en;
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

passed_limit limit_passed(const run_report& m, const run_limits& held, const output_seen& out,
                          bool said_out_of_memory)
{
    const limits& lim = held.lim;
    int sig = WIFSIGNALED(m.status) ? WTERMSIG(m.status) : 0;
    bool failed = sig != 0 || (WIFEXITED(m.status) && WEXITSTATUS(m.status) != 0);
    // With a control group the kernel counts the limit's hits; with per-process limits
    // allocations fail at the address-space limit, so a run that fails near it is
    // taken as over it. The kernel's OOM kill comes first: reclaim near the limit
    // burns CPU time too.
    if (m.oom || (failed && (near_memory_limit(m, held) || said_out_of_memory)))
        return passed_limit::memory;
    if (m.cpu_over || sig == SIGXCPU || m.cpu_us > lim.cpu_ms * 1000)
        return passed_limit::cpu;
    if (m.wall_over)
        return passed_limit::wall;
    // What the kernel refused, or a file larger than the limit (it allows one byte
    // more, so that a file of exactly the limit is no verdict): never the limit itself.
    if (sig == SIGXFSZ)
        return passed_limit::output_written;
    if (out.present && out.bytes > lim.fsize_bytes)
        return passed_limit::output_file;
    return passed_limit::none;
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
    verdict_line line;
    checker_outcome how = read_checker_run(c.code, c.text, line);
    if (how == checker_outcome::judged && line.test != k)
        how = checker_outcome::failed;      // a verdict for another test
    std::string place = how == checker_outcome::bad_number ? bad_token_place(c.text) : "";
    bool output_at_fault = how == checker_outcome::bad_number && !place.empty() && !limit;
    v.checker_message = trim(how == checker_outcome::judged ? std::string(line.message) : c.text);
    if (how != checker_outcome::judged && !output_at_fault) {
        // The report files lack this test: the jury's problem, whatever the run did.
        v.kind = verdict_kind::grading_failure;
        v.message = how == checker_outcome::bad_number && place.empty()
                        ? "the expected answer duodigit.ok holds a token that is not a number"
                        : "checker exit code " + std::to_string(c.code) + ": " + trim(c.text);
        if (limit == verdict_kind::grading_failure)
            v.message = limit_message + "; " + v.message;
    } else if (limit) {
        v.kind = *limit;
        v.message = limit_message;
    } else if (how == checker_outcome::judged) {
        v.points = line.points;
        v.message = judged_words(line, m);
        v.kind = line.points == points_full ? verdict_kind::accepted
               : line.points == points_run  ? verdict_kind::partial
               : line.message == message_absent ? verdict_kind::no_output : verdict_kind::wrong;
    } else {
        v.kind = verdict_kind::malformed_output;
        v.message = words::not_number.en + place;
    }
    return v;
}
