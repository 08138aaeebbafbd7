// Running the contestant program: inside one bubblewrap sandbox for the whole grading
// when it can be had, under limits always, and with nothing it started left behind
// after each test.
#pragma once
#include <string>
#include <sys/types.h>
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
    std::string out, err;        // the first bytes of its standard output and error
};

enum class isolation { bubblewrap, none };

struct sandbox {
    isolation iso = isolation::none;
    std::string runner;                 // grade-run
    std::string base;                   // holds one work folder per test
    std::vector<std::string> program;   // the submission and its arguments
    std::string name = "program";       // the submission's file name inside the sandbox
    std::vector<std::string> interpreter;   // words before it, from the sandbox's /usr
    limits lim{};
    pid_t pid = -1;                     // the running sandbox, if any
    int commands = -1, reports = -1;    // pipes to and from grade-run inside it
    std::string pending;                // report text read past the last line
};

// Makes the grader the reaper of every orphan below it.
void become_subreaper();

// bubblewrap when bwrap exists and may make namespaces here; why says otherwise.
isolation probe_isolation(const std::string& runner, std::string& why);

// Runs the program in base/name, a folder the caller has made.
measured run_test(sandbox& box, const std::string& name);

// One run of command (its first word from /usr/bin) in the folder dir, which it sees
// as its current folder and may write, under lim, in a sandbox of its own when iso
// says so; binds are host files shown read-only at the same path. For compilers.
measured run_once(isolation iso, const std::string& runner, const limits& lim, const std::string& dir,
                  const std::vector<std::string>& binds, const std::vector<std::string>& command);

// Ends the sandbox, if one runs.
void stop_sandbox(sandbox& box);

// Full path of an executable found on PATH, or "".
std::string find_on_path(const std::string& name);
