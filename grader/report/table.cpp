/*
 * Prints a grading's results as a table of fixed columns, with the total, the repeated runs and
 * any compilation error below it. print_table uses runs_text for each test that ran more than
 * once.
 */
#include "grader/report/table.h"

#include <cstdio>

std::string runs_text(const std::vector<run_time>& runs, const char* pattern)
{
    char count[64];
    // The pattern is a printf format that gets one argument, the count as a size_t, and must have
    // a conversion to match. Runs of 0.912 and 0.874 then add " 0.912 s, 0.874 s".
    std::snprintf(count, sizeof count, pattern, runs.size());
    std::string text = count;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s %.3f s", i == 0 ? "" : ",", runs[i].cpu_s);
        text += figure;
    }
    return text;
}

void print_table(const std::vector<test_result>& results, int total, int max, const build_report& build)
{
    std::printf("%-4s  %-10s  %-17s  %6s  %6s  %6s  %8s  %s\n", "test", "N", "verdict", "points", "cpu_s", "wall_s",
                "mem_kib", "message");
    bool unbuilt = build.compiled && !build.ok;
    for (const test_result& r : results) {
        // Both conditions are needed: a test with another verdict keeps its full row and its own
        // message even when the build failed.
        if (unbuilt && r.verdict == verdict_kind::compilation_error) {
            // nothing ran: no times, and the compiler's line once below, not per test
            std::printf("%-4d  %-10s  %-17s  %6d  %6s  %6s  %8s\n", r.test, r.n.c_str(), verdict_name(r.verdict), r.points,
                        "-", "-", "-");
            continue;
        }
        std::printf("%-4d  %-10s  %-17s  %6d  %6.3f  %6.3f  %8ld  %s\n", r.test, r.n.c_str(), verdict_name(r.verdict),
                    r.points, r.cpu_s, r.wall_s, r.mem_kib, r.message.c_str());
    }
    std::printf("total %d of %d\n", total, max);
    // a test near the CPU limit ran again: each run's time, the verdict the fastest's
    for (const test_result& r : results)
        if (r.runs.size() > 1)
            std::printf("test %d %s\n", r.test, runs_text(r.runs).c_str());
    if (unbuilt) {
        // The compiler's line is taken from the first test's message; with no tests it is empty.
        std::string first = results.empty() ? "" : results.front().message;
        std::printf("compilation error: %s\n  (all the compiler said is in %s)\n", first.c_str(), build.file.c_str());
    }
}
