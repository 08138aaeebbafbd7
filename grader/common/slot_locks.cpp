/*
 * Takes numbered slots by holding an exclusive flock on one file per number. Both lock functions
 * build the same path from folder, prefix and number, so they compete for the same slots: one
 * passes over a held slot, the other waits for it. On success the open descriptor goes to the
 * caller, and the slot lasts until it is closed.
 */
#include "grader/common/slot_locks.h"

#include "grader/common/files.h"
#include "spawn/owned_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool lock_folder_ready(const std::string& folder, mode_t mode, uid_t owner, std::string& why)
{
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        why = system_error("cannot make " + folder);
        return false;
    }
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a folder is refused. With mode 0711, an
    // existing folder of mode 0755 leaves the bits 0044 and is refused too.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != owner ||
        (st.st_mode & ~mode & 077) != 0) {
        why = folder + " is not a folder of " + (owner == 0 ? std::string("root") : "user " + std::to_string(owner)) +
              "'s own";
        return false;
    }
    return true;
}

int lock_first_free(const std::string& folder, const std::string& prefix, const std::vector<long>& numbers,
                    long& taken)
{
    for (long n : numbers) {
        std::string path = folder + "/" + prefix + std::to_string(n);
        owned_fd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock.valid())
            continue;
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            taken = n;
            return lock.release();
        }
    }
    return -1;
}

int lock_waiting(const std::string& folder, const std::string& prefix, long number)
{
    std::string path = folder + "/" + prefix + std::to_string(number);
    owned_fd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.valid())
        return -1;
    int locked;
    // A signal handled during the wait ends flock with EINTR; the wait then starts again.
    do
        locked = ::flock(lock.get(), LOCK_EX);
    while (locked != 0 && errno == EINTR);
    return locked == 0 ? lock.release() : -1;
}
