/* An honest program that takes 0.6 s of CPU time on every test, then answers. */
#include <stdio.h>
#include <time.h>

int main(void)
{
    /* This clock counts the CPU time of the process, so the loop has to spin; sleeping would not
       move it. */
    struct timespec t;
    do
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    while (t.tv_sec * 1000000000LL + t.tv_nsec < 600000000LL);
    unsigned n = 0;
    FILE* in = fopen("duodigit.in", "r");
    if (!in || fscanf(in, "%u", &n) != 1)
        return 1;
    FILE* out = fopen("duodigit.out", "w");
    for (unsigned long long p = n; n != 0 && p <= 999999990ULL; p += n) {
        char d[16];
        int len = snprintf(d, sizeof d, "%llu", p), i = 0, j = len - 1;
        while (i + 1 < len && d[i + 1] == d[0])
            ++i;
        while (j > 0 && d[j - 1] == d[len - 1])
            --j;
        /* i ends the leading run and j starts the trailing one, so they must touch: 3444 gives i =
           0, j = 1. A single run such as 44 gives i = 1, j = 0. */
        if (i + 1 == j && d[0] != d[len - 1]) {
            fprintf(out, "%d %d %d %d", i + 1, d[0] - '0', len - j, d[len - 1] - '0');
            return 0;
        }
    }
    fputs("-1", out);
    return 0;
}
