// Pascal cut into lexemes: its three kinds of comment gone (a {$...} directive is
// one too), words lowered since the language ignores their case, quoted texts and
// #13-style characters as one text each.
#include "grader/similarity/lex_common.h"

#include <iterator>

namespace {

// All are two bytes long, so their order does not matter; a longer one would have to go before any
// operator it begins with.
constexpr std::string_view pascal_operators[] = {":=", "<>", "<=", ">=", "..", "+=", "-=", "*=", "/=", "**", "><"};

} // namespace

// Each turn of the loop takes one lexeme, comment or blank at src[i], and each branch has to move
// i on or the loop would not end. Comments are tried first, because their openers would otherwise
// come out as operators.
lexed lex_pascal(std::string_view src)
{
    lexed out;
    std::uint32_t line = 1;
    std::size_t i = 0;
    // Line ends are passed through here, so that line stays right for the lexemes after them.
    auto skip_to = [&](std::size_t end) {
        for (; i < end && i < src.size(); ++i)
            line += src[i] == '\n';
    };
    while (i < src.size()) {
        unsigned char ch = static_cast<unsigned char>(src[i]);
        std::uint32_t at_line = line;
        // A comment runs to the first closer of its own kind: { a (* b } ends at the brace. One
        // never closed takes the rest of the source.
        if (ch == '{' || src.compare(i, 2, "(*") == 0) {
            std::size_t end = ch == '{' ? src.find('}', i + 1) : src.find("*)", i + 2);
            skip_to(end == std::string_view::npos ? src.size() : end + (ch == '{' ? 1 : 2));
        } else if (src.compare(i, 2, "//") == 0) {
            std::size_t end = src.find('\n', i);
            skip_to(end == std::string_view::npos ? src.size() : end);
        } else if (ch <= ' ') {
            skip_to(i + 1);
        } else if (ch == '\'' || ch == '#') {
            // 'it''s'#13#10'x': one text, however it is put together
            std::size_t from = i;
            while (i < src.size() && (src[i] == '\'' || src[i] == '#')) {
                if (src[i] == '#') {
                    ++i;
                    while (i < src.size() && (word_byte(static_cast<unsigned char>(src[i])) || src[i] == '$'))
                        ++i;
                    continue;
                }
                // A quote right after the closing one just goes round again, which joins 'it''s';
                // a text left open stops before the line end, so the next line is lexed as usual.
                std::size_t end = src.find_first_of("'\n", i + 1);
                if (end == std::string_view::npos || src[end] == '\n') {
                    skip_to(end == std::string_view::npos ? src.size() : end);
                    break;
                }
                i = end + 1;
            }
            push(out, lexeme_kind::text, src.substr(from, i - from), at_line);
        } else if (digit_byte(ch) || ch == '$' || ch == '%' || ch == '&') {
            std::size_t n = digit_byte(ch) ? number_length(src, i) : 1;
            if (!digit_byte(ch))
                while (i + n < src.size() && word_byte(static_cast<unsigned char>(src[i + n])) && src[i + n] < 0x7f)
                    ++n;
            // $FF is a number of length 3, while a $ with no word byte after it stays an operator.
            push(out, n > 1 || digit_byte(ch) ? lexeme_kind::number : lexeme_kind::op, src.substr(i, n), at_line);
            i += n;
        } else if (word_byte(ch)) {
            std::size_t j = i;
            while (j < src.size() && word_byte(static_cast<unsigned char>(src[j])))
                ++j;
            std::string word(src.substr(i, j - i));
            // Only A to Z are lowered, so BEGIN and begin become one word; the bytes of non-ASCII
            // characters stay as they are.
            for (char& c : word)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            out.lexemes.push_back({lexeme_kind::word, std::move(word), at_line});
            i = j;
        } else {
            std::size_t n = operator_length(src, i, pascal_operators, std::size(pascal_operators));
            push(out, ch == ';' ? lexeme_kind::end : lexeme_kind::op, src.substr(i, n), at_line);
            i += n;
        }
    }
    return out;
}
