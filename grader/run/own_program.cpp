/*
 * Swaps the program bound at a path for an empty file of our own, and later fills that file.
 * take_program must come first: it opens the old program while the path still leads there, and
 * fill_program copies from that descriptor. The bytes then show at the path, because the bind and
 * the copy are one file.
 */
#include "grader/run/own_program.h"

#include "grader/common/files.h"
#include "grader/common/protocol.h"
#include "grader/run/own_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

bool take_program(const std::string& path, const std::string& folder, own_program& p, std::string& why)
{
    p.given.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    p.copy = folder + path.substr(path.rfind('/'));
    // fchmod below sets the mode again because the umask may cut the one given here.
    owned_fd made(::open(p.copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
    // Stops at the first step that fails and names it. A bind ignores MS_RDONLY, hence the
    // remount; it limits this mount alone, so the copy stays writable through the folder.
    const char* step = !p.given.valid() ? "open"
        : !made.valid() || ::fchmod(made.get(), 0755) != 0 || !made.close() ? "its copy"
        : ::umount2(path.c_str(), MNT_DETACH) != 0 ? "umount"
        : ::mount(p.copy.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ? "mount"
        : ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0
            ? "read-only"
            : nullptr;
    if (step != nullptr)
        why = system_error("cannot show the program from a tmpfs of grade-run's own: " + std::string(step));
    return step == nullptr;
}

bool fill_program(own_program& p)
{
    if (p.tried)
        return p.fault.empty();
    // Set before the work, so a failure is kept and not retried.
    p.tried = true;
    // the tmpfs is out of sight by now (own_folder.h): reached through its descriptor
    std::string copy = reached(p.copy);
    owned_fd ours(::open(copy.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    bool ok = ours.valid() && ::lseek(p.given.get(), 0, SEEK_SET) == 0 && copy_bytes(p.given.get(), ours.get(), program_most);
    // Closed even after a failed copy: Linux refuses to exec a file still open for writing.
    if (!ours.close() || !ok)
        p.fault = system_error("cannot copy the program into grade-run's tmpfs");
    p.given.reset();
    return p.fault.empty();
}
