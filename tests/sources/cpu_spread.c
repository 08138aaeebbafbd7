/* A program that takes 0.3 s of CPU time on every test, names on standard error the
   CPU it ran on and the ones it was given ("cpu 3 of 3,5"), and answers -1: right on
   the tests that have no answer, wrong on the others. Built with SLEEP_MS defined, it
   sleeps that long first on every test: its tests last that long whatever the load. */
#define _GNU_SOURCE
#include <sched.h>
#include <stdio.h>
#include <time.h>

int main(void)
{
    struct timespec t;
#ifdef SLEEP_MS
    struct timespec nap = {SLEEP_MS / 1000, SLEEP_MS % 1000 * 1000000L};
    while (nanosleep(&nap, &nap) != 0)
        ;
#endif
    do
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    while (t.tv_sec * 1000000000LL + t.tv_nsec < 300000000LL);
    cpu_set_t given;
    sched_getaffinity(0, sizeof given, &given);
    fprintf(stderr, "cpu %d of", sched_getcpu());
    for (int cpu = 0, first = 1; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &given)) {
            fprintf(stderr, "%s%d", first ? " " : ",", cpu);
            first = 0;
        }
    fputc('\n', stderr);
    FILE* out = fopen("duodigit.out", "w");
    if (!out)
        return 1;
    fputs("-1", out);
    return 0;
}
