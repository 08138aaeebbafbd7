// The programs that run inside a judge's sandbox (the checker, the CMS comparator, the
// problem package's output validator) judge under the judge's limits exactly as they
// do without them: few open files, few processes, a small address space, a small
// largest file.
#include "spawn/child.h"
#include "harness.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a judge may set, one limit or all of them at once, and how many descriptors it
// leaves open in the program (a judge's own pipes and logs, not marked close-on-exec).
struct limits {
    const char* name;
    rlim_t nofile, nproc, as, fsize;     // 0: not limited
    int inherited = 0;
};

void PrintTo(const limits& l, std::ostream* os)
{
    *os << l.name;
}

constexpr rlim_t mib = 1024 * 1024;

// AddressSanitizer reserves terabytes of address space: a sanitized build leaves that
// limit out.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_limited = false;
#else
constexpr bool address_space_limited = true;
#endif
constexpr limits rows[] = {
    {"open_files_16", 16, 0, 0, 0},
    {"processes_2", 0, 2, 0, 0},
    {"address_space_64_mib", 0, 0, 64 * mib, 0},
    {"file_size_1_mib", 0, 0, 0, 1 * mib},
    {"all_at_once", 16, 2, 64 * mib, 1 * mib},
    {"open_files_16_ten_inherited", 16, 0, 0, 0, 10},
};

// Descriptors 3 and up left open as a judge may leave them.
void inherit_open_files(int count)
{
    for (int k = 0; k < count; ++k)
        if (::open("/dev/null", O_RDONLY) < 0)
            ::_exit(125);
}

// One program as the judge calls it in a folder holding the test's three files.
struct program {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    bool output_on_stdin;                // the problem package's form
    int codes[3];                        // its exit code for each of outputs
    bool started_by_judges;              // else only our own tools start it, with nothing left open
};

// Full points, half of them, and a token that is not a number.
const char* const outputs[] = {"8 8 1 5", "8 8 1 4", "8 x"};

const program programs[] = {
    {"checker", CHECKER_BIN, {"duodigit", "3"}, false, {0, 0, 106}, false},
    {"cms_comparator", CMS_CHECKER_BIN, {"duodigit.in", "duodigit.ok", "duodigit.out"}, false, {0, 0, 0}, true},
    {"kattis_validator", VALIDATE_OUTPUT_BIN, {"duodigit.in", "duodigit.ok", "feedback"}, true, {42, 42, 43}, true},
};

// RLIMIT_NPROC counts the processes of a real user and binds no root: the limited run
// gets a user of its own that no other process has.
uid_t lone_user()
{
    return 3000000 + static_cast<uid_t>(::getpid()) % 1000000;
}

void set_limit(int resource, rlim_t value)
{
    if (value == 0)
        return;
    struct rlimit r = {value, value};
    if (::setrlimit(resource, &r) != 0)
        ::_exit(125);
}

struct judged {
    run_result run;
    std::map<std::string, std::string> feedback;
};

