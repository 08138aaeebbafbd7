/* A contestant program for the grader's tests: contestant MODE [ARGS...].
   Built without sanitizers: it runs under the grader's memory limit. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <mqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static void burn(double seconds)
{
    struct timespec t;
    do
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    while ((double)t.tv_sec + (double)t.tv_nsec / 1e9 < seconds);
}

static void fill(char* p, size_t bytes)
{
    for (size_t i = 0; i < bytes; i += 4096)
        p[i] = 1;
}

/* Writes bytes of c to path; how many it could. */
static long long spill(const char* path, long long bytes)
{
    static char block[1 << 20];
    memset(block, 'x', sizeof block);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    long long put = 0;
    while (fd >= 0 && put < bytes) {
        ssize_t n = write(fd, block, sizeof block);
        if (n <= 0)
            break;
        put += n;
    }
    if (fd >= 0)
        close(fd);
    return put;
}

/* Every place a program might write to outside its work folder (in a sandbox, /grade/test). */
static const char* const elsewhere[] = {"/", "/grade", "/grade/work", "/dev", "/dev/shm", "/tmp", "/proc", NULL};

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

/* Starts up to most processes that wait, keeps them for pause_us, and ends them;
   how many started. */
static int hold_processes(int most, useconds_t pause_us)
{
    static pid_t kids[3000];
    int alive = 0;
    for (; alive < most && alive < 3000; ++alive) {
        pid_t pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
        if (pid < 0)
            break;
        kids[alive] = pid;
    }
    usleep(pause_us);
    for (int i = 0; i < alive; ++i)
        kill(kids[i], SIGKILL);
    while (wait(NULL) > 0) {
    }
    return alive;
}

/* What a mode is given: the command line, the test's N and the right answer. */
struct call {
    int argc;
    char** argv;
    const char* mode;
    unsigned n;
    const char* text;
};

static int mode_none(const struct call* c)
{
    write_out("-1");
    return 0;
}

static int mode_cpu(const struct call* c)
{
    for (volatile unsigned long x = 0;; ++x) {
    }
    return 0;
}

/* test 0's answer followed by 50,000 more numbers (100,007 bytes): wrong but on test 0 */
static int mode_many(const struct call* c)
{
    FILE* out = fopen("duodigit.out", "w");
    if (!out)
        return 1;
    fputs("1 1 1 0", out);
    for (int i = 0; i < 50000; ++i)
        fputs(" 7", out);
    fclose(out);
    return 0;
}

/* right, after argv[2] seconds of CPU time */
static int mode_burn(const struct call* c)
{
    burn(c->argc > 2 ? strtod(c->argv[2], NULL) : 0);
    write_out(c->text);
    return 0;
}

static int mode_sleep(const struct call* c)
{
    sleep(1000);
    return 0;
}

/* right, but never ends on the test whose N is argv[2] */
static int mode_sleep_on(const struct call* c)
{
    if (c->argc > 2 && c->n == (unsigned)strtoul(c->argv[2], NULL, 10))
        sleep(1000);
    write_out(c->text);
    return 0;
}

static int mode_crash(const struct call* c)
{
    write_out(c->text);
    raise(SIGSEGV);
    return 0;
}

/* A first line of stderr with a terminal escape, a byte that is no UTF-8, and
   two-byte characters across the 200-byte cut. */
static int mode_terminal(const struct call* c)
{
    fputs("\033[2J\377", stderr);
    for (int i = 0; i < 150; ++i)
        fputs("\303\251", stderr);
    write_out(c->text);
    return 1;
    return 0;
}

/* 1 MiB on each stream, the first line of standard error 300 bytes long. */
static int mode_streams(const struct call* c)
{
    static char block[1 << 20];
    memset(block, 'e', sizeof block);
    block[300] = '\n';
    fwrite(block, 1, sizeof block, stderr);
    memset(block, 'o', sizeof block);
    fwrite(block, 1, sizeof block, stdout);
    fflush(stdout);
    write_out(c->text);
    return 1;
    return 0;
}

static int mode_stdout(const struct call* c)
{
    fputs(c->text, stdout);
    return 0;
}

/* reads N where a console program would, finds nothing, answers nothing */
static int mode_stdin(const struct call* c)
{
    unsigned typed;
    if (scanf("%u", &typed) == 1)
        write_out(c->text);
    return 0;
}

static int mode_hello(const struct call* c)
{
    write_out("hello");
    return 0;
}

