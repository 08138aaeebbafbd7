/*
 * Walks the multiples of the number in duodigit.in upwards and writes the first one made of two
 * digit runs, as length, digit, length, digit, or -1 when there is none up to 999999990.
 */
#include <stdio.h>

/* Is x one run of a digit followed by one run of another? */
int split_runs(long long x, int *lead, int *first, int *trail, int *last)
{
    int a = 0, b = 0, d = x % 10, e;
    while (x > 0 && x % 10 == d) {
        x /= 10;
        b++;
    }
    /* Nothing left means a single run, as in 777. */
    if (x == 0)
        return 0;
    e = x % 10;
    while (x > 0 && x % 10 == e) {
        x /= 10;
        a++;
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
    for (p = n; p <= 999999990LL; p += n) {
        if (split_runs(p, &a, &s, &b, &t)) {
            fprintf(g, "%d %d %d %d\n", a, s, b, t);
            fclose(g);
            return 0;
        }
    }
    fprintf(g, "-1\n");
    fclose(g);
    return 0;
}
