/*
 * Measures lexemes at a given offset and appends them with their line; blanks, comments and quoted
 * texts are left to the calling lexer. The length functions only measure, while
 * push_number_or_word also moves the caller's offset.
 */
#include "grader/similarity/lex_common.h"

std::size_t number_length(std::string_view src, std::size_t i)
{
    std::size_t j = i;
    while (j < src.size()) {
        unsigned char ch = static_cast<unsigned char>(src[j]);
        // A sign joins the number only after an exponent letter: 1e-5 is one lexeme, while 0x1E+2
        // stops at the plus, since E is a digit there.
        bool exponent_sign = (ch == '+' || ch == '-') && j > i &&
                             (src[j - 1] == 'e' || src[j - 1] == 'E' || src[j - 1] == 'p' || src[j - 1] == 'P') &&
                             !(src.size() > i + 1 && src[i] == '0' && (src[i + 1] == 'x' || src[i + 1] == 'X'));
        if (!(word_byte(ch) && ch < 0x80) && ch != '.' && ch != '\'' && !exponent_sign)
            break;
        if (ch == '.' && j + 1 < src.size() && src[j + 1] == '.')
            break;      // Pascal's range 1..n
        if (ch == '\'' && !(j + 1 < src.size() && word_byte(static_cast<unsigned char>(src[j + 1]))))
            break;
        ++j;
    }
    return j - i;
}

std::size_t operator_length(std::string_view src, std::size_t i, const std::string_view* ops, std::size_t count)
{
    // The first match wins, so a longer operator must stand before its own prefix in ops.
    for (std::size_t k = 0; k < count; ++k)
        if (src.compare(i, ops[k].size(), ops[k]) == 0)
            return ops[k].size();
    return 1;
}

void push(lexed& out, lexeme_kind kind, std::string_view text, std::uint32_t line)
{
    out.lexemes.push_back({kind, std::string(text), line});
}

bool push_number_or_word(lexed& out, std::string_view src, std::size_t& i, std::uint32_t line)
{
    unsigned char ch = static_cast<unsigned char>(src[i]);
    // Digits are word bytes too, so this test has to come before the word's; .5 counts as a
    // number, a lone dot as neither.
    if (digit_byte(ch) || (ch == '.' && i + 1 < src.size() && digit_byte(static_cast<unsigned char>(src[i + 1])))) {
        std::size_t n = number_length(src, i);
        push(out, lexeme_kind::number, src.substr(i, n), line);
        i += n;
        return true;
    }
    if (!word_byte(ch))
        return false;
    std::size_t j = i;
    while (j < src.size() && word_byte(static_cast<unsigned char>(src[j])))
        ++j;
    push(out, lexeme_kind::word, src.substr(i, j - i), line);
    i = j;
    return true;
}
