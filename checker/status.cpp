/*
 * Holds the one pending failure number that file and scanning functions share. A caller either
 * takes it with query_io_status and goes on, or lets check_io_status end the run through
 * run_error. dos_error turns the errno of a failed system call into such a number.
 */
#include "status.h"

#include "textfile.h"

#include <cerrno>

std::uint16_t io_status = 0;

std::uint16_t query_io_status()
{
    std::uint16_t number = io_status;
    io_status = 0;
    return number;
}

void check_io_status(code_site where)
{
    if (io_status != 0)
        run_error(io_status, where);
}

void set_io_status(std::uint16_t number)
{
    io_status = number;
}

static void put_hex4(char* at, std::uint16_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    // Fills the four places from the last one back, so 0x00B9 becomes "00B9" with its leading
    // zeros.
    for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4))
        at[i] = digits[value & 0xF];
}

[[noreturn]] void run_error(std::uint16_t number, code_site where)
{
    char line[] = "Runtime error NNN at SSSS:OOOO.\r\n";
    // NNN starts at index 14, SSSS at 21 and OOOO at 26; changing the wording of the line moves
    // all three.
    line[14] = static_cast<char>('0' + number / 100 % 10);
    line[15] = static_cast<char>('0' + number / 10 % 10);
    line[16] = static_cast<char>('0' + number % 10);
    put_hex4(line + 21, where.segment);
    put_hex4(line + 26, where.offset);
    io_status = 0;      // the line must go out after whatever failed
    write_text(std_output, line);
    end_run(number & 0xFF);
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
