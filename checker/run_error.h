// The run-time error stop: the line the checker ends on when a check fails. Above
// both the pending number (status.h) and the text files it writes through.
#pragma once
#include "status.h"

#include <cstdint>

// Stops the run with the pending number, if there is one.
void check_io_status(code_site where);

// Writes standard output out, then "Runtime error NNN at SSSS:OOOO." and CR LF, and
// ends with exit code NNN. The only way the checker ends on a failure.
[[noreturn]] void run_error(std::uint16_t number, code_site where);