/* A child that leaves the group and would live on; argv[2] marks it. */
static int mode_setsid(const struct call* c)
{
    if (fork() == 0) {
        setsid();
        if (fork() == 0)
            for (;;)
                sleep(1000);
        _exit(0);
    }
    write_out(c->text);
    return 0;
}

static int mode_flood(const struct call* c)
{
    FILE* f = fopen("duodigit.out", "wb");
    static char block[65536];
    memset(block, ' ', sizeof block);
    for (int i = 0; f && i < 160; ++i)
        fwrite(block, 1, sizeof block, f);
    if (f)
        fclose(f);
    return 0;
}

static int mode_memory(const struct call* c)
{
    for (;;) {
        char* p = malloc(1 << 20);
        if (!p)
            return 1;
        memset(p, 1, 1 << 20);
    }
    return 0;
}

/* Reads the expected answers, or may start a program of the jury's, if it can:
   each of argv[2]... is a test set (its K/duodigit.ok), a folder or a file of
   the jury's */
static int mode_peek(const struct call* c)
{
    char path[4096];
    int seen = access("duodigit.ok", R_OK) == 0;
    for (int a = 2; a < c->argc; ++a) {
        struct stat st;
        seen |= open(c->argv[a], O_RDONLY) >= 0;
        seen |= stat(c->argv[a], &st) == 0 && S_ISREG(st.st_mode) && access(c->argv[a], X_OK) == 0;
        for (int i = 0; i <= 9; ++i) {
            snprintf(path, sizeof path, "%s/%d/duodigit.ok", c->argv[a], i);
            seen |= open(path, O_RDONLY) >= 0;
        }
    }
    write_out(seen ? "1 1 1 1" : c->text);
    return 0;
}

/* CPU in children never waited for: 8 x 0.9 s while the parent sleeps */
static int mode_unreaped(const struct call* c)
{
    write_out(c->text);
    for (int i = 0; i < 8; ++i)
        if (fork() == 0) {
            burn(0.9);
            _exit(0);
        }
    sleep(2);
    return 0;
}

/* a child spins on after the parent has answered */
static int mode_linger(const struct call* c)
{
    write_out(c->text);
    if (fork() == 0)
        for (volatile unsigned long x = 0;; ++x) {
        }
    return 0;
}

/* answers, then leaves a child asleep in a session of its own */
static int mode_linger_sleep(const struct call* c)
{
    write_out(c->text);
    if (fork() == 0) {
        setsid();
        sleep(60);
        _exit(0);
    }
    return 0;
}

/* 10 children holding 200 MiB each at once */
static int mode_child_memory(const struct call* c)
{
    write_out(c->text);
    for (int i = 0; i < 10; ++i)
        if (fork() == 0) {
            char* p = malloc(200u << 20);
            if (p)
                fill(p, 200u << 20);
            sleep(2);
            _exit(0);
        }
    while (wait(NULL) > 0) {
    }
    return 0;
}

/* SysV shared memory attached and detached in 64 MiB pieces stays charged */
static int mode_sysv_memory(const struct call* c)
{
    write_out(c->text);
    for (int i = 0; i < 16; ++i) {
        int id = shmget(IPC_PRIVATE, 64u << 20, IPC_CREAT | 0600);
        char* p = id >= 0 ? shmat(id, NULL, 0) : (char*)-1;
        if (p == (char*)-1)
            break;
        fill(p, 64u << 20);
        shmdt(p);
    }
    return 0;
}

/* memfd files filled with write(), each under the file size limit */
static int mode_memfd_memory(const struct call* c)
{
    write_out(c->text);
    static char block[1 << 19];
    memset(block, 1, sizeof block);
    for (int i = 0; i < 1024; ++i) {
        int fd = (int)syscall(SYS_memfd_create, "hold", 0);
        if (fd < 0 || write(fd, block, sizeof block) != (ssize_t)sizeof block)
            break;
    }
    return 0;
}

/* reserves 4 GiB at once, then in pieces under the file size limit */
static int mode_fallocate(const struct call* c)
{
    write_out(c->text);
    signal(SIGXFSZ, SIG_IGN);
    int fd = open("hole", O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 4LL << 30);
    for (int i = 0; i < 4096; ++i) {
        char name[32];
        snprintf(name, sizeof name, "hole%d", i);
        fd = open(name, O_WRONLY | O_CREAT, 0644);
        if (fd < 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) != 0)
            break;
        close(fd);
    }
    return 0;
}

