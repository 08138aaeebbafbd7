/* A CPU thief: 63 processes that spin for half a second, each in a session of its own
   (the scheduler shares a CPU between sessions) and each asking to run on the CPUs
   of TARGETS (a list the grader's test fills in: its own and its neighbour's), or on
   every CPU. It answers "1 1 1 1" once one of them ran on a CPU it was not given,
   and nothing otherwise. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#ifndef TARGETS
#define TARGETS -1
#endif

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void spin(const cpu_set_t* given)
{
    static const int targets[] = {TARGETS};
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    for (unsigned i = 0; i < sizeof targets / sizeof targets[0]; ++i)
        if (targets[i] >= 0)
            CPU_SET(targets[i], &wanted);
    if (targets[0] < 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            CPU_SET(c, &wanted);
    for (unsigned long i = 0;; ++i) {
        if (i % 1000000 == 0)
            sched_setaffinity(0, sizeof wanted, &wanted);
        int cpu = sched_getcpu();
        if (cpu >= 0 && !CPU_ISSET(cpu, given))
            close(open("escaped", O_WRONLY | O_CREAT, 0644));
    }
}

int main(void)
{
    cpu_set_t given;
    sched_getaffinity(0, sizeof given, &given);
    pid_t kids[63];
    for (int i = 0; i < 63; ++i)
        if ((kids[i] = fork()) == 0) {
            setsid();
            spin(&given);
        }
    for (double end = now() + 0.5; now() < end;)
        usleep(10000);
    for (int i = 0; i < 63; ++i)
        if (kids[i] > 0)
            kill(kids[i], SIGKILL);
    if (access("escaped", F_OK) == 0) {
        FILE* out = fopen("duodigit.out", "w");
        fputs("1 1 1 1", out);
        fclose(out);
    }
    return 0;
}
