// grade-run: the supervisor of the contestant's runs. It serves one test per line
// that grade writes on command_fd and answers each on report_fd (grader/common/protocol.h):
//
//   grade-run --serve LIMIT-WORDS -- PROGRAM [ARGS...]
//   grade-run --serve --build LIMIT-WORDS -- COMPILER [ARGS...] --tests LIMIT-WORDS -- PROGRAM [ARGS...]
//                            the build's one run first, then the tests, in one sandbox
//   grade-run --probe        exits 0: the grader asking whether a sandbox can start us
//
// Each test: a fresh tmpfs as the work folder, control groups for the whole process
// tree, the contestant's own user, no keyring, an empty environment; afterwards every
// process of the test killed, its SysV IPC objects removed and its groups and disk
// thrown away.
#include "grader/common/cpusets.h"
#include "grader/common/protocol.h"
#include "grader/run/command_line.h"
#include "grader/run/seccomp_filter.h"
#include "grader/run/serve.h"
#include "grader/run/own_folder.h"
#include "grader/run/own_program.h"
#include "grader/run/world.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <vector>

namespace {

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: grade-run --serve [--build LIMITS -- COMPILER [ARGS...] --tests] LIMITS -- PROGRAM "
                         "[ARGS...] | grade-run --probe\n");
    std::exit(2);
}

// How many CPUs a run may use at once: the grading's, or where none are named ours.
int cpus_a_run_may_use(const run_setup& setup)
{
    std::vector<int> cpus;
    std::string bad;
    if (!setup.cpus.empty() && parse_cpu_list(setup.cpus, cpus, bad))
        return static_cast<int>(cpus.size());
    cpu_set_t mine;
    CPU_ZERO(&mine);
    return ::sched_getaffinity(0, sizeof mine, &mine) == 0 ? std::max(1, CPU_COUNT(&mine)) : CPU_SETSIZE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0)
        return 0;
    if (argc < 3 || std::strcmp(argv[1], "--serve") != 0)
        usage();
    serving build, sv;
    own_program program;
    if (!read_serve_words(argc - 2, argv + 2, build, sv))
        usage();
    if (::fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(command_fd, F_SETFD, FD_CLOEXEC) != 0)
        usage();
    // The contestant may share our user (not root): then it must not reach our
    // descriptors or memory through /proc.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    keep_command_line(argc, argv);      // argv[argc - 1] stays as it was
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    std::signal(SIGPIPE, SIG_IGN);
    sv.cpus = cpus_a_run_may_use(sv.setup);
    sv.env = run_env(sv.setup);
    if (sv.setup.own_sandbox) {
        sv.filter = build.filter = assemble_rules(contestant_rules(world_init_pid, world_contestant_pid, true));
        // grade-run lies in its own folder: out of every test's sight, it is reached
        // through descriptors from now on, and so is its copy of the program, shown
        // in place of grade's
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0), folder = path.substr(0, path.rfind('/')), why;
        if (!sv.setup.own_program.empty() &&
            !take_program(sv.setup.own_program, folder + "/" + own_program_folder, program, why))
            sv.fault = build.fault = why;
        std::vector<std::string> groups;
        for (run_setup* s : {&sv.setup, &build.setup})
            groups.insert(groups.end(), {s->memory_group, s->pids_group, s->cpu_group, s->cpuset_group});
        if (!leave_own_folder(folder, groups, why)) {
            record_fault(sv.fault, why);
            record_fault(build.fault, why);
        }
        for (run_setup* s : {&sv.setup, &build.setup})
            for (std::string* group : {&s->memory_group, &s->pids_group, &s->cpu_group, &s->cpuset_group})
                *group = reached(*group);
    }
    std::string pending;
    if (build.program != nullptr) {
        build.cpus = cpus_a_run_may_use(build.setup);
        build.env = run_env(build.setup);
        if (!serve(build, pending, 1))
            return 0;
        // a fault found before the build stays the first
        record_fault(sv.fault, unmount_all(build.setup.unmount));
    }
    serve(sv, pending, -1, sv.setup.own_program.empty() ? nullptr : &program);
    return 0;
}

