/* A right answer in C: tries the multiples of N in order. */
#include <stdio.h>

/* Strips digits from the right, so the trailing run comes first: 3444 gives trail 3, then lead 1.
   The outputs are set only on success. */
static int two_runs(unsigned long long p, int *m, int *s, int *k, int *t)
{
    int lead = 0, trail = 0, last = (int)(p % 10), first;
    while (p != 0 && (int)(p % 10) == last)
        p /= 10, ++trail;
    if (p == 0)
        return 0;
    first = (int)(p % 10);
    while (p != 0 && (int)(p % 10) == first)
        p /= 10, ++lead;
    if (p != 0)
        return 0;
    *m = lead, *s = first, *k = trail, *t = last;
    return 1;
}

int main(void)
{
    unsigned long long n = 0, p;
    int m, s, k, t;
    FILE *in = fopen("duodigit.in", "r"), *out;
    if (!in || fscanf(in, "%llu", &n) != 1)
        return 1;
    fclose(in);
    out = fopen("duodigit.out", "w");
    /* N = 0 would never advance p, so it goes straight to -1. */
    for (p = n; n != 0 && p <= 999999990ULL; p += n)
        if (two_runs(p, &m, &s, &k, &t)) {
            fprintf(out, "%d %d %d %d", m, s, k, t);
            /* Buffered output may fail only at the close, so its result becomes the exit code. */
            return fclose(out) != 0;
        }
    fprintf(out, "-1");
    return fclose(out) != 0;
}