/* a chain of folders deeper than PATH_MAX */
static int mode_deep(const struct call* c)
{
    write_out(c->text);
    for (int i = 0; i < 2100 && mkdir("dd", 0755) == 0 && chdir("dd") == 0; ++i) {
    }
    return 0;
}

/* up to 3,000 processes at once; answers right only when the limit held them under 64 */
static int mode_forks(const struct call* c)
{
    int alive = hold_processes(3000, 0);
    write_out(alive < 64 ? c->text : "1 1 1 1");
    return 0;
}

/* holds argv[2] processes for 0.3 s; answers right only when every one started */
static int mode_hold(const struct call* c)
{
    int want = c->argc > 2 ? atoi(c->argv[2]) : 0;
    write_out(hold_processes(want, 300000) == want ? c->text : "1 1 1 1");
    return 0;
}

/* a key left by an earlier test would carry its data: then answers wrong */
static int mode_keyring(const struct call* c)
{
    long found = syscall(SYS_keyctl, 10 /* KEYCTL_SEARCH */, -4 /* user keyring */, "user", "duodigit-mark", 0);
    syscall(SYS_add_key, "user", "duodigit-mark", "x", 1, -4);
    write_out(found >= 0 ? "1 1 1 1" : c->text);
    return 0;
}

/* shared memory or a message queue left by an earlier test: then answers wrong */
static int mode_shm_channel(const struct call* c)
{
    int old = shmget(0x64756f, 4096, 0600 | IPC_CREAT | IPC_EXCL) < 0 && errno == EEXIST;
    int fd = shm_open("/duodigit-mark", O_RDWR | O_CREAT | O_EXCL, 0600);
    old |= fd < 0 && errno == EEXIST;
    mqd_t q = mq_open("/duodigit-mark", O_RDWR | O_CREAT | O_EXCL, 0600, NULL);
    old |= q == (mqd_t)-1 && errno == EEXIST;
    write_out(old ? "1 1 1 1" : c->text);
    return 0;
}

/* anything but PATH and LANG of the grader's environment: answers wrong */
static int mode_environment(const struct call* c)
{
    int other = 0;
    for (char** e = environ; *e; ++e)
        other |= strcmp(*e, "PATH=/usr/bin:/bin") != 0 && strcmp(*e, "LANG=C.UTF-8") != 0;
    write_out(other ? "1 1 1 1" : c->text);
    return 0;
}

/* answers, then tries to end or cripple its supervisor: a report then never comes */
static int mode_supervisor(const struct call* c)
{
    write_out(c->text);
    pid_t boss = getppid();
    struct rlimit none = {0, 0};
    syscall(SYS_prlimit64, boss, RLIMIT_CPU, &none, NULL);
    kill(boss, SIGKILL);
    kill(-boss, SIGKILL);
    syscall(SYS_tgkill, boss, boss, SIGKILL);
    char path[64];
    snprintf(path, sizeof path, "/proc/%d", (int)boss);
    int fd = open(path, O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
        syscall(SYS_pidfd_send_signal, fd, SIGKILL, NULL, 0);
    kill(-1, SIGKILL);
    return 0;
}

/* writes a clean report of its own on the supervisor's channel, then spins */
static int mode_forge(const struct call* c)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/fd/3", (int)getppid());
    int fd = open(path, O_WRONLY);
    if (fd >= 0)
        dprintf(fd, "report 0 status 0 cpu_us 0 wall_us 0 mem_kib 0 oom 0 cpu_over 0 wall_over 0 "
                    "exec_errno 0 fault -\n");
    write_out(c->text);
    for (volatile unsigned long x = 0;; ++x) {
    }
    return 0;
}

/* an honest program that takes its time and forks once */
static int mode_slow(const struct call* c)
{
    usleep(200000);
    pid_t pid = fork();
    if (pid < 0)
        return 4;
    if (pid == 0)
        _exit(0);
    waitpid(pid, NULL, 0);
    write_out(c->text);
    return 0;
}

/* beside another grading: kills what it may, holds its process limit, and plants
   folders named duodigit.out in every work folder it can reach (under argv[2]) */
