#include <cstdio>
#include <string>

// The multiples of n in order; the first written as exactly two runs is the answer.
int main()
{
    freopen("duodigit.in", "r", stdin);
    freopen("duodigit.out", "w", stdout);
    long long n;
    if (scanf("%lld", &n) != 1)
        return 0;
    for (long long m = n; m <= 999999990; m += n) {
        std::string s = std::to_string(m);
        std::size_t cut = 1;
        while (cut < s.size() && s[cut] == s[0])
            cut++;
        if (cut == s.size())
            continue;
        std::size_t rest = cut;
        while (rest < s.size() && s[rest] == s[cut])
            rest++;
        if (rest != s.size())
            continue;
        printf("%d %c %d %c\n", (int)cut, s[0], (int)(s.size() - cut), s[cut]);
        return 0;
    }
    printf("-1\n");
}
