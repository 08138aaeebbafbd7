/*
 * Builds two-run numbers length by length and keeps the smallest that the input divides, with best
 * at -1 until one is found.
 */
#include <stdio.h>

#define BOUND 999999990LL

int main(void)
{
    long long n, best = -1, value;
    int best_lead = 0, best_s = 0, best_trail = 0, best_t = 0;
    int length, lead, s, t, k;
    FILE *in = fopen("duodigit.in", "r");
    FILE *out = fopen("duodigit.out", "w");
    if (fscanf(in, "%lld", &n) != 1)
        return 1;
    /* Only this loop looks at best, so a length is searched to its end before stopping; longer
       numbers are larger, as s is never 0. */
    for (length = 2; length <= 9 && best < 0; length++)
        for (s = 1; s <= 9; s++)
            for (lead = length - 1; lead >= 1; lead--)
                for (t = 0; t <= 9; t++) {
                    if (t == s)
                        continue;
                    value = 0;
                    for (k = 0; k < length; k++)
                        value = 10 * value + (k < lead ? s : t);
                    if (value > BOUND || value % n != 0)
                        continue;
                    /* Values don't come in order within a length: 550 is tried before 500. */
                    if (best < 0 || value < best) {
                        best = value;
                        best_lead = lead;
                        best_s = s;
                        best_trail = length - lead;
                        best_t = t;
                    }
                }
    if (best < 0)
        fprintf(out, "-1\n");
    else
        fprintf(out, "%d %d %d %d\n", best_lead, best_s, best_trail, best_t);
    fclose(out);
    return 0;
}