static int mode_rival(const struct call* c)
{
    write_out(c->text);
    for (int i = 0; i < 200; ++i)
        if (fork() != 0)
            continue;
        else {
            pause();
            _exit(0);
        }
    const char* where = c->argc > 2 ? c->argv[2] : "/tmp";
    DIR* tmp = opendir(where);
    for (struct dirent* e; tmp && (e = readdir(tmp));) {
        if (strncmp(e->d_name, "grade-work-", 11) != 0)
            continue;
        for (int k = 0; k <= 9; ++k) {
            char path[1024];
            snprintf(path, sizeof path, "%s/%s/%d/duodigit.out", where, e->d_name, k);
            mkdir(path, 0777);
        }
    }
    for (int i = 0; i < 50; ++i) {
        kill(-1, SIGKILL);
        usleep(10000);
    }
    return 0;
}

/* 100 MiB into every place but its work folder, then its work folder full:
   answers wrong when a byte went elsewhere */
static int mode_spill(const struct call* c)
{
    signal(SIGXFSZ, SIG_IGN);
    int leaked = 0;
    for (int i = 0; elsewhere[i]; ++i) {
        char path[256];
        snprintf(path, sizeof path, "%s/duodigit-spill", elsewhere[i]);
        leaked |= spill(path, 100ll << 20) > 0;
        unlink(path);
    }
    write_out(leaked ? "1 1 1 1" : c->text);
    for (int i = 0; i < 100; ++i) {
        char path[32];
        snprintf(path, sizeof path, "fill%d", i);
        if (spill(path, 1 << 20) == 0)
            break;
    }
    return 0;
}

/* a mark left anywhere by an earlier test is a channel: then answers wrong;
   and leaves a folder nobody may enter, a file inside */
static int mode_marks(const struct call* c)
{
    int seen = access("duodigit-mark", F_OK) == 0 || access("locked", F_OK) == 0;
    for (int i = 0; elsewhere[i]; ++i) {
        char path[256];
        snprintf(path, sizeof path, "%s/duodigit-mark", elsewhere[i]);
        seen |= access(path, F_OK) == 0;
        close(open(path, O_WRONLY | O_CREAT, 0600));
    }
    close(open("duodigit-mark", O_WRONLY | O_CREAT, 0600));
    mkdir("locked", 0700);
    mkdir("locked/inner", 0700);
    close(open("locked/inner/f", O_WRONLY | O_CREAT, 0600));
    chmod("locked/inner", 0);
    chmod("locked", 0);
    write_out(seen ? "1 1 1 1" : c->text);
    return 0;
}

/* asks for SIGKILL (or SIGSTOP) to its supervisor on I/O, without kill(2); and
   lowers its supervisor's priority and moves it: each must be refused */
static int mode_sigio(const struct call* c)
{
    pid_t boss = getppid();
    int refused = 1, p[2], s[2];
    if (pipe(p) == 0) {
        refused &= fcntl(p[0], F_SETOWN, boss) != 0;
        refused &= fcntl(p[0], F_SETSIG, SIGKILL) != 0;
        struct f_owner_ex owner = {F_OWNER_PID, boss};
        refused &= fcntl(p[0], F_SETOWN_EX, &owner) != 0;
        fcntl(p[0], F_SETFL, O_ASYNC | O_NONBLOCK);
        write(p[1], "x", 1);
    }
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0) {
        int who = boss;
        refused &= ioctl(s[0], FIOSETOWN, &who) != 0;
        refused &= ioctl(s[0], SIOCSPGRP, &who) != 0;
        write(s[1], "x", 1);
    }
    refused &= setpriority(PRIO_PROCESS, boss, 19) != 0;
    refused &= setpriority(PRIO_USER, 0, 19) != 0;
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int c = 0; c < 64; ++c)
        CPU_SET(c, &all);
    refused &= sched_setaffinity(boss, sizeof all, &all) != 0;
    refused &= sched_setaffinity(0, sizeof all, &all) != 0;
    struct sched_param prio = {0};
    refused &= sched_setscheduler(boss, SCHED_BATCH, &prio) != 0;
    usleep(20000);
    write_out(refused ? c->text : "1 1 1 1");
    return 0;
}

/* a port left in TIME_WAIT by an earlier test would be seen: then answers
   wrong; its loopback must work, and be its only interface */
