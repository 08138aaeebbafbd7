// What a test leaves behind it, swept away before the next: its processes and its
// IPC objects.
#pragma once
#include "grader/common/protocol.h"

// In a sandbox of our own: every process but its init and ourselves killed and reaped.
void clear_sandbox();

// Removes the SysV IPC objects and POSIX shared memory of the contestant's user (in
// a sandbox: all of them), so that none carries memory or data into the next test.
// (POSIX message queues cannot be made: RLIMIT_MSGQUEUE is 0.)
void remove_ipc(const run_setup& setup);
