/*
 * Prints each multiple into a buffer and counts the places where neighbouring digits differ;
 * exactly one such place means two runs.
 */
#include <stdio.h>
#include <string.h>

int main(void)
{
    long long n, m;
    char buf[32];
    freopen("duodigit.in", "r", stdin);
    freopen("duodigit.out", "w", stdout);
    scanf("%lld", &n);
    for (m = n; m <= 999999990LL; m += n) {
        int len, i, changes = 0, at = 0;
        sprintf(buf, "%lld", m);
        len = strlen(buf);
        for (i = 1; i < len; i++)
            if (buf[i] != buf[i - 1]) {
                changes++;
                at = i;
            }
        /* For 5500, at is 2 and the output 2 5 2 0. */
        if (changes == 1) {
            printf("%d %c %d %c\n", at, buf[0], len - at, buf[len - 1]);
            return 0;
        }
    }
    printf("-1\n");
    return 0;
}
