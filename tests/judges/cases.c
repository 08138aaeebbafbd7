/* The submissions of the judges' check that are not plainly right: one program, one
   behaviour per case, chosen by the line "#define CASE_NAME" that the check puts in
   front of a copy (CMS and the problem package take one file per submission).
   With STDIO_FORM defined too, it reads standard input and writes standard output,
   as the problem package's format runs a program; otherwise duodigit.in and
   duodigit.out. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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

/* The right answer for n, as text. */
static void solve(unsigned long long n, char *answer, size_t size)
{
    unsigned long long p;
    int m, s, k, t;
    for (p = n; n != 0 && p <= 999999990ULL; p += n)
        if (two_runs(p, &m, &s, &k, &t)) {
#ifdef trailing_digit_wrong
            t = (t + 1) % 10;
#endif
            snprintf(answer, size, "%d %d %d %d", m, s, k, t);
            return;
        }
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
