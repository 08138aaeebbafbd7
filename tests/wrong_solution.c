/* Wrong solutions a contestant could plausibly hand in: wrong_solution MODE
   (wrong_solution --modes lists them).
   Each mode is one mistake in an otherwise sound program; "right" has none and is
   the control. The test set must cost every other mode points. */
#include <stdio.h>
#include <string.h>

#define BOUND 999999990ULL

struct mistake {
    const char* mode;
    unsigned long long first;     /* the first multiplier tried */
    unsigned long long cap;       /* the last multiplier tried; 0: no cap */
    unsigned long long last;      /* the largest candidate examined */
    int one_run;                  /* a number of one run (7, 555) counts */
    int drop_zeros;               /* trailing zeros are cut off before the runs are counted */
    int order;                    /* 0: m s n t; 1: n t m s; 2: m t n s */
    int unsorted;                 /* two-run numbers generated per length, not in increasing order */
};

static const struct mistake mistakes[] = {
    {"right", 1, 0, BOUND, 0, 0, 0, 0},
    {"cap_10000", 1, 10000, BOUND, 0, 0, 0, 0},
    {"cap_100000", 1, 100000, BOUND, 0, 0, 0, 0},
    {"cap_1000000", 1, 1000000, BOUND, 0, 0, 0, 0},
    {"bound_excluded", 1, 0, BOUND - 1, 0, 0, 0, 0},
    {"bound_1e9", 1, 0, 1000000000ULL, 0, 0, 0, 0},
    {"nine_digits", 1, 0, 999999999ULL, 0, 0, 0, 0},
    {"eight_digits", 1, 0, 99999999ULL, 0, 0, 0, 0},
    {"one_run", 1, 0, BOUND, 1, 0, 0, 0},
    {"n_skipped", 2, 0, BOUND, 0, 0, 0, 0},
    {"trailing_first", 1, 0, BOUND, 0, 0, 1, 0},
    {"digits_swapped", 1, 0, BOUND, 0, 0, 2, 0},
    {"zeros_dropped", 1, 0, BOUND, 0, 1, 0, 0},
    {"unsorted", 1, 0, BOUND, 0, 0, 0, 1},
};

struct runs {
    int count;                    /* 1, 2 or 3 (three or more) */
    int m, s, n, t;               /* leading and trailing run */
};

static struct runs runs_of(unsigned long long p, int drop_zeros)
{
    struct runs r = {1, 0, 0, 0, 0};
    while (drop_zeros && p % 10 == 0)
        p /= 10;
    r.t = (int)(p % 10);
    for (; p != 0 && p % 10 == (unsigned)r.t; p /= 10)
        ++r.n;
    if (p == 0) {
        r.m = r.n, r.s = r.t;
        return r;
    }
    r.s = (int)(p % 10);
    for (; p != 0 && p % 10 == (unsigned)r.s; p /= 10)
        ++r.m;
    r.count = p == 0 ? 2 : 3;
    return r;
}

static int accepted(const struct mistake* w, unsigned long long p, struct runs* r)
{
    *r = runs_of(p, w->drop_zeros);
    return r->count == 2 || (w->one_run && r->count == 1);
}

/* The smallest multiple of n up to the last candidate, found by trying n, 2n, 3n... */
static int search(const struct mistake* w, unsigned n, struct runs* r)
{
    unsigned long long i;
    for (i = w->first; n != 0 && (w->cap == 0 || i <= w->cap); ++i) {
        unsigned long long p = n * i;
        if (p > w->last)
            return 0;
        if (accepted(w, p, r))
            return 1;
    }
    return 0;
}

/* The first multiple of n among the two-run numbers, built length by length and,
   within a length, by leading run length, leading digit, trailing digit, but never
   sorted: the first one found need not be the smallest of its length. */
static int generate(const struct mistake* w, unsigned n, struct runs* r)
{
    int len, s, t, m, k;
    for (len = 2; len <= 9; ++len)
        for (m = 1; m < len; ++m)
            for (s = 1; s <= 9; ++s)
                for (t = 0; t <= 9; ++t) {
                    unsigned long long x = 0;
                    if (t == s)
                        continue;
                    for (k = 0; k < len; ++k)
                        x = x * 10 + (unsigned)(k < m ? s : t);
                    if (n != 0 && x <= w->last && x % n == 0) {
                        r->count = 2, r->m = m, r->s = s, r->n = len - m, r->t = t;
                        return 1;
                    }
                }
    return 0;
}

int main(int argc, char** argv)
{
    const struct mistake* w = NULL;
    struct runs r;
    unsigned n = 0, k;
    int found;
    FILE* f;
    for (k = 0; argc == 2 && k < sizeof mistakes / sizeof mistakes[0]; ++k) {
        if (strcmp(argv[1], "--modes") == 0)
            puts(mistakes[k].mode);
        if (strcmp(argv[1], mistakes[k].mode) == 0)
            w = &mistakes[k];
    }
    if (argc == 2 && strcmp(argv[1], "--modes") == 0)
        return 0;
    if (w == NULL) {
        fprintf(stderr, "usage: wrong_solution MODE (right, cap_10000, ...)\n");
        return 2;
    }
    f = fopen("duodigit.in", "rb");
    if (f == NULL || fscanf(f, "%u", &n) != 1)
        return 3;
    fclose(f);
    found = w->unsorted ? generate(w, n, &r) : search(w, n, &r);
    f = fopen("duodigit.out", "wb");
    if (f == NULL)
        return 4;
    if (!found)
        fputs("-1", f);
    else if (w->order == 1)
        fprintf(f, "%d %d %d %d", r.n, r.t, r.m, r.s);
    else if (w->order == 2)
        fprintf(f, "%d %d %d %d", r.m, r.t, r.n, r.s);
    else
        fprintf(f, "%d %d %d %d", r.m, r.s, r.n, r.t);
    return fclose(f) == 0 ? 0 : 4;
}
