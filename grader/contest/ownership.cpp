/*
 * Decides by marker files and by a fixed set of file names which folders may be replaced, and
 * which path may serve as a contest's results folder. The checks compare paths as text, so both
 * sides must be full paths in the form absolute gives; intended_path gives that form even to a
 * folder not made yet. results_folder_faults only looks and reports, while open_results_folder
 * makes, locks and marks the folder. The lock lives in the caller's descriptor from there until
 * close_results_folder.
 */
#include "grader/contest/ownership.h"

#include "grader/common/files.h"
#include "grader/common/text.h"
#include "grader/grading/appeal_files.h"
#include "grader/publish/sheet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool contest_own_file(const std::string& name)
{
    return name == "ranking.csv" || name == "index.html" || name == "index.ro.html" || name == "similarity.csv" || name == "similarity.json" ||
           name == "similarity.html";
}

namespace {

bool is_folder(const std::string& path)
{
    // stat follows links, so a link to a folder counts as one; a path that cannot be looked at
    // counts as none.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names a grading writes in its results folder (see judging, appeal_files and main), the
// contest's result.json, sheets and marker, and write_atomic's temporary names.
bool written_by_grade(const std::string& name)
{
    if (name == "PUNCTAJ.TXT" || name == "Borderou.rez" || name == "compile.txt" || name == "result.json" ||
        name == marker_name || name.compare(0, 5, ".tmp-") == 0 || name == sheet_file(sheet_language::ro) ||
        name == sheet_file(sheet_language::en) || appeal_file_name(name))
        return true;
    // A test's streams: digits, then a seven-character ending. For "12.stdout" the first non-digit
    // is at 2, which is 9 - 7; "a2.stdout" has it at 0 and is refused, and so is a bare ".stdout",
    // by its size.
    return name.size() > 7 && name.find_first_not_of("0123456789") == name.size() - 7 &&
           (name.compare(name.size() - 7, 7, ".stdout") == 0 || name.compare(name.size() - 7, 7, ".stderr") == 0);
}

// path lies below folder (not folder itself); rest gets what follows folder's "/".
bool below(const std::string& path, const std::string& folder, std::string* rest = nullptr)
{
    // The closing "/" keeps "/a/bc" from counting as below "/a/b".
    std::string head = folder == "/" ? "/" : folder + "/";
    if (path.size() <= head.size() || path.compare(0, head.size(), head) != 0)
        return false;
    if (rest != nullptr)
        *rest = path.substr(head.size());
    return true;
}

} // namespace

bool owned_results(const std::string& folder, std::string& why)
{
    if (!is_folder(folder) || !has_marker(folder, marker_kind::contestant)) {
        why = folder + " was not made by grade (it has no " + marker_name + ")";
        return false;
    }
    // One foreign name is enough to refuse the whole folder, since the caller may go on to remove
    // all of it.
    for (const std::string& name : folder_entries(folder))
        if (!written_by_grade(name)) {
            why = folder + " holds " + name + ", which grade did not make";
            return false;
        }
    return true;
}

std::string intended_path(const std::string& path)
{
    if (entry_exists(path))
        return absolute(path);
    // The path does not exist, so its parent is resolved and the last name put back: "runs/may/"
    // loses its end slash and splits into "runs" and "may"; "may" alone has the parent ".", and
    // "/may" has "/".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::size_t slash = p.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string full = absolute(parent);
    if (full.empty() || name.empty() || name == "." || name == "..")
        return "";
    return (full == "/" ? "" : full) + "/" + name;
}

std::vector<std::string> results_folder_faults(const std::string& given, const std::string& out,
                                               const std::string& dir, const std::vector<contestant>& roster)
{
    const std::string keep = ": give the results a folder of their own";
    // intended_path gives "" when the folder's parent cannot be resolved, hence the ENOENT
    // wording.
    if (out.empty())
        return {"cannot make " + given + ": " + std::strerror(ENOENT)};
    if (out == dir)
        return {"--out " + out + " is the contest folder itself" + keep};
    if (below(dir, out))
        return {"--out " + out + " holds the contest folder " + dir + keep};
    std::string rest;
    // For dir "/c", an out of "/c/res" leaves "res", without a slash, and passes; "/c/ana/res"
    // leaves "ana/res" and is refused if ana is on the roster.
    if (below(out, dir, &rest) && rest.find('/') != std::string::npos) {
        std::string first = rest.substr(0, rest.find('/'));
        for (const contestant& who : roster)
            if (who.name == first && is_folder(dir + "/" + first))
                return {"--out " + out + " lies inside the folder of contestant " + escaped_name(first) + " in " + dir +
                        keep};
    }
    if (!entry_exists(out))
        return {};
    if (!is_folder(out))
        return {"--out " + out + " is not a folder"};
    if (::access(out.c_str(), W_OK | X_OK) != 0)
        return {"cannot write in " + out + ": " + std::strerror(errno)};
    std::string holds;
    if (!has_marker(out, marker_kind::contest, &holds)) {
        if (folder_entries(out).empty())
            return {};
        return {"--out " + out + " is not empty and was not made by grade (it has no " + marker_name +
                " of a contest's results): give a new or empty folder"};
    }
    if (holds != dir)
        return {"--out " + out + " holds the results of another contest, " + holds + ": give another folder"};
    std::vector<std::string> faults;
    // The earlier checks stop at the first fault; here every contestant's folder is looked at, so
    // that one run shows all that must be moved.
    for (const contestant& who : roster) {
        std::string folder = out + "/" + who.name, why;
        if (usable_name(who.name) && entry_exists(folder) && !owned_results(folder, why))
            faults.push_back(why + ": move it out of " + out + ", or give another --out");
    }
    return faults;
}

void drop_results_folders(std::vector<contestant>& roster, const std::string& dir, const std::string& out)
{
    roster.erase(std::remove_if(roster.begin(), roster.end(),
                                [&](const contestant& who) {
                                    std::string path = dir + "/" + who.name;
                                    // An empty out must match nobody, so it is tested before the
                                    // comparison.
                                    return (!out.empty() && absolute(path) == out) || has_marker(path, marker_kind::contest);
                                }),
                 roster.end());
}

namespace {

const char* const lock_name = ".lock";      // one writer of a results folder at a time

} // namespace

bool open_results_folder(std::string& out, const char* pattern, const std::string& dir, owned_fd& lock,
                         std::string& full, std::string& why)
{
    if (out.empty()) {
        std::string name = pattern;
        // mkdtemp writes the chosen name over the X's, so it works on a copy of pattern.
        if (::mkdtemp(name.data()) == nullptr) {
            why = system_error("cannot make a results folder");
            return false;
        }
        out = name;
    } else if (::mkdir(out.c_str(), 0755) != 0 && errno != EEXIST) {
        why = system_error("cannot make " + out);
        return false;
    }
    full = absolute(out);
    // Locked before the marker is looked at, so two runs cannot both mark the folder. LOCK_NB
    // makes the second fail at once.
    lock.reset(::open((full + "/" + lock_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        why = "another contest grading is using " + full;
        return false;
    }
    if (!has_marker(full, marker_kind::contest) && !write_marker(full, marker_kind::contest, dir)) {
        why = system_error("cannot write in " + full);
        return false;
    }
    return true;
}

void close_results_folder(const std::string& full, owned_fd& lock)
{
    ::unlink((full + "/" + lock_name).c_str());
    // Closing the descriptor releases the flock. It comes after the unlink: once released, another
    // run could lock the file of that name, and the unlink would take that run's away.
    lock.reset();
}
