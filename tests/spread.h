// For the tests of gradings whose tests spread over several CPUs (--test-jobs, a
// contest's idle CPUs): the CPUs to give, and what a grading measured taken out of
// its result document, so that two gradings of one program compare whole.
#pragma once
#include "grader/common/cpus.h"

#include <nlohmann/json.hpp>

#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

// Up to most of the CPUs we may run on, the highest first.
inline std::vector<int> our_cpus(std::size_t most)
{
    cpu_set_t ours;
    CPU_ZERO(&ours);
    ::sched_getaffinity(0, sizeof ours, &ours);
    std::vector<int> cpus;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cpus.size() < most; --cpu)
        if (CPU_ISSET(cpu, &ours))
            cpus.push_back(cpu);
    return cpus;
}

// The CPUs a test pins its gradings to, held while it runs through the marks a
// contest takes its CPUs by: no contest of a test beside it runs a grading there
// meanwhile, and two tests that pin take them in turn. Each waits for its CPUs in
// the one order, highest first, so neither holds one the other waits for. A
// contest of the test's own that must claim or lend these CPUs keeps its marks in
// a folder of its own (own_cpu_marks in contest_test.cpp).
struct held_cpus {
    std::vector<int> cpus;
    std::vector<int> marks;
    explicit held_cpus(std::vector<int> chosen) : cpus(std::move(chosen))
    {
        for (int cpu : cpus)
            if (int mark = wait_for_cpu(cpu); mark >= 0)
                marks.push_back(mark);
    }
    ~held_cpus()
    {
        for (int mark : marks)
            ::close(mark);
    }
    held_cpus(const held_cpus&) = delete;
    held_cpus& operator=(const held_cpus&) = delete;
};

// "5,3" for --cpus.
inline std::string cpu_words(const std::vector<int>& cpus)
{
    std::string list;
    for (int cpu : cpus) {
        if (!list.empty())
            list += ',';
        list += std::to_string(cpu);
    }
    return list;
}

// What tests/sources/cpu_spread.c writes on standard error pinned to cpu alone.
inline std::string pinned_line(int cpu)
{
    std::string n = std::to_string(cpu);
    return "cpu " + n + " of " + n + "\n";
}

// The document without its times, memory, first lines of standard error (where
// each test ran) and results folder.
inline nlohmann::json measures_aside(nlohmann::json doc)
{
    for (const char* key : {"started", "ended", "graded_at", "out"})
        doc.erase(key);
    if (doc["compile"].is_object())
        for (const char* key : {"cpu_s", "wall_s"})
            doc["compile"].erase(key);
    if (doc["tests"].is_array())
        for (nlohmann::json& test : doc["tests"]) {
            for (const char* key : {"cpu_s", "wall_s", "mem_kib", "stderr"})
                test.erase(key);
            // how many runs stays: each run's times go
            if (test["runs"].is_array())
                test["runs"] = test["runs"].size();
        }
    return doc;
}
