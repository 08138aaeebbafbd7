/*
 * Keeps one folder path in a file-level string that copying and removal share, so make_jury_folder
 * must succeed before copy_in is called. Copies pass through copy_fd and write_all, which report
 * failure by returning false; jury_fault removes the folder before it exits.
 */
#include "jury_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folder;

int remove_entry(const char* p, const struct stat*, int, struct FTW*)
{
    return ::remove(p);
}

} // namespace

const std::string& jury_folder()
{
    return folder;
}

bool make_jury_folder(const std::vector<std::string>& bases, const std::string& name)
{
    for (const std::string& base : bases) {
        std::string pattern = base + "/" + name + "-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the real name.
        if (::mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
            return true;
        }
    }
    return false;
}

void remove_jury_folder()
{
    // FTW_DEPTH visits a directory after its contents, so remove finds it empty; FTW_PHYS keeps
    // the walk from following symbolic links.
    if (!folder.empty())
        ::nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void jury_fault(const std::string& why)
{
    remove_jury_folder();
    std::fprintf(stderr, "jury error: %s\n", why.c_str());
    std::exit(1);
}

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, or the loop might never end.
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool copy_fd(int in, const std::string& path)
{
    int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char block[65536];
    for (ssize_t got; ok && (got = ::read(in, block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        ok = got > 0 && write_all(out, block, static_cast<std::size_t>(got));
    }
    // The close stands before ok so that it runs after a failed copy too.
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

bool copy_in(const char* from, const char* name)
{
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && copy_fd(in, folder + "/" + name);
    ::close(in);
    return ok;
}
