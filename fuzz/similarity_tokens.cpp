// fuzz_similarity_tokens: any bytes through the three lexers and the canon. Byte 0
// chooses the language. Every word is one the canon makes, each line is one of the
// input's, and a source's words never outgrow what its macros may add.
#include "grader/similarity/tokens.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz_similarity_tokens: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    source_group g = data[0] % 3 == 0 ? source_group::c_family : data[0] % 3 == 1 ? source_group::pascal : source_group::python;
    std::string_view src(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t lines = 1;
    for (char c : src)
        lines += c == '\n';
    std::vector<token> tokens = tokenize(g, src);
    std::vector<std::string> words = spelled_words(g, src);
    if (words.size() != tokens.size())
        broken("the words and the tokens differ in number");
    if (tokens.size() > (std::size_t{1} << 20) + 4 * src.size() + 16)
        broken("more words than the macros may add");
    for (const token& t : tokens)
        if (t.line < 1 || t.line > lines)
            broken("a word's line is none of the input's");
    for (const std::string& w : words)
        if (w.empty() || w.size() > 64)
            broken("a word the canon does not make");
    return 0;
}
