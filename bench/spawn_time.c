/* spawn_time RUNS DIR PROGRAM [ARGS...]: runs PROGRAM RUNS times in DIR, standard
   output to /dev/null, and prints the mean wall time of one run in microseconds. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: spawn_time RUNS DIR PROGRAM [ARGS...]\n");
        return 2;
    }
    long runs = strtol(argv[1], NULL, 10);
    if (chdir(argv[2]) != 0) {
        perror(argv[2]);
        return 2;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1 /* O_WRONLY */, 0);
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (long i = 0; i < runs; ++i) {
        pid_t pid;
        int status;
        if (posix_spawn(&pid, argv[3], &fa, NULL, argv + 3, environ) != 0) {
            perror(argv[3]);
            return 2;
        }
        waitpid(pid, &status, 0);
    }
    clock_gettime(CLOCK_MONOTONIC, &b);
    double us = ((double)(b.tv_sec - a.tv_sec) * 1e9 + (double)(b.tv_nsec - a.tv_nsec)) / 1e3 / (double)runs;
    printf("%.1f\n", us);
    return 0;
}
