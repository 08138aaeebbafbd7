// A source as the similarity report sees it: a stream of normalised words that
// renaming, reformatting, comments and the usual rewrites leave alone. Each
// language's lexer (c_lexer.cpp, pascal_lexer.cpp, python_lexer.cpp) cuts the
// bytes into lexemes; canon.cpp turns them into the words the fingerprints hash.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The languages compared with one another: a C source and a C++ one are one group,
// since a translation from one to the other is a copy.
enum class source_group { c_family, pascal, python, none };

// The group of a source file by its extension; none for a language not compared.
source_group group_of_file(const std::string& file_name);
const char* group_name(source_group g);

// A piece of source as its lexer cut it: a word (identifiers and keywords; Pascal's
// lowered), a number, a quoted text, an operator, or the end of a statement.
enum class lexeme_kind { word, number, text, op, end };

struct lexeme {
    lexeme_kind kind;
    std::string text;
    std::uint32_t line;     // 1-based
};

// An object-like or function-like macro the file defines (C and C++).
struct macro {
    std::string name;
    bool function_like = false;
    std::vector<std::string> params;
    std::vector<lexeme> body;
};

struct lexed {
    std::vector<lexeme> lexemes;
    std::vector<macro> macros;
};

lexed lex_c(std::string_view src);
lexed lex_pascal(std::string_view src);
lexed lex_python(std::string_view src);

// A normalised word, by the hash of its spelling, and the line it came from.
struct token {
    std::uint32_t word;
    std::uint32_t line;
};

// The normalised words of a source of group g (none: no words).
std::vector<token> tokenize(source_group g, std::string_view src);

// The same words spelled out, for tests and for looking at what the report compares.
std::vector<std::string> spelled_words(source_group g, std::string_view src);
