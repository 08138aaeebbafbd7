#include "grader/grading/compile.h"

#include "grader/common/files.h"
#include "grader/common/text.h"
#include "grader/grading/own_messages.h"
#include "grader/verdict/decide.h"
#include "spawn/owned_fd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t message_most = 64u << 10;    // of what the compiler says
constexpr std::size_t summary_most = 200;          // of its line in each test's message

bool installed(const std::string& word)
{
    return ::access(("/usr/bin/" + word).c_str(), X_OK) == 0;
}

// What stopped the compiler, when a limit did; "" otherwise.
std::string compiler_stopped(const run_report& m, const run_limits& held)
{
    const limits& lim = held.lim;
    // A group counts the limit's hits; under a per-process limit its allocations
    // fail, and it says so.
    bool said_out_of_memory = held.groups == group_kind::none && (m.err.find("out of memory") != std::string::npos ||
                                                                   m.err.find("memory exhausted") != std::string::npos);
    switch (limit_passed(m, held, output_seen{}, said_out_of_memory)) {
    case passed_limit::memory:
        return "the compiler passed its memory limit of " + std::to_string(lim.mem_bytes >> 20) + " MiB";
    case passed_limit::cpu:
        return "the compiler passed its CPU time limit of " + seconds_text(lim.cpu_ms, false);
    case passed_limit::wall:
        return "the compiler passed its wall clock limit of " + seconds_text(lim.wall_ms, false);
    case passed_limit::output_written:
    case passed_limit::output_file:
        return "the compiler passed its output limit of " + std::to_string(lim.fsize_bytes >> 20) + " MiB";
    case passed_limit::none:
        break;
    }
    int sig = WIFSIGNALED(m.status) ? WTERMSIG(m.status) : 0;
    if (sig != 0)
        return std::string("the compiler was killed by signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
    return "";
}

} // namespace

bool load_source(const std::string& path, const language* lang, std::string& bytes, std::string& why)
{
    // A link is not read: its target is not what was handed in.
    owned_fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int fd = file.get();
    struct stat st;
    if (fd < 0 && errno == ELOOP) {
        why = path + " is a link, not a source file (give the file itself)";
        return false;
    }
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    why = S_ISDIR(st.st_mode) ? path + " is a folder, not a source file (to grade each contestant in it: grade --contest " +
                                    path + ")"
        : !S_ISREG(st.st_mode) ? path + " is not a regular file"
        : st.st_size == 0 ? path + " is empty"
        : static_cast<std::size_t>(st.st_size) > source_most ? path + " is larger than " + std::to_string(source_most >> 20) + " MiB"
        : "";
    bytes.clear();
    char block[65536];
    ssize_t got = 0;
    while (why.empty() && bytes.size() <= source_most && (got = ::read(fd, block, sizeof block)) > 0)
        bytes.append(block, static_cast<std::size_t>(got));
    if (why.empty() && got < 0)
        why = "cannot read " + path + ": " + std::strerror(errno);
    file.reset();
    if (why.empty() && lang == nullptr)
        why = "cannot tell the language of " + path + " from its name; known extensions: " + known_extensions() +
              " (or --lang " + known_names() + ")";
    return why.empty();
}

bool tools_installed(const language& lang, std::string& why)
{
    for (const std::vector<std::string>* words : {&lang.compile, &lang.run_prefix})
        if (!words->empty() && !installed(words->front())) {
            // the sandbox shows the host's /usr alone, and a compiler elsewhere (/usr/local, $HOME) runs on no other judge
            why = std::string(lang.title) + " needs /usr/bin/" + words->front() +
                  ", which is not installed (Debian package " + lang.package + "; compilers are looked for in /usr/bin only)";
            return false;
        }
    return true;
}

bool compile(const language& lang, const std::string& source, sandbox& like, bool beside,
             const limits& lim, const run_setup& setup, const std::string& base, compiled& result,
             std::string& why)
{
    result = compiled{};
    // The compiler runs as the contestant does, in a folder of its user's.
    std::string build = base + "/build";
    if (::mkdir(build.c_str(), 0755) != 0 || !write_whole(build + "/" + lang.source, source, 0644) ||
        (setup.uid >= 0 && ::chown(build.c_str(), static_cast<uid_t>(setup.uid), static_cast<gid_t>(setup.uid)) != 0)) {
        why = "cannot prepare the build folder " + build;
        return false;
    }
    std::vector<std::string> command = {"/usr/bin/" + lang.compile.front()};
    command.insert(command.end(), lang.compile.begin() + 1, lang.compile.end());
    // Its temporary files go to the build folder: there is no /tmp in the sandbox.
    const std::string tmpdir = ".";
    run_report m;
    bool reported;
    if (beside) {
        // one sandbox start less: the build is the tests' sandbox's first run, and the
        // compiler's files and the build folder are gone from it before any test
        like.config.binds = lang.binds;
        like.config.build = {true, lim, command, base, tmpdir};
        reported = run_build(like, m, why);
        like.config.binds.clear();
        like.config.build = sandbox_build{};
    } else {
        // a sandbox of its own, showing what the tests' does not
        sandbox box;
        sandbox_config& config = box.config;
        config.iso = like.config.iso;
        config.runner = like.config.runner;
        config.jury = like.config.jury;
        config.base = base;
        config.lim = lim;
        config.setup = setup;
        config.setup.disk = work_disk::folder;     // the build folder itself, which outlives the run
        config.setup.scratch.clear();
        config.setup.runs = 1;
        config.setup.tmpdir = tmpdir;
        config.carry = config.iso == isolation::bubblewrap;
        config.binds = lang.binds;
        config.run_prefix = command;
        reported = run_in_sandbox(box, "build", m, why);
        end_sandbox(box);
    }
    if (!reported)
        return false;
    result.cpu_s = static_cast<double>(m.cpu_us) / 1e6;
    result.wall_s = static_cast<double>(m.wall_us) / 1e6;
    if (!m.fault.empty()) {
        why = "the compiler's sandbox failed: " + m.fault;
        return false;
    }
    if (m.exec_errno != 0) {
        why = "the compiler could not be started: " + std::string(std::strerror(m.exec_errno));
        return false;
    }
    // Compilers write their messages to standard error, fpc to standard output.
    std::string said = own_messages(m.out + m.err, lang.source);
    if (said.size() > message_most)
        said.resize(message_most);
    std::string limit = compiler_stopped(m, run_limits{lim, setup.groups});
    bool failed = !WIFEXITED(m.status) || WEXITSTATUS(m.status) != 0;
    result.program = build + "/" + lang.program;
    struct stat st;
    if (limit.empty() && !failed && (::lstat(result.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
        limit = std::string("the compiler made no ") + lang.program;
    result.ok = limit.empty() && !failed;
    result.message = limit.empty() ? said : limit + "\n" + said;
    // The limit, or the first line that speaks of an error, or the first line.
    std::size_t error = said.find("rror");
    std::size_t from = error == std::string::npos ? 0 : said.rfind('\n', error);
    from = from == std::string::npos || error == std::string::npos ? 0 : from + 1;
    result.summary = !limit.empty() ? limit : first_line(said.substr(from), summary_most);
    if (result.summary.empty())
        result.summary = "the compiler failed with " + (WIFEXITED(m.status) ? "exit code " + std::to_string(WEXITSTATUS(m.status))
                                                                         : std::string("a signal"));
    return true;
}
