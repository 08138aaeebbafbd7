/*
 * Tries the multiples of the input number in rising order, so the first that splits into two digit
 * runs is also the smallest; its runs go to duodigit.out, or -1 does.
 */
#include <stdio.h>

/* Is q one run of a digit followed by one run of another? */
int runs_of(long long q, int *m1, int *c1, int *m2, int *c2)
{
    int u = 0, v = 0, lo = q % 10, hi;
    while (q > 0 && q % 10 == lo) {
        q /= 10;
        v++;
    }
    if (q == 0)
        return 0;
    hi = q % 10;
    while (q > 0 && q % 10 == hi) {
        q /= 10;
        u++;
    }
    /* Digits left over mean a third run: 1223 loses 3, then 22, and the 1 rejects it. */
    if (q > 0)
        return 0;
    *m1 = u;
    *c1 = hi;
    *m2 = v;
    *c2 = lo;
    return 1;
}

int main(void)
{
    long long num, mult;
    int x, y, z, w;
    FILE *fin = fopen("duodigit.in", "r");
    FILE *fout = fopen("duodigit.out", "w");
    fscanf(fin, "%lld", &num);
    for (mult = num; mult <= 999999990LL; mult += num) {
        if (runs_of(mult, &x, &y, &z, &w)) {
            fprintf(fout, "%d %d %d %d\n", x, y, z, w);
            fclose(fout);
            return 0;
        }
    }
    fprintf(fout, "-1\n");
    fclose(fout);
    return 0;
}