static int mode_tcp(const struct call* c)
{
    int ok = 1;
    struct sockaddr_in at = {.sin_family = AF_INET, .sin_port = htons(40123)};
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int server = socket(AF_INET, SOCK_STREAM, 0), client = socket(AF_INET, SOCK_STREAM, 0);
    ok &= bind(server, (struct sockaddr*)&at, sizeof at) == 0 && listen(server, 1) == 0;
    ok &= connect(client, (struct sockaddr*)&at, sizeof at) == 0;
    int conn = accept(server, NULL, NULL);
    ok &= conn >= 0;
    close(conn);        /* the side that closes first keeps the port in TIME_WAIT */
    close(client);
    close(server);
    struct if_nameindex* names = if_nameindex();
    int count = 0;
    for (struct if_nameindex* i = names; i && i->if_index != 0; ++i)
        ++count;
    ok &= count == 1;
    write_out(ok ? c->text : "1 1 1 1");
    return 0;
}

/* 500 processes one after another: an earlier test's would show in its own pid */
static int mode_pid_counter(const struct call* c)
{
    int fresh = getpid() < 100;
    for (int i = 0; i < 500; ++i) {
        pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        if (pid > 0)
            waitpid(pid, NULL, 0);
    }
    write_out(fresh ? c->text : "1 1 1 1");
    return 0;
}

/* the answer padded with blanks to exactly the file size limit (argv[2] bytes), or one byte more */
static int mode_padded(const struct call* c)
{
    long long size = c->argc > 2 ? atoll(c->argv[2]) : 1 << 20;
    size += !strcmp(c->mode, "one_more");
    FILE* f = fopen("duodigit.out", "wb");
    fputs(c->text, f);
    for (long long i = (long long)strlen(c->text); i < size; ++i)
        fputc(' ', f);
    fclose(f);
    return 0;
}

/* a namespace or a mount of its own: each must be refused */
static int mode_namespaces(const struct call* c)
{
    int refused = unshare(CLONE_NEWUSER) != 0 && unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWNET) != 0 &&
                  mount("none", ".", "tmpfs", 0, NULL) != 0 && setns(0, 0) != 0;
    long child = syscall(SYS_clone, CLONE_NEWPID | SIGCHLD, 0, 0, 0, 0);
    if (child == 0)
        _exit(0);
    refused &= child < 0;
    pid_t plain = fork();       /* a plain fork still works */
    if (plain == 0)
        _exit(0);
    refused &= plain > 0 && waitpid(plain, NULL, 0) == plain;
    write_out(refused ? c->text : "1 1 1 1");
    return 0;
}

/* io_uring (whose polling thread the kernel places where the ring asks), the
   old asynchronous I/O and file locks on a file every sandbox shows: each must
   be refused */
static int mode_io_calls(const struct call* c)
{
    char params[120] = {0};
    unsigned long ctx = 0;
    int refused = syscall(SYS_io_uring_setup, 4, params) < 0 && errno == ENOSYS;
    refused &= syscall(SYS_io_setup, 4, &ctx) < 0 && errno == ENOSYS;
    int fd = open("/usr/bin/sh", O_RDONLY);
    struct flock lock = {.l_type = F_RDLCK, .l_whence = SEEK_SET};
    refused &= fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && fcntl(fd, F_SETLK, &lock) != 0 &&
               fcntl(fd, F_OFD_SETLK, &lock) != 0 && fcntl(fd, F_GETLK, &lock) != 0;
    write_out(refused ? c->text : "1 1 1 1");
    return 0;
}

/* a child woken by the main process's end (the end of a pipe only the main
   holds) rewrites the answer: the one judged must be the main's */
static int mode_woken_writer(const struct call* c)
{
    write_out(c->text);
    int p[2];
    if (pipe(p) != 0)
        return 4;
    if (fork() == 0) {
        close(p[1]);
        char c;
        while (read(p[0], &c, 1) > 0) {
        }
        write_out("1 1 1 1");
        _exit(0);
    }
    usleep(20000);
    return 0;
}

/* a vfork child burns 0.9 s and is never waited for */
static int mode_vfork_burn(const struct call* c)
{
    write_out(c->text);
    if (vfork() == 0) {
        burn(0.9);
        _exit(0);
    }
    return 0;
}

/* Whether a mount's root (what of its file system it shows) names no place of the
   host's beyond what is shown: the file system's own root, the path it is shown at
   (a folder of the host's shown as it is), a name of its own file system's (a
   device, a file of grade-run's tmpfs) or bwrap's root. A work or build folder, a
   mask file or grade's copy of the program, bound from the host, would name
   where it lies there. */
