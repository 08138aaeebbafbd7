/*
 * Keeps the mounts below a folder usable after the folder itself is unmounted. leave_own_folder
 * runs first: it reads the mount table, opens a descriptor on each mount it keeps and then
 * detaches the folder. The two lists it fills are what reached and held_fds answer from; before it
 * has run, reached returns every path unchanged.
 */
#include "grader/run/own_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace {

// Above every descriptor a child is given at a number of its own (grade-run's
// pipes, the test's init's): the held ones keep theirs in the child.
constexpr int held_from = 200;

std::vector<std::pair<std::string, int>> held;     // mount point, its descriptor
std::vector<int> held_numbers;

// Strictly below: the folder itself does not count, nor does a sibling sharing its prefix, so
// /a/bc is not under /a/b.
bool under(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

bool leave_own_folder(const std::string& folder, const std::vector<std::string>& given, std::string& why)
{
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, at;
        fields >> id >> parent >> device >> root >> at;
        if (!under(at, folder) || at == program)
            continue;
        int fd = ::open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Takes the lowest free number from held_from up; the low one from open is closed either
        // way.
        int high = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, held_from) : -1;
        if (fd >= 0)
            ::close(fd);
        if (high < 0) {
            why = "cannot hold " + at + ": " + std::strerror(errno);
            return false;
        }
        held.emplace_back(at, high);
        for (const std::string& path : given)
            if (path == at || under(path, at)) {
                held_numbers.push_back(high);
                break;
            }
    }
    // Must follow the loop, since these paths stop resolving here. MNT_DETACH works though the
    // held descriptors keep the mounts busy.
    if (::umount2(folder.c_str(), MNT_DETACH) != 0) {
        why = "cannot take " + folder + " out of sight: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string reached(const std::string& path)
{
    // With /f/w held at 200, /f/w/x becomes /proc/self/fd/200/x.
    for (const auto& [at, fd] : held)
        if (path == at || under(path, at))
            return "/proc/self/fd/" + std::to_string(fd) + path.substr(at.size());
    return path;
}

const std::vector<int>& held_fds()
{
    return held_numbers;
}
