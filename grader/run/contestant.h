// The contestant's steps in its child, before exec: in a sandbox of ours its own world
// (grader/run/world.h), its CPUs, the seccomp filter, its groups, its limits, its user, no
// privileges, and a check that nothing of the jury's opens. Every step that fails is
// the sandbox's fault.
#pragma once
#include "grader/common/groups.h"
#include "grader/common/protocol.h"
#include "grader/run/seccomp_filter.h"
#include "grader/run/world.h"

#include <cstdint>
#include <linux/filter.h>
#include <vector>

// What grade said for every test: the limits, how we are wired in, and the program.
struct serving {
    limits lim;
    run_setup setup;
    char** program = nullptr;
    int cpus = 1;           // how many CPUs a run may use at once: the grading's
    std::string fault;      // every run's, none started: the sandbox is not fit for them
    char** env = nullptr;   // every run's environment (run_env)
    // The contestant's seccomp filter made ahead for a world of its own, where the
    // pids it names are known (world_contestant_pid and its init's): each child only
    // installs it.
    std::vector<sock_filter> filter;
};

// The steps' arguments (child_setup::prepare_arg), and where a failed step says why.
struct child_plan {
    const serving* sv;
    const test_group* group;
    const char* dir;        // where a held child goes once released
    world_plan world;       // in a sandbox of ours: the test's own namespaces
    bool fenced;            // its CPUs and filter set already
    int listener;           // its filter's listener, for its init (world.h); -1: none
    char why[256];
};

// The environment of the runs of sv: PATH and LANG, and TMPDIR where the set-up
// names one; lives as long as the program.
char** run_env(const run_setup& setup);

// child_setup::prepare of a child held before exec: it joins the test's groups only.
const char* join_groups(void* plan);

// child_setup::prepare of a child started at once (in a sandbox of ours, of every
// one: the test before cannot see it): its world, its CPUs and filter, the groups,
// then the limits.
const char* prepare_contestant(void* plan);

// child_setup::on_release of a held child: its folder, then its limits.
const char* release_contestant(void* plan);
