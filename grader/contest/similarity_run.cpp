/*
 * Reads the source of each contestant on a roster, has them compared with the jury's and the given
 * base code at hand, and writes the report as three files. contest_similarity does this for a
 * contest and similarity_main for the report alone; the two meet in similarity_of and
 * write_similarity. A fault travels up as words in why, and an empty why means none so far, so
 * callers test why as well as the returned bool.
 */
#include "grader/contest/similarity_run.h"

#include "grader/common/files.h"
#include "grader/common/text.h"
#include "grader/contest/ownership.h"
#include "grader/grading/locate.h"
#include "grader/grading/options.h"
#include "grader/similarity/similarity_files.h"
#include "grader/similarity/similarity_page.h"
#include "spawn/owned_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Leaves i on the last word it used, so the caller's own ++i goes on to the next option. On false,
// i has not moved and why is set.
bool next_value(int argc, char** argv, int& i, std::string& value, std::string& why)
{
    std::string a = argv[i];
    std::size_t eq = a.find('=');
    // Only the first '=' splits: "--out=a=b" gives "a=b", and "--out=" gives an empty value
    // without an error.
    if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        return true;
    }
    if (i + 1 >= argc) {
        why = a + " takes a value";
        return false;
    }
    value = argv[++i];
    return true;
}

