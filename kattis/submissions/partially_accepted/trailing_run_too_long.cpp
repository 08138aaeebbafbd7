// Partially accepted: the reference search, but the trailing run one too long, so
// only the leading run scores (5 points) where there is an answer; -1 scores 10.
#include <cstdint>
#include <cstdio>

int main()
{
    const std::uint32_t bound = 999999990;
    unsigned long long read = 0;
    if (std::scanf("%llu", &read) != 1)
        return 1;
    std::uint32_t nr = static_cast<std::uint32_t>(read), i = 1, p = 0;
    int t = 0, n = 0, s = 0, m = 0;
    bool found = false;
    // Multiples up to the bound; bound + N stays below 2^32 for every N of the input.
    for (; nr != 0 && !found && (p = nr * i) <= bound; ++i) {
        t = static_cast<int>(p % 10);
        for (n = 0; p != 0 && p % 10 == static_cast<std::uint32_t>(t); p /= 10)
            ++n;
        if (p == 0)
            continue;
        s = static_cast<int>(p % 10);
        for (m = 0; p != 0 && p % 10 == static_cast<std::uint32_t>(s); p /= 10)
            ++m;
        found = p == 0;
    }
    if (found)
        std::printf("%d %d %d %d\n", m, s, n + 1, t);
    else
        std::printf("-1\n");
    return 0;
}
