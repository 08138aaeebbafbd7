/*
 * Works out which host folders a sandbox shows and finds our own names in them. The list is built
 * once and shared: bwrap_words turns it into mounts and links, while bound_folders picks out the
 * entries that are bound. ours_in scans just the folders it is given.
 */
#include "grader/grading/shown.h"

#include "grader/common/files.h"

#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// Every installed name of ours begins so: duodigit, duodigit-grade, libexec/duodigit.
constexpr const char* our_prefix = "duodigit";

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

} // namespace

const std::vector<shown_folder>& shown_folders()
{
    // Built on the first call and kept, so later changes on the host go unnoticed.
    static const std::vector<shown_folder> shown = [] {
        const std::string usr = "/usr";
        std::vector<shown_folder> found = {{usr + "/bin", "", true}};
        for (const char* dir : {"/usr/lib", "/usr/lib32", "/usr/lib64", "/usr/libx32", "/usr/libexec", "/usr/include"})
            if (exists(dir))
                found.push_back({dir, "", false});
        for (const char* dir : {"/lib", "/lib64", "/lib32", "/bin"}) {
            shown_folder f = {dir, "", false};
            char link[4096];
            // Yields -1 for a plain or absent folder, leaving f.link empty; bwrap_words then uses
            // --ro-bind-try, which tolerates absence.
            ssize_t n = ::readlink(dir, link, sizeof link - 1);
            std::string target = absolute(dir);
            // The added slash keeps /usrlocal from matching; a link reading usr/bin gives n = 7
            // and is stored as read, unresolved.
            if (n > 0 && target.compare(0, usr.size() + 1, usr + "/") == 0)
                f.link.assign(link, static_cast<std::size_t>(n));
            found.push_back(f);
        }
        return found;
    }();
    return shown;
}

std::vector<std::string> bound_folders()
{
    std::vector<std::string> bound;
    for (const shown_folder& f : shown_folders())
        if (f.link.empty())
            bound.push_back(f.path);
    return bound;
}

std::vector<std::string> ours_in(const std::vector<std::string>& folders)
{
    // read as they come, not listed and sorted: /usr/bin holds thousands of names
    std::vector<std::string> found;
    std::size_t prefix = std::strlen(our_prefix);
    // A folder that cannot be opened adds nothing, silently; subfolders are not entered.
    for (const std::string& folder : folders)
        if (DIR* d = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strncmp(e->d_name, our_prefix, prefix) == 0)
                    found.push_back(folder + "/" + e->d_name);
            ::closedir(d);
        }
    return found;
}
