/*
 * Reads, writes and removes files whole, resolves paths and trims text; failures come back as
 * false or an empty string, except from remove_tree, which reports none.
 */
#include "files.h"

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

bool read_whole(const std::string& path, std::string& bytes, std::size_t most)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the fstat check then turns away.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    char block[65536];
    // The size is checked between blocks, so bytes may end up longer than most: with most 10, a
    // 100-byte file can come back whole.
    for (ssize_t got; bytes.size() <= most && (got = ::read(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    ::close(fd);
    return true;
}

bool write_whole(const std::string& path, const std::string& bytes, mode_t mode)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

static int remove_entry(const char* p, const struct stat*, int, struct FTW*)
{
    return ::remove(p);
}

// Contents go before their folder, and links are removed, not followed.
void remove_tree(const std::string& path)
{
    ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string absolute(const std::string& path)
{
    // Given a null buffer, realpath allocates the result, hence the free.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return "";
    std::string full = real;
    std::free(real);
    return full;
}

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

