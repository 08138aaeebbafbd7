/*
 * Lists two-run numbers through loop macros, sorts them by value and takes the first multiple of
 * the input, writing its two lengths and digits, or -1.
 */
#include <bits/stdc++.h>
// The upper end is included, so FOR(lead, 1, len - 1) leaves at least one trailing digit.
#define FOR(i, a, b) for (int i = (a); i <= (b); ++i)
#define ALL(v) (v).begin(), (v).end()
#define LL long long
#define PB push_back
using namespace std;

struct candidate {
    LL value;
    int lead, first, trail, second;
};

int main()
{
    ifstream fin("duodigit.in");
    ofstream fout("duodigit.out");
    LL n;
    fin >> n;
    vector<candidate> all;
    FOR(len, 2, 9)
        FOR(lead, 1, len - 1)
            FOR(a, 1, 9)
                FOR(b, 0, 9) {
                    if (a == b)
                        continue;
                    LL v = 0;
                    FOR(i, 0, len - 1)
                        v = v * 10 + (i < lead ? a : b);
                    if (v > 999999990)
                        continue;
                    all.PB({v, lead, a, len - lead, b});
                }
    sort(ALL(all), [](const candidate& x, const candidate& y) { return x.value < y.value; });
    // Rising order makes the first hit the smallest multiple.
    for (const candidate& c : all)
        if (c.value % n == 0) {
            fout << c.lead << ' ' << c.first << ' ' << c.trail << ' ' << c.second << '\n';
            return 0;
        }
    fout << -1 << '\n';
    return 0;
}
