// The macros a C or C++ file defines, expanded where they are used, so that a
// "#define FOR(i,n) for(...)" hides nothing; then its for loops as while loops. Each use's words take the use's line;
// a macro is not expanded inside itself, and the whole grows at most by a bound.
#include "grader/similarity/macros.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr std::size_t most_growth = 1 << 20;      // lexemes a file's macros may add, in all
constexpr int most_depth = 16;

struct expander {
    std::map<std::string, const macro*> by_name;
    std::set<std::string> active;
    std::size_t budget = most_growth;

    // The arguments of a use whose '(' is at in[i]; i moves past its ')'.
    std::vector<std::vector<lexeme>> arguments(const std::vector<lexeme>& in, std::size_t& i)
    {
        std::vector<std::vector<lexeme>> args(1);
        int depth = 0;
        for (++i; i < in.size(); ++i) {
            const std::string& t = in[i].text;
            if (in[i].kind == lexeme_kind::op && (t == "(" || t == "[" || t == "{"))
                ++depth;
            if (in[i].kind == lexeme_kind::op && (t == ")" || t == "]" || t == "}") && depth-- == 0)
                break;
            if (depth == 0 && in[i].kind == lexeme_kind::op && t == ",")
                args.emplace_back();
            else
                args.back().push_back(in[i]);
        }
        ++i;
        return args;
    }

    void expand(const std::vector<lexeme>& in, std::vector<lexeme>& out, int depth, std::uint32_t line)
    {
        for (std::size_t i = 0; i < in.size();) {
            const lexeme& l = in[i];
            std::uint32_t at = depth == 0 ? l.line : line;
            auto found = l.kind == lexeme_kind::word ? by_name.find(l.text) : by_name.end();
            bool usable = found != by_name.end() && depth < most_depth && !active.count(l.text) && budget > 0;
            const macro* m = usable ? found->second : nullptr;
            if (m != nullptr && m->function_like && !(i + 1 < in.size() && in[i + 1].text == "("))
                m = nullptr;
            if (m == nullptr) {
                out.push_back(l);
                out.back().line = at;
                ++i;
                continue;
            }
            std::vector<lexeme> body;
            if (m->function_like) {
                ++i;
                std::vector<std::vector<lexeme>> args = arguments(in, i);
                for (const lexeme& b : m->body) {
                    std::size_t p = 0;
                    while (p < m->params.size() && !(b.kind == lexeme_kind::word && m->params[p] == b.text))
                        ++p;
                    if (p < m->params.size() && p < args.size())
                        body.insert(body.end(), args[p].begin(), args[p].end());
                    else if (b.text != "#" && b.text != "##")
                        body.push_back(b);
                }
            } else {
                body = m->body;
                ++i;
            }
            budget = body.size() > budget ? 0 : budget - body.size();
            active.insert(m->name);
            expand(body, out, depth + 1, at);
            active.erase(m->name);
        }
    }
};

} // namespace

std::vector<lexeme> expand_macros(const lexed& file)
{
    if (file.macros.empty())
        return file.lexemes;
    expander e;
    for (const macro& m : file.macros)
        e.by_name[m.name] = &m;     // the last definition stands
    std::vector<lexeme> out;
    e.expand(file.lexemes, out, 0, 0);
    return out;
}

namespace {

bool is_op(const lexeme& l, std::string_view t)
{
    return (l.kind == lexeme_kind::op || l.kind == lexeme_kind::end) && l.text == t;
}

// Past the bracket group opened at in[i] (i itself when none opens there).
std::size_t past_group(const std::vector<lexeme>& in, std::size_t i, std::string_view open, std::string_view close)
{
    if (i >= in.size() || !is_op(in[i], open))
        return i;
    int depth = 0;
    for (; i < in.size(); ++i) {
        if (is_op(in[i], open))
            ++depth;
        else if (is_op(in[i], close) && --depth == 0)
            return i + 1;
    }
    return i;
}

// Past the statement that begins at in[i]: a block, a loop or if with its body
// (and else), or a simple statement with its semicolon.
std::size_t past_statement(const std::vector<lexeme>& in, std::size_t i, int depth = 0)
{
    if (i >= in.size() || depth > 200)
        return in.size();
    if (is_op(in[i], "{"))
        return past_group(in, i, "{", "}");
    const std::string& w = in[i].kind == lexeme_kind::word ? in[i].text : std::string();
    if (w == "for" || w == "while" || w == "if" || w == "switch") {
        std::size_t k = past_statement(in, past_group(in, i + 1, "(", ")"), depth + 1);
        if (w == "if" && k < in.size() && in[k].kind == lexeme_kind::word && in[k].text == "else")
            k = past_statement(in, k + 1, depth + 1);
        return k;
    }
    if (w == "do") {
        std::size_t k = past_statement(in, i + 1, depth + 1);   // the body, then "while (...);"
        k = past_group(in, k + 1, "(", ")");
        return k < in.size() && in[k].kind == lexeme_kind::end ? k + 1 : k;
    }
    int nest = 0;
    for (; i < in.size(); ++i) {
        if (is_op(in[i], "(") || is_op(in[i], "[") || is_op(in[i], "{"))
            ++nest;
        else if ((is_op(in[i], ")") || is_op(in[i], "]") || is_op(in[i], "}")) && --nest < 0)
            return i;
        else if (in[i].kind == lexeme_kind::end && nest == 0)
            return i + 1;
    }
    return i;
}

void rewrite(const std::vector<lexeme>& in, std::size_t from, std::size_t to, std::vector<lexeme>& out, int depth)
{
    for (std::size_t i = from; i < to;) {
        bool loop = in[i].kind == lexeme_kind::word && in[i].text == "for" && i + 1 < to && is_op(in[i + 1], "(") &&
                    depth < 200;
        std::size_t close = loop ? past_group(in, i + 1, "(", ")") : 0;
        // the header's two semicolons at its own depth; a range for has none
        std::size_t semi[2] = {0, 0}, found = 0;
        for (std::size_t k = i + 2, nest = 0; loop && k + 1 < close; ++k) {
            nest += is_op(in[k], "(") ? 1 : is_op(in[k], ")") ? -1 : 0;
            if (nest == 0 && in[k].kind == lexeme_kind::end && found < 2)
                semi[found++] = k;
        }
        if (!loop || found < 2 || close > to) {
            out.push_back(in[i++]);
            continue;
        }
        std::uint32_t line = in[i].line;
        rewrite(in, i + 2, semi[0] + 1, out, depth + 1);                   // A;
        out.push_back({lexeme_kind::word, "while", line});
        out.push_back({lexeme_kind::op, "(", line});
        rewrite(in, semi[0] + 1, semi[1], out, depth + 1);                 // B
        out.push_back({lexeme_kind::op, ")", line});
        out.push_back({lexeme_kind::op, "{", line});
        std::size_t body_end = std::min(past_statement(in, close), to);
        rewrite(in, close, body_end, out, depth + 1);                      // BODY
        rewrite(in, semi[1] + 1, close - 1, out, depth + 1);               // C
        out.push_back({lexeme_kind::end, ";", in[close - 1].line});
        out.push_back({lexeme_kind::op, "}", line});
        i = body_end;
    }
}

} // namespace

std::vector<lexeme> for_as_while(const std::vector<lexeme>& in)
{
    std::vector<lexeme> out;
    out.reserve(in.size() + in.size() / 8);
    rewrite(in, 0, in.size(), out, 0);
    return out;
}
