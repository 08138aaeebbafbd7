#include "grader/test_place.h"

#include "grader/files.h"
#include "grader/sweeps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

void close_pipes(test_place& p)
{
    for (int* fd : {&p.out[0], &p.out[1], &p.err[0], &p.err[1], &p.input})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

bool input_read(const test_place& p)
{
    struct stat st;
    return p.input >= 0 && ::fstat(p.input, &st) == 0 && (st.st_atim.tv_sec != 0 || st.st_atim.tv_nsec != 0);
}

// The contestant's start in dir, its standard output and error on new pipes; false
// (with the place's fault) when the pipes cannot be had.
// Without dir, the child is held while another test runs: it goes to the scratch
// folder, and takes its user and limits, once released.
bool set_up_contestant(const serving& sv, test_place& p, const std::string* dir, child_setup& setup)
{
    p.plan = child_plan{&sv, &p.group, sv.setup.scratch.c_str(), {}};
    setup.own_group = true;
    setup.dir = dir != nullptr ? dir->c_str() : nullptr;
    setup.env = contestant_env;
    setup.prepare = dir != nullptr ? prepare_contestant : join_groups;
    setup.on_release = dir != nullptr ? nullptr : release_contestant;
    setup.prepare_arg = &p.plan;
    close_pipes(p);
    if (::pipe2(p.out, O_CLOEXEC) != 0 || ::pipe2(p.err, O_CLOEXEC) != 0) {
        p.fault = system_error("cannot make the pipes of standard output and error");
        close_pipes(p);
        return false;
    }
    give_fd(setup, p.out[1], 1);
    give_fd(setup, p.err[1], 2);
    // Standard input is empty, as /dev/null would be, but a read of it sets its
    // access time, so that a program that waits for its input there can be told so.
    p.input = ::memfd_create("stdin", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    timespec never[2] = {{0, 0}, {0, 0}};
    if (p.input >= 0 && (::fcntl(p.input, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0 ||
                         ::futimens(p.input, never) != 0)) {
        ::close(p.input);
        p.input = -1;
    }
    if (p.input >= 0)
        give_fd(setup, p.input, 0);
    return true;
}

// Once the child holds them, our copies of the pipes' writing ends go.
void keep_reading_ends(test_place& p)
{
    for (int* fd : {&p.out[1], &p.err[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

// Where the work folder is known ahead (a tmpfs of the test's own), so is everything
// the program needs but its input: its groups and its process, held before exec.
bool disk_ahead(const serving& sv)
{
    return sv.setup.disk != work_disk::folder;
}

// Made during the previous test (beside), or once it is gone with the disk ready.
void prepare_place(const serving& sv, int number, test_place& p, bool beside)
{
    p.prepared = true;
    if (sv.setup.groups != group_kind::none) {
        std::string why;
        p.grouped = make_test_group(sv.lim, sv.setup, "test" + std::to_string(number), p.group, why);
        if (!p.grouped && p.fault.empty())
            p.fault = why;
    }
    if (disk_ahead(sv) && p.fault.empty() && (beside || p.mounted)) {
        child_setup setup;
        if (set_up_contestant(sv, p, beside ? nullptr : &sv.setup.scratch, setup))
            p.contestant = hold_program(setup, sv.program);
        keep_reading_ends(p);
    }
}

// The test's private disk, once the previous test's is gone.
static void mount_place(const serving& sv, test_place& p)
{
    if (sv.setup.disk == work_disk::shared_tmpfs) {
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
            p.fault = system_error("cannot mount the test's tmpfs on " + sv.setup.scratch);
            return;
        }
        p.mounted = true;
    }
}

void make_place(const serving& sv, int number, test_place& p)
{
    mount_place(sv, p);
    if (!p.prepared)
        prepare_place(sv, number, p, false);
}

void clear_place(const serving& sv, test_place& p, std::string& fault)
{
    drop(p.contestant);
    close_pipes(p);
    if (p.grouped)
        kill_test_group(p.group);
    remove_ipc(sv.setup);
    if (p.mounted && sv.setup.disk == work_disk::shared_tmpfs) {
        for (const std::string& name : folder_entries(sv.setup.scratch))
            if (!remove_tree(sv.setup.scratch + "/" + name) && fault.empty())
                fault = system_error("cannot empty the work folder");
    } else if (p.mounted && ::umount2(sv.setup.scratch.c_str(), MNT_DETACH) != 0 && fault.empty()) {
        fault = system_error("cannot unmount the test's tmpfs");
    }
    std::string why;
    if (p.grouped && !remove_test_group(p.group, why) && fault.empty())
        fault = why;
    p = test_place{};
}