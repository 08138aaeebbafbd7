// Reading N from the task input: DOS text, C-style base prefixes, modulo 2^32.
#pragma once
#include <cstddef>
#include <cstdint>

// Where the input bytes come from: a descriptor read in blocks, or memory.
struct in_source {
    int fd;                      // descriptor still to read, or -1
    const unsigned char* data;   // bytes not handed out yet
    std::size_t left;
    int error;                   // errno of a failed read, 0 if none
    unsigned char block[512];
};

in_source source_from_fd(int fd);
in_source source_from_memory(const void* data, std::size_t len);

// Reads one number: blanks skipped, optional sign, "0x" hex, "0" octal, else decimal.
// Every CR is dropped and 0x1A ends the data. False when no number is there;
// a failed read ends the data and is left in src.error.
bool read_n(in_source& src, std::uint32_t& nr);
