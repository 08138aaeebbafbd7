// Right: the two-run numbers up to the bound in increasing order, the first multiple of N.
#include <fstream>
#include <set>

// Builds the numbers made of a run of one digit followed by a run of another, sorted and without
// repeats in a set. The first that N divides is taken apart from its right end into run lengths
// and digits; if there is none, -1 is written.
int main()
{
    unsigned long long n = 0;
    std::ifstream("duodigit.in") >> n;
    std::set<unsigned long long> two_runs;
    for (int len = 2; len <= 9; ++len)
        for (int m = 1; m < len; ++m)
            for (int s = 1; s <= 9; ++s)
                for (int t = 0; t <= 9; ++t) {
                    if (t == s)
                        continue;
                    unsigned long long v = 0;
                    for (int i = 0; i < len; ++i)
                        v = v * 10 + (i < m ? s : t);
                    if (v <= 999999990ULL)
                        two_runs.insert(v);
                }
    std::ofstream out("duodigit.out");
    for (unsigned long long v : two_runs)
        if (n > 0 && v % n == 0) {
            int t = static_cast<int>(v % 10), k = 0, m = 0;
            // Stops even when t is 0, since s is never 0: 11155 gives k = 2, then m = 3.
            while (v % 10 == static_cast<unsigned long long>(t))
                v /= 10, ++k;
            int s = static_cast<int>(v % 10);
            while (v > 0)
                v /= 10, ++m;
            out << m << ' ' << s << ' ' << k << ' ' << t;
            return 0;
        }
    out << "-1";
}
