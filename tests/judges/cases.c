/* The submissions of the judges' check that are not plainly right: one program, one
   behaviour per case, chosen by the line "#define NAME" (NAME the case's, such as
   minus_one) that the check puts in front of a copy (CMS and the problem package
   take one file per submission).
   With STDIO_FORM defined too, it reads standard input and writes standard output,
   as the problem package's format runs a program; otherwise duodigit.in and
   duodigit.out. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The right answer for n, as text: the smallest two-run number up to the bound
   that n divides, found among all of them (a few thousand, of at most nine digits). */
static void solve(unsigned long long n, char *answer, size_t size)
{
    unsigned long long best = 0;
    int best_m = 0, best_s = 0, best_k = 0, best_t = 0;
    for (int len = 2; len <= 9; ++len)
        for (int m = 1; m < len; ++m)
            for (int s = 1; s <= 9; ++s)
                for (int t = 0; t <= 9; ++t) {
                    unsigned long long value = 0;
                    for (int i = 0; i < len; ++i)
                        value = value * 10 + (unsigned long long)(i < m ? s : t);
                    if (t != s && value <= 999999990ULL && n != 0 && value % n == 0 &&
                        (best == 0 || value < best))
                        best = value, best_m = m, best_s = s, best_k = len - m, best_t = t;
                }
#ifdef trailing_digit_wrong
    best_t = (best_t + 1) % 10;
#endif
    if (best != 0)
        snprintf(answer, size, "%d %d %d %d", best_m, best_s, best_k, best_t);
    else
        snprintf(answer, size, "-1");
}

#ifdef STDIO_FORM
#define ANSWER_FILE stdout
#define WRONG_FILE fopen("duodigit.out", "w")
#else
#define ANSWER_FILE fopen("duodigit.out", "w")
#define WRONG_FILE stdout
#endif

int main(void)
{
    unsigned long long n = 0;
    char answer[64];
#ifdef STDIO_FORM
    FILE *in = stdin;
#else
    FILE *in = fopen("duodigit.in", "r");
#endif
    FILE *out;
    if (!in || fscanf(in, "%llu", &n) != 1)
        return 1;
    solve(n, answer, sizeof answer);
#ifdef minus_one
    strcpy(answer, "-1");
#endif
#ifdef endless_loop
    for (volatile unsigned long spin = 0;; ++spin) {
    }
#endif
#ifdef allocates_1gib
    {
        size_t size = (size_t)1 << 30;
        char *block = malloc(size);
        memset(block, 1, size);     /* touched, so that it is really used */
        answer[0] = block[size - 1] == 1 ? answer[0] : 'x';
    }
#endif
#ifdef answer_on_stdout
    out = WRONG_FILE;
#else
    out = ANSWER_FILE;
#endif
    if (!out)
        return 1;
#ifndef empty_output
    fputs(answer, out);
#endif
    if (fflush(out) != 0)
        return 1;
#ifdef crash_after_answer
    raise(SIGSEGV);
#endif
#ifdef lingering_child
    /* Where a second process is not allowed, the fork fails and nothing lingers. */
    if (fork() == 0) {
        setsid();
        sleep(60);
        _exit(0);
    }
#endif
    return 0;
}
