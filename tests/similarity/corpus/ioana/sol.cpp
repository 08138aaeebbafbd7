/*
 * Builds the numbers of two to nine digits made of two runs, sorts them by value and writes the
 * first that the input divides, or -1.
 */
#include <algorithm>
#include <fstream>
#include <vector>

struct candidate {
    long long value;
    int lead, first, trail, second;
};

int main()
{
    std::ifstream fin("duodigit.in");
    std::ofstream fout("duodigit.out");
    long long n;
    fin >> n;
    std::vector<candidate> all;
    for (int len = 2; len <= 9; ++len)
        for (int lead = 1; lead < len; ++lead)
            for (int a = 1; a <= 9; ++a)
                for (int b = 0; b <= 9; ++b) {
                    // Equal digits would make one run, not two.
                    if (a == b)
                        continue;
                    long long v = 0;
                    // With len 3, lead 2, a 5 and b 0, v goes 5, 55, 550.
                    for (int i = 0; i < len; ++i)
                        v = v * 10 + (i < lead ? a : b);
                    // Drops just 999999991 to 999999998.
                    if (v > 999999990)
                        continue;
                    all.push_back({v, lead, a, len - lead, b});
                }
    std::sort(all.begin(), all.end(), [](const candidate& x, const candidate& y) { return x.value < y.value; });
    for (const candidate& c : all)
        if (c.value % n == 0) {
            fout << c.lead << ' ' << c.first << ' ' << c.trail << ' ' << c.second << '\n';
            return 0;
        }
    fout << -1 << '\n';
    return 0;
}
