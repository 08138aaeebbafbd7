// A test's place in grade-run: its work disk, its control groups, the pipes of its
// standard output and error, and (where the disk is known ahead) its process, held
// before exec; made before the test's command comes and cleared after its report.
#pragma once
#include "grader/common/groups.h"
#include "grader/run/contestant.h"
#include "grader/run/world.h"
#include "spawn/child.h"

#include <string>

// A test's private disk and groups, made before its command comes and thrown away
// after its report has gone: both wait for the kernel a while, and grade meanwhile
// does its own part.
struct test_place {
    bool mounted = false;
    bool grouped = false;
    bool prepared = false;       // its groups and held child made (or tried)
    test_group group;
    child_plan plan{};
    // forked, in its groups (and, unless made beside a test, under its user), waiting to exec
    held_child contestant;
    owned_fd out[2];             // its standard output and error: pipes we read
    owned_fd err[2];
    owned_fd input;              // its standard input: empty, read-only, its access time telling a read
    owned_fd disk;               // in a sandbox of ours: the test's tmpfs, mounted in its world alone
    owned_fd net;                // and its network namespace, where one was made ahead
    owned_fd status[2];          // and the pipe of its init's word on the contestant's end
    owned_child init;            // the init, once the test ran: killed and reaped when the place is cleared
    std::string tasks_file;      // its pids group's count of tasks, which its init reads
    std::string fault;           // why the place could not be made or cleared
};

// Closes every pipe end of the place still open, and its standard input.
void close_pipes(test_place& p);

// Whether the program read its standard input.
bool input_read(const test_place& p);

// The contestant's start in dir, its standard output and error on new pipes; false
// (with the place's fault) when the pipes cannot be had. Without dir, the child is
// held while another test runs: it goes to the scratch folder, and takes its user
// and limits, once released.
bool set_up_contestant(const serving& sv, test_place& p, const std::string* dir, child_setup& setup);

// Once the child holds them, our copies of the pipes' writing ends go, and of its
// network namespace.
void keep_reading_ends(test_place& p);

// Whether the work folder is known ahead (a tmpfs of the test's own), and with it
// everything the program needs but its input: its groups and its process.
bool disk_ahead(const serving& sv);

// The groups and held child of test number: made during the previous test (beside),
// or once it is gone with the disk ready.
void prepare_place(const serving& sv, int number, test_place& p, bool beside, net_maker& nets);

// The test's disk mounted (once the previous test's is gone) and, if not done
// beside the previous test, its groups and child.
void make_place(const serving& sv, int number, test_place& p, net_maker& nets);

// Everything of the place thrown away; fault (unless set already) says what could not be.
void clear_place(const serving& sv, test_place& p, std::string& fault);
