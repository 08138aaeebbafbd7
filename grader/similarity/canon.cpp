// Lexemes turned into the words that are compared: names and literals to their
// classes, the integer types to one, every loop to one, Pascal's operators and
// blocks to C's, braces, semicolons, includes, imports and "using" dropped, and the
// library's input and output, sorting and arrays to one form in every language.
#include "grader/similarity/canon_rules.h"
#include "grader/similarity/canonizer.h"
#include "grader/similarity/macros.h"
#include "grader/similarity/tokens.h"

#include <string_view>

// inlined: grade links as a static PIE, and the few calls are cheaper so
#define XXH_INLINE_ALL
#include <xxhash.h>

std::size_t canonizer::word(std::size_t i)
{
    const lexeme& l = in[i];
    const word_rule* r = rule_of(l);
    bool int_now = r != nullptr && r->r == role::int_type;
    bool collapse = int_now && last_was_int;
    last_was_int = int_now;
    if (auto s = streams.find(l.text); s != streams.end() && r == nullptr) {
        std::size_t end = statement_end(i);
        if (i + 1 < in.size() && in[i + 1].text == "=")
            return end;     // out = fopen(...): where it goes, not what

        io_statement(s->second, i + 1, end, l.line);
        return end;
    }
    if (group == source_group::pascal && in_var_section && l.text != "begin" && l.text != "function" &&
        l.text != "procedure" && l.text != "const" && l.text != "type") {
        // "f, g: text" declares streams; every declaration goes
        std::size_t end = statement_end(i), colon = i;
        while (colon < end && in[colon].text != ":")
            ++colon;
        if (colon + 1 < end && in[colon + 1].text == "text")
            for (std::size_t k = i; k < colon; ++k)
                if (in[k].kind == lexeme_kind::word)
                    streams[in[k].text] = "read";
        return end;
    }
    if (group == source_group::pascal && (l.text == "var" || l.text == "begin" || l.text == "function" || l.text == "procedure"))
        in_var_section = l.text == "var";
    if (r == nullptr) {
        emit("ID", l.line);
        return i + 1;
    }
    if (group == source_group::c_family && (r->r == role::int_type || r->r == role::c_type))
        return c_type(i);
    switch (r->r) {
    case role::drop_statement:
    case role::io_setup:
        return dropped_statement(i);
    case role::array_type:
        return array_type(i);
    case role::stream_type:
        return stream_declaration(i, *r);
    case role::c_type:
    case role::int_type:
        if (!collapse)
            emit("int", l.line);
        return i + 1;
    case role::keep:
        emit(l.text, l.line);
        return i + 1;
    case role::as:
        for (std::size_t from = 0, sp; from < r->as.size(); from = sp + 1) {
            sp = r->as.find(' ', from);
            sp = sp == std::string_view::npos ? r->as.size() : sp;
            emit(r->as.substr(from, sp - from), l.line);
        }
        return i + 1;
    case role::drop:
    case role::name:
        return i + 1;
    case role::read:
    case role::write: {
        std::size_t end = statement_end(i);
        io_statement(r->r == role::read ? "read" : "write", i + 1, end, l.line);
        return end;
    }
    case role::sort: {
        emit("sort", l.line);
        std::size_t k = i + 1;
        return k < in.size() && in[k].text == "(" ? skip_group(k, "(", ")") : k;
    }
    }
    return i + 1;
}

// A statement that goes whole; "typedef long long ll;" and "using ll = long long;"
// make ll an integer type from there on.
std::size_t canonizer::dropped_statement(std::size_t i)
{
    const lexeme& l = in[i];
    // "typedef long long ll;" and "using ll = long long;": ll is an integer type from here on
    std::size_t end = statement_end(i);
    bool of_int = false;
    for (std::size_t k = i + 1; k < end; ++k)
        of_int = of_int || (rule_of(in[k]) != nullptr && rule_of(in[k])->r == role::int_type);
    if (of_int && (l.text == "typedef" || l.text == "using")) {
        std::size_t alias = l.text == "typedef" ? end - 1 : i + 1;
        if (alias < in.size() && in[alias].kind == lexeme_kind::word)
            aliases.insert(in[alias].text);
    }
    return end;
}

// vector<...>, std::array<...>, Pascal's array [..] of T: "array".
std::size_t canonizer::array_type(std::size_t i)
{
    const lexeme& l = in[i];
    std::size_t k = i + 1;
    if (group == source_group::c_family) {
        // vector<vector<int>>: the closing ">>" is two
        for (int depth = 0; k < in.size(); ++k) {
            const std::string& t = in[k].text;
            depth += t == "<" ? 1 : t == ">" ? -1 : t == ">>" ? -2 : 0;
            if (depth <= 0 || in[k].kind == lexeme_kind::end) {
                k += depth <= 0 && in[k].kind != lexeme_kind::end;
                break;
            }
            if (k == i + 1 && t != "<")
                break;
        }
        // "vector<int> v(n);" is a declaration, as "int v[100];" is: gone whole
        std::size_t start = i;
        while (start > 0 && (in[start - 1].text == "std" || in[start - 1].text == "::" || in[start - 1].text == "const"))
            --start;
        bool at_start = start == 0 || in[start - 1].kind == lexeme_kind::end || in[start - 1].text == "{" ||
                        in[start - 1].text == "}";
        std::size_t end = statement_end(k);
        bool named = k < in.size() && in[k].kind == lexeme_kind::word && rule_of(in[k]) == nullptr;
        bool sized = k + 1 < end && in[k + 1].text == "(" && in[end - 1].text == ")";
        if (at_start && named && end < in.size() && in[end].kind == lexeme_kind::end && (k + 1 == end || sized))
            return end;
        emit("array", l.line);
        return k;
    }
    emit("array", l.line);
    if (group == source_group::pascal) {
        while (k < in.size() && in[k].text != "of" && in[k].kind != lexeme_kind::end)
            ++k;
        return k < in.size() && in[k].text == "of" ? k + 2 : k;
    }
    return k;
}

