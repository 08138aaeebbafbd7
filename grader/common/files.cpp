/*
 * Reads, writes, copies and removes files through descriptors, so that checks and work concern the
 * same open file and not a path that may change between them. read_whole and write_whole only open
 * or pass on; read_open and write_whole_at do the work. Copying checks the size before it makes
 * the target and again while bytes flow. Failures come back as false or as an empty result, with
 * no exception thrown for them here.
 */
#include "grader/common/files.h"

#include "spawn/owned_fd.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool read_whole(const std::string& path, std::string& bytes, std::size_t most)
{
    // O_NONBLOCK lets the open of a FIFO return at once; read_open then refuses it as not regular.
    owned_fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return file.valid() && read_open(file.get(), bytes, most);
}

bool read_open(int fd, std::string& bytes, std::size_t most)
{
    bytes.clear();
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char block[65536];
    ssize_t got = 0;
    // An interrupted read is tried again. The loop also stops once the size passes most, so got is
    // negative at the end only after a real error.
    while (bytes.size() <= most && ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            bytes.append(block, static_cast<std::size_t>(got));
    // A block may overshoot by far: with most 10, a file of 500 bytes is cut to 11. The call still
    // returns true, and the caller tells a larger file by size() > most.
    if (bytes.size() > most + 1)
        bytes.resize(most + 1);
    return got >= 0;
}

bool write_whole(const std::string& path, const std::string& bytes, mode_t mode, long owner)
{
    return write_whole_at(AT_FDCWD, path.c_str(), bytes, mode, owner);
}

bool write_whole_at(int dir, const char* name, const std::string& bytes, mode_t mode, long owner)
{
    owned_fd file(::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    int fd = file.get();
    if (fd < 0)
        return false;
    // A short write counts as a failure, and what was written stays in the file.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (owner >= 0)
        ok = ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(owner)) == 0 && ok;
    // close comes first in the condition so that it runs after a failed write too, and its own
    // error counts.
    return file.close() && ok;
}

bool copy_whole(const std::string& from, const std::string& to, mode_t mode, std::size_t most)
{
    owned_fd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int in = source.get();
    if (in < 0)
        return false;
    struct stat st;
    owned_fd copy;
    // Checked before the target is opened with O_TRUNC, so a source that is too large leaves an
    // existing target as it was.
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= most;
    if (ok)
        copy.reset(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    // The limit is passed on again because the source may grow after fstat.
    ok = ok && copy.valid() && copy_bytes(in, copy.get(), most);
    source.reset();
    return copy.close() && ok;
}

bool copy_bytes(int in, int out, std::size_t most)
{
    // in the kernel: a program of megabytes is not drawn through our memory page by
    // page; read and written where the two file systems cannot copy between them
    bool by_hand = false, ok = true;
    std::size_t copied = 0;
    while (ok && copied <= most) {
        ssize_t got;
        if (!by_hand) {
            // Null offsets make the kernel use and advance both files' own positions. One byte
            // beyond most is asked for to expose a longer source: with most 100, a file of 101
            // bytes brings copied to 101 and the result is false.
            got = ::copy_file_range(in, nullptr, out, nullptr, most + 1 - copied, 0);
            // Falls back only while nothing is copied; a later error ends the copy.
            if (got < 0 && copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                by_hand = true;
                continue;
            }
        } else {
            char block[65536];
            got = ::read(in, block, sizeof block);
            if (got > 0 && ::write(out, block, static_cast<std::size_t>(got)) != got)
                got = -1;
        }
        if (got == 0)
            break;
        ok = got > 0;
        copied += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    return ok && copied <= most;
}

std::string system_error(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The first entry of the folder at fd other than . and .., or "".
static std::string first_entry(int fd)
{
    // Opening "." again gives a descriptor with its own read position, starting at the first
    // entry, and closedir closes this one and leaves fd open.
    owned_fd copy(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = copy.valid() ? ::fdopendir(copy.get()) : nullptr;
    // A folder that cannot be read looks empty here; remove_tree then fails at its rmdir.
    if (d == nullptr)
        return "";
    copy.release();     // the folder's stream owns it now
    std::string name;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            name = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return name;
}

bool write_atomic(const std::string& path, const std::string& bytes, lasting how)
{
    std::size_t slash = path.rfind('/');
    // The temporary file lies in the same folder because rename cannot cross file systems: for
    // out/a.html and process 42 it is out/.tmp-42-a.html. Without a slash, npos + 1 wraps to 0 and
    // the whole path is the name.
    std::string temp = path.substr(0, slash + 1) + ".tmp-" + std::to_string(::getpid()) + "-" +
                       path.substr(slash + 1);
    owned_fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    int fd = file.get();
    if (fd < 0)
        return false;
    // fsync must come before the rename, or the new name could reach the disk ahead of its
    // contents.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              (how == lasting::until_written_again || ::fsync(fd) == 0);
    ok = file.close() && ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool entry_exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool remove_tree(const std::string& path)
{
    // One folder open at a time, walking down by name and up by "..": a chain of
    // folders deeper than PATH_MAX or than our descriptor limit is removed all the same.
    owned_fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int fd = folder.get();
    // A file or a link does not open as a folder and is unlinked itself; a path that is already
    // gone counts as removed.
    if (fd < 0)
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    // The names from path down to the open folder; empty means that fd is path itself.
    std::vector<std::string> down;
    for (;;) {
        // Asks for the first entry afresh after each step, as the one before is gone or has been
        // entered.
        std::string name = first_entry(fd);
        if (!name.empty()) {
            if (::unlinkat(fd, name.c_str(), 0) == 0)
                continue;
            // a folder we may not write to is ours all the same: we made it, or
            // the program we ran did, as our user
            if (errno == EACCES && ::fchmod(fd, S_IRWXU) == 0 && ::unlinkat(fd, name.c_str(), 0) == 0)
                continue;
            // On Linux, unlinkat without AT_REMOVEDIR answers EISDIR for a folder, which is the
            // sign to go down into it.
            int sub = errno == EISDIR ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : -1;
            // A folder without read permission is opened up for its owner and tried once more.
            if (sub < 0 && errno == EACCES && ::fchmodat(fd, name.c_str(), S_IRWXU, 0) == 0)
                sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                break;
            folder.reset(sub);
            fd = sub;
            down.push_back(name);
            continue;
        }
        if (down.empty())
            break;
        // The open folder is empty now. For t/a, fd moves from a back to t, then a is removed by
        // the name kept in down.
        int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder.reset(up);
        fd = up;
        if (fd < 0 || ::unlinkat(fd, down.back().c_str(), AT_REMOVEDIR) != 0)
            break;
        down.pop_back();
    }
    folder.reset();
    // Errors that leave the loop early end here too: rmdir refuses a folder that still holds
    // something, which gives the false.
    return ::rmdir(path.c_str()) == 0;
}

std::vector<std::string> folder_entries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    // in name order, so that what is listed from them comes out the same on every run
    std::sort(names.begin(), names.end());
    return names;
}

std::string absolute(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return "";
    // realpath allocates its result with malloc, so it is copied and then freed.
    std::string full = real;
    std::free(real);
    return full;
}

std::vector<int> list_tests(const std::string& dir)
{
    std::vector<int> tests;
    for (int k = 0; k <= 9; ++k) {
        struct stat st;
        // stat follows links, so a link to a folder counts as a test. Gaps are allowed: folders 0,
        // 1 and 4 give 0 1 4.
        if (::stat((dir + "/" + std::to_string(k)).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            tests.push_back(k);
    }
    return tests;
}
