/*
 * Runs a program as a child process in a given directory, gathers how it ended and what it wrote,
 * and gives tests ways to compare bytes and whole trees. run_in joins start_in and wait_run; a
 * caller using those two itself must pass both the same opts and capture_dir, and keep that
 * directory until wait_run has read it. The browser probe is built on run_in as well, with a
 * rewritten copy of a page. Failures surface as googletest results or recorded expectations,
 * except that a temporary directory that cannot be made aborts the process.
 */
#include "harness.h"

#include "spawn/child.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

temp_dir::temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the path never starts at "/duodigit-test-" by accident.
    // mkdtemp replaces the six X in place, which is why it gets the string's own buffer.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/duodigit-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path = tmpl;
}

// A non-zero result from remove ends the nftw walk, leaving the rest of the tree in place.
static int remove_entry(const char* p, const struct stat*, int, struct FTW*)
{
    return ::remove(p);
}

// FTW_DEPTH visits a folder's contents before the folder, which must be empty to be removed.
// FTW_PHYS keeps the walk from following links, so a link is removed and its target outside the
// directory is left alone.
temp_dir::~temp_dir()
{
    ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

::testing::AssertionResult write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return ::testing::AssertionFailure() << path << ": " << std::strerror(errno);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too: buffered bytes may fail only when they are flushed here, on a full disk
    // for instance.
    if (std::fclose(f) != 0 || !written)
        return ::testing::AssertionFailure() << path << ": cannot write it whole";
    return ::testing::AssertionSuccess();
}

int processes_holding(const std::string& marker)
{
    int found = 0;
    for (const std::string& e : folder_entries("/proc")) {
        std::string cmdline = read_file("/proc/" + e + "/cmdline");
        // The kernel separates arguments with NUL bytes; as spaces, a marker such as "grade --x"
        // can match across two arguments.
        for (char& ch : cmdline)
            if (ch == 0)
                ch = ' ';
        found += e != std::to_string(::getpid()) && cmdline.find(marker) != std::string::npos;
    }
    return found;
}

void copy_reachable(const std::string& from, const std::string& to)
{
    // Starting at 1 skips the leading slash: "/a/b/c" makes "/a" and then "/a/b", and leaves c to
    // be written as a file. mkdir's result is ignored because a folder that already exists is the
    // usual case; one that is truly lacking makes write_file fail.
    for (std::size_t slash = to.find('/', 1); slash != std::string::npos; slash = to.find('/', slash + 1))
        ::mkdir(to.substr(0, slash).c_str(), 0755);
    struct stat st;
    ASSERT_EQ(::stat(from.c_str(), &st), 0) << from << ": " << std::strerror(errno);
    ASSERT_TRUE(write_file(to, read_file(from)));
    // A newly created file has no execute bits, and the umask may take away more, so the mode is
    // set explicitly. The mask 07777 drops the file type from st_mode. A failed ASSERT leaves only
    // this function, so copy_grade_layout goes on to its next copy.
    ASSERT_EQ(::chmod(to.c_str(), st.st_mode & 07777), 0) << to << ": " << std::strerror(errno);
}

std::string copy_grade_layout(const std::string& grade, const std::string& tests, const std::string& top)
{
    std::string built = grade.substr(0, grade.rfind('/'));
    copy_reachable(grade, top + "/grader/grade");
    copy_reachable(built + "/grade-run", top + "/grader/grade-run");
    copy_reachable(built + "/../checker/checker", top + "/checker/checker");
    for (int k = 0; k <= 9; ++k)
        for (const char* name : {"duodigit.in", "duodigit.ok"})
            copy_reachable(tests + "/" + std::to_string(k) + "/" + name, top + "/testset/" + std::to_string(k) + "/" + name);
    return top + "/grader/grade";
}

// A file that cannot be opened reads as "", the same as an empty one, so a caller that must tell
// them apart has to check first. Reading until fread gives 0, not by the reported size, also works
// for /proc files, whose size shows as 0.
std::string read_file(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.append(block, got);
    std::fclose(f);
    return bytes;
}

