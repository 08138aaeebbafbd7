/*
 * Turns a pending number and its code_site into the fixed-width error line, then ends the run with
 * the number's low eight bits as exit code.
 */
#include "run_error.h"

#include "textfile.h"

void check_io_status(code_site where)
{
    if (io_status != 0)
        run_error(io_status, where);
}

static void put_hex4(char* at, std::uint16_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4))
        at[i] = digits[value & 0xF];
}

[[noreturn]] void run_error(std::uint16_t number, code_site where)
{
    // NNN starts at index 14, SSSS at 21 and OOOO at 26; 106 at offset 0x0070 shows "106" and
    // "0070".
    char line[] = "Runtime error NNN at SSSS:OOOO.\r\n";
    line[14] = static_cast<char>('0' + number / 100 % 10);
    line[15] = static_cast<char>('0' + number / 10 % 10);
    line[16] = static_cast<char>('0' + number % 10);
    put_hex4(line + 21, where.segment);
    put_hex4(line + 26, where.offset);
    io_status = 0;      // the line must go out after whatever failed
    write_text(std_output, line);
    end_run(number & 0xFF);
}
