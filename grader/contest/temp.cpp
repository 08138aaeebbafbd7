#include "grader/contest/temp.h"

#include "grader/grading/locate.h"

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

bool open_contest_temp(contest_temp& t)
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
    // 0711 as a work folder is: the contestant's user passes through to its own
    if (::mount("grade-temp", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0711") != 0) {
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
