#include "grader/run/carried.h"

#include "grader/common/files.h"
#include "grader/common/protocol.h"
#include "grader/run/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// grade's folder of dir's name: out of sight by now (own_folder.h), reached through
// its descriptor.
std::string grades(const std::string& carried, const std::string& dir)
{
    return reached(carried) + dir.substr(dir.rfind('/'));
}

// Every regular file at the top of from, copied into to, but those to holds already
// where kept: what else lies there stays as it was.
bool copy_files(const std::string& from, const std::string& to, long owner, bool kept, std::string& why)
{
    for (const std::string& name : folder_entries(from)) {
        std::string source = from + "/" + name, copy = to + "/" + name;
        struct stat st;
        if (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (kept && ::lstat(copy.c_str(), &st) == 0))
            continue;
        if (!copy_whole(source, copy, st.st_mode & 0777, program_most) ||
            (owner >= 0 && ::chown(copy.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)) != 0)) {
            why = system_error("cannot carry " + name + " of the build's folder");
            return false;
        }
    }
    return true;
}

} // namespace

bool carry_in(const std::string& carried, const std::string& dir, long owner, std::string& why)
{
    if (::mkdir(dir.c_str(), 0755) != 0 ||
        (owner >= 0 && ::chown(dir.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)) != 0)) {
        why = system_error("cannot make the build's folder " + dir);
        return false;
    }
    return copy_files(grades(carried, dir), dir, owner, false, why);
}

bool carry_back(const std::string& carried, const std::string& dir, std::string& why)
{
    // grade's own files (the source) stay grade's, whatever became of their copies
    return copy_files(dir, grades(carried, dir), -1, true, why);
}
