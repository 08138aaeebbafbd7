// A fresh world for every test in a sandbox of ours, as isolate gives every run:
// new PID, network (its own loopback alone), IPC, UTS and mount namespaces, a /proc
// that shows the test's processes alone and the test's tmpfs as its work folder.
// Nothing a test does there is seen by the next.
//
// The test's first process is started in the new namespaces (child_setup::namespaces)
// and becomes the test's init: pid 1 there, it stays ours (the contestant's signals
// cannot reach it) and starts the contestant as pid 2. When the contestant ends it
// sends its status, resource use and the time on a pipe and ends at once, which ends
// the rest with it: the test ends with its main process, as in CMS.
#pragma once
#include "spawn/owned_child.h"
#include "spawn/owned_fd.h"

#include <cstdint>
#include <sys/resource.h>
#include <sys/types.h>

// New namespaces for the test's init.
constexpr unsigned long test_namespaces = 0x00020000 /* CLONE_NEWNS */ | 0x04000000 /* CLONE_NEWUTS */ |
                                          0x08000000 /* CLONE_NEWIPC */ | 0x20000000 /* CLONE_NEWPID */ |
                                          0x40000000 /* CLONE_NEWNET */;

// The pids of the init and of the contestant in their world: the first two of it.
constexpr pid_t world_init_pid = 1, world_contestant_pid = 2;

// The descriptors the init gets, and the contestant never keeps.
constexpr int world_status_fd = 3, world_disk_fd = 4, world_net_fd = 5;

struct world_plan {
    const char* disk_at = nullptr;     // where the test's tmpfs (world_disk_fd) goes; nullptr: none
    bool net_made = false;             // its network namespace is world_net_fd, made ahead (net_maker)
    const char* tasks_at = nullptr;    // the count of the test's tasks (its pids group's); nullptr: none
};

// Network namespaces made ahead, each with its loopback up, by a helper process of
// ours, so that a test's start does not wait for one: the kernel takes a
// millisecond to make one, and at times ten. Each is given to one test alone, and
// none is entered by the helper once it has been given. The helper ends with us.
struct net_maker {
    owned_child helper;
    owned_fd sock;           // our end: a byte asks for one, a namespace comes back; closed first, it ends the helper
    int asked = 0;           // asked for and not taken yet
    std::int64_t left = -1;  // places still to be made that may take one; -1: not known
};

// Starts the helper and asks it for the first namespaces, never more than places
// (0: not known) will take; false when it cannot be started (then every test makes
// its own).
bool start_net_maker(net_maker& m, std::int64_t places);

// A namespace made ahead for the place being made (its descriptor, ours to close),
// asking for the next one while places are left; -1 when none is ready: the test
// then makes its own.
int take_net(net_maker& m);

// What the init sends when the contestant has ended.
struct world_status {
    int status = 0;
    struct rusage usage = {};
    std::int64_t ended_us = 0;     // when, on CLOCK_MONOTONIC: the supervisor may have been busy then
};

// The supervisor's command line, which the init (a copy of it) wipes: the test sees
// nothing of ours there.
void keep_command_line(int argc, char** argv);

// A tmpfs of bytes and inodes owned by uid, mounted nowhere yet; -1 with errno set.
int make_test_disk(std::uint64_t bytes, std::uint64_t inodes, long uid, long gid);

// In the child started in test_namespaces: sets its world up and splits; returns
// (nullptr) in the contestant only, or why it could not.
const char* enter_test_world(const world_plan& plan);

// In the contestant, once its filter is installed: gives the init the filter's
// listener (and closes ours), by which the init hears of the contestant's exit_group
// before it ends; false when it could not.
bool give_end_watch(int listener);

// Reads the init's word from fd once the init has ended; false when it sent none.
bool read_world_status(int fd, world_status& s);
