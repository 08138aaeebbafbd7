/*
 * Turns a contest folder into a list of contestants sorted by name, each with one source to grade
 * or a problem that says why there is none. find_contestants first groups the source files by
 * contestant, named after a subfolder or after a file without its extension, then judges each
 * group by its size. source_extension decides in both places what counts as a source. Only a
 * contest folder that cannot be opened makes the search fail.
 */
#include "grader/roster.h"

#include "grader/languages.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Entry names of a folder, hidden ones (".", "..", ".git", editor files) left out.
bool list_names(const std::string& dir, std::vector<std::string>& names)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return false;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    ::closedir(d);
    // readdir gives names in no set order, and find_contestants relies on this one where it adds a
    // folder's prefix.
    std::sort(names.begin(), names.end());
    return true;
}

bool is_file(const std::string& path)
{
    // stat follows links, so a link to a regular file counts as one, and a dangling link as
    // neither file nor folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ", ") + p;
    return text;
}

} // namespace

std::string source_extension(const std::string& file_name)
{
    const language* l = language_of_file(file_name);
    if (l == nullptr)
        return "";
    for (const std::string& ext : l->extensions) {
        // This wraps round when the extension is longer than the name, so at is used only after
        // the size test. The ending is returned as the file spells it: "ana.CPP" gives ".CPP" for
        // ".cpp".
        std::size_t at = file_name.size() - ext.size();
        if (file_name.size() > ext.size() && ::strcasecmp(file_name.c_str() + at, ext.c_str()) == 0)
            return file_name.substr(at);
    }
    return "";
}

bool usable_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool find_contestants(const std::string& dir, std::vector<contestant>& found, std::vector<std::string>& ignored,
                      std::string& why)
{
    std::vector<std::string> names;
    if (!list_names(dir, names)) {
        why = "cannot read the contest folder " + dir;
        return false;
    }
    // Every source file of each name; "ana/" and "ana.c" side by side are one
    // contestant with two sources, not two contestants.
    std::map<std::string, std::vector<std::string>> sources;    // name -> shown paths
    std::map<std::string, std::string> paths;                   // shown path -> full path
    for (const std::string& entry : names) {
        std::string path = dir + "/" + entry;
        if (is_folder(path)) {
            std::vector<std::string> inside;
            list_names(path, inside);
            // Made even when no source lies inside, so that the folder still shows up, as a
            // contestant with no source.
            std::vector<std::string>& own = sources[entry];
            for (const std::string& file : inside)
                if (!source_extension(file).empty() && is_file(path + "/" + file)) {
                    own.push_back(file);
                    paths[entry + "/" + file] = path + "/" + file;
                }
            // own must hold nothing but this folder's files here, or others would get the prefix
            // too. The sorted names see to it: "ana" comes before "ana.c".
            for (std::string& file : own)
                file = entry + "/" + file;
        } else if (std::string ext = source_extension(entry); !ext.empty() && is_file(path)) {
            sources[entry.substr(0, entry.size() - ext.size())].push_back(entry);
            paths[entry] = path;
        } else {
            ignored.push_back(entry);
        }
    }
    found.clear();
    for (auto& [name, files] : sources) {
        contestant c;
        c.name = name;
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            c.problem = "no source";
        } else if (files.size() > 1) {
            // a folder's own files are named without the folder, as the contestant knows them
            std::vector<std::string> shown = files;
            // With "ana.c" beside "ana/main.c" the prefix stays on, as it tells the two apart.
            bool inside = std::all_of(files.begin(), files.end(), [&](const std::string& f) {
                return f.compare(0, name.size() + 1, name + "/") == 0;
            });
            if (inside)
                for (std::string& f : shown)
                    f.erase(0, name.size() + 1);
            c.problem = "several sources: " + joined(shown);
        } else {
            c.source = paths[files[0]];
            struct stat st;
            if (::stat(c.source.c_str(), &st) == 0 && st.st_size == 0) {
                c.problem = "empty source: " + files[0];
                c.source.clear();
            }
        }
        found.push_back(c);
    }
    return true;
}

std::string escaped_name(const std::string& name)
{
    std::string shown;
    for (unsigned char ch : name) {
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable; a newline becomes
        // \x0a.
        if (ch < 0x20 || ch == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", ch);
            shown += esc;
        } else {
            shown += static_cast<char>(ch);
        }
    }
    return shown;
}
