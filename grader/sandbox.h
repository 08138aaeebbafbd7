// Running one contestant program: in bubblewrap when it can be had, under limits
// always, and with nothing it started left behind afterwards.
#pragma once
#include <string>
#include <vector>

struct limits {
    long long cpu_ms;
    long long wall_ms;
    unsigned long long mem_bytes;
    unsigned long long fsize_bytes;
};

// What grade-run measured of the contestant alone.
struct measured {
    bool reported = false;       // grade-run said anything at all
    int status = 0;              // as from waitpid
    long long cpu_us = 0;
    long long wall_us = 0;
    long maxrss_kib = 0;
    bool timed_out = false;
    int exec_errno = 0;          // the program could not be started
};

enum class isolation { bubblewrap, none };

// Makes the grader the reaper of every orphan below it.
void become_subreaper();

// bubblewrap when bwrap exists and may make namespaces here; why says otherwise.
isolation probe_isolation(const std::string& runner, std::string& why);

// Runs program in work (an absolute path) under lim and returns what was measured.
measured run_contestant(isolation iso, const std::string& runner, const std::string& work,
                        const std::vector<std::string>& program, const limits& lim);

// Full path of an executable found on PATH, or "".
std::string find_on_path(const std::string& name);
