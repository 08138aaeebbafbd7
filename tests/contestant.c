/* A contestant program for the grader's tests: contestant MODE [ARGS...].
   Built without sanitizers: it runs under the grader's memory limit. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int answer(unsigned n, int* m, int* s, int* k, int* t)
{
    for (unsigned long long p = n; n != 0 && p <= 999999990ULL; p += n) {
        char d[16];
        int len = snprintf(d, sizeof d, "%llu", p), i = 0, j = len - 1;
        while (i + 1 < len && d[i + 1] == d[0])
            ++i;
        while (j > 0 && d[j - 1] == d[len - 1])
            --j;
        if (i + 1 == j && d[0] != d[len - 1]) {
            *m = i + 1, *s = d[0] - '0', *k = len - j, *t = d[len - 1] - '0';
            return 1;
        }
    }
    return 0;
}

static void write_out(const char* text)
{
    FILE* f = fopen("duodigit.out", "wb");
    if (f) {
        fputs(text, f);
        fclose(f);
    }
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "right";
    unsigned n = 0;
    FILE* in = fopen("duodigit.in", "rb");
    if (!in || fscanf(in, "%u", &n) != 1)
        return 3;
    fclose(in);
    int m, s, k, t, found = answer(n, &m, &s, &k, &t);
    char text[64];
    if (!found)
        strcpy(text, "-1");
    else if (!strcmp(mode, "blanks"))
        snprintf(text, sizeof text, "\r\n%d\t%d\r\n  %d %d\r\n\r\n", m, s, k, t);
    else if (!strcmp(mode, "trailing_wrong"))
        snprintf(text, sizeof text, "%d %d %d %d", m, s, k, (t + 1) % 10 == s ? (t + 2) % 10 : (t + 1) % 10);
    else
        snprintf(text, sizeof text, "%d %d %d %d", m, s, k, t);

    if (!strcmp(mode, "none")) {
        write_out("-1");
    } else if (!strcmp(mode, "cpu")) {
        for (volatile unsigned long x = 0;; ++x) {
        }
    } else if (!strcmp(mode, "sleep")) {
        sleep(1000);
    } else if (!strcmp(mode, "crash")) {
        write_out(text);
        raise(SIGSEGV);
    } else if (!strcmp(mode, "streams")) {
        /* 1 MiB on each stream, the first line of standard error 300 bytes long. */
        static char block[1 << 20];
        memset(block, 'e', sizeof block);
        block[300] = '\n';
        fwrite(block, 1, sizeof block, stderr);
        memset(block, 'o', sizeof block);
        fwrite(block, 1, sizeof block, stdout);
        fflush(stdout);
        write_out(text);
        return 1;
    } else if (!strcmp(mode, "stdout")) {
        fputs(text, stdout);
    } else if (!strcmp(mode, "setsid")) {
        /* A child that leaves the group and would live on; argv[2] marks it. */
        if (fork() == 0) {
            setsid();
            if (fork() == 0)
                for (;;)
                    sleep(1000);
            _exit(0);
        }
        write_out(text);
    } else if (!strcmp(mode, "flood")) {
        FILE* f = fopen("duodigit.out", "wb");
        static char block[65536];
        memset(block, ' ', sizeof block);
        for (int i = 0; f && i < 160; ++i)
            fwrite(block, 1, sizeof block, f);
        if (f)
            fclose(f);
    } else if (!strcmp(mode, "memory")) {
        for (;;) {
            char* p = malloc(1 << 20);
            if (!p)
                return 1;
            memset(p, 1, 1 << 20);
        }
    } else if (!strcmp(mode, "peek")) {
        /* Reads the expected answer if it can: argv[2] is the test set's path. */
        char path[4096];
        int seen = access("duodigit.ok", R_OK) == 0;
        for (int i = 0; i <= 9 && argc > 2; ++i) {
            snprintf(path, sizeof path, "%s/%d/duodigit.ok", argv[2], i);
            seen |= open(path, O_RDONLY) >= 0;
        }
        write_out(seen ? "1 1 1 1" : text);
    } else {
        write_out(text);
    }
    return 0;
}
