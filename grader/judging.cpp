#include "judging.h"

#include "files.h"
#include "child.h"
#include "decide.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs our checker in dir for test k.
checker_said run_checker(const std::string& checker, const std::string& dir, int k)
{
    checker_said c;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return c;
    std::string program = checker, first = "duodigit", number = std::to_string(k);
    char* argv[] = {program.data(), first.data(), number.data(), nullptr};
    child_setup setup;
    setup.dir = dir.c_str();
    give_fd(setup, fds[1], 1);
    child_start started = start_program(setup, argv);
    ::close(fds[1]);
    c.text = read_all(fds[0]);
    ::close(fds[0]);
    if (started.pid > 0)
        c.code = exit_code(reap(started.pid));
    else
        c.text = started.fault.empty() ? std::strerror(started.exec_errno) : started.fault;
    return c;
}

} // namespace

bool grade_test(sandbox& box, const grading& g, int k, test_result& r, std::string& why)
{
    r = test_result{};
    r.test = k;
    std::string test_dir = g.tests + "/" + std::to_string(k), in, ok;
    if (!read_whole(test_dir + "/duodigit.in", in) || !read_whole(test_dir + "/duodigit.ok", ok)) {
        why = "test " + std::to_string(k) + " lacks duodigit.in or duodigit.ok";
        return false;
    }
    r.n = trim(in);
    if (r.n.empty() || r.n.find_first_not_of("0123456789") != std::string::npos)
        r.n = "";

    std::string work = box.base + "/" + std::to_string(k);
    if (::mkdir(work.c_str(), 0755) != 0 || !write_whole(work + "/duodigit.in", in)) {
        why = "cannot prepare " + work + " for the contestant";
        return false;
    }

    run_report m;
    std::string lost;
    bool reported = run_test(box, std::to_string(k), m, lost);
    if (!reported)
        m.fault = lost;
    r.cpu_s = static_cast<double>(m.cpu_us) / 1e6;
    r.wall_s = static_cast<double>(m.wall_us) / 1e6;
    r.mem_kib = static_cast<long>(m.mem_kib);
    std::string answer;
    output_seen out;
    out.present = read_whole(work + "/duodigit.out", answer, g.lim.fsize_bytes);
    out.bytes = answer.size();
    if (!remove_tree(work) && m.fault.empty())
        m.fault = "cannot remove the work folder " + work;

    // The checker records every test in the report files; a run stopped by a
    // limit is recorded as giving no output.
    write_whole(g.out_dir + "/duodigit.in", in);
    write_whole(g.out_dir + "/duodigit.ok", ok);
    ::unlink((g.out_dir + "/duodigit.out").c_str());
    if (output_counts(true, m, g.lim, out))
        write_whole(g.out_dir + "/duodigit.out", answer);
    checker_said said = run_checker(g.checker, g.out_dir, k);
    for (const char* name : {"duodigit.in", "duodigit.ok", "duodigit.out"})
        ::unlink((g.out_dir + "/" + name).c_str());

    verdict v = decide(k, true, m, g.lim, out, said);
    r.verdict = v.name;
    r.points = v.points;
    r.message = v.message;
    return true;
}
