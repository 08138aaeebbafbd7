#include "judging.h"

#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;
constexpr std::size_t stderr_line_bytes = 200;  // of the first line, in the table and the JSON

// Runs our checker in dir for test k; yields its exit code and standard output.
int run_checker(const std::string& checker, const std::string& dir, int k, std::string& out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        std::string number = std::to_string(k);
        ::execl(checker.c_str(), checker.c_str(), "duodigit", number.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    out.clear();
    char block[512];
    for (ssize_t got; (got = ::read(fds[0], block, sizeof block)) > 0;)
        out.append(block, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "Test K MESSAGE P puncte" into message and points.
bool parse_verdict(const std::string& out, int k, std::string& message, int& points)
{
    std::string line = trim(out.substr(0, out.find('\n')));
    std::string head = "Test " + std::to_string(k) + " ", tail = " puncte";
    if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string middle = line.substr(head.size(), line.size() - head.size() - tail.size());
    std::size_t space = middle.rfind(' ');
    if (space == std::string::npos)
        return false;
    points = std::atoi(middle.c_str() + space + 1);
    message = trim(middle.substr(0, space));
    return true;
}

// What the limits say, before the checker is asked; "" when the run was clean.
std::string limit_verdict(const measured& m, const limits& lim, const std::string& out_bytes, bool has_out,
                          std::string& message)
{
    bool signalled = WIFSIGNALED(m.status);
    int sig = signalled ? WTERMSIG(m.status) : 0;
    bool failed = signalled || (WIFEXITED(m.status) && WEXITSTATUS(m.status) != 0);
    char text[128];
    if (m.exec_errno != 0) {
        message = std::string("cannot start: ") + std::strerror(m.exec_errno);
        return m.exec_errno == ENOMEM || m.exec_errno == E2BIG ? "memory limit" : "run-time error";
    }
    if (sig == SIGXCPU || m.cpu_us > lim.cpu_ms * 1000) {
        std::snprintf(text, sizeof text, "CPU %.2f s, limit %.2f s", static_cast<double>(m.cpu_us) / 1e6,
                      static_cast<double>(lim.cpu_ms) / 1e3);
        message = text;
        return "time limit";
    }
    if (m.timed_out) {
        std::snprintf(text, sizeof text, "wall clock limit %.2f s", static_cast<double>(lim.wall_ms) / 1e3);
        message = text;
        return "wall limit";
    }
    if (sig == SIGXFSZ || (has_out && out_bytes.size() >= lim.fsize_bytes)) {
        message = "output file larger than " + std::to_string(lim.fsize_bytes) + " bytes";
        return "output limit";
    }
    // The address-space limit makes allocations fail; a run that fails near it is taken as over it.
    if (failed && static_cast<double>(m.maxrss_kib) * 1024 >= 0.75 * static_cast<double>(lim.mem_bytes)) {
        message = "memory " + std::to_string(m.maxrss_kib) + " KiB, limit " +
                  std::to_string(lim.mem_bytes / 1024) + " KiB";
        return "memory limit";
    }
    if (signalled) {
        message = std::string("killed by signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
        return "run-time error";
    }
    if (failed) {
        message = "exit code " + std::to_string(WEXITSTATUS(m.status));
        return "run-time error";
    }
    return "";
}

} // namespace

namespace {

// The test's input and expected answer, and N as the input gives it.
bool read_test(const grading& g, int k, std::string& in, std::string& ok, test_result& r, std::string& why)
{
    r = test_result{};
    r.test = k;
    std::string test_dir = g.tests + "/" + std::to_string(k);
    if (!read_whole(test_dir + "/duodigit.in", in) || !read_whole(test_dir + "/duodigit.ok", ok)) {
        why = "test " + std::to_string(k) + " lacks duodigit.in or duodigit.ok";
        return false;
    }
    r.n = trim(in);
    if (r.n.empty() || r.n.find_first_not_of("0123456789") != std::string::npos)
        r.n = "";
    return true;
}

// Our checker on the answer (none when has_out is false), and the verdict from it
// and from limit, what stopped the run ("" when nothing did).
void judge(const grading& g, int k, const std::string& in, const std::string& ok, const std::string& limit,
           const std::string& limit_message, bool has_out, const std::string& answer, test_result& r)
{
    // The checker records every test in the report files; a run stopped by a
    // limit is recorded as giving no output.
    write_whole(g.out_dir + "/duodigit.in", in);
    write_whole(g.out_dir + "/duodigit.ok", ok);
    ::unlink((g.out_dir + "/duodigit.out").c_str());
    if (limit.empty() && has_out)
        write_whole(g.out_dir + "/duodigit.out", answer);
    std::string said, message;
    int code = run_checker(g.checker, g.out_dir, k, said);
    for (const char* name : {"duodigit.in", "duodigit.ok", "duodigit.out"})
        ::unlink((g.out_dir + "/" + name).c_str());

    int points = 0;
    bool judged = code == 0 && parse_verdict(said, k, message, points);
    if (!judged && !(code == 106 && limit.empty())) {
        // The report files lack this test: the jury's problem, whatever the run did.
        r.verdict = "grading failure";
        r.message = "checker exit code " + std::to_string(code) + ": " + trim(said);
    } else if (!limit.empty()) {
        r.verdict = limit;
        r.message = limit_message;
        if (limit == "run-time error" && !r.stderr_line.empty())
            r.message += ": " + r.stderr_line;
    } else if (judged) {
        r.points = points;
        r.message = message;
        r.verdict = points == 10 ? "accepted" : points == 5 ? "partial"
                  : message == "Fisier de iesire absent" ? "no output" : "wrong";
    } else {
        r.verdict = "malformed output";
        r.message = trim(said);
    }
}

} // namespace

bool grade_test(sandbox& box, const grading& g, int k, test_result& r, std::string& why)
{
    std::string in, ok;
    if (!read_test(g, k, in, ok, r, why))
        return false;

    std::string work = box.base + "/" + std::to_string(k);
    if (::mkdir(work.c_str(), 0755) != 0 || !write_whole(work + "/duodigit.in", in) ||
        (::geteuid() == 0 && ::chown(work.c_str(), nobody, nobody) != 0)) {
        why = "cannot prepare " + work + " for the contestant";
        return false;
    }

    measured m = run_test(box, std::to_string(k));
    r.cpu_s = static_cast<double>(m.cpu_us) / 1e6;
    r.wall_s = static_cast<double>(m.wall_us) / 1e6;
    r.mem_kib = m.maxrss_kib;
    // What the program wrote is kept for the organisers, test by test.
    std::string stream = g.out_dir + "/" + std::to_string(k);
    if (!write_whole(stream + ".stdout", m.out) || !write_whole(stream + ".stderr", m.err)) {
        why = "cannot write " + stream + ".stdout or .stderr";
        return false;
    }
    r.stderr_line = first_line(m.err, stderr_line_bytes);
    std::string answer;
    bool has_out = read_whole(work + "/duodigit.out", answer, g.lim.fsize_bytes);
    remove_tree(work);

    std::string limit_message;
    std::string limit = m.reported ? limit_verdict(m, g.lim, answer, has_out, limit_message) : "grading failure";
    if (!m.reported)
        limit_message = "grade-run reported nothing";
    judge(g, k, in, ok, limit, limit_message, has_out, answer, r);
    return true;
}

bool record_unrun(const grading& g, int k, const std::string& verdict, const std::string& message, test_result& r,
                  std::string& why)
{
    std::string in, ok;
    if (!read_test(g, k, in, ok, r, why))
        return false;
    judge(g, k, in, ok, verdict, message, false, "", r);
    return true;
}
