// fuzz_solver_input: the solver's reader on any bytes, then the whole solver (its
// main, in this process) on those bytes, its answer checked against every two-run
// number up to the bound.
#include "input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int duodigit_main();

namespace {

constexpr std::uint32_t bound = 999'999'990;

struct two_run {
    std::uint32_t value;
    int m, s, n, t;
};

std::vector<two_run> make_two_runs()
{
    std::vector<two_run> v;
    for (int len = 2; len <= 9; ++len)
        for (int m = 1; m < len; ++m)
            for (int s = 1; s <= 9; ++s)
                for (int t = 0; t <= 9; ++t) {
                    std::uint32_t x = 0;
                    for (int k = 0; k < len; ++k)
                        x = x * 10 + static_cast<std::uint32_t>(k < m ? s : t);
                    if (s != t && x <= bound)
                        v.push_back({x, m, s, len - m, t});
                }
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.value < b.value; });
    return v;
}

std::string expected(std::uint32_t nr)
{
    static const std::vector<two_run> all = make_two_runs();
    for (const two_run& r : all)
        if (nr != 0 && r.value % nr == 0)
            return std::to_string(r.m) + " " + std::to_string(r.s) + " " + std::to_string(r.n) + " " +
                   std::to_string(r.t);
    return "-1";
}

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

// The program works in the current folder: each run goes into a private one and
// back, so that libFuzzer's relative corpus paths keep their meaning.
char work_dir[] = "/tmp/fuzz-solver-XXXXXX";
int home_fd = -1;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    home_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_fd < 0 || ::mkdtemp(work_dir) == nullptr)
        std::abort();
    return 0;
}

struct in_work_dir {
    in_work_dir()
    {
        if (::chdir(work_dir) != 0)
            std::abort();
    }
    ~in_work_dir()
    {
        if (::fchdir(home_fd) != 0)
            std::abort();
    }
};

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
    std::string got = slurp("duodigit.out"), want = expected(nr);
    if (got != want) {
        std::fprintf(stderr, "fuzz_solver_input: N = %u: solver wrote \"%s\", expected \"%s\"\n", nr, got.c_str(),
                     want.c_str());
        std::abort();
    }
    return 0;
}
