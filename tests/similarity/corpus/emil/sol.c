/*
 * Steps through the multiples of the input number with while loops, peels two digit runs off the
 * low end of each, and writes the first that leaves nothing over, or -1 past 999999990.
 */
#include <stdio.h>

int split_runs(long long x, int *lead, int *first, int *trail, int *last)
{
    int a = 0, b = 0, d = x % 10, e;
    while (x > 0) {
        if (x % 10 != d)
            break;
        x = x / 10;
        b = b + 1;
    }
    if (x == 0)
        return 0;
    /* The digit that stopped the first loop, so it differs from d. */
    e = x % 10;
    while (x > 0) {
        if (x % 10 != e)
            break;
        x = x / 10;
        a = a + 1;
    }
    if (x > 0)
        return 0;
    *lead = a;
    *first = e;
    *trail = b;
    *last = d;
    return 1;
}

int main(void)
{
    long long n, p;
    int a, s, b, t;
    FILE *f = fopen("duodigit.in", "r");
    FILE *g = fopen("duodigit.out", "w");
    fscanf(f, "%lld", &n);
    p = n;
    while (p <= 999999990LL) {
        if (split_runs(p, &a, &s, &b, &t)) {
            fprintf(g, "%d %d %d %d\n", a, s, b, t);
            fclose(g);
            return 0;
        }
        p = p + n;
    }
    fprintf(g, "-1\n");
    fclose(g);
    return 0;
}
