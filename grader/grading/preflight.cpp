/*
 * Answers, before a grading starts, whether its parts, its sandbox and its results folder can be
 * used, each with a bool and a reason in why. The sandbox may be settled in two steps:
 * sandbox_ready can leave a probe running and name bubblewrap provisionally, and sandbox_confirmed
 * then collects the verdict. The check of the results folder only looks and creates nothing, so a
 * missing folder passes when its parent allows making it.
 */
#include "grader/grading/preflight.h"

#include "grader/common/files.h"
#include "grader/grading/marker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool parts_ready(const options& opts, std::string& why)
{
    std::string checker = absolute(opts.checker), runner = absolute(opts.runner), tests = absolute(opts.tests);
    if (checker.empty() || ::access(checker.c_str(), X_OK) != 0) {
        why = "checker not found: " + opts.checker;
        return false;
    }
    if (runner.empty() || ::access(runner.c_str(), X_OK) != 0) {
        why = "grade-run not found: " + opts.runner;
        return false;
    }
    std::vector<int> ids = tests.empty() ? std::vector<int>{} : list_tests(tests);
    if (ids.empty()) {
        why = "no test set at " + opts.tests;
        return false;
    }
    // Both files are read in full and their contents dropped, so one that exists but cannot be
    // read is caught here too.
    for (int k : ids) {
        std::string in, ok, test = tests + "/" + std::to_string(k);
        if (!read_whole(test + "/duodigit.in", in) || !read_whole(test + "/duodigit.ok", ok)) {
            why = "test " + std::to_string(k) + " lacks duodigit.in or duodigit.ok";
            return false;
        }
    }
    return true;
}

namespace {

// Wraps the reason already in why, so that must be set first. It returns false in every case,
// which lets callers write it after an "or".
bool refuse_without_sandbox(std::string& why)
{
    why = "no sandbox: " + why + "; install the Debian package bubblewrap, or give --no-sandbox "
          "to grade a trusted program without one";
    return false;
}

} // namespace

bool sandbox_ready(const options& opts, const std::string& runner, isolation& iso, std::string& why, owned_child* probe)
{
    if (opts.no_sandbox) {
        iso = isolation::none;
        why = "--no-sandbox";
        return true;
    }
    // Only the exact word "bubblewrap" skips the probe; another value, or none, leads to a new
    // one.
    const char* probed = std::getenv(probed_variable);
    if (probed != nullptr && std::strcmp(probed, "bubblewrap") == 0) {
        iso = isolation::bubblewrap;
        return true;
    }
    if (probe == nullptr) {
        iso = probe_isolation(runner, why);
    } else {
        *probe = start_probe(runner, why);
        // A running probe has proved nothing yet, so this answer holds only once sandbox_confirmed
        // has agreed.
        iso = probe->running() ? isolation::bubblewrap : isolation::none;
    }
    return iso == isolation::bubblewrap || refuse_without_sandbox(why);
}

bool sandbox_confirmed(sandbox& box, std::string& why)
{
    // No probe is left to wait for, as after --no-sandbox or a probe already awaited in
    // sandbox_ready.
    if (!box.probe.running())
        return true;
    isolation found = probe_outcome(box.probe, why);
    return found == isolation::bubblewrap || refuse_without_sandbox(why);
}

bool out_ready(const std::string& out, bool append, std::string& why)
{
    if (out.empty())
        return true;        // a new folder of grade's own
    struct stat st;
    if (::stat(out.c_str(), &st) != 0) {
        // Trailing slashes are passed over before the parent is cut off: "a/b/" gives "a", "/res"
        // gives "/" and "res" gives ".".
        std::size_t slash = out.find_last_of('/', out.find_last_not_of('/'));
        std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
        if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = "cannot make " + out + ": no folder " + parent;
            return false;
        }
        if (::access(parent.c_str(), W_OK | X_OK) != 0) {
            why = "cannot make " + out + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "--out " + out + " is not a folder";
        return false;
    }
    if (::access(out.c_str(), W_OK | X_OK) != 0) {
        why = "cannot write in " + out + ": " + std::strerror(errno);
        return false;
    }
    // A folder grade did not make holds the organiser's files: nothing is written among them.
    if (!marked_by_grade(out) && !folder_entries(out).empty()) {
        why = "--out " + out + " is not empty and was not made by grade (it has no " + marker_name +
              "): give a new or empty folder";
        return false;
    }
    // a second grading must not add its lines to the first one's report files
    if (!append)
        for (const char* name : {"PUNCTAJ.TXT", "Borderou.rez"})
            if (::access((out + "/" + name).c_str(), F_OK) == 0) {
                why = out + " already holds " + name + " (give --append to add to it)";
                return false;
            }
    for (const char* name : {"duodigit.in", "duodigit.ok", "duodigit.out"}) {
        struct stat there;
        // lstat looks at the entry itself, so even a symbolic link that leads nowhere counts as
        // present. --append does not lift this check.
        if (::lstat((out + "/" + name).c_str(), &there) == 0) {
            why = out + " holds " + name + ", which the checker is given there while it judges: give another --out";
            return false;
        }
    }
    return true;
}
