#include "grader/user_slot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long user_slots = 1000;
const char* const slot_folder = "/run/lock/duodigit-grade";

} // namespace

long lock_user_slot(long first_uid, std::string& why)
{
    struct stat st;
    ::mkdir("/run/lock", 0755);     // where a fresh system may not have made it yet
    if (::mkdir(slot_folder, 0755) != 0 && errno != EEXIST) {
        why = std::string("cannot make ") + slot_folder + ": " + std::strerror(errno);
        return -1;
    }
    // only a folder of root's own, that nobody else may write, holds our locks
    if (::lstat(slot_folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022) != 0) {
        why = std::string(slot_folder) + " is not a folder of root's own";
        return -1;
    }
    for (long slot = 0; slot < user_slots; ++slot) {
        std::string path = std::string(slot_folder) + "/uid-" + std::to_string(first_uid + slot);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return first_uid + slot;     // the descriptor stays open: the lock lasts the grading
        ::close(fd);
    }
    why = "every user slot from " + std::to_string(first_uid) + " is taken";
    return -1;
}
