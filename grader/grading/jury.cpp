#include "grader/grading/jury.h"

#include "grader/common/files.h"
#include "grader/grading/shown.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace {

bool under(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

} // namespace

std::vector<std::string> jury_beyond(const std::string& tests)
{
    std::vector<std::string> found = ours_in(bound_folders());
    for (int k : list_tests(tests)) {
        std::string folder = tests + "/" + std::to_string(k), real = absolute(folder);
        if (real.empty())
            continue;
        found.push_back(real);
        // a file in the real folder is where it is unless it is a link itself: the
        // whole path resolved again costs a look at every folder above it, per file
        for (const char* name : {"/duodigit.in", "/duodigit.ok"}) {
            std::string file = real + name;
            struct stat st;
            if (::lstat(file.c_str(), &st) != 0)
                continue;
            if (S_ISLNK(st.st_mode))
                file = absolute(file);
            if (!file.empty())
                found.push_back(file);
        }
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
    for (const std::string& path : jury) {
        std::string real = absolute(path);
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
