#include "grader/contest/results.h"

#include "grader/common/files.h"
#include "grader/contest/ownership.h"
#include "grader/contest/similarity_run.h"
#include "grader/publish/page.h"
#include "grader/publish/roster.h"
#include "grader/publish/sheet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t sheet_threads = 8;      // past this the disk, not the CPUs, sets the pace
constexpr std::size_t sheets_a_thread = 16;   // below this a thread costs more than it saves

// The sheets still to write, shared by the threads that write them.
struct sheet_work {
    const contest& c;
    const std::vector<standing>& ranked;
    const contest_info& info;
    std::size_t ranked_count;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> written{true};
};

void* write_some_sheets(void* arg)
{
    sheet_work& w = *static_cast<sheet_work*>(arg);
    for (std::size_t i; (i = w.next++) < w.ranked.size();) {
        const standing& s = w.ranked[i];
        if (!s.sheet)
            continue;
        std::string folder = w.c.out + "/" + s.name;
        if (!entry_exists(folder) &&
            (::mkdir(folder.c_str(), 0755) != 0 || !write_marker(folder, marker_kind::contestant, w.c.dir))) {
            w.written = false;
            continue;
        }
        appeal_pack pack = read_appeal_pack(folder, s.result);
        for (sheet_language lang : {sheet_language::ro, sheet_language::en})
            if (!write_atomic(folder + "/" + sheet_file(lang), contestant_sheet(s, w.ranked_count, w.info, lang, pack),
                              lasting::until_written_again))
                w.written = false;
    }
    return nullptr;
}

// Each contestant's two sheets, on several threads at once: when the last grading
// ends every CPU is free, and the organiser waits for the last sheet. None is worth
// a wait for the disk: the next run writes them all again from the results. A
// thread that cannot be made leaves its share to the others.
bool write_sheets(const contest& c, const std::vector<standing>& ranked, const contest_info& info)
{
    sheet_work w{c, ranked, info,
                 static_cast<std::size_t>(
                     std::count_if(ranked.begin(), ranked.end(), [](const standing& s) { return s.rank > 0; }))};
    std::vector<pthread_t> threads;
    for (std::size_t k = 1; k < sheet_threads && k * sheets_a_thread < ranked.size(); ++k) {
        pthread_t t;
        if (::pthread_create(&t, nullptr, write_some_sheets, &w) != 0)
            break;
        threads.push_back(t);
    }
    write_some_sheets(&w);
    for (pthread_t t : threads)
        ::pthread_join(t, nullptr);
    return w.written;
}

} // namespace

// The ranking, the page and the sheets, from every result, finished or not; false
// when they cannot be written.
bool publish(contest& c, contest_info& info, std::vector<standing>& ranked)
{
    std::size_t unfinished = 0;
    for (std::size_t i = 0; i < c.roster.size(); ++i) {
        ranked.push_back(c.standings[i]);
        if (!c.finished[i]) {
            ranked.back().kind = standing_kind::pending;
            ranked.back().total = 0;
            ++unfinished;
        }
    }
    info.contestants = c.roster.size();
    info.not_graded = unfinished;
    if (unfinished > 0)
        info.note = "Stopped before the end: " + std::to_string(unfinished) + " of " +
                    std::to_string(c.roster.size()) + " contestants not graded yet.";
    rank_standings(ranked);
    info.title = c.opts.title;
    info.awards = c.opts.awards;
    give_awards(ranked, info.awards);
    info.ended = utc_now();
    info.jobs = static_cast<int>(c.slot_busy.size());
    info.wall_s = std::chrono::duration<double>(clock_type::now() - c.started).count();
    info.isolation = isolation_of(ranked);
    // A sheet to hand to each contestant with a result: a graded one in its folder,
    // one with nothing to grade (no source, say) in a folder made for it.
    // A folder under OUT that grade did not mark is never written into.
    for (standing& s : ranked) {
        std::string folder = c.out + "/" + s.name;
        s.sheet = s.kind == standing_kind::graded ||
                  (s.kind == standing_kind::problem && usable_name(s.name) && !contest_own_file(s.name) &&
                   (!entry_exists(folder) || has_marker(folder, marker_kind::contestant)));
    }
    bool written = true;
    info.similarity = contest_similarity(c.roster, c.opts.similarity, c.out, written);
    written = write_atomic(c.out + "/ranking.csv", ranking_csv(ranked, info), lasting::until_written_again) && written;
    for (sheet_language lang : {sheet_language::en, sheet_language::ro})
        written = write_atomic(c.out + "/" + page_file(lang), contest_page(ranked, info, lang), lasting::until_written_again) &&
                  written;
    return write_sheets(c, ranked, info) && written;
}

