#include "grader/publish/roster.h"

#include "grader/grading/compile.h"     // source_most
#include "grader/grading/languages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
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
    std::sort(names.begin(), names.end());
    return true;
}

bool is_file(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What an entry is itself, a link never followed.
enum class entry_kind { other, file, folder, link };

entry_kind kind_of(const std::string& path, struct stat& st)
{
    if (::lstat(path.c_str(), &st) != 0)
        return entry_kind::other;
    return S_ISLNK(st.st_mode) ? entry_kind::link : S_ISREG(st.st_mode) ? entry_kind::file
         : S_ISDIR(st.st_mode) ? entry_kind::folder : entry_kind::other;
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

namespace {

static_assert(source_most == 64u << 20, "large_source says the limit in words");

constexpr int deepest = 4;          // folders below a contestant's searched for a misplaced source
constexpr std::size_t named_most = 3;   // of the files a problem names

// Sources of a known language below the top of folder, shown from it ("src/main.c").
void sources_below(const std::string& folder, const std::string& shown, int depth, std::vector<std::string>& found)
{
    std::vector<std::string> inside;
    if (depth > deepest || !list_names(folder, inside))
        return;
    for (const std::string& entry : inside) {
        std::string path = folder + "/" + entry, as_shown = shown.empty() ? entry : shown + "/" + entry;
        if (is_folder(path))
            sources_below(path, as_shown, depth + 1, found);
        else if (!shown.empty() && !source_extension(entry).empty() && is_file(path))
            found.push_back(as_shown);
    }
}

std::string first_few(const std::vector<std::string>& files)
{
    std::vector<std::string> some(files.begin(), files.begin() + static_cast<long>(std::min(files.size(), named_most)));
    return joined(some) + (files.size() > named_most ? ", ..." : "");
}

// What the contest folder holds, by contestant. "ana/" and "ana.c" side by side
// are one contestant with two sources, not two contestants.
struct contest_entries {
    std::map<std::string, std::vector<std::string>> sources;    // name -> shown paths
    std::map<std::string, std::vector<std::string>> other;      // name -> files in languages not graded
    std::map<std::string, std::string> paths;                   // shown path -> full path
    std::map<std::string, std::string> folders;                 // name -> its folder, when it is one
    std::map<std::string, struct stat> found_as;                // full path -> the source as found
    std::set<std::string> links;                                // shown paths that are links
};

// The files at the top of contestant entry's folder at path.
void take_folder(const std::string& entry, const std::string& path, contest_entries& e)
{
    std::vector<std::string> inside;
    list_names(path, inside);
    std::vector<std::string>& own = e.sources[entry];
    e.folders[entry] = path;
    for (const std::string& file : inside) {
        struct stat in;
        entry_kind k = kind_of(path + "/" + file, in);
        if (k == entry_kind::link && !source_extension(file).empty()) {
            own.push_back(file);
            e.links.insert(entry + "/" + file);
        } else if (k != entry_kind::file) {
            continue;
        } else if (!source_extension(file).empty()) {
            own.push_back(file);
            e.paths[entry + "/" + file] = path + "/" + file;
            e.found_as[path + "/" + file] = in;
        } else if (!ungraded_extension(file).empty()) {
            e.other[entry].push_back(file);
        }
    }
    for (std::string& file : own)
        file = entry + "/" + file;
}

// One entry of the contest folder dir: a contestant's folder or source, or one left out.
void take_entry(const std::string& dir, const std::string& entry, contest_entries& e,
                std::vector<std::string>& ignored)
{
    std::string path = dir + "/" + entry, ext = source_extension(entry);
    struct stat st;
    entry_kind kind = kind_of(path, st);
    if (kind == entry_kind::folder) {
        take_folder(entry, path, e);
    } else if (kind == entry_kind::link && (!ext.empty() || is_folder(path))) {
        // named as a source, or a folder's stand-in: a contestant, with nothing to grade
        e.sources[ext.empty() ? entry : entry.substr(0, entry.size() - ext.size())].push_back(entry);
        e.links.insert(entry);
    } else if (kind == entry_kind::file && !ext.empty()) {
        e.sources[entry.substr(0, entry.size() - ext.size())].push_back(entry);
        e.paths[entry] = path;
        e.found_as[path] = st;
    } else if (std::string ext = ungraded_extension(entry); !ext.empty() && is_file(path)) {
        std::string name = entry.substr(0, entry.size() - ext.size());
        e.sources[name];      // a contestant, though there is nothing to grade
        e.other[name].push_back(entry);
    } else {
        ignored.push_back(entry);
    }
}

// Contestant name with its sources files (sorted): its one source, or its problem.
contestant contestant_of(const std::string& name, const std::vector<std::string>& files, contest_entries& e)
{
    contestant c;
    c.name = name;
    if (std::any_of(files.begin(), files.end(), [&](const std::string& f) { return e.links.count(f) > 0; })) {
        c.problem = std::string(linked_source.en);
    } else if (files.empty() && e.other.count(name) != 0) {
        c.problem = std::string(unsupported_language.en) + first_few(e.other[name]) + std::string(known_ones.en) +
                    known_extensions() + ")";
    } else if (files.empty()) {
        std::vector<std::string> deeper;
        if (e.folders.count(name) != 0)
            sources_below(e.folders[name], "", 0, deeper);
        c.problem = deeper.empty() ? std::string(no_source.en) : std::string(not_at_top.en) + first_few(deeper) + ")";
    } else if (files.size() > 1) {
        // a folder's own files are named without the folder, as the contestant knows them
        std::vector<std::string> shown = files;
        bool inside = std::all_of(files.begin(), files.end(), [&](const std::string& f) {
            return f.compare(0, name.size() + 1, name + "/") == 0;
        });
        if (inside)
            for (std::string& f : shown)
                f.erase(0, name.size() + 1);
        c.problem = std::string(several_sources.en) + joined(shown);
    } else {
        c.source = e.paths[files[0]];
        c.shown = files[0];
        const struct stat& st = e.found_as[c.source];
        c.device = st.st_dev;
        c.inode = st.st_ino;
        if (st.st_size == 0 || static_cast<std::uint64_t>(st.st_size) > source_most) {
            c.problem = std::string(st.st_size == 0 ? empty_source.en : large_source.en) + files[0];
            c.source.clear();
        }
    }
    return c;
}

} // namespace

bool find_contestants(const std::string& dir, std::vector<contestant>& found, std::vector<std::string>& ignored,
                      std::string& why)
{
    std::vector<std::string> names;
    if (!list_names(dir, names)) {
        int error = errno;
        struct stat st;
        why = ::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)
                  ? "not a folder: " + dir
                  : "cannot read the contest folder " + dir + ": " + std::strerror(error);
        return false;
    }
    contest_entries e;
    for (const std::string& entry : names)
        take_entry(dir, entry, e, ignored);
    found.clear();
    for (auto& [name, files] : e.sources) {
        std::sort(files.begin(), files.end());
        found.push_back(contestant_of(name, files, e));
    }
    return true;
}

std::string problem_in_romanian(const std::string& problem)
{
    std::string text = problem;
    // the longer first: "no source" begins "no source at the top"
    for (const words::phrase& w :
         {not_at_top, several_sources, empty_source, large_source, unsupported_language, no_source, linked_source})
        if (text.starts_with(w.en)) {
            text.replace(0, std::strlen(w.en), w.ro);
            break;
        }
    if (std::size_t at = text.find(known_ones.en); at != std::string::npos)
        text.replace(at, std::strlen(known_ones.en), known_ones.ro);
    return text;
}
