/*
 * Does the whole search inside main: each multiple is copied, stripped of its last run and then of
 * the run before it, and printed if nothing remains.
 */
#include <stdio.h>

int main(void)
{
    FILE *in = fopen("duodigit.in", "r"), *out = fopen("duodigit.out", "w");
    unsigned long long n, k;
    fscanf(in, "%llu", &n);
    for (k = n; k <= 999999990ULL; k += n) {
        /* A copy, because the loop still needs k intact to reach the next multiple. */
        unsigned long long y = k;
        int last = y % 10, cnt_last = 0, cnt_first = 0, first;
        while (y && y % 10 == last) {
            cnt_last++;
            y /= 10;
        }
        if (!y)
            continue;
        first = y % 10;
        while (y && y % 10 == first) {
            cnt_first++;
            y /= 10;
        }
        if (y)
            continue;
        fprintf(out, "%d %d %d %d\n", cnt_first, first, cnt_last, last);
        return 0;
    }
    fprintf(out, "-1\n");
    return 0;
}
