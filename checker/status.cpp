#include "status.h"

#include <cerrno>

std::uint16_t io_status = 0;

std::uint16_t query_io_status()
{
    std::uint16_t number = io_status;
    io_status = 0;
    return number;
}

void set_io_status(std::uint16_t number)
{
    io_status = number;
}

std::uint16_t dos_error(int host_errno)
{
    switch (host_errno) {
    case ENOENT:
        return 2;       // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;       // path not found
    case EMFILE:
    case ENFILE:
        return 4;       // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return 5;       // access denied
    case EBADF:
        return 6;       // invalid handle
    case ENOMEM:
        return 8;       // not enough memory
    case EEXIST:
        return 80;      // file exists
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return error_disk_full;
    // An errno not listed above also ends here, so no failure is recorded as 0.
    case EIO:
    default:
        return 162;     // device error: general failure
    }
}
