#include "grader/run/place.h"

#include "grader/run/own_folder.h"

#include "grader/common/files.h"
#include "grader/run/sweeps.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

void close_pipes(test_place& p)
{
    for (owned_fd* fd : {&p.out[0], &p.out[1], &p.err[0], &p.err[1], &p.input, &p.status[0], &p.status[1]})
        fd->reset();
}

bool input_read(const test_place& p)
{
    struct stat st;
    return p.input.valid() && ::fstat(p.input.get(), &st) == 0 && (st.st_atim.tv_sec != 0 || st.st_atim.tv_nsec != 0);
}

// The contestant's start in dir, its standard output and error on new pipes; false
// (with the place's fault) when the pipes cannot be had.
// Without dir, the child is held while another test runs: it goes to the scratch
// folder, and takes its user and limits, once released.
bool set_up_contestant(const serving& sv, test_place& p, const std::string* dir, child_setup& setup)
{
    p.plan = child_plan{&sv, &p.group, sv.setup.scratch.c_str(), {}, false, -1, {}};
    if (sv.setup.own_sandbox) {
        p.plan.world.disk_at = p.disk.valid() ? sv.setup.scratch.c_str() : nullptr;
        p.plan.world.net_made = p.net.valid();
        p.tasks_file = p.grouped ? p.group.pids + "/pids.current" : "";
        p.plan.world.tasks_at = p.grouped ? p.tasks_file.c_str() : nullptr;
        setup.namespaces = p.net.valid() ? test_namespaces & ~static_cast<unsigned long>(CLONE_NEWNET) : test_namespaces;
    }
    setup.own_group = true;
    setup.dir = dir != nullptr ? dir->c_str() : nullptr;
    setup.env = sv.env;
    // in a world of its own the test before cannot see it: it takes its user and
    // limits at once
    bool at_once = dir != nullptr || sv.setup.own_sandbox;
    setup.prepare = at_once ? prepare_contestant : join_groups;
    setup.on_release = at_once ? nullptr : release_contestant;
    setup.prepare_arg = &p.plan;
    close_pipes(p);
    if (!make_pipe(p.out[0], p.out[1], O_CLOEXEC) || !make_pipe(p.err[0], p.err[1], O_CLOEXEC)) {
        record_fault(p.fault, system_error("cannot make the pipes of standard output and error"));
        close_pipes(p);
        return false;
    }
    // what reaches the groups, until the child is in them (own_folder.h)
    for (int fd : held_fds())
        give_fd(setup, fd, fd);
    give_fd(setup, p.out[1].get(), 1);
    give_fd(setup, p.err[1].get(), 2);
    // Standard input is empty, as /dev/null would be, but a read of it sets its
    // access time, so that a program that waits for its input there can be told so.
    p.input.reset(::memfd_create("stdin", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    timespec never[2] = {{0, 0}, {0, 0}};
    int in = p.input.get();
    if (in >= 0 && (::fcntl(in, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0 ||
                    ::futimens(in, never) != 0))
        p.input.reset();
    if (p.input.valid())
        give_fd(setup, p.input.get(), 0);
    if (sv.setup.own_sandbox) {
        if (!make_pipe(p.status[0], p.status[1], O_CLOEXEC)) {
            record_fault(p.fault, system_error("cannot make the pipe of the test's init"));
            close_pipes(p);
            return false;
        }
        give_fd(setup, p.status[1].get(), world_status_fd);
        if (p.disk.valid())
            give_fd(setup, p.disk.get(), world_disk_fd);
        if (p.net.valid())
            give_fd(setup, p.net.get(), world_net_fd);
    }
    return true;
}

// Once the child holds them, our copies of the pipes' writing ends go, and of its
// network namespace.
void keep_reading_ends(test_place& p)
{
    for (owned_fd* fd : {&p.out[1], &p.err[1], &p.status[1], &p.net})
        fd->reset();
}

// Where the work folder is known ahead (a tmpfs of the test's own), so is everything
// the program needs but its input: its groups and its process, held before exec.
bool disk_ahead(const serving& sv)
{
    return sv.setup.disk != work_disk::folder;
}

// Made during the previous test (beside), or once it is gone with the disk ready.
void prepare_place(const serving& sv, int number, test_place& p, bool beside, net_maker& nets)
{
    p.prepared = true;
    if (sv.setup.own_sandbox && sv.setup.disk != work_disk::folder && !p.disk.valid() && p.fault.empty()) {
        // made here, mounted in the test's world alone: no test ever sees another's
        long uid = sv.setup.uid >= 0 ? sv.setup.uid : ::getuid(), gid = sv.setup.uid >= 0 ? sv.setup.uid : ::getgid();
        p.disk.reset(make_test_disk(sv.lim.disk_bytes, sv.lim.inodes, uid, gid));
        if (!p.disk.valid())
            record_fault(p.fault, system_error("cannot make the test's tmpfs"));
        p.mounted = p.disk.valid();
    }
    if (sv.setup.groups != group_kind::none) {
        std::string why;
        p.grouped = make_test_group(sv.lim, sv.setup, "test" + std::to_string(number), p.group, why);
        if (!p.grouped)
            record_fault(p.fault, why);
    }
    if (disk_ahead(sv) && p.fault.empty() && (beside || p.mounted || sv.setup.own_sandbox)) {
        // taken last, which gives the helper the most time for the first
        if (sv.setup.own_sandbox && !p.net.valid())
            p.net.reset(take_net(nets));
        child_setup setup;
        if (set_up_contestant(sv, p, beside ? nullptr : &sv.setup.scratch, setup))
            p.contestant = hold_program(setup, sv.program);
        keep_reading_ends(p);
    }
}

// The test's private disk, once the previous test's is gone.
static void mount_place(const serving& sv, test_place& p)
{
    if (sv.setup.own_sandbox) {
        // made with the place (prepare_place)
    } else if (sv.setup.disk == work_disk::shared_tmpfs) {
        p.mounted = true;       // the sandbox's own tmpfs, emptied after each test
    } else if (sv.setup.disk == work_disk::tmpfs_per_test) {
        char opts[160];
        std::snprintf(opts, sizeof opts, "size=%llu,nr_inodes=%llu,mode=0755,uid=%lld,gid=%lld",
                      static_cast<unsigned long long>(sv.lim.disk_bytes), static_cast<unsigned long long>(sv.lim.inodes),
                      static_cast<long long>(sv.setup.uid >= 0 ? sv.setup.uid : ::getuid()),
                      static_cast<long long>(sv.setup.uid >= 0 ? sv.setup.uid : ::getgid()));
        // on a mount point of its own, never on a folder grade made: a folder that
        // has been a mount point costs milliseconds to remove
        if (::mount("grade-work", sv.setup.scratch.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts) != 0) {
            record_fault(p.fault, system_error("cannot mount the test's tmpfs on " + sv.setup.scratch));
            return;
        }
        p.mounted = true;
    }
}

void make_place(const serving& sv, int number, test_place& p, net_maker& nets)
{
    mount_place(sv, p);
    if (!p.prepared)
        prepare_place(sv, number, p, false, nets);
    else if (sv.setup.own_sandbox && sv.setup.disk != work_disk::folder && !p.disk.valid())
        record_fault(p.fault, "no tmpfs for the test");
}

void clear_place(const serving& sv, test_place& p, std::string& fault)
{
    drop(p.contestant);
    close_pipes(p);
    p.net.reset();
    // the init of a world, which ends once all else of the test has: all of ours in
    // the sandbox's PID namespace, so its pid is no one else's meanwhile
    p.init.stop();
    if (p.grouped)
        kill_test_group(p.group);
    if (!sv.setup.own_sandbox)
        remove_ipc(sv.setup);   // in a sandbox of ours the test's IPC namespace has gone with it
    if (p.disk.valid()) {
        p.disk.reset();         // its world is gone: so is the tmpfs, whatever it holds
    } else if (p.mounted && sv.setup.disk == work_disk::shared_tmpfs) {
        for (const std::string& name : folder_entries(sv.setup.scratch))
            if (!remove_tree(sv.setup.scratch + "/" + name))
                record_fault(fault, system_error("cannot empty the work folder"));
    } else if (p.mounted && ::umount2(sv.setup.scratch.c_str(), MNT_DETACH) != 0) {
        record_fault(fault, system_error("cannot unmount the test's tmpfs"));
    }
    std::string why;
    if (p.grouped && !remove_test_group(p.group, why))
        record_fault(fault, why);
    p = test_place{};
}