#include "grader/grading/judging.h"

#include "grader/common/files.h"
#include "grader/grading/appeal_files.h"
#include "spawn/child.h"
#include "grader/common/text.h"
#include "grader/verdict/decide.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t stderr_line_bytes = 200;  // of the first line, in the table and the JSON
constexpr std::size_t most_runs = 3;            // of a test near the CPU limit: two more

// Runs our checker in dir for test k.
checker_said run_checker(const std::string& checker, const std::string& dir, int k)
{
    checker_said c;
    owned_fd said, says;
    if (!make_pipe(said, says, O_CLOEXEC))
        return c;
    std::string program = checker, first = "duodigit", number = std::to_string(k);
    char* argv[] = {program.data(), first.data(), number.data(), nullptr};
    child_setup setup;
    setup.dir = dir.c_str();
    setup.own_group = true;     // Ctrl-C on the terminal stops the grading, never a checker halfway through a verdict
    give_fd(setup, says.get(), 1);
    child_start started = start_program(setup, argv);
    owned_child checker_run(started.pid, true);
    says.reset();
    c.text = read_all(said.get());
    said.reset();
    if (checker_run.running())
        c.code = exit_code(checker_run.wait());
    else
        c.text = started.fault.empty() ? std::strerror(started.exec_errno) : started.fault;
    return c;
}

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

const char* const checker_inputs[] = {"duodigit.in", "duodigit.ok", "duodigit.out"};
std::string inputs_left_in;     // the folder where the checker's inputs lie until the grading ends

// Our checker on answer (none unless given) in the results folder, where the
// report files build up. Its inputs are written over from test to test, not made
// anew: on a disk each file made and removed costs the inode allocator a search
// that grows with every file removed lately, in every grading at once.
checker_said check(const grading& g, int k, const std::string& in, const std::string& ok, const std::string* answer)
{
    inputs_left_in = g.out_dir;
    write_whole(g.out_dir + "/duodigit.in", in);
    write_whole(g.out_dir + "/duodigit.ok", ok);
    if (answer != nullptr)
        write_whole(g.out_dir + "/duodigit.out", *answer);
    else
        ::unlink((g.out_dir + "/duodigit.out").c_str());
    return run_checker(g.checker, g.out_dir, k);
}

// One run of test k on in, into t.
bool run_once(sandbox& box, const grading& g, int k, const std::string& in, ran_test& t, std::string& why)
{
    test_result& r = t.r;
    std::string work = box.config.base + "/" + std::to_string(k);
    if (::mkdir(work.c_str(), 0755) != 0 || !write_whole(work + "/duodigit.in", in)) {
        why = "cannot prepare " + work + " for the contestant";
        return false;
    }
    run_report& m = t.m;
    std::string lost;
    t.reported = run_in_sandbox(box, std::to_string(k), m, lost);
    if (!t.reported) {
        m = run_report{};       // what came, if anything, was not this test's report
        record_fault(m.fault, lost);
    }
    // Stopped: the run was cut short by us, not by the program; nothing of it is recorded.
    if (g.stopped != nullptr && g.stopped()) {
        remove_tree(work);
        why = "stopped";
        return false;
    }
    r.cpu_s = static_cast<double>(m.cpu_us) / 1e6;
    r.wall_s = static_cast<double>(m.wall_us) / 1e6;
    r.mem_kib = static_cast<long>(m.mem_kib);
    r.stderr_line = first_line(m.err, stderr_line_bytes);
    t.out.present = read_whole(work + "/duodigit.out", t.answer, g.held.lim.fsize_bytes);
    t.out.bytes = t.answer.size();
    if (!remove_tree(work))
        record_fault(m.fault, "cannot remove the work folder " + work);
    return true;
}

// Whether a run's CPU time lies within the margin of the limit, under it or over
// it; one stopped at the margin's end is over by more.
bool near_cpu_limit(const run_report& m, const grading& g)
{
    double limit_us = static_cast<double>(g.held.lim.cpu_ms) * 1000;
    double used = static_cast<double>(m.cpu_us);
    return g.rerun_margin > 0 && !m.cpu_over && used >= limit_us * (1 - g.rerun_margin) &&
           used <= limit_us * (1 + g.rerun_margin);
}

} // namespace

std::int64_t stop_cpu_ms(const limits& lim, double rerun_margin)
{
    return std::llround(static_cast<double>(lim.cpu_ms) * (1 + rerun_margin));
}

bool run_test(sandbox& box, const grading& g, int k, ran_test& t, std::string& why)
{
    if (!read_test(g, k, t.in, t.ok, t.r, why))
        return false;
    std::vector<run_time> runs;
    for (;;) {
        ran_test run;
        run.r = t.r;
        if (!run_once(box, g, k, t.in, run, why))
            return false;
        runs.push_back({run.r.cpu_s, run.r.wall_s});
        // the verdict is the fastest run's; one that went wrong in grade-run stands
        bool first = runs.size() == 1;
        if (first || !run.reported || run.m.cpu_us < t.m.cpu_us) {
            run.in = std::move(t.in);
            run.ok = std::move(t.ok);
            t = std::move(run);
        }
        if (!t.reported || runs.size() >= most_runs || !near_cpu_limit(t.m, g))
            break;
    }
    t.r.runs = std::move(runs);
    // What the program wrote is kept for the organisers, test by test: the run that counts.
    std::string stream = g.out_dir + "/" + std::to_string(k);
    if (!write_whole(stream + ".stdout", t.m.out) || !write_whole(stream + ".stderr", t.m.err)) {
        why = "cannot write " + stream + ".stdout or .stderr";
        return false;
    }
    return true;
}

bool judge_test(const grading& g, ran_test& t, test_result& r, std::string& why)
{
    r = t.r;
    int k = r.test;
    // The checker records every test in the report files; a run stopped by a
    // limit is recorded as giving no output.
    checker_said said =
        check(g, k, t.in, t.ok, output_counts(t.reported, t.m, g.held, t.out) ? &t.answer : nullptr);
    verdict v = decide(k, t.reported, t.m, g.held, t.out, said);
    r.verdict = v.kind;
    r.points = v.points;
    r.message = v.message;
    r.checker_message = v.checker_message;
    // what was compared, for an appeal: what the program left, whatever stopped it
    if (!keep_for_appeal(g.out_dir, k, t.out.present, t.answer, t.ok, r)) {
        why = "cannot keep test " + std::to_string(k) + "'s answers in " + g.out_dir;
        return false;
    }
    return true;
}

void clear_checker_inputs()
{
    if (inputs_left_in.empty())
        return;
    for (const char* name : checker_inputs)
        ::unlink((inputs_left_in + "/" + name).c_str());
    inputs_left_in.clear();
}

bool record_unrun(const grading& g, int k, verdict_kind verdict, const std::string& message, test_result& r,
                  std::string& why)
{
    std::string in, ok;
    if (!read_test(g, k, in, ok, r, why))
        return false;
    // recorded as giving no output, so that the report files agree with the table
    checker_said said = check(g, k, in, ok, nullptr);
    std::string checker_message;
    int points = 0;
    if (read_checker(said, k, checker_message, points) != checker_outcome::judged) {
        r.verdict = verdict_kind::grading_failure;
        r.message = "checker exit code " + std::to_string(said.code) + ": " + trim(said.text);
        r.checker_message = trim(said.text);
    } else {
        r.checker_message = checker_message;
        r.verdict = verdict;
        r.message = message;
    }
    return true;
}
