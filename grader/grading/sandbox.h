// Running the contestant program: grade-run serves every test of a grading, inside
// one bubblewrap sandbox when it can be had (or, with --no-sandbox, on the host),
// under the grading's own user and control groups.
#pragma once
#include "grader/common/protocol.h"
#include "grader/grading/sandbox_config.h"
#include "spawn/owned_child.h"
#include "spawn/owned_fd.h"

#include <string>
#include <sys/types.h>
#include <vector>

// A sandbox made from its configuration, and what running it holds: ended (as
// stop_sandbox ends it) when it ends.
struct sandbox {
    sandbox_config config;
    owned_child supervisor;             // the running grade-run (or bwrap), if any, leading its group
    owned_fd commands, reports;         // pipes to and from grade-run
    std::string pending;                // report text read past the last line
    owned_child warm;                   // a process that joins the grading's group while grade-run starts
    owned_child probe;                  // the probe of bwrap, still running beside the set-up (sandbox_confirmed)

    sandbox() = default;
    sandbox(const sandbox&) = delete;
    sandbox& operator=(const sandbox&) = delete;
    ~sandbox();
};

// bubblewrap when bwrap exists and may make namespaces here; why says otherwise.
isolation probe_isolation(const std::string& runner, std::string& why);

// The same probe, started and left running; none, with why, when bwrap cannot be
// started at all. probe_outcome reaps it and says what it found.
owned_child start_probe(const std::string& runner, std::string& why);
isolation probe_outcome(owned_child& probe, std::string& why);

// A contest probes once and tells each of its gradings so through this variable
// ("bubblewrap"), sparing each a bwrap started only to probe. Told so wrongly, a
// grading's tests fail as the sandbox's fault, never as the contestant's.
inline const char* const probed_variable = "DUODIGIT_GRADE_SANDBOX_PROBED";

// Starts grade-run now rather than at the first test; false (why set) when it cannot.
bool open_sandbox(sandbox& box, std::string& why);

// Runs the program in base/name, a folder the caller has made; reported is false
// (and why set) when grade-run sent no report that belongs to this test.
bool run_in_sandbox(sandbox& box, const std::string& name, run_report& r, std::string& why);

// Runs the build (box.build) in the folder "build" of its base, starting the
// sandbox if it has not started; the same as run_in_sandbox otherwise. The sandbox then
// serves the tests, without the build's folder or binds.
bool run_build(sandbox& box, run_report& r, std::string& why);

// Makes the grader the reaper of every orphan below it.
void become_subreaper();

// Ends grade-run, if it runs, and whatever it left.
void stop_sandbox(sandbox& box);

// Ends grade-run once its work is done: told so, it ends by itself and leaves
// nothing behind; killed should it linger.
void end_sandbox(sandbox& box);

// The pids of the running grade-runs (or bwraps), one per sandbox slot, for a
// signal handler to kill; 0 where none runs.
constexpr int most_sandboxes = 1024;
extern volatile pid_t running_sandboxes[most_sandboxes];

// Kills every running sandbox at once; async-signal-safe.
void kill_running_sandboxes();
