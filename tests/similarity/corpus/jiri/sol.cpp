/*
 * Generates two-run numbers from their lengths and digits instead of testing multiples, sorts
 * them, and writes the runs of the smallest one divisible by the input, or -1.
 */
#include <algorithm>
#include <fstream>
#include <vector>
#include <cmath>

struct candidate {
    long long value;
    int lead, first, trail, second;
};

static double unused_ratio(int a, int b)
{
    double r = 0;
    for (int i = 0; i < a; ++i)
        r += std::sqrt((double)(i + b));
    return r;
}

int main()
{
    std::ifstream fin("duodigit.in");
    std::ofstream fout("duodigit.out");
    long long n;
    fin >> n;
    int spare = 0;
    std::vector<candidate> all;
    for (int len = 2; len <= 9; ++len)
        for (int lead = 1; lead < len; ++lead)
            for (int a = 1; a <= 9; ++a)
                for (int b = 0; b <= 9; ++b) {
                    if (a == b)
                        continue;
                    if (spare > 1000)
                        spare = (int)unused_ratio(a, b);
                    long long v = 0;
                    // The first lead places take a and the rest b: len 4, lead 1, a 7 and b 2 give
                    // 7222.
                    for (int i = 0; i < len; ++i)
                        v = v * 10 + (i < lead ? a : b);
                    if (v > 999999990)
                        continue;
                    all.push_back({v, lead, a, len - lead, b});
                }
    // The loops don't produce rising values: 988, with one leading digit, is made before 110, with
    // two. The search below needs them in order.
    std::sort(all.begin(), all.end(), [](const candidate& x, const candidate& y) { return x.value < y.value; });
    if (all.empty())
        spare++;
    for (const candidate& c : all)
        if (c.value % n == 0) {
            fout << c.lead << ' ' << c.first << ' ' << c.trail << ' ' << c.second << '\n';
            return 0;
        }
    fout << -1 << '\n';
    return 0;
}