// A stream declared: the names it declares read or write from there on.
std::size_t canonizer::stream_declaration(std::size_t i, const word_rule& rule)
{
    const lexeme& l = in[i];
    const word_rule* r = &rule;
    // ifstream in("a.in"); FILE *f = fopen(...); f: text: the names go, their statements too
    std::size_t end = statement_end(i);
    if (group == source_group::python) {
        // open(name, "w") as f
        bool writes = false;
        for (std::size_t k = i + 1; k < end; ++k) {
            writes = writes || (in[k].kind == lexeme_kind::text && in[k].text.find('w') != std::string::npos);
            if (in[k].text == "as" && k + 1 < end)
                streams[in[k + 1].text] = writes ? "write" : "read";
        }
        return end;
    }
    for (std::size_t k = i + 1; k < end; ++k)
        if (in[k].kind == lexeme_kind::word && rule_of(in[k]) == nullptr && (k == i + 1 || in[k - 1].text == "," || in[k - 1].text == "*"))
            streams[in[k].text] = r->as.empty() ? "read" : r->as;
    if (group == source_group::pascal) {
        // "f: text" names the stream before the type
        for (std::size_t k = i; k-- > 0 && in[k].kind != lexeme_kind::end;)
            if (in[k].kind == lexeme_kind::word)
                streams[in[k].text] = "read";
        while (!words.empty() && words.back() == "ID" && !lines.empty() && lines.back() == l.line) {
            words.pop_back();
            lines.pop_back();
        }
    }
    return end;
}

std::size_t canonizer::other(std::size_t i)
{
    const lexeme& l = in[i];
    last_was_int = false;
    if (l.kind == lexeme_kind::number) {
        emit("NUM", l.line);
        return i + 1;
    }
    if (l.kind == lexeme_kind::text) {
        emit("STR", l.line);
        return i + 1;
    }
    if (l.kind == lexeme_kind::end)
        return i + 1;
    std::string_view t = l.text;
    bool one_next = i + 1 < in.size() && in[i + 1].kind == lexeme_kind::number && in[i + 1].text == "1";
    depth += t == "{" ? 1 : t == "}" && depth > 0 ? -1 : 0;
    if (t == "{" || t == "}" || t == "::" || (t == ":" && group != source_group::c_family))
        return i + 1;
    // a pointer's star and a reference's ampersand, and taking an address: how, not what
    if (group == source_group::c_family && (t == "*" || t == "&") && (statement_start || !after_value()))
        return i + 1;
    // brackets that group, as a macro's body and arguments come with them, say
    // nothing: only a call's, and those of if, loop and switch, are kept
    if (t == "(") {
        bool kept = after_value() || (!words.empty() && (words.back() == "if" || words.back() == "loop" ||
                                                         words.back() == "switch" || words.back() == "func"));
        paren_kept.push_back(kept);
        if (kept)
            emit(t, l.line);
        return i + 1;
    }
    if (t == ")") {
        bool kept = paren_kept.empty() || paren_kept.back();
        if (!paren_kept.empty())
            paren_kept.pop_back();
        if (kept)
            emit(t, l.line);
        return i + 1;
    }
    bool name_next = i + 1 < in.size() && in[i + 1].kind == lexeme_kind::word && rule_of(in[i + 1]) == nullptr;
    if ((t == "++" || t == "--") && name_next && (statement_start || !after_value())) {
        emit("ID", in[i + 1].line);     // ++i as i++
        emit(t[0] == '+' ? "+=1" : "-=1", l.line);
        return i + 2;
    }
    if (t == "++" || t == "--" || ((t == "+=" || t == "-=") && one_next)) {
        emit(t[0] == '+' ? "+=1" : "-=1", l.line);
        return i + (t.size() == 2 && t[1] == '=' ? 2 : 1);
    }
    if (group == source_group::pascal && (t == ":=" || t == "=" || t == "<>")) {
        emit(t == ":=" ? "=" : t == "=" ? "==" : "!=", l.line);
        return i + 1;
    }
    if (group == source_group::python && t == "//") {
        emit("/", l.line);
        return i + 1;
    }
    emit(t, l.line);
    return i + 1;
}

namespace {

template <class Out>
void canonize(source_group g, std::string_view src, Out&& each)
{
    if (g == source_group::none)
        return;
    lexed file = g == source_group::c_family ? lex_c(src) : g == source_group::pascal ? lex_pascal(src) : lex_python(src);
    std::vector<lexeme> in = g == source_group::c_family ? for_as_while(expand_macros(file)) : std::move(file.lexemes);
    const rule_table& rules = g == source_group::c_family ? c_rules() : g == source_group::pascal ? pascal_rules() : python_rules();
    canonizer c{g, rules, in, {}, {}, {}, {}, false, 0, true, false, {}};
    c.run();
    for (std::size_t k = 0; k < c.words.size(); ++k)
        each(c.words[k], c.lines[k]);
}

} // namespace

std::vector<token> tokenize(source_group g, std::string_view src)
{
    std::vector<token> out;
    canonize(g, src, [&](std::string_view w, std::uint32_t line) {
        out.push_back({static_cast<std::uint32_t>(XXH3_64bits(w.data(), w.size())), line});
    });
    return out;
}

std::vector<std::string> spelled_words(source_group g, std::string_view src)
{
    std::vector<std::string> out;
    canonize(g, src, [&](std::string_view w, std::uint32_t) { out.emplace_back(w); });
    return out;
}
