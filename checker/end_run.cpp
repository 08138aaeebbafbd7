/*
 * Passes held standard output on, then ends with code even if that last write failed.
 */
#include "textfile.h"

#include <cstdlib>

[[noreturn]] void end_run(int code)
{
    if (std_output.pos > 0)
        write_out(std_output);
    std::_Exit(code);
}
