// The canon's state over one source's lexemes, and its helpers: canon.cpp walks
// the lexemes with it. Only the canon includes it.
#pragma once
#include "grader/similarity/canon_rules.h"
#include "grader/similarity/tokens.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
