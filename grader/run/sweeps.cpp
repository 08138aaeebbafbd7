/*
 * Ends leftover processes by signalling everything in reach, and deletes IPC objects by listing
 * /dev/shm and the tables in /proc/sysvipc. The two functions share no state, but remove_ipc goes
 * through each list once, so an object made by a process still alive can appear behind it and
 * stay. Neither reports a failure to its caller.
 */
#include "grader/run/sweeps.h"

#include "grader/common/files.h"
#include "grader/common/processes.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>

void clear_sandbox()
{
    pid_t me = ::getpid();
    // Zombies and dead entries do not count as found: no signal can end them again.
    kill_processes_where(
        [&](const process_entry& p) { return p.pid > 1 && p.pid != me && p.state != 'Z' && p.state != 'X'; },
        [] {
            // everything we may signal at once, so that no fork outruns the look
            ::kill(-1, SIGKILL);
            // Reaps only what has already ended; WNOHANG keeps it from blocking on a child still
            // dying.
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            return false;
        },
        2000, 200000);
}

void remove_ipc(const run_setup& setup)
{
    const std::string shm = "/dev/shm";
    for (const std::string& name : folder_entries(shm)) {
        struct stat st;
        std::string path = shm + "/" + name;
        // lstat judges a link by its own owner, not its target's. Outside a sandbox a negative uid
        // removes nothing here.
        if (::lstat(path.c_str(), &st) == 0 && (setup.own_sandbox || (setup.uid >= 0 && st.st_uid == setup.uid)))
            remove_tree(path);
    }
    struct kind {
        const char* file;
        int uid_column;
        int (*remove)(int id);
    } kinds[] = {
        {"/proc/sysvipc/shm", 7, [](int id) { return ::shmctl(id, IPC_RMID, nullptr); }},
        {"/proc/sysvipc/msg", 7, [](int id) { return ::msgctl(id, IPC_RMID, nullptr); }},
        {"/proc/sysvipc/sem", 4, [](int id) { return ::semctl(id, 0, IPC_RMID); }},
    };
    for (const kind& k : kinds) {
        FILE* f = std::fopen(k.file, "re");
        if (f == nullptr)
            continue;
        char line[512];
        bool header = true;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (header) {
                header = false;
                continue;
            }
            long column[12] = {};
            int got = 0;
            char* at = line;
            for (char* end; got < 12; ++got, at = end) {
                column[got] = std::strtol(at, &end, 10);
                if (end == at)
                    break;
            }
            // the second column is the id; the owner and the creator follow at uid_column and +2
            long owner = column[k.uid_column], creator = column[k.uid_column + 2];
            // The creator counts too, as IPC_SET can change the owner. For sem, columns 4 and 6
            // need got of at least 7; a shorter line would leave zeros that pass for uid 0.
            if (got > k.uid_column + 2 && (setup.own_sandbox || owner == setup.uid || creator == setup.uid))
                k.remove(static_cast<int>(column[1]));
        }
        std::fclose(f);
    }
}
