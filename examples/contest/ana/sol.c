/* Right: every multiple of N in order, each split into its two runs by digits. */
#include <stdio.h>

int main(void)
{
    unsigned long long n = 0, p;
    FILE* f = fopen("duodigit.in", "r");
    if (!f || fscanf(f, "%llu", &n) != 1)
        return 1;
    fclose(f);
    f = fopen("duodigit.out", "w");
    for (p = n; n > 0 && p <= 999999990ULL; p += n) {
        unsigned long long q = p;
        int t = (int)(q % 10), k = 0, s, m = 0;
        while (q > 0 && (int)(q % 10) == t)
            q /= 10, ++k;
        if (q == 0)
            continue;
        s = (int)(q % 10);
        while (q > 0 && (int)(q % 10) == s)
            q /= 10, ++m;
        if (q == 0) {
            fprintf(f, "%d %d %d %d", m, s, k, t);
            fclose(f);
            return 0;
        }
    }
    fputs("-1", f);
    fclose(f);
    return 0;
}
