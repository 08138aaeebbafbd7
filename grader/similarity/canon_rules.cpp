/*
 * Holds the word tables that turn C and C++, Pascal and Python into one shared vocabulary, so that
 * a loop or a printed value gives the same words in each. Each language has a map from a spelling
 * to its role and, for some roles, a replacement. The canonizer picks a table by source group and
 * looks every word lexeme up in it; a word with no entry counts as a name and usually comes out as
 * "ID". A separate set is consulted only inside input and output statements.
 */
#include "grader/similarity/canon_rules.h"

#include <set>

// Leaving a word out is a choice too: max has no entry here and becomes "ID" like a variable,
// while Python's table keeps it.
const rule_table& c_rules()
{
    // Both type roles write no word in C: "long long x = 0;" gives ID = NUM. They differ in a
    // typedef: "typedef long long ll;" makes ll a type from there on, but "typedef double ld;"
    // leaves ld a name. FILE has no spelling, and stream_declaration then takes "read".
    static const rule_table t = {
        {"int", {role::int_type}}, {"long", {role::int_type}}, {"short", {role::int_type}},
        {"unsigned", {role::int_type}}, {"signed", {role::int_type}}, {"size_t", {role::int_type}},
        {"int64_t", {role::int_type}}, {"uint64_t", {role::int_type}}, {"int32_t", {role::int_type}},
        {"uint32_t", {role::int_type}}, {"__int64", {role::int_type}}, {"__int128", {role::int_type}},
        {"auto", {role::int_type}},
        {"float", {role::c_type}}, {"double", {role::c_type}},
        {"for", {role::as, "loop"}}, {"while", {role::as, "loop"}}, {"do", {role::as, "loop"}},
        {"true", {role::as, "NUM"}}, {"false", {role::as, "NUM"}}, {"NULL", {role::as, "NUM"}},
        {"nullptr", {role::as, "NUM"}}, {"bool", {role::c_type}}, {"char", {role::c_type}}, {"void", {role::c_type}},
        {"if", {role::keep}}, {"else", {role::keep}}, {"return", {role::keep}}, {"break", {role::keep}},
        {"continue", {role::keep}}, {"switch", {role::keep}}, {"case", {role::keep}}, {"default", {role::keep}},
        {"struct", {role::keep}}, {"class", {role::as, "struct"}}, {"sizeof", {role::keep}}, {"goto", {role::keep}},
        {"const", {role::drop}}, {"static", {role::drop}}, {"inline", {role::drop}}, {"constexpr", {role::drop}},
        {"volatile", {role::drop}}, {"register", {role::drop}}, {"std", {role::drop}}, {"endl", {role::drop}},
        {"using", {role::drop_statement}}, {"namespace", {role::drop_statement}}, {"typedef", {role::drop_statement}},
        {"printf", {role::write}}, {"puts", {role::write}}, {"putchar", {role::write}}, {"fprintf", {role::write}},
        {"fputs", {role::write}}, {"cout", {role::write}}, {"cerr", {role::write}}, {"putc", {role::write}},
        {"scanf", {role::read}}, {"fscanf", {role::read}}, {"cin", {role::read}}, {"getchar", {role::read}},
        {"fgets", {role::read}}, {"getline", {role::read}}, {"getc", {role::read}},
        {"freopen", {role::io_setup}}, {"fclose", {role::io_setup}}, {"ios", {role::io_setup}},
        {"ios_base", {role::io_setup}}, {"setvbuf", {role::io_setup}}, {"fflush", {role::io_setup}},
        {"sort", {role::sort}}, {"stable_sort", {role::sort}}, {"qsort", {role::sort}},
        {"vector", {role::array_type}}, {"array", {role::array_type}},
        {"ifstream", {role::stream_type, "read"}}, {"fstream", {role::stream_type, "read"}},
        {"ofstream", {role::stream_type, "write"}}, {"FILE", {role::stream_type}},
    };
    // The map must stay unchanged once built: rule_of hands out pointers into it, and the
    // canonizer's words are views of the replacement texts, so those must be literals or live as
    // long.
    return t;
}