std::string hex_dump(const std::string& bytes)
{
    std::string text;
    char cell[32];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            std::snprintf(cell, sizeof cell, "%s%04zx:", i ? "\n" : "", i);
            text += cell;
        }
        // Without the cast, a byte such as 0xff could be sign-extended where char is signed and
        // print as ffffffff. Rows hold 16 bytes, so 17 bytes give a row at 0000 and one at 0010.
        std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned char>(bytes[i]));
        text += cell;
    }
    return text.empty() ? "(empty)" : text;
}

::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bytes differ\nexpected:\n" << hex_dump(expected)
                                         << "\nactual:\n" << hex_dump(actual);
}

int start_in(const std::string& dir, const std::string& program, const run_options& opts,
             const std::string& capture_dir)
{
    for (const auto& d : opts.dirs)
        ::mkdir((dir + "/" + d).c_str(), 0755);
    for (const auto& [name, bytes] : opts.files)
        EXPECT_TRUE(write_file(dir + "/" + name, bytes));

    std::string out_path = opts.stdout_path.empty() ? capture_dir + "/stdout" : opts.stdout_path;
    std::string err_path = capture_dir + "/stderr";
    std::vector<std::string> words{program};
    words.insert(words.end(), opts.args.begin(), opts.args.end());

    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // argv points into the strings of words, so words must be complete before this loop and stay
    // unchanged until the program has started.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    child_setup setup;
    setup.dir = dir.c_str();
    give_fd(setup, out, 1);     // nothing of ours may hold a handle the program needs: the rest is closed
    give_fd(setup, err, 2);
    if (opts.in_child) {
        // A lambda without captures converts to a plain function pointer, so the std::function
        // travels separately as the void* argument. The const_cast only fits that type; the lambda
        // casts back to const.
        setup.prepare = [](void* arg) -> const char* {
            (*static_cast<const std::function<void()>*>(arg))();
            return nullptr;
        };
        setup.prepare_arg = const_cast<std::function<void()>*>(&opts.in_child);
    }
    child_start started = out >= 0 && err >= 0 ? start_program(setup, argv.data()) : child_start{};
    if (out >= 0)
        ::close(out);
    if (err >= 0)
        ::close(err);
    // a program that could not start shows as exit code 127, as a shell would say
    pid_t pid = started.pid;
    if (pid <= 0 && (pid = ::fork()) == 0)
        ::_exit(127);
    return pid;
}

run_result wait_run(int pid, const std::string& dir, const std::string& capture_dir,
                    const run_options& opts)
{
    run_result r;
    // Reaping comes before any reading, so the program has finished writing its output. Of code
    // and signal, just the one that applies is set; the other keeps its default, -1 or 0.
    int status = reap(pid);
    if (WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    if (opts.stdout_path.empty())
        r.out = read_file(capture_dir + "/stdout");
    r.err = read_file(capture_dir + "/stderr");
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string p = dir + "/" + e->d_name;
            struct stat st;
            // lstat does not follow links, so links are left out, as are folders and pipes, whose
            // reading could block. Files that start_in placed there beforehand are included.
            if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                r.files[e->d_name] = read_file(p);
        }
        ::closedir(d);
    }
    return r;
}

run_result run_in(const std::string& dir, const std::string& program, const run_options& opts)
{
    // Separate from dir, so the captured stdout and stderr do not turn up among the result's
    // files. It is removed on return, after wait_run has read it.
    temp_dir capture;
    int pid = start_in(dir, program, opts, capture.path);
    return wait_run(pid, dir, capture.path, opts);
}

static void take_snapshot(const std::string& path, const std::string& skip, tree_snapshot& into)
{
    // The comparison is on text, and paths are built as root + "/" + name: for root "/a", skip
    // must read "/a/b", not "/a/b/".
    if (!skip.empty() && path == skip)
        return;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    tree_entry& e = into[path];
    if (S_ISREG(st.st_mode)) {
        e.kind = 'f';
        e.bytes = read_file(path);
        // Only regular files get a time; 3 s and 5 ns become 3000000005. A folder's stays 0, so a
        // file added inside it is reported once as added, without its parent as touched.
        e.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    } else if (S_ISLNK(st.st_mode)) {
        e.kind = 'l';
        char target[4096];
        ssize_t got = ::readlink(path.c_str(), target, sizeof target);
        // readlink adds no terminating NUL, so the length comes from its result; a failed call
        // leaves the target empty.
        e.bytes.assign(target, got > 0 ? static_cast<std::size_t>(got) : 0);
    } else if (S_ISDIR(st.st_mode)) {
        e.kind = 'd';
        if (DIR* d = ::opendir(path.c_str())) {
            // Names are gathered and the folder closed before descending, so deep trees do not
            // pile up open directory handles.
            std::vector<std::string> names;
            while (dirent* entry = ::readdir(d))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            ::closedir(d);
            for (const std::string& name : names)
                take_snapshot(path + "/" + name, skip, into);
        }
    } else {
        e.kind = '?';
    }
}

