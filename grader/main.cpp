// grade: grades one submission on the whole test set with our checker.
#include "options.h"
#include "sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t nobody = 65534;

struct test_result {
    int test = 0;
    std::string n;               // N as the test's input gives it
    std::string verdict;
    int points = 0;
    double cpu_s = 0, wall_s = 0;
    long mem_kib = 0;
    std::string message;
};

[[noreturn]] void give_up(const std::string& why, int code = 2)
{
    std::fprintf(stderr, "grade: %s\n", why.c_str());
    std::exit(code);
}

bool read_whole(const std::string& path, std::string& bytes, std::size_t most = 1 << 20)
{
    // O_NOFOLLOW and a type check: the contestant may leave a link or a FIFO here.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    char block[65536];
    for (ssize_t got; bytes.size() <= most && (got = ::read(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    ::close(fd);
    return true;
}

bool write_whole(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

int remove_entry(const char* p, const struct stat*, int, struct FTW*)
{
    return ::remove(p);
}

void remove_tree(const std::string& path)
{
    ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string absolute(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return "";
    std::string full = real;
    std::free(real);
    return full;
}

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

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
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

std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void print_json(const std::vector<test_result>& results, int total, int max, isolation iso, const std::string& out)
{
    std::printf("{\n  \"tests\": [\n");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const test_result& r = results[i];
        std::printf("    {\"test\": %d, \"n\": %s, \"verdict\": %s, \"points\": %d, \"cpu_s\": %.3f, "
                    "\"wall_s\": %.3f, \"mem_kib\": %ld, \"message\": %s}%s\n",
                    r.test, r.n.empty() ? "null" : r.n.c_str(), json_string(r.verdict).c_str(), r.points, r.cpu_s,
                    r.wall_s, r.mem_kib, json_string(r.message).c_str(), i + 1 < results.size() ? "," : "");
    }
    std::printf("  ],\n  \"total\": %d,\n  \"max\": %d,\n  \"isolation\": \"%s\",\n  \"out\": %s\n}\n", total, max,
                iso == isolation::bubblewrap ? "bubblewrap" : "none", json_string(out).c_str());
}

void print_table(const std::vector<test_result>& results, int total, int max)
{
    std::printf("%-4s  %-10s  %-16s  %6s  %6s  %6s  %8s  %s\n", "test", "N", "verdict", "points", "cpu_s", "wall_s",
                "mem_kib", "message");
    for (const test_result& r : results)
        std::printf("%-4d  %-10s  %-16s  %6d  %6.3f  %6.3f  %8ld  %s\n", r.test, r.n.c_str(), r.verdict.c_str(),
                    r.points, r.cpu_s, r.wall_s, r.mem_kib, r.message.c_str());
    std::printf("total %d of %d\n", total, max);
}

// Numbered folders of the test set, in test order.
std::vector<int> list_tests(const std::string& dir)
{
    std::vector<int> tests;
    for (int k = 0; k <= 9; ++k) {
        struct stat st;
        if (::stat((dir + "/" + std::to_string(k)).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            tests.push_back(k);
    }
    return tests;
}

} // namespace

int main(int argc, char** argv)
{
    options opts;
    opts.checker = DEFAULT_CHECKER;
    opts.tests = DEFAULT_TESTS;
    opts.runner = DEFAULT_RUNNER;
    std::string why;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (!parse_options(argc, argv, opts, why)) {
        std::fprintf(stderr, "grade: %s\n%s", why.c_str(), usage_text);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    std::string checker = absolute(opts.checker), runner = absolute(opts.runner), tests = absolute(opts.tests);
    if (checker.empty() || ::access(checker.c_str(), X_OK) != 0)
        give_up("checker not found: " + opts.checker);
    if (runner.empty() || ::access(runner.c_str(), X_OK) != 0)
        give_up("grade-run not found: " + opts.runner);
    std::vector<int> test_ids = tests.empty() ? std::vector<int>{} : list_tests(tests);
    if (test_ids.empty())
        give_up("no test set at " + opts.tests);
    std::vector<std::string> program = opts.program;
    program[0] = program[0].find('/') == std::string::npos ? find_on_path(program[0]) : absolute(program[0]);
    if (program[0].empty() || ::access(program[0].c_str(), X_OK) != 0)
        give_up("program not found or not executable: " + opts.program[0]);

    limits lim = {std::llround(opts.cpu_s * 1000), std::llround(opts.wall_s * 1000),
                  static_cast<unsigned long long>(opts.mem_mib * 1024 * 1024),
                  static_cast<unsigned long long>(opts.fsize_mib * 1024 * 1024)};

    become_subreaper();
    isolation iso = probe_isolation(runner, why);
    if (iso == isolation::none)
        std::fprintf(stderr, "grade: warning: no sandbox (%s); running with limits only\n", why.c_str());

    std::string out_dir = opts.out_dir;
    if (out_dir.empty()) {
        char name[] = "grade-results-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            give_up(std::string("cannot make a results folder: ") + std::strerror(errno));
        out_dir = name;
    } else if (::mkdir(out_dir.c_str(), 0755) != 0 && errno != EEXIST) {
        give_up("cannot make " + out_dir + ": " + std::strerror(errno));
    }
    out_dir = absolute(out_dir);
    std::fprintf(stderr, "grade: results in %s\n", out_dir.c_str());

    char base_name[] = "/tmp/grade-work-XXXXXX";
    if (::mkdtemp(base_name) == nullptr)
        give_up(std::string("cannot make a work folder: ") + std::strerror(errno));
    std::string base = base_name;
    ::chmod(base.c_str(), 0711);    // nobody may pass through to its own folder, but not look around

    sandbox box;
    box.iso = iso;
    box.runner = runner;
    box.base = base;
    box.program = program;
    box.lim = lim;
    if (iso == isolation::none && ::geteuid() == 0) {
        // nobody may not reach the program where it lies; it runs a copy of ours instead
        std::string image, copy = base + "/program";
        if (!read_whole(program[0], image, std::size_t{1} << 31) || !write_whole(copy, image, 0755) ||
            ::chmod(copy.c_str(), 0755) != 0)
            give_up("cannot copy " + program[0] + " for nobody to run");
        box.program[0] = copy;
    }

    bool progress = ::isatty(2) != 0;
    bool grading_failed = false;
    std::vector<test_result> results;
    for (int k : test_ids) {
        test_result r;
        r.test = k;
        std::string test_dir = tests + "/" + std::to_string(k), in, ok;
        if (!read_whole(test_dir + "/duodigit.in", in) || !read_whole(test_dir + "/duodigit.ok", ok))
            give_up("test " + std::to_string(k) + " lacks duodigit.in or duodigit.ok");
        r.n = trim(in);
        if (r.n.empty() || r.n.find_first_not_of("0123456789") != std::string::npos)
            r.n = "";

        std::string work = base + "/" + std::to_string(k);
        if (::mkdir(work.c_str(), 0755) != 0 || !write_whole(work + "/duodigit.in", in))
            give_up("cannot prepare " + work);
        if (::geteuid() == 0 && ::chown(work.c_str(), nobody, nobody) != 0)
            give_up("cannot hand " + work + " to nobody");

        measured m = run_test(box, std::to_string(k));
        r.cpu_s = static_cast<double>(m.cpu_us) / 1e6;
        r.wall_s = static_cast<double>(m.wall_us) / 1e6;
        r.mem_kib = m.maxrss_kib;
        std::string answer;
        bool has_out = read_whole(work + "/duodigit.out", answer, lim.fsize_bytes);
        remove_tree(work);

        std::string limit_message;
        std::string limit = m.reported ? limit_verdict(m, lim, answer, has_out, limit_message) : "grading failure";
        if (!m.reported)
            limit_message = "grade-run reported nothing";

        // The checker records every test in the report files; a run stopped by a
        // limit is recorded as giving no output.
        write_whole(out_dir + "/duodigit.in", in);
        write_whole(out_dir + "/duodigit.ok", ok);
        ::unlink((out_dir + "/duodigit.out").c_str());
        if (limit.empty() && has_out)
            write_whole(out_dir + "/duodigit.out", answer);
        std::string said, message;
        int code = run_checker(checker, out_dir, k, said);
        for (const char* name : {"duodigit.in", "duodigit.ok", "duodigit.out"})
            ::unlink((out_dir + "/" + name).c_str());

        int points = 0;
        bool judged = code == 0 && parse_verdict(said, k, message, points);
        if (!judged && !(code == 106 && limit.empty())) {
            // The report files lack this test: the jury's problem, whatever the run did.
            r.verdict = "grading failure";
            r.message = "checker exit code " + std::to_string(code) + ": " + trim(said);
        } else if (!limit.empty()) {
            r.verdict = limit;
            r.message = limit_message;
        } else if (judged) {
            r.points = points;
            r.message = message;
            r.verdict = points == 10 ? "accepted" : points == 5 ? "partial"
                      : message == "Fisier de iesire absent" ? "no output" : "wrong";
        } else {
            r.verdict = "malformed output";
            r.message = trim(said);
        }
        if (r.verdict == "grading failure")
            grading_failed = true;
        if (progress)
            std::fprintf(stderr, "test %d: %s, %d points\n", k, r.verdict.c_str(), r.points);
        results.push_back(r);
    }
    stop_sandbox(box);
    remove_tree(base);

    int total = 0;
    for (const test_result& r : results)
        total += r.points;
    int max = 10 * static_cast<int>(results.size());
    if (opts.json)
        print_json(results, total, max, iso, out_dir);
    else
        print_table(results, total, max);
    if (grading_failed) {
        std::fprintf(stderr, "grade: the grading failed on at least one test (see its message)\n");
        return 1;
    }
    return 0;
}
