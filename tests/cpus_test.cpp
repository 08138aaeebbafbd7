// How many gradings a contest runs at once by default, from the topology files of
// machines with and without sibling threads.
#include "grader/common/cpus.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder of topology files, as the kernel's under /sys/devices/system/cpu.
struct fake_sysfs {
    fs::path root = fs::temp_directory_path() / ("cpus_test-" + std::to_string(::getpid()));
    fake_sysfs() { fs::remove_all(root); }
    ~fake_sysfs() { fs::remove_all(root); }
    fake_sysfs(const fake_sysfs&) = delete;
    fake_sysfs& operator=(const fake_sysfs&) = delete;

    // One CPU's files; a field left empty is a file the kernel did not write.
    void add(int cpu, const std::string& siblings, const std::string& package, const std::string& core)
    {
        fs::path topo = root / ("cpu" + std::to_string(cpu)) / "topology";
        fs::create_directories(topo);
        for (const auto& [file, text] : {std::pair{"thread_siblings_list", siblings},
                                         std::pair{"physical_package_id", package}, std::pair{"core_id", core}})
            if (!text.empty())
                std::ofstream(topo / file) << text << "\n";
    }
};

struct machine {
    const char* name;
    std::vector<std::vector<std::string>> cpus;   // siblings, package, core of CPU 0, 1, ...
    std::vector<int> ours;                        // the CPUs we may use
    int cores, jobs;
};

TEST(DefaultJobs, OnePerPhysicalCoreLessOne)
{
    const machine machines[] = {
        {"one thread per core", {{"0", "0", "0"}, {"1", "0", "1"}, {"2", "0", "2"}, {"3", "0", "3"}},
         {0, 1, 2, 3}, 4, 3},
        // threads numbered as Intel does, the siblings of core n at n and n + 4
        {"two threads per core",
         {{"0,4", "0", "0"}, {"1,5", "0", "1"}, {"2,6", "0", "2"}, {"3,7", "0", "3"},
          {"0,4", "0", "0"}, {"1,5", "0", "1"}, {"2,6", "0", "2"}, {"3,7", "0", "3"}},
         {0, 1, 2, 3, 4, 5, 6, 7}, 4, 3},
        {"two threads per core, numbered side by side", {{"0-1", "0", "0"}, {"0-1", "0", "0"},
         {"2-3", "0", "1"}, {"2-3", "0", "1"}}, {0, 1, 2, 3}, 2, 1},
        {"only both threads of one core allowed", {{"0,2", "0", "0"}, {"1,3", "0", "1"}, {"0,2", "0", "0"},
         {"1,3", "0", "1"}}, {0, 2}, 1, 1},
        // the same core number in two packages is two cores
        {"two packages, no siblings file", {{"", "0", "0"}, {"", "0", "1"}, {"", "1", "0"}, {"", "1", "1"}},
         {0, 1, 2, 3}, 4, 3},
        {"no topology files at all", {{"", "", ""}, {"", "", ""}, {"", "", ""}}, {0, 1, 2}, 3, 2},
        {"one CPU", {{"0", "0", "0"}}, {0}, 1, 1},
    };
    for (const machine& m : machines) {
        SCOPED_TRACE(m.name);
        fake_sysfs sysfs;
        for (std::size_t c = 0; c < m.cpus.size(); ++c)
            sysfs.add(static_cast<int>(c), m.cpus[c][0], m.cpus[c][1], m.cpus[c][2]);
        EXPECT_EQ(physical_cores(m.ours, sysfs.root), m.cores);
        EXPECT_EQ(default_jobs(m.ours, sysfs.root), m.jobs);
    }
}

} // namespace
