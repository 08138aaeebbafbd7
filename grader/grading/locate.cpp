#include "grader/grading/locate.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The folder of the running executable, links resolved; "" when /proc is missing.
std::string executable_folder()
{
    char path[4096];
    ssize_t got = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (got <= 0)
        return "";
    std::string exe(path, static_cast<std::size_t>(got));
    return exe.substr(0, exe.rfind('/'));
}

// The source tree a build tree was made from, as its CMake cache names it; "" when none.
std::string source_tree(const std::string& build)
{
    std::ifstream cache(build + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return "";
}

bool executable(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

parts locate_parts()
{
    std::string bin = executable_folder();
    // Relative to bin/, from the install directories the build was configured with;
    // the checker under its installed name.
    parts installed = {bin + "/" GRADE_INSTALLED_CHECKER, bin + "/" GRADE_LIBEXEC_FROM_BIN "/grade-run",
                       bin + "/" GRADE_DATA_FROM_BIN "/testset", {}};
    // grade in grader/, beside grade-run; the checker and the staged test set one up.
    parts built = {bin + "/../checker/checker", bin + "/grade-run", bin + "/../testset", {}};
    // None of it may be shown to the contestant: the reference solver answers every test.
    if (executable(installed.runner) || !executable(built.runner)) {
        // our commands, all named with the project's prefix: the reference solver among them
        if (DIR* d = ::opendir(bin.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strncmp(e->d_name, "duodigit", 8) == 0)
                    installed.own.push_back(bin + "/" + e->d_name);
            ::closedir(d);
        }
        installed.own.insert(installed.own.end(), {installed.runner.substr(0, installed.runner.rfind('/')),
                                                   installed.tests.substr(0, installed.tests.rfind('/'))});
        return installed;
    }
    built.own = {bin + "/.."};
    if (std::string tree = source_tree(bin + "/.."); !tree.empty())
        built.own.push_back(tree);
    return built;
}

std::string temp_root()
{
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != 0 ? dir : "/tmp";
}

std::string find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(full.c_str(), X_OK) == 0)
            return full;
    }
    return "";
}