// Lookup is by exact spelling and the keys are lower case, so Pascal words have to arrive in lower
// case to match.
const rule_table& pascal_rules()
{
    // "for i := 1 to n do" gives loop ID = NUM <= ID: "to" turns into the comparison and "do"
    // goes. The spellings "loop", "switch" and "func" are also tested in canonizer::other, which
    // keeps the bracket after them; change one here and that bracket is lost.
    static const rule_table t = {
        {"integer", {role::int_type}}, {"longint", {role::int_type}}, {"int64", {role::int_type}},
        {"qword", {role::int_type}}, {"word", {role::int_type}}, {"byte", {role::int_type}},
        {"cardinal", {role::int_type}}, {"shortint", {role::int_type}}, {"smallint", {role::int_type}},
        {"longword", {role::int_type}}, {"uint64", {role::int_type}},
        {"real", {role::keep}}, {"double", {role::as, "real"}}, {"extended", {role::as, "real"}},
        {"single", {role::as, "real"}}, {"boolean", {role::as, "bool"}}, {"char", {role::keep}},
        {"string", {role::keep}}, {"ansistring", {role::as, "string"}},
        {"for", {role::as, "loop"}}, {"while", {role::as, "loop"}}, {"repeat", {role::as, "loop"}},
        {"until", {role::drop}}, {"to", {role::as, "<="}}, {"downto", {role::as, ">="}},
        {"begin", {role::drop}}, {"end", {role::drop}}, {"then", {role::drop}}, {"do", {role::drop}},
        {"of", {role::drop}}, {"var", {role::drop}}, {"const", {role::drop}}, {"type", {role::drop}},
        {"program", {role::drop_statement}}, {"uses", {role::drop_statement}},
        {"and", {role::as, "&&"}}, {"or", {role::as, "||"}}, {"not", {role::as, "!"}}, {"xor", {role::as, "^"}},
        {"div", {role::as, "/"}}, {"mod", {role::as, "%"}}, {"shl", {role::as, "<<"}}, {"shr", {role::as, ">>"}},
        {"true", {role::as, "NUM"}}, {"false", {role::as, "NUM"}}, {"nil", {role::as, "NUM"}},
        {"function", {role::as, "func"}}, {"procedure", {role::as, "func"}}, {"exit", {role::as, "return"}},
        {"halt", {role::as, "return"}}, {"if", {role::keep}}, {"else", {role::keep}}, {"case", {role::as, "switch"}},
        {"break", {role::keep}}, {"continue", {role::keep}}, {"record", {role::as, "struct"}},
        {"write", {role::write}}, {"writeln", {role::write}}, {"read", {role::read}}, {"readln", {role::read}},
        {"assign", {role::io_setup}}, {"reset", {role::io_setup}}, {"rewrite", {role::io_setup}},
        {"close", {role::io_setup}}, {"settextbuf", {role::io_setup}}, {"array", {role::array_type}},
        {"text", {role::stream_type}}, {"inc", {role::as, "+=1"}}, {"dec", {role::as, "-=1"}},
    };
    return t;
}

// Here int is kept as a word, since in Python it is a call that converts and not a declaration's
// type.
const rule_table& python_rules()
{
    // A replacement is split at its spaces, so "elif" gives two words, else and if, just as C's
    // "else if" does.
    static const rule_table t = {
        {"int", {role::keep}}, {"for", {role::as, "loop"}}, {"while", {role::as, "loop"}},
        {"def", {role::as, "func"}}, {"elif", {role::as, "else if"}}, {"and", {role::as, "&&"}},
        {"or", {role::as, "||"}}, {"not", {role::as, "!"}}, {"True", {role::as, "NUM"}},
        {"False", {role::as, "NUM"}}, {"None", {role::as, "NUM"}}, {"pass", {role::drop}},
        {"import", {role::drop_statement}}, {"from", {role::drop_statement}},
        {"if", {role::keep}}, {"else", {role::keep}}, {"return", {role::keep}}, {"break", {role::keep}},
        {"continue", {role::keep}}, {"in", {role::keep}}, {"range", {role::keep}}, {"len", {role::keep}},
        {"str", {role::keep}}, {"min", {role::keep}}, {"max", {role::keep}}, {"abs", {role::keep}},
        {"lambda", {role::keep}}, {"class", {role::as, "struct"}}, {"global", {role::drop_statement}},
        {"print", {role::write}}, {"input", {role::read}}, {"stdin", {role::read}}, {"stdout", {role::write}},
        {"sorted", {role::sort}}, {"sort", {role::sort}}, {"list", {role::array_type}},
        {"exit", {role::as, "return"}}, {"sys", {role::drop}}, {"with", {role::drop}},
        {"open", {role::stream_type}},
    };
    return t;
}

// Asked only for words that are not themselves input or output words or known streams; elsewhere
// in a program the same spelling goes through the tables.
bool io_noise(std::string_view w)
{
    // "cout << fixed << setprecision(9) << x << endl" comes out as write ID, and so does
    // f.write(x) on a stream opened for writing. One set serves all languages and goes by spelling
    // alone, so a word added here also hides a variable of that name when it is printed.
    static const std::set<std::string_view> noise = {
        "endl", "std", "sys", "split", "strip", "map", "int", "rstrip", "readline", "read", "sep", "end", "file",
        "flush", "fixed", "setprecision", "setw", "c_str", "join", "format", "write", "lines", "list", "tuple", "fopen", "open"};
    return noise.count(w) > 0;
}
