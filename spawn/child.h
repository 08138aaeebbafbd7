// Starts a child with its descriptors set, reports why it could not start, and reaps it.
#pragma once
#include "spawn/owned_child.h"
#include "spawn/owned_fd.h"

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

// A descriptor of ours that the child gets under another number.
struct child_fd {
    int from;
    int to;
};

// A test's contestant takes the most: its three streams, its init's three, and what
// reaches its groups (grader/run/own_folder.h), five at most. One more given fails
// the start: a child that lacks one would go on with another in its place.
constexpr int max_child_fds = 12;

struct child_setup {
    child_fd fds[max_child_fds] = {};    // 0, 1 and 2 not named here go to /dev/null
    int fd_count = 0;
    bool too_many = false;               // give_fd was asked for more than max_child_fds
    bool close_others = true;            // every other descriptor closed
    bool own_group = false;              // a process group of its own
    unsigned long namespaces = 0;        // CLONE_NEW* flags: the child starts in new namespaces
    const char* dir = nullptr;           // working folder
    char* const* env = nullptr;          // environment for exec; nullptr keeps ours
    // Runs in the child after the descriptors and folder; returns a reason to give up or nullptr.
    const char* (*prepare)(void* arg) = nullptr;
    // A held child's steps once released, just before exec (with prepare_arg): what
    // must not happen while it waits.
    const char* (*on_release)(void* arg) = nullptr;
    void* prepare_arg = nullptr;
};

// How the start went: pid > 0 once exec (or the child's function) was reached.
struct child_start {
    pid_t pid = -1;
    int exec_errno = 0;                  // exec itself failed: the program's problem
    std::string fault;                   // a set-up step failed: ours
};

// Adds from as descriptor to of the child.
void give_fd(child_setup& s, int from, int to);

// Forks and execs argv[0] (a path) after the set-up; waits only until exec was reached.
// On a failure the child is reaped already and pid is -1.
child_start start_program(const child_setup& s, char* const* argv);

// A child set up ahead of its time, waiting to exec until it is released: what it
// costs to start is then off the clock. Dropped (or never released), it is killed
// and reaped.
struct held_child {
    owned_child child;
    owned_fd go;                         // one byte here lets it exec
    owned_fd report;                     // its word on the start
};

// Forks and sets up as start_program does, but returns at once: the child waits.
held_child hold_program(const child_setup& s, char* const* argv);

// Lets a held child exec; waits until it has, as start_program does. The child is
// then the caller's to reap.
child_start release(held_child& h);

// Ends a held child that was never released.
void drop(held_child& h);

// Forks, sets up, and runs fn(arg) in the child, which ends with its return value.
child_start start_function(const child_setup& s, int (*fn)(void* arg), void* arg);

// Everything readable from fd up to its end.
std::string read_all(int fd);

// Closes descriptors from to to (close_range, or one by one below 1024 on a kernel
// without it): what a judge left open is none of a program's, and under its
// open-files limit it takes the room that starting a child needs.
void close_descriptors(int from, int to = -1);
