#include "grader/grading/jury.h"

#include "grader/common/files.h"
#include "grader/grading/shown.h"

#include <algorithm>
#include <sys/stat.h>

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
        std::string folder = tests + "/" + std::to_string(k);
        for (const std::string& path : {folder, folder + "/duodigit.in", folder + "/duodigit.ok"})
            if (std::string real = absolute(path); !real.empty())
                found.push_back(real);
        // and the folder that holds it, where a link leads elsewhere: a copy of the
        // whole set, as a rule
        if (std::string real = absolute(folder); real.rfind('/') > 0)
            found.push_back(real.substr(0, real.rfind('/')));
    }
    return found;
}

std::vector<std::string> jury_views(const std::vector<std::string>& jury, const std::vector<std::string>& shown)
{
    std::vector<std::string> views;
    for (const std::string& path : jury) {
        std::string real = absolute(path);
        if (real.empty())
            continue;
        for (const std::string& folder : shown) {
            std::string target = absolute(folder);
            if (target.empty() || !under(real, target))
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
