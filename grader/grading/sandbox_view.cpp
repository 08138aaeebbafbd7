#include "grader/grading/sandbox_view.h"

#include "grader/common/files.h"
#include "grader/grading/jury.h"
#include "grader/grading/locate.h"
#include "grader/grading/shown.h"

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace {

// Inside the sandbox everything of ours stands under one folder: bwrap would make
// the folders above a host path for root alone. What is grade-run's alone (itself,
// the tests' folders, the groups) lies under a read-only tmpfs of mode 000, which no
// run can enter; the compiler's build folder is its own, beside it.
const std::string inside_supervisor = "/grade/supervisor", inside_groups = inside_supervisor + "/groups",
                  inside_scratch = "/grade/test";

} // namespace

// A build's folder, where a run's work folder is when it is a plain folder.
const std::string inside_runner = inside_supervisor + "/run", inside_build = "/grade/work",
                  inside_carried = inside_supervisor + "/build";

namespace {

// grade's build folder bound out of the build's sight, and a tmpfs in its place: a
// bind would name the folder's host path in the build's mount table. Its pages
// count in the compiler's memory, as the folder's writes did.
std::vector<std::string> carried_words(const std::string& base, std::uint64_t bytes)
{
    return {"--bind", base, inside_carried, "--size", std::to_string(bytes), "--perms", "0755", "--tmpfs", inside_build};
}

} // namespace

std::string inside_work(const run_setup& setup)
{
    return setup.disk != work_disk::folder ? inside_supervisor + "/work" : "/grade/work";
}

std::vector<std::string> bwrap_words(const std::string& bwrap, const std::string& runner)
{
    // grade-run is the sandbox's pid 1 (it reaps what the tests leave anyway): bwrap's
    // own would end after bwrap, and come to us to be sought among all processes
    std::vector<std::string> w = {bwrap, "--unshare-pid", "--unshare-net", "--unshare-ipc", "--unshare-uts",
                                  "--as-pid-1", "--die-with-parent", "--new-session"};
    // Root keeps the real user ids, so that grade-run can drop to the slot's user;
    // anyone else needs a user namespace to make the others. grade-run then keeps,
    // inside that namespace alone, what it needs to give each test a world of its
    // own (mounts, namespaces, a loopback) and to reach its own folder; the
    // contestant's start drops them.
    if (::geteuid() != 0)
        w.insert(w.end(), {"--unshare-user", "--cap-add", "CAP_SYS_ADMIN", "--cap-add", "CAP_NET_ADMIN", "--cap-add",
                           "CAP_DAC_READ_SEARCH"});
    // bwrap would make /usr for root alone
    w.insert(w.end(), {"--perms", "0755", "--dir", "/usr"});
    for (const shown_folder& f : shown_folders()) {
        if (!f.link.empty())
            w.insert(w.end(), {"--symlink", f.link, f.path});
        else
            w.insert(w.end(), {f.needed ? "--ro-bind" : "--ro-bind-try", f.path, f.path});
    }
    // bwrap's own --dev would put grade-run in a second user namespace, which may not
    // mount in the sandbox's: the few devices a program needs, bound one by one
    w.insert(w.end(), {"--proc", "/proc", "--perms", "0755", "--dir", "/dev", "--perms", "0755", "--dir", "/dev/shm"});
    for (const char* dev : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
        w.insert(w.end(), {"--dev-bind", dev, dev});
    const char* const links[][2] = {{"/proc/self/fd", "/dev/fd"}, {"/proc/self/fd/0", "/dev/stdin"},
                                    {"/proc/self/fd/1", "/dev/stdout"}, {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& link : links)
        w.insert(w.end(), {"--symlink", link[0], link[1]});
    w.insert(w.end(), {"--perms", "0755", "--dir", "/grade", "--perms", "0000", "--tmpfs", inside_supervisor,
                       "--ro-bind", runner, inside_runner});
    return w;
}

std::vector<std::string> sandbox_words(const sandbox_config& config, run_setup& wired, std::string& program, std::string& runner)
{
    std::vector<std::string> words = bwrap_words(find_on_path("bwrap"), config.runner);
    std::string inside_program = "/grade/" + config.name;
    if (!program.empty()) {
        // grade's copy gives the path a mount point; grade-run puts its own there
        words.insert(words.end(), {"--ro-bind", program, inside_program, "--size", std::to_string(program_most + (1 << 20)),
                                   "--perms", "0700", "--tmpfs", inside_supervisor + "/" + own_program_folder});
        wired.own_program = inside_program;
    }
    // grade-run's alone: no test's world shows it (grader/run/world.h)
    std::vector<std::string> work = {"--bind", config.base, inside_work(wired)};
    if (config.carry) {
        work = carried_words(config.base, config.lim.mem_bytes);
        wired.carried = inside_carried;
    }
    words.insert(words.end(), work.begin(), work.end());
    if (config.build.wanted) {
        std::vector<std::string> build = carried_words(config.build.base, config.build.lim.mem_bytes);
        words.insert(words.end(), build.begin(), build.end());
    }
    words.insert(words.end(), {"--perms", "0755", "--dir", inside_scratch});
    if (wired.disk != work_disk::folder)
        wired.scratch = inside_scratch;
    // bwrap would make the folders above a file for root alone
    std::vector<std::string> made;
    for (const std::string& file : config.binds) {
        for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
            std::string dir = file.substr(0, slash);
            if (std::find(made.begin(), made.end(), dir) == made.end()) {
                words.insert(words.end(), {"--perms", "0755", "--dir", dir});
                made.push_back(dir);
            }
        }
        words.insert(words.end(), {"--ro-bind-try", file, file});
    }
    // the jury's paths under what is shown, masked there; all of them checked
    std::vector<std::string> shown = bound_folders();
    shown.insert(shown.end(), config.binds.begin(), config.binds.end());
    std::vector<std::string> views = jury_views(config.jury, shown), masks = mask_words(views);
    words.insert(words.end(), masks.begin(), masks.end());
    wired.hidden = views;
    for (const std::string& path : config.jury)
        if (std::find(views.begin(), views.end(), path) == views.end())
            wired.hidden.push_back(path);
    wired.hidden = outermost(wired.hidden);
    if (wired.groups != group_kind::none || !wired.cpuset_group.empty())
        words.insert(words.end(), {"--perms", "0700", "--dir", inside_groups});
    if (!wired.cpuset_group.empty()) {
        words.insert(words.end(), {"--bind", wired.cpuset_group, inside_groups + "/cpuset"});
        wired.cpuset_group = inside_groups + "/cpuset";
    }
    if (wired.groups != group_kind::none) {
        std::vector<std::pair<std::string*, std::string>> groups = {
            {&wired.memory_group, "memory"}, {&wired.pids_group, "pids"}, {&wired.cpu_group, "cpu"}};
        if (wired.groups == group_kind::v2)
            groups.resize(1);
        for (auto& [dir, name] : groups) {
            words.insert(words.end(), {"--bind", *dir, inside_groups + "/" + name});
            *dir = inside_groups + "/" + name;
        }
        if (wired.groups == group_kind::v2)
            wired.pids_group = wired.cpu_group = wired.memory_group;
    }
    // nothing of bwrap's own is writable: each test's tmpfs is the only place
    words.insert(words.end(), {"--remount-ro", inside_supervisor, "--remount-ro", "/", "--"});
    if (!program.empty())
        program = inside_program;
    runner = inside_runner;
    wired.own_sandbox = true;
    return words;
}