std::string count_of(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// The result says only whether the word belongs here. A wrong value therefore returns true too,
// with why set; false would make the caller take the option for an unknown one.
bool take_similarity_option(int argc, char** argv, int& i, similarity_options& o, std::string& why)
{
    std::string a = argv[i];
    std::string key = a.substr(0, a.find('='));
    if (a == "--no-similarity") {
        o.off = true;
    } else if (key == "--similarity-base") {
        std::string value;
        if (!next_value(argc, argv, i, value, why))
            return true;
        // With "--similarity-base=a.cpp" only that file is taken. With "--similarity-base a.cpp
        // b.cpp --out r" the loop also takes b.cpp and stops at --out, so any plain word after the
        // files counts as one more file.
        o.base.push_back(value);
        // FILE...: the words that follow, up to the next option
        while (a.find('=') == std::string::npos && i + 1 < argc && argv[i + 1][0] != '-')
            o.base.push_back(argv[++i]);
    } else if (key == "--similarity-threshold") {
        std::string value;
        if (!next_value(argc, argv, i, value, why))
            return true;
        char* end = nullptr;
        // strtod sets errno on a range error but never clears it, so an old value would be taken
        // for a fault of this number.
        errno = 0;
        double t = std::strtod(value.c_str(), &end);
        // An empty value needs its own test, as strtod then stops at the terminating 0 like a full
        // match. "0.8x" fails on *end, and the negated range also refuses NaN, for which every
        // comparison is false.
        if (value.empty() || *end != 0 || errno != 0 || !(t > 0 && t <= 1))
            why = "--similarity-threshold takes a score above 0 and at most 1, not " + value;
        o.threshold = t;
    } else {
        return false;
    }
    return true;
}

namespace {

// The jury's own solutions, which a contestant's may resemble as much as any right
// one does: the problem package's accepted submissions, installed beside the test
// set, or in the source tree of a build.
std::vector<std::string> jury_solutions()
{
    parts found = locate_parts();
    // The folder that holds the test set: "/a/data/tests" gives "/a/data".
    std::string data = found.tests.substr(0, found.tests.rfind('/'));
    std::vector<std::string> folders = {data + "/kattis/package/submissions/accepted"};
    for (const std::string& own : found.own)
        folders.push_back(own + "/kattis/submissions/accepted");
    std::vector<std::string> files;
    for (const std::string& folder : folders)
        for (const std::string& name : folder_entries(folder))
            if (group_of_file(name) != source_group::none)
                files.push_back(folder + "/" + name);
    return files;
}

// The two kinds of base file differ in strictness: a jury file that yields no source is passed
// over, as nobody asked for it by name, while one given by option stops the run with why.
bool read_base(const similarity_options& o, std::vector<similarity_source>& base, std::string& why)
{
    for (const std::string& file : jury_solutions()) {
        similarity_source b = read_similarity_source(file, file, file);
        if (b.group != source_group::none)
            base.push_back(std::move(b));
    }
    for (const std::string& file : o.base) {
        similarity_source b = read_similarity_source(file, file, file);
        if (b.group == source_group::none) {
            why = "--similarity-base " + escaped_name(file) + ": " +
                  (b.note.empty() ? "cannot be read" : b.note) + " (a C, C++, Pascal or Python source)";
            return false;
        }
        base.push_back(std::move(b));
    }
    return true;
}

} // namespace

// What is read here is dropped again. similarity_of reads the files anew, so it can still fail on
// one that has changed since.
bool similarity_base_ready(const similarity_options& o, std::string& why)
{
    std::vector<similarity_source> base;
    return read_base(o, base, why);
}

bool similarity_of(const std::vector<contestant>& roster, const similarity_options& o, similarity_report& r,
                   std::string& why)
{
    std::vector<similarity_source> base, sources;
    if (!read_base(o, base, why))
        return false;
    // Every contestant gets an entry, in roster order, even without a source; the note then
    // carries the roster's own reason.
    for (const contestant& who : roster) {
        similarity_source s = read_similarity_source(who.name, who.shown, who.source);
        if (who.source.empty())
            s.note = who.problem;
        sources.push_back(std::move(s));
    }
    similarity_settings settings;
    settings.threshold = o.threshold;
    // One or two threads: hardware_concurrency may return 0 when it does not know, and the outer
    // max turns that into 1.
    settings.threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    r = compare_sources(std::move(sources), base, settings);
    return true;
}

// Each write has its own variable, so one that fails does not keep the others from being tried, as
// a chain of && would.
bool write_similarity(const std::string& out, const similarity_report& r, bool ranking)
{
    bool csv = write_atomic(out + "/similarity.csv", similarity_csv(r), lasting::until_written_again);
    bool json = write_atomic(out + "/similarity.json", similarity_json(r), lasting::until_written_again);
    bool html = write_atomic(out + "/similarity.html", similarity_page(r, ranking), lasting::until_written_again);
    return csv && json && html;
}

// r.pairs can hold pairs that are not flagged, so its size is not the number wanted; each flagged
// one adds 1.
std::string similarity_summary(const similarity_report& r)
{
    std::size_t flagged = 0;
    for (const scored_pair& p : r.pairs)
        flagged += p.flagged;
    return count_of(flagged, "pair", "pairs") + " flagged, in " + count_of(r.clusters.size(), "cluster", "clusters") +
           ", of " + count_of(r.compared_pairs, "pair", "pairs") + " compared";
}

std::string contest_similarity(const std::vector<contestant>& roster, const similarity_options& o,
                               const std::string& out, bool& written)
{
    similarity_report r;
    std::string why;
    // Turned off, nothing is read or written and written stays as it was. It is only ever cleared
    // here, so the caller must set it to true first.
    if (o.off)
        return "";
    if (!similarity_of(roster, o, r, why) || !write_similarity(out, r, true)) {
        written = false;
        return "";
    }
    return similarity_summary(r);
}

namespace {

// Exit code 2 stands for a run refused before any report is written; similarity_main returns 1
// when writing fails.
[[noreturn]] void refuse(const std::string& why)
{
    std::fprintf(stderr, "grade: %s\n", why.c_str());
    std::exit(2);
}

struct alone_options {
    std::string dir, out;
    similarity_options similarity;
};

// Stops at the first fault, so the message is about the earliest wrong word. A repeated --out or
// --similarity overrides the one before.
alone_options parse_alone(int argc, char** argv)
{
    alone_options o;
    std::string why;
    for (int i = 1; i < argc && why.empty(); ++i) {
        std::string a = argv[i], key = a.substr(0, a.find('='));
        if (key == "--similarity" || key == "--out") {
            std::string value;
            if (next_value(argc, argv, i, value, why))
                (key == "--out" ? o.out : o.dir) = value;
        } else if (a == "--no-similarity") {
            // Tested ahead of take_similarity_option, which would accept the word and set an off
            // flag that similarity_main does not look at.
            why = "--no-similarity is for a contest: --similarity makes the report alone";
        } else if (!take_similarity_option(argc, argv, i, o.similarity, why)) {
            why = "the similarity report takes --out, --similarity-base and --similarity-threshold, not " + a;
        }
    }
    if (why.empty() && o.dir.empty())
        why = "--similarity takes the contest folder";
    if (!why.empty())
        refuse(why + "\n" + try_help);
    return o;
}

} // namespace

int similarity_main(int argc, char** argv)
{
    alone_options o = parse_alone(argc, argv);
    std::string why, dir = absolute(o.dir);
    std::vector<contestant> roster;
    std::vector<std::string> ignored;
    if (dir.empty() || !find_contestants(dir, roster, ignored, why))
        refuse(dir.empty() ? "cannot read the contest folder " + o.dir : why);
    std::string given = o.out.empty() ? "similarity-results-XXXXXX" : o.out;
    std::string out = intended_path(given);
    // The roster is trimmed before the checks and the comparison, since both work on what is left
    // of it.
    drop_results_folders(roster, dir, out);
    std::vector<std::string> faults = results_folder_faults(given, out, dir, roster);
    // Every fault is printed before the run ends, so the user can mend them all in one go.
    for (const std::string& f : faults)
        std::fprintf(stderr, "grade: %s\n", f.c_str());
    if (!faults.empty())
        return 2;
    similarity_report r;
    // Compared before the results folder is opened, so an unusable base file ends the run without
    // touching that folder.
    if (!similarity_of(roster, o.similarity, r, why))
        refuse(why);
    owned_fd lock;
    if (!open_results_folder(o.out, "similarity-results-XXXXXX", dir, lock, out, why))
        refuse(why);
    // The link back to the contest's page is asked for only when that page is already in the
    // folder.
    bool ranking = entry_exists(out + "/index.html");
    bool written = write_similarity(out, r, ranking);
    close_results_folder(out, lock);
    std::fprintf(stderr, "grade: similarity report in %s\n", out.c_str());
    std::printf("%s\n", similarity_summary(r).c_str());
    for (std::size_t k = 0; k < r.clusters.size(); ++k) {
        std::string names;
        // A cluster holds indexes into r.sources, not names. Clusters are numbered from 1 in
        // print.
        for (std::uint32_t m : r.clusters[k])
            names += (names.empty() ? "" : ", ") + escaped_name(r.sources[m].name);
        std::printf("cluster %zu: %s\n", k + 1, names.c_str());
    }
    if (!written) {
        std::fprintf(stderr, "grade: cannot write the similarity report in %s\n", out.c_str());
        return 1;
    }
    return 0;
}
