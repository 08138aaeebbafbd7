// The words of each language and what the canon makes of them: one table per
// language, and the words that say how input or output is done, not what.
#pragma once
#include <map>
#include <string_view>

// What a word of the language becomes.
enum class role {
    name,       // an identifier: "ID"
    keep,       // spelled as it is (a keyword, a builtin that a rename leaves alone)
    as,         // spelled as the table says ("integer" -> "int")
    drop,       // nothing
    drop_statement,     // the whole statement it begins (#include's kin: using, import, program)
    read, write,        // input and output: the statement becomes "read"/"write" and its operands
    io_setup,           // opening and tying streams: the statement goes
    sort,               // a library sort: "sort", its arguments dropped
    array_type,         // vector<...>, array[..] of T: "array"
    int_type,           // every integer type: "int", once for "long long"; in C and C++ no word at all
    c_type,             // C's other types: as int_type
    stream_type,        // ifstream, ofstream, FILE: the names it declares become read or write
};

struct word_rule {
    role r;
    std::string_view as = {};
};

using rule_table = std::map<std::string_view, word_rule>;

const rule_table& c_rules();
const rule_table& pascal_rules();
const rule_table& python_rules();

// Words inside an input or output statement that say how, not what.
bool io_noise(std::string_view w);
