// Input validator of the problem package: exit 42 when standard input is exactly one
// line holding N as the statement promises (decimal, no sign, no leading zero,
// 1 <= N <= 2000000000, ended by one newline), 43 otherwise.
#include <cstdint>
#include <cstdio>

namespace {

constexpr int exit_valid = 42;
constexpr int exit_invalid = 43;
constexpr std::uint64_t n_max = 2000000000;
constexpr int digits_max = 10;

} // namespace

int main()
{
    std::uint64_t n = 0;
    int digits = 0, c = std::getchar();
    if (c < '1' || c > '9')
        return exit_invalid;
    for (; c >= '0' && c <= '9'; c = std::getchar()) {
        if (++digits > digits_max)
            return exit_invalid;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > n_max || c != '\n' || std::getchar() != EOF)
        return exit_invalid;
    return exit_valid;
}
