// The task's answers made without any search: all 2,916 two-run numbers of up to
// nine digits, built from (m, s, n, t), and the smallest multiple among them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct two_run {
    std::uint32_t value;
    int m, s, n, t;
};

inline const std::vector<two_run>& all_two_runs()
{
    static const std::vector<two_run> all = [] {
        std::vector<two_run> v;
        for (int len = 2; len <= 9; ++len)
            for (int m = 1; m < len; ++m)
                for (int s = 1; s <= 9; ++s)
                    for (int t = 0; t <= 9; ++t) {
                        if (s == t)
                            continue;
                        std::uint32_t x = 0;
                        for (int k = 0; k < len; ++k)
                            x = x * 10 + static_cast<std::uint32_t>(k < m ? s : t);
                        v.push_back({x, m, s, len - m, t});
                    }
        std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.value < b.value; });
        return v;
    }();
    return all;
}

// The answer file for N: the smallest two-run multiple up to the bound, or "-1"
// (also for N = 0). Above the bound the table still holds 99999999t for t = 1..8.
inline std::string expected_answer(std::uint32_t n)
{
    for (const two_run& r : all_two_runs())
        if (n != 0 && r.value <= 999'999'990 && r.value % n == 0)
            return std::to_string(r.m) + " " + std::to_string(r.s) + " " + std::to_string(r.n) + " " +
                   std::to_string(r.t);
    return "-1";
}