judged judge(const program& p, const char* output, const limits* l)
{
    temp_dir dir, bin;
    ::chmod(dir.path.c_str(), 0777);     // writable by the lone user too
    // The lone user may not reach the build tree (a clone in a folder of mode 0700):
    // both runs run a copy it may.
    std::string copy = bin / "program";
    EXPECT_TRUE(write_file(copy, read_file(p.path)));
    ::chmod(copy.c_str(), 0755);
    ::chmod(bin.path.c_str(), 0755);
    run_options o{.args = p.args};
    o.files["duodigit.in"] = "465\r\n";
    o.files["duodigit.ok"] = "8 8 1 5\r\n";
    o.files["duodigit.out"] = output;
    o.dirs = {"feedback"};
    bool on_stdin = p.output_on_stdin;
    o.in_child = [l, on_stdin] {
        if (on_stdin) {
            int fd = ::open("duodigit.out", O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0)
                ::_exit(125);
            ::close(fd);
        }
        ::chmod("feedback", 0777);
        if (l == nullptr)
            return;
        inherit_open_files(l->inherited);
        set_limit(RLIMIT_NOFILE, l->nofile);
        set_limit(RLIMIT_AS, address_space_limited ? l->as : 0);
        set_limit(RLIMIT_FSIZE, l->fsize);
        set_limit(RLIMIT_NPROC, l->nproc);
        if (l->nproc != 0 && ::getuid() == 0) {
            uid_t u = lone_user();
            if (::setgroups(0, nullptr) != 0 || ::setresgid(u, u, u) != 0 || ::setresuid(u, u, u) != 0)
                ::_exit(125);
        }
    };
    judged j{run_in(dir.path, copy, o), {}};
    if (DIR* d = ::opendir((dir / "feedback").c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                j.feedback[e->d_name] = read_file(dir / "feedback/" + e->d_name);
        ::closedir(d);
    }
    return j;
}

class UnderJudgesLimits : public ::testing::TestWithParam<limits> {};

TEST_P(UnderJudgesLimits, EachProgramJudgesAsWithoutThem)
{
    const limits& l = GetParam();
    if (!address_space_limited && l.as != 0 && l.nofile == 0 && l.nproc == 0 && l.fsize == 0)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
    if (l.nproc != 0 && ::getuid() != 0)
        GTEST_SKIP() << "a process limit needs a user of its own, which only root can take";
    for (const program& p : programs)
        for (int k = 0; k < 3 && (l.inherited == 0 || p.started_by_judges); ++k) {
            SCOPED_TRACE(std::string(p.name) + " judging \"" + outputs[k] + "\"");
            judged free = judge(p, outputs[k], nullptr), bound = judge(p, outputs[k], &l);
            ASSERT_EQ(free.run.code, p.codes[k]) << free.run.err;
            EXPECT_EQ(bound.run.code, free.run.code) << bound.run.err;
            EXPECT_TRUE(same_bytes(free.run.out, bound.run.out));
            EXPECT_TRUE(same_bytes(free.run.err, bound.run.err));
            EXPECT_EQ(bound.run.files.size(), free.run.files.size());
            for (const auto& [name, bytes] : free.run.files) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(same_bytes(bytes, bound.run.files[name]));
            }
            EXPECT_EQ(bound.feedback, free.feedback);
        }
}

INSTANTIATE_TEST_SUITE_P(Limits, UnderJudgesLimits, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The soft open-files limit lowered for the test's own starts, and put back.
struct lowered_open_files {
    struct rlimit before {};
    explicit lowered_open_files(rlim_t to)
    {
        ::getrlimit(RLIMIT_NOFILE, &before);
        struct rlimit r = {to, before.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    ~lowered_open_files() { ::setrlimit(RLIMIT_NOFILE, &before); }
    lowered_open_files(const lowered_open_files&) = delete;
    lowered_open_files& operator=(const lowered_open_files&) = delete;
};

const char* set_nothing(void*)
{
    return nullptr;
}

int say_hi(void*)
{
    return ::write(1, "hi\n", 3) == 3 ? 0 : 1;
}

// Every way to start a child: posix_spawn, fork with a step of the caller's, a function.
enum class start_way { plain, with_step, function };

child_start start_echo(start_way way, int out)
{
    child_setup s;
    give_fd(s, out, 1);
    char echo[] = "/bin/echo", hi[] = "hi";
    char* argv[] = {echo, hi, nullptr};
    if (way == start_way::function)
        return start_function(s, say_hi, nullptr);
    if (way == start_way::with_step)
        s.prepare = set_nothing;
    return start_program(s, argv);
}

// A start of echo the given way with the soft open-files limit at limit, or, with 0,
// at the first number above the echo's pipe: no room left to lift a descriptor.
struct echo_run {
    child_start started;
    std::string said;
};

echo_run run_echo(start_way way, rlim_t limit)
{
    echo_run e;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return e;
    {
        lowered_open_files low(limit != 0 ? limit : static_cast<rlim_t>(std::max(fds[0], fds[1]) + 1));
        e.started = start_echo(way, fds[1]);
    }
    ::close(fds[1]);
    e.said = read_all(fds[0]);
    ::close(fds[0]);
    return e;
}

TEST(StartUnderFewOpenFiles, EveryWayStartsWithinSixteenOrSaysWhyNot)
{
    for (start_way way : {start_way::plain, start_way::with_step, start_way::function}) {
        SCOPED_TRACE(static_cast<int>(way));
        echo_run e = run_echo(way, 16);
        ASSERT_GT(e.started.pid, 0) << e.started.fault << " " << e.started.exec_errno;
        EXPECT_EQ(exit_code(reap(e.started.pid)), 0);
        EXPECT_EQ(e.said, "hi\n");

        e = run_echo(way, 0);
        EXPECT_EQ(e.started.pid, -1);
        EXPECT_EQ(e.started.exec_errno, 0) << "the program's fault, for ours";
        EXPECT_NE(e.started.fault.find("Too many open files"), std::string::npos) << e.started.fault;
    }
}

} // namespace
