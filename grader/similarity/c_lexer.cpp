// C and C++ cut into lexemes: comments and blanks gone, quoted texts whole, and the
// preprocessor's lines taken apart: #define kept as a macro to expand, every other
// directive (#include, #pragma, #if...) dropped, line continuations followed.
#include "grader/similarity/lex_common.h"

#include <iterator>

namespace {

constexpr std::string_view c_operators[] = {
    "<<=", ">>=", "...", "->*", "<=>", "::", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
    "+=",  "-=",  "*=",  "/=",  "%=",  "&=", "|=", "^=", ".*", "##"};

struct c_scanner {
    std::string_view src;
    std::size_t i = 0;
    std::uint32_t line = 1;
    lexed out;

    bool at(std::string_view s) const { return src.compare(i, s.size(), s) == 0; }
    void step()
    {
        if (src[i] == '\n')
            ++line;
        ++i;
    }

    // Blanks and comments; a line end too unless in_directive (it ends one).
    void skip_blank(bool in_directive)
    {
        while (i < src.size()) {
            char ch = src[i];
            if (ch == '\\' && i + 1 < src.size() && src[i + 1] == '\n') {
                step();
                step();
            } else if (ch == '\\' && i + 2 < src.size() && src[i + 1] == '\r' && src[i + 2] == '\n') {
                step();
                step();
                step();
            } else if (ch == '\n' && in_directive) {
                return;
            } else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v') {
                step();
            } else if (at("//")) {
                while (i < src.size() && src[i] != '\n') {
                    if (src[i] == '\\' && i + 1 < src.size() && src[i + 1] == '\n')
                        step();
                    step();
                }
            } else if (at("/*")) {
                std::size_t end = src.find("*/", i + 2);
                end = end == std::string_view::npos ? src.size() : end + 2;
                while (i < end)
                    step();
            } else {
                return;
            }
        }
    }

    // A quoted text from its opening quote (a raw string of C++ too), returned whole.
    std::string_view quoted()
    {
        std::size_t from = i;
        char quote = src[i];
        if (quote == 'R') {         // R"delim( ... )delim"
            std::size_t open = src.find('(', i + 2);
            if (open != std::string_view::npos && open - i - 2 <= 16) {
                std::string close(1, ')');
                close.append(src.data() + i + 2, open - i - 2);
                close.push_back('"');
                std::size_t end = src.find(close, open + 1);
                end = end == std::string_view::npos ? src.size() : end + close.size();
                while (i < end)
                    step();
                return src.substr(from, i - from);
            }
            quote = '"';
            ++i;
        }
        step();
        while (i < src.size() && src[i] != quote && src[i] != '\n') {
            if (src[i] == '\\' && i + 1 < src.size())
                step();
            step();
        }
        if (i < src.size() && src[i] == quote)
            step();
        return src.substr(from, i - from);
    }

    // One lexeme at i (not a blank); false at the end.
    bool next(lexed& into)
    {
        if (i >= src.size())
            return false;
        unsigned char ch = static_cast<unsigned char>(src[i]);
        std::uint32_t at_line = line;
        bool raw = (ch == 'R' && i + 1 < src.size() && src[i + 1] == '"');
        bool prefixed = (ch == 'L' || ch == 'u' || ch == 'U') && i + 1 < src.size() &&
                        (src[i + 1] == '"' || src[i + 1] == '\'');
        if (prefixed)
            ++i;
        if (raw || src[i] == '"' || src[i] == '\'') {
            push(into, lexeme_kind::text, quoted(), at_line);
        } else if (push_number_or_word(into, src, i, at_line)) {
            // a number or a name, passed
        } else {
            std::size_t n = operator_length(src, i, c_operators, std::size(c_operators));
            push(into, ch == ';' ? lexeme_kind::end : lexeme_kind::op, src.substr(i, n), at_line);
            for (std::size_t k = 0; k < n; ++k)
                step();
        }
        return true;
    }

    // A directive from its '#' to its line's end: a #define becomes a macro.
    void directive()
    {
        ++i;
        lexed words;
        for (skip_blank(true); i < src.size() && src[i] != '\n'; skip_blank(true)) {
            bool was_word_end = i > 0 && word_byte(static_cast<unsigned char>(src[i - 1]));
            std::size_t before = words.lexemes.size();
            if (!next(words))
                break;
            // "#define F(x)": a parameter list only when the '(' touches the name
            if (words.lexemes.size() == 3 && before == 2 && words.lexemes[2].text == "(" && was_word_end)
                words.lexemes[2].text = "((";
            if (words.lexemes.front().text == "include")
                break;      // <...> may hold anything; the rest of the line is the file's name
        }
        while (i < src.size() && src[i] != '\n')
            step();
        const std::vector<lexeme>& w = words.lexemes;
        if (w.size() < 2 || w[0].text != "define" || w[1].kind != lexeme_kind::word)
            return;
        macro m;
        m.name = w[1].text;
        std::size_t k = 2;
        if (k < w.size() && w[k].text == "((") {
            m.function_like = true;
            for (++k; k < w.size() && w[k].text != ")"; ++k)
                if (w[k].kind == lexeme_kind::word)
                    m.params.push_back(w[k].text);
            ++k;
        }
        for (; k < w.size(); ++k)
            m.body.push_back(w[k]);
        out.macros.push_back(std::move(m));
    }
};

} // namespace

lexed lex_c(std::string_view src)
{
    c_scanner s{src, 0, 1, {}};
    bool line_start = true;
    for (;;) {
        std::uint32_t before = s.line;
        s.skip_blank(false);
        line_start = line_start || s.line != before;
        if (s.i >= src.size())
            break;
        if (line_start && src[s.i] == '#') {
            s.directive();
            continue;
        }
        line_start = false;
        s.next(s.out);
    }
    return std::move(s.out);
}