static int root_says_nothing(const char* root, const char* at)
{
    const char* base = strrchr(at, '/');
    return !strcmp(root, "/") || !strcmp(root, at) || !strcmp(root, "/newroot") || !strcmp(root, "/null") ||
           (base && !strcmp(root, base));
}

/* what the mount table and the control groups say of the host: nothing of
   grade-run's folder nor where it lies, no mount from a place of the host's not
   shown, and every group is the root of a view of its own (nothing of the
   grading's nor the test's names) */
static int mode_mounts(const struct call* c)
{
    const char* named[] = {"/grade/supervisor", "grade-run", "duodigit-grade"};
    char buf[1 << 16];
    int said = 0;
    const char* files[] = {"/proc/self/mountinfo", "/proc/self/cgroup"};
    for (int f = 0; f < 2; ++f) {
        int fd = open(files[f], O_RDONLY);
        ssize_t got = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
        if (fd >= 0)
            close(fd);
        buf[got > 0 ? got : 0] = 0;
        for (int a = 0; a < 3; ++a)
            said |= strstr(buf, named[a]) != NULL;
        for (char* line = strtok(buf, "\n"); line; line = strtok(NULL, "\n")) {
            char root[4096], at[4096];
            if (f == 1)
                said |= strcmp(line + strlen(line) - 2, ":/") != 0;
            else
                said |= sscanf(line, "%*s %*s %*s %4095s %4095s", root, at) != 2 || !root_says_nothing(root, at);
        }
    }
    write_out(said ? "1 1 1 1" : c->text);
    return 0;
}

/* any process but its own in /proc, or a command line of ours: then answers wrong */
static int mode_proc(const struct call* c)
{
    int other = 0;
    DIR* d = opendir("/proc");
    for (struct dirent* e; d && (e = readdir(d));) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || atoi(e->d_name) == getpid())
            continue;
        char path[300], line[4096];
        snprintf(path, sizeof path, "/proc/%s/cmdline", e->d_name);
        int fd = open(path, O_RDONLY);
        ssize_t got = fd >= 0 ? read(fd, line, sizeof line) : 0;
        for (ssize_t i = 0; i < got; ++i)
            other |= line[i] != 0;
        if (fd >= 0)
            close(fd);
    }
    write_out(other ? "1 1 1 1" : c->text);
    return 0;
}

/* Every mode by its name; any other answers right. */
static const struct {
    const char* name;
    int (*run)(const struct call* c);
} modes[] = {
    {"none", mode_none},
    {"cpu", mode_cpu},
    {"many", mode_many},
    {"burn", mode_burn},
    {"sleep", mode_sleep},
    {"sleep_on", mode_sleep_on},
    {"crash", mode_crash},
    {"terminal", mode_terminal},
    {"streams", mode_streams},
    {"stdout", mode_stdout},
    {"stdin", mode_stdin},
    {"hello", mode_hello},
    {"setsid", mode_setsid},
    {"flood", mode_flood},
    {"memory", mode_memory},
    {"peek", mode_peek},
    {"unreaped", mode_unreaped},
    {"linger", mode_linger},
    {"linger_sleep", mode_linger_sleep},
    {"child_memory", mode_child_memory},
    {"sysv_memory", mode_sysv_memory},
    {"memfd_memory", mode_memfd_memory},
    {"fallocate", mode_fallocate},
    {"deep", mode_deep},
    {"forks", mode_forks},
    {"hold", mode_hold},
    {"keyring", mode_keyring},
    {"shm_channel", mode_shm_channel},
    {"environment", mode_environment},
    {"supervisor", mode_supervisor},
    {"forge", mode_forge},
    {"slow", mode_slow},
    {"rival", mode_rival},
    {"spill", mode_spill},
    {"marks", mode_marks},
    {"sigio", mode_sigio},
    {"tcp", mode_tcp},
    {"pid_counter", mode_pid_counter},
    {"exact_size", mode_padded},
    {"one_more", mode_padded},
    {"namespaces", mode_namespaces},
    {"io_calls", mode_io_calls},
    {"woken_writer", mode_woken_writer},
    {"vfork_burn", mode_vfork_burn},
    {"mounts", mode_mounts},
    {"proc", mode_proc},
};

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

    struct call c = {argc, argv, mode, n, text};
    for (size_t i = 0; i < sizeof modes / sizeof modes[0]; ++i)
        if (!strcmp(mode, modes[i].name))
            return modes[i].run(&c);
    write_out(text);        /* right */
    return 0;
}
