#include "grader/grading/user_slot.h"

#include "grader/common/slot_locks.h"

#include <sys/stat.h>
#include <vector>

namespace {

constexpr long user_slots = 1000;
const char* const slot_folder = "/run/lock/duodigit-grade";

} // namespace

long lock_user_slot(long first_uid, std::string& why)
{
    ::mkdir("/run/lock", 0755);     // where a fresh system may not have made it yet
    // only a folder of root's own, that nobody else may write, holds our locks
    if (!lock_folder_ready(slot_folder, 0755, 0, why))
        return -1;
    std::vector<long> uids;
    for (long slot = 0; slot < user_slots; ++slot)
        uids.push_back(first_uid + slot);
    long uid = -1;
    if (lock_first_free(slot_folder, "uid-", uids, uid) >= 0)
        return uid;     // the descriptor stays open: the lock lasts the grading
    why = "every user slot from " + std::to_string(first_uid) + " is taken";
    return -1;
}
