// What the three lexers share: the classes of bytes and the operators they know,
// longest first, so that "<<=" is one lexeme and not three.
#pragma once
#include "grader/similarity/tokens.h"

#include <cstddef>
#include <string_view>

// A byte that may stand in a word: letters, digits, '_' and every byte of a
// non-ASCII character (a name in UTF-8, or bytes that are not UTF-8 at all).
inline bool word_byte(unsigned char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch >= 0x80;
}

inline bool digit_byte(unsigned char ch) { return ch >= '0' && ch <= '9'; }

// The length of the number at src[i] (a digit there): digits, letters, '.', digit
// separators, and a sign right after an exponent's e or p.
std::size_t number_length(std::string_view src, std::size_t i);

// The longest operator of ops at src[i], or 1 (any other byte stands alone).
std::size_t operator_length(std::string_view src, std::size_t i, const std::string_view* ops, std::size_t count);

// Adds a lexeme to out.
void push(lexed& out, lexeme_kind kind, std::string_view text, std::uint32_t line);

// A number or a word at src[i], added to out with i past it; false (i as it was)
// when neither stands there.
bool push_number_or_word(lexed& out, std::string_view src, std::size_t& i, std::uint32_t line);
