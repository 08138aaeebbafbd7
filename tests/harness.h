// Runs a built program in a fresh temporary directory and collects what it left.
#pragma once
#include "grader/common/files.h" // folder_entries, the grader's own

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The wall limit of a grading whose results a test compares, or whose program takes
// its time: no load of the machine reaches it, and the CPU limit stays the one the
// test is about. A test about the wall limit gives its own to a program that sleeps.
inline const std::string unreached_wall_s = "60";

// A directory of our own under $TMPDIR, removed with everything in it.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct run_options {
    std::vector<std::string> args{};
    std::map<std::string, std::string> files{};  // written before the run
    std::vector<std::string> dirs{};           // directories made before the run
    std::function<void()> in_child{};          // runs in the child just before exec
    std::string stdout_path{};                 // stdout to this path (a device, say); then not captured
};

struct run_result {
    std::string out, err;                      // standard output and standard error
    int code = -1;                             // exit code, or -1 when killed
    int signal = 0;                            // the signal that ended it, if any
    std::map<std::string, std::string> files;  // every regular file in the directory afterwards
};

// A failure says why: ASSERT_TRUE(write_file(...)) stops the test.
[[nodiscard]] ::testing::AssertionResult write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
// Copies a file with its permission bits, into folders made as needed (mode 0755):
// what another user must run goes where that user can reach it, since the build
// tree may lie in a folder only we may enter.
void copy_reachable(const std::string& from, const std::string& to);
// grade, grade-run and the checker of the build tree that holds grade, and the test
// set at tests, copied as the build tree lays them out under top (grader/, checker/,
// testset/) for a grade run as another user; the copy's grade.
std::string copy_grade_layout(const std::string& grade, const std::string& tests, const std::string& top);
std::string hex_dump(const std::string& bytes);

// Processes (but ours) whose command line holds marker, anywhere on the machine.
int processes_holding(const std::string& marker);

// Runs program in dir (files and dirs of opts made there first).
run_result run_in(const std::string& dir, const std::string& program, const run_options& opts);

// Starts program in dir and returns its pid; finish with wait_run.
int start_in(const std::string& dir, const std::string& program, const run_options& opts,
             const std::string& capture_dir);
run_result wait_run(int pid, const std::string& dir, const std::string& capture_dir,
                    const run_options& opts);

// What a tree of folders holds: for each path below the root, a file's bytes and
// modification time, a link's target, or that a folder is there.
struct tree_entry {
    char kind = 0;                             // 'f' file, 'l' link, 'd' folder, '?' other
    std::string bytes;                         // a file's contents, a link's target
    long long mtime_ns = 0;                    // a file's modification time
    bool operator==(const tree_entry&) const = default;
};
using tree_snapshot = std::map<std::string, tree_entry>;

// Every entry below root, root itself included, but skip and what lies below it.
tree_snapshot snapshot(const std::string& root, const std::string& skip = "");

// Success when the two snapshots agree; otherwise every path that was removed,
// added or changed.
::testing::AssertionResult same_tree(const tree_snapshot& before, const tree_snapshot& after);

// Whole-file comparison that shows both sides as hex on a mismatch.
::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual);

// Chromium's own argument list for one headless run over a file: what (--dump-dom,
// --print-to-pdf=PATH) of page, in a window width pixels wide, its profile in profile.
std::vector<std::string> chromium_args(const temp_dir& profile, const std::string& what, const std::string& page,
                                       int width = 1280);

// What script (a <script> that writes a text into its parent's element #probe)
// finds in a copy of page, its own scripts allowed, shown at fragment in a frame of
// width pixels (a headless window is never narrower than 500); "" when it wrote nothing.
std::string probe_in_frame(const std::string& dir, const std::string& page, const std::string& script,
                           const std::string& fragment, int width);
