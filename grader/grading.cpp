/*
 * Picks the work disk by precedence: a zero size first, then root, then bubblewrap.
 */
#include "grader/grading.h"

work_disk choose_work_disk(bool root, isolation iso, std::uint64_t disk_bytes)
{
    if (disk_bytes == 0)
        return work_disk::folder;
    if (root)
        return work_disk::tmpfs_per_test;
    return iso == isolation::bubblewrap ? work_disk::shared_tmpfs : work_disk::folder;
}
