// Reading numbers from the answer files: tokens of non-blank bytes, "$" hexadecimal,
// 0x1A as the end of the data.
#pragma once
#include "textfile.h"

#include <cstddef>
#include <cstdint>

struct parsed_number {
    std::int32_t value;
    bool failed;          // no digit, or out of range
    std::size_t left;     // characters after the last one converted
};

// Converts 1 to 32 characters: optional sign, then decimal within the signed 32-bit
// range, or "$" and hexadecimal digits that fit 32 bits.
parsed_number parse_number(const char* text, std::size_t count);

// The next token's value; 0 at the end of data; 0 and 106 for a bad token.
std::int32_t read_number(text_file& f);

// True when nothing but blanks remain before the end of data; consumes the blanks.
bool at_end_of_data(text_file& f);

// Blanks separate tokens: every byte up to 0x20 except 0x1A, which ends the data.
constexpr bool is_blank(int c)
{
    return c >= 0 && c <= 0x20 && c != 0x1A;
}