tree_snapshot snapshot(const std::string& root, const std::string& skip)
{
    tree_snapshot s;
    take_snapshot(root, skip, s);
    return s;
}

::testing::AssertionResult same_tree(const tree_snapshot& before, const tree_snapshot& after)
{
    std::string changes;
    // Each path gets at most one line, the strongest difference first: a file with new bytes and a
    // new time is listed as changed, not touched. Paths found only in after are left to the second
    // loop.
    for (const auto& [path, e] : before) {
        auto it = after.find(path);
        if (it == after.end())
            changes += "  removed: " + path + "\n";
        else if (it->second.kind != e.kind || it->second.bytes != e.bytes)
            changes += "  changed: " + path + "\n";
        else if (it->second.mtime_ns != e.mtime_ns)
            changes += "  touched (modification time): " + path + "\n";
    }
    for (const auto& [path, e] : after)
        if (!before.count(path))
            changes += "  added: " + path + "\n";
    if (changes.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tree changed:\n" << changes;
}

// Chromium's own argument list for one headless run over a file.
std::vector<std::string> chromium_args(const temp_dir& profile, const std::string& what, const std::string& page,
                                       int width)
{
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--no-pdf-header-footer", "--user-data-dir=" + profile.path,
                                     "--window-size=" + std::to_string(width) + ",2000", what, "file://" + page};
    if (::geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox");    // its own sandbox refuses to run as root
    return args;
}

std::string probe_in_frame(const std::string& dir, const std::string& page, const std::string& script,
                           const std::string& fragment, int width)
{
    std::string copy = read_file(page);
    // The page's policy could block the inserted script, so its meta tag is cut from the copy, up
    // to and including the closing '>'.
    std::size_t csp = copy.find("<meta http-equiv=\"Content-Security-Policy\"");
    if (csp != std::string::npos)
        copy.erase(csp, copy.find('>', csp) + 1 - csp);
    // The script goes before the last </body>, after the content it examines. The page must
    // contain that tag, since insert throws on a position that was not found.
    copy.insert(copy.rfind("</body>"), script);
    EXPECT_TRUE(write_file(dir + "/probe.html", copy));
    // fragment follows "probe.html" directly, so it must bring its own '#'.
    EXPECT_TRUE(write_file(dir + "/frame.html", "<!DOCTYPE html>\n<html><body style=\"margin: 0\"><iframe src=\"probe.html" +
                                                    fragment + "\" style=\"border: 0; height: 2000px; width: " +
                                                    std::to_string(width) + "px\"></iframe><pre id=\"probe\"></pre></body></html>\n"));
    temp_dir profile;
    std::vector<std::string> args = chromium_args(profile, "--dump-dom", dir + "/frame.html");
    args.insert(args.begin(), "--allow-file-access-from-files");    // the frame's script writes to its parent
    run_result dom = run_in(dir, "/usr/bin/chromium", {.args = args});
    EXPECT_EQ(dom.code, 0) << dom.err;
    std::size_t from = dom.out.find("<pre id=\"probe\">");
    std::size_t to = from == std::string::npos ? from : dom.out.find("</pre>", from);
    if (to == std::string::npos)
        return "";
    // the DOM's text, its quotes as entities
    std::string text;
    // The opening tag is 16 characters long. &quot; has six: five are skipped in the body and one
    // by the loop's own step. Other entities, such as &amp;, stay as they are.
    for (std::size_t at = from + 16; at < to; ++at) {
        bool quote = dom.out.compare(at, 6, "&quot;") == 0;
        text += quote ? '"' : dom.out[at];
        at += quote ? 5 : 0;
    }
    return text;
}
