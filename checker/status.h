// The pending error number: the last failure not yet queried, and the numbers.
#pragma once
#include <cstdint>

// Where a check stands in the program, shown in the run-time error line as SSSS:OOOO.
// Every check passes its own constant, so a report points at one place.
struct code_site {
    std::uint16_t segment;
    std::uint16_t offset;
};

// The number of the last failure not yet queried; 0 when none is pending.
extern std::uint16_t io_status;

// Yields io_status and clears it.
std::uint16_t query_io_status();

// Records a failure: the newest one wins.
void set_io_status(std::uint16_t number);

// The DOS number for a host errno; never 0.
std::uint16_t dos_error(int host_errno);

// The numbers of the checker's own failures.
constexpr std::uint16_t error_disk_full = 101;
constexpr std::uint16_t error_not_open = 103;
constexpr std::uint16_t error_not_input = 104;
constexpr std::uint16_t error_not_output = 105;
constexpr std::uint16_t error_bad_number = 106;
