/* A CPU thief: 63 processes that spin, each in a session of its own (the scheduler
   shares a CPU between sessions) and each asking to run on the CPUs of TARGETS (a
   list the grader's test fills in: its own and its neighbour's), or on every CPU. */
#define _GNU_SOURCE
#include <sched.h>
#include <stdio.h>
#include <unistd.h>

#ifndef TARGETS
#define TARGETS -1
#endif

static void spin(void)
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
    for (volatile unsigned long i = 0;; ++i)
        if (i % 1000000 == 0)
            sched_setaffinity(0, sizeof wanted, &wanted);
}

int main(void)
{
    for (int i = 0; i < 63; ++i)
        if (fork() == 0) {
            setsid();
            spin();
        }
    spin();
    return 0;
}
