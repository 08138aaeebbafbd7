// One run of the contestant's program in its place: started, watched until its
// main process has ended or a limit stopped it, swept away (what the main process
// left running with it) and measured.
#pragma once
#include "grader/common/protocol.h"
#include "grader/run/contestant.h"
#include "grader/run/place.h"
#include "grader/run/world.h"
#include "spawn/child.h"

#include <cstdint>
#include <string>
#include <sys/resource.h>

struct test_run {
    run_report report;
    bool began = false;                  // the program's start was tried
    child_start started;
    std::int64_t start_us = 0;           // when it was released to exec
    owned_fd pidfd;                      // the program's, to wake at its end
    int streams[2] = {-1, -1};           // the place's pipes of its standard output and error; -1 once at their end
    bool main_ended = false;
    struct rusage usage = {};
    int init_word = -1;                  // in a world of its own: the init's word on the program's end
    bool heard = false;                  // which came: the program has ended
    world_status said;
    std::string dir, run_dir;            // where its input lies and its output goes; where it runs
};

// supervise's until_us when only the run's end (or a limit) stops the watch.
constexpr std::int64_t until_the_end = -1;

// Copies the test's input from dir to the place's disk and starts the program (the
// held child, or a new one). Without a start, report's fault or exec_errno says why.
test_run start_run(const serving& sv, test_place& p, const std::string& dir, const std::string& key);

// Watches the run, reading its standard output and error so that it never blocks
// on them, and stops it at a limit; returns true once its main process has ended
// (the test's end, as in CMS; in a world of its own, once its init has said so),
// false when it has run until_us first.
bool supervise(const serving& sv, const test_group& group, test_run& t, std::int64_t until_us);

// After the run: nothing of it lives on, its last output is read, its use measured,
// and its output file kept in dir. The report.
run_report finish_run(const serving& sv, test_place& p, test_run& t);
