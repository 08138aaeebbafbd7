#include "grader/contest/launch.h"

#include "grader/common/cpus.h"
#include "grader/common/cpusets.h"
#include "grader/common/files.h"
#include "grader/common/lending.h"
#include "grader/common/text.h"
#include "grader/contest/ownership.h"
#include "grader/contest/status.h"
#include "grader/grading/compile.h"     // source_most
#include "grader/grading/digests.h"
#include "grader/publish/graded_under.h"
#include "grader/verdict/verdicts.h"
#include "spawn/child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// In a grading's child before exec: its CPU, inherited by everything the grading
// starts (its sandbox too), and the signals as a fresh process has them.
const char* grading_steps(void* arg)
{
    if (const char* why = pin_to_one_cpu(arg))
        return why;
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    return nullptr;
}

// What became of the private copy of a contestant's source.
enum class source_copy { made, not_as_found, too_large, not_written };

// A private copy of the contestant's source at to, read only if it is still the
// file the roster found (no link on the way, the same file) and no larger than
// grade takes: nothing of it lands where the gradings work otherwise. A copy
// that cannot be written whole leaves nothing behind it.
source_copy copy_as_found(const contestant& who, const std::string& to)
{
    std::size_t slash = who.source.rfind('/');
    owned_fd folder(::open(who.source.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int dir = folder.get();
    owned_fd file(dir < 0 ? -1 : ::openat(dir, who.source.c_str() + slash + 1, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int fd = file.get();
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != who.device || st.st_ino != who.inode)
        return source_copy::not_as_found;
    std::string bytes;
    if (static_cast<std::uint64_t>(st.st_size) > source_most)
        return source_copy::too_large;
    if (!read_open(fd, bytes, source_most))
        return source_copy::not_written;
    // grown since it was looked at
    if (bytes.size() > source_most)
        return source_copy::too_large;
    file.reset();
    folder.reset();
    std::string in = to.substr(0, to.rfind('/'));
    if (::mkdir(in.c_str(), 0700) != 0)
        return source_copy::not_written;
    if (!write_whole(to, bytes, 0600)) {
        int why = errno;
        ::unlink(to.c_str());
        ::rmdir(in.c_str());
        errno = why;
        return source_copy::not_written;
    }
    return source_copy::made;
}

// The folder grading j writes in, made new; a partly graded folder from before is
// graded again from scratch, grade's own only.
bool make_grading_folder(const contest& c, const job& j, std::string& why)
{
    std::string folder = folder_of(c, j.who);
    standing old;
    if (entry_exists(folder) && !complete_result(folder, old)) {
        if (!owned_results(folder, why))
            return false;
        remove_tree(folder);
    }
    if (::mkdir(j.out.c_str(), 0755) != 0 || !write_marker(j.out, marker_kind::contestant, c.dir)) {
        why = system_error("cannot make " + j.out);
        return false;
    }
    return true;
}

// grade's command line for grading j of source.
std::vector<std::string> grading_words(const contest& c, const job& j, const std::string& source)
{
    std::vector<std::string> words = {c.grade_exe};
    words.insert(words.end(), c.opts.passed.begin(), c.opts.passed.end());
    // the grading's own cpuset holds it there, its compiler and sandbox too
    words.insert(words.end(), {"--cpus", std::to_string(j.cpu)});
    // the contest's folders are the jury's too: no sandbox may show them
    words.insert(words.end(), {"--hide", c.dir, "--hide", c.out});
    // and the other gradings' folders, wherever TMPDIR lies
    if (c.scratch != c.work)
        words.insert(words.end(), {"--hide", c.scratch});
    // a full path: no source name can be taken for an option
    words.insert(words.end(), {"--json", "--out", j.out, source});
    return words;
}

// grade started with words on j's CPU, what it writes captured in j's files.
child_start start_grade(job& j, std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string out_path = j.captured + "stdout", err_path = j.captured + "stderr";

    owned_fd out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    owned_fd err(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    child_start started;
    owned_fd theirs;
    if (out.valid() && err.valid()) {
        child_setup setup;
        give_fd(setup, out.get(), 1);
        give_fd(setup, err.get(), 2);
        // without it the grading runs on its own CPU alone
        if (open_lending(j.lend, theirs))
            give_fd(setup, theirs.get(), lend_fd);
        setup.prepare = grading_steps;
        setup.prepare_arg = &j.cpu;
        started = start_program(setup, argv.data());
    } else {
        started.fault = system_error("cannot make " + out_path + " or its .stderr");
    }
    if (started.pid <= 0)
        close_lending(j.lend);
    return started;
}

// What a grade that failed said about it, which is the last it says: its last
// "grade: " line, else its last line.
std::string complaint_of(const std::string& text)
{
    std::string last, said;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        std::string line = trim(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        from = nl == std::string::npos ? text.size() : nl + 1;
        if (line.empty())
            continue;
        last = line;
        if (line.compare(0, 7, "grade: ") == 0)
            said = line.substr(7);
    }
    std::string line = said.empty() ? last : said;
    return line.size() > 300 ? line.substr(0, 300) : line;
}

void sync_path(const std::string& path)
{
    owned_fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.valid())
        ::fsync(file.get());
}

// A grading's files that a power cut must not leave cut short beside a
// result.json, which says the contestant is graded: the report files, the
// compiler's messages. The streams of each test are there to look at and are
// left to the kernel: syncing each cost more than the rest of the contest's work.
const char* const kept_files[] = {"PUNCTAJ.TXT", "Borderou.rez", "compile.txt"};

// Moves a grading's folder to the contestant's place, in one step for a reader.
bool put_in_place(contest& c, const job& j, std::string& why)
{
    std::string folder = folder_of(c, j.who), old = c.work + "/old-" + std::to_string(j.who);
    if (entry_exists(folder) && !owned_results(folder, why))
        return false;
    if (entry_exists(folder) && ::rename(folder.c_str(), old.c_str()) != 0) {
        why = "cannot move the old results aside: " + std::string(std::strerror(errno));
        return false;
    }
    if (::rename(j.out.c_str(), folder.c_str()) != 0) {
        why = "cannot move the results into place: " + std::string(std::strerror(errno));
        ::rename(old.c_str(), folder.c_str());
        return false;
    }
    remove_tree(old);
    sync_path(c.out);
    return true;
}

// A warning of a grading ("limits hold per process"), as its document carries
// it, is the contest's too: said once, not once per contestant.
void pass_on_warnings(contest& c, const document& result)
{
    for (const std::string& w : warnings_of(result)) {
        std::string line = "grade: warning: " + w;
        if (c.warned.insert(line).second) {
            clear_status(c);
            std::fprintf(stderr, "%s\n", escaped_name(line).c_str());
        }
    }
}

} // namespace

bool launch(contest& c, std::size_t who, std::string& why)
{
    int slot = static_cast<int>(std::find(c.slot_busy.begin(), c.slot_busy.end(), false) - c.slot_busy.begin());
    job j;
    j.who = who;
    j.slot = slot;
    j.out = c.work + "/" + std::to_string(who);
    j.captured = c.scratch + "/" + std::to_string(who) + ".";
    j.source_digest = file_digest(c.roster[who].source);
    if (!make_grading_folder(c, j, why))
        return false;

    const contestant& entrant = c.roster[who];
    std::string source = c.scratch + "/" + std::to_string(who) + ".source" +
                         entrant.source.substr(entrant.source.rfind('/'));
    source_copy copied = copy_as_found(entrant, source);
    if (copied == source_copy::not_written) {
        why = system_error("cannot copy " + entrant.shown + " to " + c.scratch);
        return false;
    }
    if (copied != source_copy::made) {
        // swapped for a link (or another file), or grown past grade's limit, since
        // the roster was read
        standing& s = c.standings[who];
        s.kind = standing_kind::problem;
        s.note = copied == source_copy::not_as_found ? std::string(linked_source.en)
                                                     : std::string(large_source.en) + entrant.shown;
        s.total = 0;
        tell(c, who);
        return true;
    }
    int cpu_lock = -1;
    j.cpu = claim_cpu(c.cpus, cpus_in_use(c), slot, cpu_lock);
    j.cpu_lock.reset(cpu_lock);
    std::vector<std::string> words = grading_words(c, j, source);
    child_start started = start_grade(j, words);
    if (started.pid <= 0) {
        why = "cannot start a grading: " +
              (started.fault.empty() ? std::string(std::strerror(started.exec_errno)) : started.fault);
        return false;
    }
    j.grade = owned_child(started.pid);
    j.started = clock_type::now();
    c.slot_busy[static_cast<std::size_t>(slot)] = true;
    c.running.push_back(std::move(j));
    return true;
}

void finish(contest& c, const job& j, int status)
{
    double seconds = std::chrono::duration<double>(clock_type::now() - j.started).count();
    std::string said, complaint;
    read_whole(j.captured + "stdout", said, std::size_t{64} << 20);
    read_whole(j.captured + "stderr", complaint, std::size_t{1} << 20);
    ::unlink((j.captured + "stdout").c_str());
    ::unlink((j.captured + "stderr").c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (c.stop_signal != 0 && (sig == SIGINT || sig == SIGTERM || sig == SIGKILL || code == 130 || code == 143)) {
        remove_tree(j.out);     // cut off: graded again next time
        return;
    }
    standing& s = c.standings[j.who];
    standing fresh;
    fresh.name = s.name;
    fresh.source = s.source;
    fresh.language = s.language;
    std::string why;
    bool documented = (code == 0 || code == 1) && read_result(said, fresh);
    if (documented)
        pass_on_warnings(c, fresh.result);
    if (code == 0 && documented) {
        if (fresh.result.contains("out"))
            fresh.result["out"] = absolute(c.out) + "/" + s.name;
        fresh.result[graded_under_key] = c.under;
        fresh.result[graded_at_key] = utc_now();
        fresh.result[source_digest_key] = j.source_digest;
        for (const char* f : kept_files)
            sync_path(j.out + "/" + f);
        bool written = write_atomic(j.out + "/result.json", stored_result(fresh.result));
        sync_path(j.out);       // its entries, result.json's among them, before it moves into place
        if (written && put_in_place(c, j, why)) {
            fresh.graded_now = true;
            s = std::move(fresh);
            ++c.graded_now;
            c.graded_seconds += seconds;
            tell(c, j.who);
            return;
        }
        if (why.empty())
            why = "cannot write result.json";
    } else if (code == 1 && documented) {
        for (const auto& t : fresh.result["tests"])
            if (verdict_is(t, verdict_kind::grading_failure)) {
                why = "test " + std::to_string(whole_of(t, "test")) + ": " + text_of(t, "message");
                break;
            }
        if (why.empty())
            why = complaint_of(complaint);
    } else if (sig != 0) {
        // grade complains by its exit code: what it said before was no complaint
        why = "grade ended by signal " + std::to_string(sig);
    } else {
        why = complaint_of(complaint);
        if (why.empty())
            why = "grade exit code " + std::to_string(code);
    }
    // What the grading left stays for a look, without result.json: graded again next time.
    standing old;
    if (entry_exists(j.out) && !complete_result(folder_of(c, j.who), old)) {
        std::string ignored;
        put_in_place(c, j, ignored);
    }
    remove_tree(j.out);
    fail(c, j.who, why);
    tell(c, j.who);
}
