// Lexemes turned into the words that are compared: names and literals to their
// classes, the integer types to one, every loop to one, Pascal's operators and
// blocks to C's, braces, semicolons, includes, imports and "using" dropped, and the
// library's input and output, sorting and arrays to one form in every language.
#include "grader/similarity/canon_rules.h"
#include "grader/similarity/macros.h"
#include "grader/similarity/tokens.h"

#include <map>
#include <set>
#include <string_view>

// inlined: grade links as a static PIE, and the few calls are cheaper so
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

struct canonizer {
    source_group group;
    const rule_table& rules;
    const std::vector<lexeme>& in;
    std::vector<std::string_view> words;
    std::vector<std::uint32_t> lines;
    std::map<std::string, std::string_view> streams;     // a declared stream's name -> "read" or "write"
    std::set<std::string> aliases;                        // names typedef made for an integer type
    bool last_was_int = false;
    int depth = 0;                  // C's braces: a type before "name(" outside all of them begins a function
    bool statement_start = true;    // the lexeme at hand begins a statement
    bool in_var_section = false;    // Pascal's declarations, between var and the next begin
    std::vector<bool> paren_kept;   // for each open bracket, whether it was written out

    bool is_c_type(const lexeme& l) const
    {
        const word_rule* r = rule_of(l);
        return (r != nullptr && (r->r == role::int_type || r->r == role::c_type || l.text == "const" || l.text == "static" ||
                                 l.text == "struct")) ||
               (l.kind == lexeme_kind::op && (l.text == "*" || l.text == "&" || l.text == "::")) || l.text == "std";
    }

    // A C or C++ type: a function's beginning ("func"), a declaration without a value
    // (gone whole: where a name is declared is layout), or else nothing.
    std::size_t c_type(std::size_t i)
    {
        std::size_t k = i;
        while (k < in.size() && is_c_type(in[k]))
            ++k;
        bool named = k < in.size() && in[k].kind == lexeme_kind::word && rule_of(in[k]) == nullptr;
        if (depth == 0 && named && k + 1 < in.size() && in[k + 1].text == "(") {
            emit("func", in[i].line);
            return k;
        }
        if (statement_start && named) {
            std::size_t end = statement_end(k);
            bool plain = end < in.size() && in[end].kind == lexeme_kind::end;
            for (std::size_t j = k; j < end && plain; ++j)
                plain = in[j].text != "=" && in[j].text != "(" && in[j].text != "{";
            if (plain)
                return end;
        }
        return k;
    }

    bool after_value() const
    {
        if (words.empty())
            return false;
        std::string_view w = words.back();
        return w == "ID" || w == "NUM" || w == "STR" || w == ")" || w == "]";
    }

    void emit(std::string_view w, std::uint32_t line)
    {
        words.push_back(w);
        lines.push_back(line);
    }

    const word_rule* rule_of(const lexeme& l) const
    {
        static const word_rule int_alias{role::int_type};
        if (l.kind != lexeme_kind::word)
            return nullptr;
        if (aliases.count(l.text) > 0)
            return &int_alias;
        auto it = rules.find(l.text);
        return it == rules.end() ? nullptr : &it->second;
    }

    // The index of the end of the statement that holds in[i]: its end lexeme, or the
    // bracket that closes what it stands in (while (cin >> n)).
    std::size_t statement_end(std::size_t i) const
    {
        int depth = 0;
        for (; i < in.size(); ++i) {
            const lexeme& l = in[i];
            if (l.kind == lexeme_kind::end && depth == 0)
                return i;
            if (l.kind != lexeme_kind::op)
                continue;
            if (l.text == "(" || l.text == "[")
                ++depth;
            else if ((l.text == ")" || l.text == "]" || l.text == "}" || l.text == "{") && depth-- == 0)
                return i;
        }
        return i;
    }

    // The matching close of the bracket at in[i] (open/close given); i past it.
    std::size_t skip_group(std::size_t i, std::string_view open, std::string_view close) const
    {
        int depth = 0;
        for (; i < in.size(); ++i) {
            if (in[i].text == open)
                ++depth;
            else if (in[i].text == close && --depth <= 0)
                return i + 1;
        }
        return i;
    }

