#include "grader/locate.h"

#include <cstdlib>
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
                       bin + "/" GRADE_DATA_FROM_BIN "/testset"};
    // grade in grader/, beside grade-run; the checker and the staged test set one up.
    parts built = {bin + "/../checker/checker", bin + "/grade-run", bin + "/../testset"};
    if (executable(installed.runner) || !executable(built.runner))
        return installed;
    return built;
}

std::string temp_root()
{
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != 0 ? dir : "/tmp";
}
