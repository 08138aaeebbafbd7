// Python cut into lexemes: comments gone, blocks seen by their statements alone
// (indentation is layout), the end of each logical line an end lexeme, quoted texts
// of every prefix and of three quotes whole; a text standing as a statement of its
// own (a docstring) is dropped, as a comment is.
#include "grader/similarity/lex_common.h"

#include <iterator>

namespace {

constexpr std::string_view python_operators[] = {"**=", "//=", ">>=", "<<=", "...", "->", ":=", "**", "//", "<<",
                                                 ">>",  "<=",  ">=",  "==",  "!=",  "+=", "-=", "*=", "/=", "%=",
                                                 "&=",  "|=",  "^=",  "@="};

bool quote_prefix(std::string_view w)
{
    if (w.size() > 2)
        return false;
    for (char c : w)
        if (std::string_view("rRbBfFuU").find(c) == std::string_view::npos)
            return false;
    return true;
}

} // namespace

lexed lex_python(std::string_view src)
{
    lexed out;
    std::uint32_t line = 1;
    std::size_t i = 0;
    int depth = 0;                   // inside brackets a line end ends nothing
    std::size_t statement_start = 0; // lexemes of the logical line under way begin here
    auto end_line = [&] {
        if (out.lexemes.size() == statement_start + 1 && out.lexemes.back().kind == lexeme_kind::text)
            out.lexemes.pop_back();     // a docstring
        if (out.lexemes.size() > statement_start)
            push(out, lexeme_kind::end, "", line);
        statement_start = out.lexemes.size();
    };
    while (i < src.size()) {
        unsigned char ch = static_cast<unsigned char>(src[i]);
        std::uint32_t at_line = line;
        if (ch == '\n') {
            if (depth == 0)
                end_line();
            ++line;
            ++i;
        } else if (ch == '\\' && i + 1 < src.size() && src[i + 1] == '\n') {
            ++line;
            i += 2;
        } else if (ch <= ' ') {
            ++i;
        } else if (ch == '#') {
            std::size_t end = src.find('\n', i);
            i = end == std::string_view::npos ? src.size() : end;
        } else if (ch == '"' || ch == '\'') {
            std::size_t from = i;
            std::string_view three = src.compare(i, 3, ch == '"' ? "\"\"\"" : "'''") == 0 ? src.substr(i, 3) : "";
            std::size_t j = i + (three.empty() ? 1 : 3);
            while (j < src.size()) {
                if (src[j] == '\\' && j + 1 < src.size()) {
                    line += src[j + 1] == '\n';
                    j += 2;
                } else if (three.empty() ? src[j] == static_cast<char>(ch) : src.compare(j, 3, three) == 0) {
                    j += three.empty() ? 1 : 3;
                    break;
                } else if (three.empty() && src[j] == '\n') {
                    break;
                } else {
                    line += src[j] == '\n';
                    ++j;
                }
            }
            bool prefixed = !out.lexemes.empty() && out.lexemes.back().kind == lexeme_kind::word &&
                            quote_prefix(out.lexemes.back().text) && from > 0 && word_byte(static_cast<unsigned char>(src[from - 1]));
            if (prefixed)
                out.lexemes.pop_back();
            push(out, lexeme_kind::text, src.substr(from, j - from), at_line);
            i = j;
        } else if (push_number_or_word(out, src, i, at_line)) {
            // a number or a name, passed
        } else {
            std::size_t n = operator_length(src, i, python_operators, std::size(python_operators));
            if (ch == ';') {
                end_line();
            } else {
                depth += (ch == '(' || ch == '[' || ch == '{') ? 1 : (ch == ')' || ch == ']' || ch == '}') ? -1 : 0;
                depth = depth < 0 ? 0 : depth;
                push(out, lexeme_kind::op, src.substr(i, n), at_line);
            }
            i += n;
        }
    }
    end_line();
    return out;
}
