// fuzz_solver_input: the solver's reader on any bytes, then the whole solver (its
// main, in this process) on those bytes, its answer checked against every two-run
// number up to the bound.
#include "input.h"
#include "two_runs.h"
#include "work_dir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

int duodigit_main();

namespace {

std::string slurp(const char* name)
{
    std::string text;
    if (FILE* f = std::fopen(name, "rb")) {
        char block[256];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
            text.append(block, got);
        std::fclose(f);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    make_work_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    in_work_dir here;
    in_source src = source_from_memory(data, size);
    std::uint32_t nr = 0;
    if (!read_n(src, nr))
        return 0;
    // Small N searches long; the reader is what is fuzzed, the search only sampled.
    if (nr != 0 && nr < 20000)
        return 0;
    if (FILE* f = std::fopen("duodigit.in", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (duodigit_main() != 0) {
        std::fprintf(stderr, "fuzz_solver_input: the solver failed on N = %u\n", nr);
        std::abort();
    }
    std::string got = slurp("duodigit.out"), want = expected_answer(nr);
    if (got != want) {
        std::fprintf(stderr, "fuzz_solver_input: N = %u: solver wrote \"%s\", expected \"%s\"\n", nr, got.c_str(),
                     want.c_str());
        std::abort();
    }
    return 0;
}
