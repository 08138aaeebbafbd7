#include "grader/contest/temp.h"

#include "grader/grading/compile.h"     // source_most, compile_output
#include "grader/grading/locate.h"

#include <cstdlib>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// What one grading keeps there at most: what its compiler made, carried back from
// the build's own tmpfs (no more than its memory limit let it write there, as the
// pages are counted to it); beside it two copies of its source (the contest's and
// the build folder's) and the program's copy that the tests run; each test's
// output kept after the test (one more than --fsize); its inputs, folders and
// grade's captured output within the slack. A source that makes its compiler write
// without end meets its own limit, never the machine's memory nor another
// grading's room.
constexpr int most_tests = 10;
constexpr double mib = 1 << 20;
constexpr double copies_mib = (2 * static_cast<double>(source_most) + static_cast<double>(compile_output)) / mib;
constexpr double slack_mib = 16;
constexpr std::size_t inodes_a_grading = 4096;

} // namespace

bool open_contest_temp(contest_temp& t, std::size_t jobs, const options& single)
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    // What we mount stays ours; what the host mounts later still reaches us. Should
    // that not hold, nothing is mounted: it would show on the host.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        return false;
    std::string dir = temp_root() + "/duodigit-contest-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr)
        return false;
    double each = single.compile_mem_mib + copies_mib + most_tests * (single.fsize_mib + 1) + slack_mib;
    std::string size = "mode=0711,size=" + std::to_string(static_cast<unsigned long long>(each * static_cast<double>(jobs))) +
                       "m,nr_inodes=" + std::to_string(inodes_a_grading * jobs);
    // 0711 as a work folder is: the contestant's user passes through to its own
    if (::mount("grade-temp", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0) {
        ::rmdir(dir.c_str());
        return false;
    }
    t.dir = dir;
    ::setenv("TMPDIR", dir.c_str(), 1);
    return true;
}

contest_temp::~contest_temp()
{
    if (dir.empty())
        return;
    // what a grading cut off left there goes with the tmpfs; the folder under it is
    // empty on the host, which never saw the tmpfs
    ::umount2(dir.c_str(), MNT_DETACH);
    ::rmdir(dir.c_str());
}
