#include "grader/grading/jury.h"

#include "grader/common/files.h"
#include "grader/grading/shown.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <utility>

namespace {

bool under(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

// Real paths, each found from its folder's where that is known already: a name
// that is not a link lies where its folder really is. Resolved whole, a path costs
// a look at every folder above it, and the jury's paths are many to a test.
struct resolver {
    std::map<std::string, std::string> known;     // path -> its real path, "" where none

    std::string real(const std::string& path)
    {
        if (auto it = known.find(path); it != known.end())
            return it->second;
        std::size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? "" : path.substr(slash + 1);
        auto folder = slash == std::string::npos || slash == 0 ? known.end() : known.find(path.substr(0, slash));
        struct stat st;
        std::string found;
        if (folder != known.end() && !folder->second.empty() && !name.empty() && name != "." && name != ".." &&
            ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            found = (folder->second == "/" ? "" : folder->second) + "/" + name;
        else
            found = absolute(path);
        known[path] = found;
        if (!found.empty())
            known.emplace(found, found);
        return found;
    }
};

} // namespace

std::vector<std::string> jury_beyond(const std::string& tests)
{
    std::vector<std::string> found = ours_in(bound_folders());
    resolver paths;
    paths.real(tests);
    for (int k : list_tests(tests)) {
        std::string real = paths.real(tests + "/" + std::to_string(k));
        if (real.empty())
            continue;
        found.push_back(real);
        for (const char* name : {"/duodigit.in", "/duodigit.ok"})
            if (std::string file = paths.real(real + name); !file.empty())
                found.push_back(file);
        // and the folder that holds it, where a link leads elsewhere: a copy of the
        // whole set, as a rule
        if (std::string holder = real.substr(0, real.rfind('/')); !holder.empty() &&
            std::find(found.begin(), found.end(), holder) == found.end())
            found.push_back(holder);
    }
    return found;
}

std::vector<std::string> jury_views(const std::vector<std::string>& jury, const std::vector<std::string>& shown)
{
    // each shown folder resolved once, not once for every path of the jury's
    std::vector<std::pair<std::string, std::string>> targets;     // folder, where it leads
    for (const std::string& folder : shown)
        if (std::string target = absolute(folder); !target.empty())
            targets.emplace_back(folder, target);
    std::vector<std::string> views;
    resolver paths;
    for (const std::string& path : jury) {
        std::string real = paths.real(path);
        if (real.empty())
            continue;
        for (const auto& [folder, target] : targets) {
            if (!under(real, target))
                continue;
            std::string view = folder + real.substr(target.size());
            if (std::find(views.begin(), views.end(), view) == views.end())
                views.push_back(view);
        }
    }
    // a folder masked hides what lies below it: masking that too would fail
    return outermost(views);
}

std::vector<std::string> outermost(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> outer;
    for (const std::string& v : paths)
        if (outer.empty() || !under(v, outer.back()))
            outer.push_back(v);
    return outer;
}

std::vector<std::string> mask_words(const std::vector<std::string>& views)
{
    // bound read-only, so without devices: opening it fails as a file of mode 000 does
    const std::string device = "/dev/null";
    std::vector<std::string> words;
    for (const std::string& view : views) {
        struct stat st;
        if (::stat(view.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            words.insert(words.end(), {"--perms", "0000", "--tmpfs", view, "--remount-ro", view});
        else
            words.insert(words.end(), {"--ro-bind", device, view});
    }
    return words;
}