    bool io_word(const lexeme& l) const
    {
        const word_rule* r = rule_of(l);
        return (r != nullptr && (r->r == role::read || r->r == role::write)) || streams.count(l.text) > 0;
    }

    // An input or output statement from in[from] to in[to]: its kind, then what it
    // reads or writes, by class; formats, texts, stream names and separators go.
    void io_statement(std::string_view kind, std::size_t from, std::size_t to, std::uint32_t line)
    {
        emit(kind, line);
        for (std::size_t k = from; k < to; ++k) {
            const lexeme& l = in[k];
            bool signed_number = l.text == "-" && k + 1 < to && in[k + 1].kind == lexeme_kind::number;
            if (kind == "write" && (l.kind == lexeme_kind::number || signed_number)) {
                continue;       // a constant written says nothing: "-1" in a text or as a number
            } else if (l.kind == lexeme_kind::number) {
                emit("NUM", l.line);
            } else if (l.kind == lexeme_kind::word) {
                bool keyword_arg = k + 1 < to && in[k + 1].text == "=" && group == source_group::python;
                if (keyword_arg) {
                    ++k;
                    if (k + 1 < to)
                        ++k;        // sep="", end=" " say how
                } else if (!io_word(l) && !io_noise(l.text)) {
                    emit("ID", l.line);
                }
            } else if (l.kind == lexeme_kind::op && (l.text == "+" || l.text == "-" || l.text == "*" || l.text == "/" ||
                                                     l.text == "%" || l.text == "[" || l.text == "]")) {
                emit(l.text, l.line);
            }
        }
    }

    // A Python line that reads: "read" and the names it reads into.
    bool python_read(std::size_t i, std::size_t end)
    {
        std::size_t eq = i;
        while (eq < end && in[eq].text != "=")
            ++eq;
        bool reads = false;
        for (std::size_t k = eq; k < end; ++k)
            reads = reads || (rule_of(in[k]) != nullptr && rule_of(in[k])->r == role::read) ||
                    (streams.count(in[k].text) > 0 && streams.at(in[k].text) == "read");
        if (eq == end || !reads)
            return false;
        emit("read", in[i].line);
        for (std::size_t k = i; k < eq; ++k)
            if (in[k].kind == lexeme_kind::word)
                emit("ID", in[k].line);
        return true;
    }

    std::size_t word(std::size_t i);
    std::size_t other(std::size_t i);
    std::size_t dropped_statement(std::size_t i);
    std::size_t array_type(std::size_t i);
    std::size_t stream_declaration(std::size_t i, const word_rule& rule);

    void run()
    {
        std::size_t statement = 0;      // where the statement under way began
        for (std::size_t i = 0; i < in.size();) {
            statement_start = i == 0 || in[i - 1].kind == lexeme_kind::end || in[i - 1].text == "{" || in[i - 1].text == "}";
            if (i == statement && group == source_group::python && python_read(i, statement_end(i))) {
                i = statement_end(i);
                continue;
            }
            bool ends = in[i].kind == lexeme_kind::end || in[i].text == "{" || in[i].text == "}";
            std::size_t next = in[i].kind == lexeme_kind::word ? word(i) : other(i);
            if (ends || next > i + 1)
                statement = next;
            if (ends && next == i + 1)
                statement = next;
            i = next;
        }
    }
};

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

} // namespace

source_group group_of_file(const std::string& file_name)
{
    auto ends = [&](std::string_view e) {
        return file_name.size() >= e.size() && file_name.compare(file_name.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".c") || ends(".cpp") || ends(".cc") || ends(".cxx"))
        return source_group::c_family;
    if (ends(".pas"))
        return source_group::pascal;
    if (ends(".py"))
        return source_group::python;
    return source_group::none;
}

const char* group_name(source_group g)
{
    switch (g) {
    case source_group::c_family: return "C/C++";
    case source_group::pascal: return "Pascal";
    case source_group::python: return "Python";
    case source_group::none: break;
    }
    return "none";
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
