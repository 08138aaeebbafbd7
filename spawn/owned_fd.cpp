/*
 * Moves and closes descriptors, clearing fd_ whenever a number is handed on.
 */
#include "spawn/owned_fd.h"

#include <unistd.h>

owned_fd& owned_fd::operator=(owned_fd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int owned_fd::release() noexcept
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void owned_fd::reset(int fd) noexcept
{
    // A reset to the number already held must not close it, or fd_ would name a closed descriptor.
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

bool owned_fd::close() noexcept
{
    int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

bool make_pipe(owned_fd& read_end, owned_fd& write_end, int flags)
{
    int ends[2];
    if (::pipe2(ends, flags) != 0)
        return false;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return true;
}
