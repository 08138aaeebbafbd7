// What a contest publishes, from results made up here: who takes part, the ranking,
// the CSV and the escaping of names. The whole command runs in contest_test.
#include "harness.h"
#include "grader/common/text.h"
#include "grader/publish/graded_under.h"
#include "grader/publish/page.h"
#include "grader/publish/roster.h"
#include "grader/publish/sheet.h"
#include "grader/publish/standings.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A result as a single grading writes it, with the given points for tests 0 to 9.
std::string result_text(const std::vector<int>& points)
{
    // Made as an explicit array because a default nlohmann::json is null, so an empty list of
    // points still gives "tests": [].
    nlohmann::json tests = nlohmann::json::array();
    int total = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        int p = points[k];
        total += p;
        // The verdict follows from the points: 10 is accepted, 5 partial, and whatever else wrong.
        // So {5, 5, 0, 0, 10, ...} makes two partial, two wrong and six accepted tests, total 70.
        // Time and memory are the same constants throughout, so they make no difference between
        // contestants.
        tests.push_back({{"test", k}, {"verdict", p == 10 ? "accepted" : p == 5 ? "partial" : "wrong"},
                         {"points", p}, {"cpu_s", 0.001}, {"mem_kib", 1000}});
    }
    // max stays 100 however many points are given. The isolation named here is what
    // JsonOfANameThatIsNotUtf8 expects to find again in the contest's document.
    return nlohmann::json{{"tests", tests}, {"total", total}, {"max", 100}, {"isolation", "bubblewrap"}}.dump();
}

// Goes through read_result rather than filling the fields by hand, so the standing holds what a
// contest would read from a result. The name is set apart because the result text carries none.
standing graded(const std::string& name, const std::vector<int>& points)
{
    standing s;
    s.name = name;
    EXPECT_TRUE(read_result(result_text(points), s));
    return s;
}

// A standing with no result behind it: total and the per-test points keep their defaults. The
// awards test also uses it with kind graded and then writes the total itself.
standing other(const std::string& name, standing_kind kind, const std::string& note)
{
    standing s;
    s.name = name;
    s.kind = kind;
    s.note = note;
    return s;
}

// The numbers of the tests a contest ran; in the CSV they become the columns "test 0" to "test 9".
const std::vector<int> all_tests = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Covers order and layout together. Graded contestants come by falling total, equal totals share a
// rank and the next rank skips (1, 1, 3, 3, 5). Those with a problem are ranked with 0 on every
// test, while failed and pending ones stand last with no rank and empty test cells.
TEST(Standings, RankingCsvByteForByte)
{
    std::vector<standing> all = {
        other("nobody", standing_kind::problem, "no source"),
        graded("zoe", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}),
        graded("a,b \"q\"", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}),
        graded("line\nbreak", {5, 5, 0, 0, 10, 10, 10, 10, 10, 10}),
        graded("=HYPERLINK(\"x\")", {5, 5, 0, 0, 10, 10, 10, 10, 10, 10}),
        other("broken", standing_kind::failed, "checker exit code 2"),
        other("later", standing_kind::pending, ""),
        other("hank", standing_kind::problem, "unsupported language: hank.java (known: .c)"),
        other("two", standing_kind::problem, "several sources: a.cpp, b.c"),
        other("blank", standing_kind::problem, "empty source: blank.c"),
        other("huge", standing_kind::problem, "source larger than 64 MiB: huge.c"),
        other("eve", standing_kind::problem, "a link: not graded"),
    };
    // Set before ranking, while the indexes still follow the list above: 1 is zoe and 2 is the
    // name with a comma and quotes. rank_standings reorders the vector in place, so moving these
    // lines below it would give the languages to others.
    all[1].language = "C++";
    all[2].language = "Pascal, \"FPC\"";
    rank_standings(all);
    // Index 0 is now the first ranked row, a,b "q", which precedes zoe on equal totals. The award
    // starts with '=', which a spreadsheet takes for a formula, so the row below expects an
    // apostrophe before it.
    all[0].award = "=gold";
    contest_info info;
    info.tests = all_tests;
    // Rows end in CRLF, quotes inside a field are doubled, and a line break in a name stays as it
    // is inside the quoted field. The status is a short form of the note: "unsupported language:
    // hank.java (known: .c)" shows as "unsupported language", and "source larger than 64 MiB:
    // huge.c" as "source too large".
    std::string rows =
        "rank,contestant,total,status,language,award,test 0,test 1,test 2,test 3,test 4,test 5,test 6,test 7,test 8,"
        "test 9\r\n"
        "1,\"a,b \"\"q\"\"\",100,graded,\"Pascal, \"\"FPC\"\"\",'=gold,10,10,10,10,10,10,10,10,10,10\r\n"
        "1,zoe,100,graded,C++,,10,10,10,10,10,10,10,10,10,10\r\n"
        "3,\"'=HYPERLINK(\"\"x\"\")\",70,graded,,,5,5,0,0,10,10,10,10,10,10\r\n"
        "3,\"line\nbreak\",70,graded,,,5,5,0,0,10,10,10,10,10,10\r\n"
        "5,blank,0,empty source,,,0,0,0,0,0,0,0,0,0,0\r\n"
        "5,eve,0,a link,,,0,0,0,0,0,0,0,0,0,0\r\n"
        "5,hank,0,unsupported language,,,0,0,0,0,0,0,0,0,0,0\r\n"
        "5,huge,0,source too large,,,0,0,0,0,0,0,0,0,0,0\r\n"
        "5,nobody,0,no source,,,0,0,0,0,0,0,0,0,0,0\r\n"
        "5,two,0,several sources,,,0,0,0,0,0,0,0,0,0,0\r\n"
        ",broken,0,grading failure,,,,,,,,,,,,\r\n"
        ",later,0,not graded,,,,,,,,,,,,\r\n";
    // The three bytes in front are the UTF-8 byte order mark. With no title set, the header row
    // follows it directly.
    EXPECT_TRUE(same_bytes("\xEF\xBB\xBF" + rows, ranking_csv(all, info)));
    // a title is a row of its own, as wide as the rest, quoted and guarded as a name is
    info.title = "=Olimpiada, etapa jude\xC8\x9B" "ean\xC4\x83";
    // Six fixed columns and ten tests make 16 fields, so 15 commas follow the title. The literal
    // is split after \x9B because the letters "ea" are hexadecimal digits and would be read as
    // part of the escape.
    EXPECT_TRUE(same_bytes("\xEF\xBB\xBF\"'=Olimpiada, etapa jude\xC8\x9B" "ean\xC4\x83\",,,,,,,,,,,,,,,\r\n" + rows,
                           ranking_csv(all, info)));
}

// Who gets which award: a table of rankings, with ties on each side of every cut.
TEST(Awards, TiesAreNeverSplit)
{
    // The cases below show medals as cumulative shares of the graded contestants: gold to 1/12,
    // silver to 3/12, bronze to 6/12. Of 12 that is 1, 3 and 6 places; of 4 it is none, 1 and 2,
    // hence no gold. The prizes are point thresholds instead, where the number of contestants
    // plays no part.
    const std::string medals = "medals", prizes = "Premiul I=90,Premiul II=75,Premiul III=60,Men\xC8\x9B" "iune=40";
    // Totals must be given highest first: names are dealt out as a, b, c in that order and equal
    // totals rank by name, so after ranking entry i of the standings still matches entry i of the
    // expected awards.
    struct {
        const char* what;
        std::string awards;
        std::vector<int> totals;       // of contestants a, b, c... in this order, highest first
        std::vector<std::string> got;  // their awards, "" for none
    } cases[] = {
        {"12 apart: 1 gold, 2 silver, 3 bronze", medals, {100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89},
         {"gold", "silver", "silver", "bronze", "bronze", "bronze", "", "", "", "", "", ""}},
        {"a tie on the gold cut goes below it", medals, {100, 100, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89},
         {"silver", "silver", "silver", "bronze", "bronze", "bronze", "", "", "", "", "", ""}},
        {"a tie on the silver cut", medals, {100, 99, 98, 98, 96, 95, 94, 93, 92, 91, 90, 89},
         {"gold", "silver", "bronze", "bronze", "bronze", "bronze", "", "", "", "", "", ""}},
        {"a tie on the bronze cut: no medal for either", medals, {100, 99, 98, 97, 96, 95, 95, 93, 92, 91, 90, 89},
         {"gold", "silver", "silver", "bronze", "bronze", "", "", "", "", "", "", ""}},
        {"a tie that fills the cut exactly stays above it", medals, {100, 99, 99, 97, 96, 95, 94, 93, 92, 91, 90, 89},
         {"gold", "silver", "silver", "bronze", "bronze", "bronze", "", "", "", "", "", ""}},
        {"everyone equal: nobody", medals, {50, 50, 50, 50}, {"", "", "", ""}},
        {"fewer than 12: no gold", medals, {100, 90, 80, 70}, {"silver", "bronze", "", ""}},
        {"0 points earn nothing", medals, {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {"gold", "", "", "", "", "", "", "", "", "", "", ""}},
        {"shares in percent", "first=25%,second=75%", {40, 30, 30, 10}, {"first", "second", "second", ""}},
        {"points: each at its threshold", prizes, {100, 90, 89, 75, 74, 60, 40, 39, 0},
         {"Premiul I", "Premiul I", "Premiul II", "Premiul II", "Premiul III", "Premiul III", "Men\xC8\x9B" "iune", "",
          ""}},
        {"points: ties share their award", prizes, {90, 90, 40, 40}, {"Premiul I", "Premiul I", "Men\xC8\x9B" "iune", "Men\xC8\x9B" "iune"}},
    };
    // A level's cut falls back when a tie crosses it. With 100, 99, 98, 98 the silver cut is place
    // 3, but the tie covers places 3 and 4, so silver goes to 99 alone and both 98s take bronze,
    // along with 96 and 95 up to place 6. With 100, 99, 99 the tie ends exactly at place 3 and
    // keeps silver.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<award_level> levels;
        std::string why;
        ASSERT_TRUE(parse_awards(c.awards, levels, why)) << why;
        std::vector<standing> all;
        for (std::size_t i = 0; i < c.totals.size(); ++i) {
            all.push_back(other(std::string(1, static_cast<char>('a' + i)), standing_kind::graded, ""));
            // Written directly, since no result was read for these contestants.
            all.back().total = c.totals[i];
        }
        // who has no result counts neither for the shares nor for an award
        all.push_back(other("zz", standing_kind::failed, "checker exit code 2"));
        // The awards are given on the ranked list; the checks below also rely on that order.
        rank_standings(all);
        give_awards(all, levels);
        // Runs over the expected awards, which leaves out the extra contestant zz at the end.
        for (std::size_t i = 0; i < c.got.size(); ++i)
            EXPECT_EQ(all[i].award, c.got[i]) << all[i].name << " with " << all[i].total;
        // A failed contestant sorts after the ranked ones, so the last entry is zz.
        EXPECT_EQ(all.back().award, "");
        // each level's count and lowest total are those of who got it
        for (const award_level& l : levels) {
            SCOPED_TRACE(l.name);
            // Recomputed from the awards actually given, not from the cuts. A level that nobody
            // earned must therefore report a count of 0 and a lowest total of 0, as gold does with
            // four contestants.
            int count = 0, lowest = 0;
            for (const standing& s : all)
                if (s.award == l.name) {
                    ++count;
                    // Overwritten at each match: the standings run by falling total, so the last
                    // one found has the lowest.
                    lowest = s.total;
                }
            EXPECT_EQ(l.count, count);
            EXPECT_EQ(l.lowest, lowest);
        }
    }
}

// Each list must be refused with the exact message. The message quotes the item at fault, so a
// trailing comma, which leaves an empty last item, ends in "not " with nothing after it.
// "I=90,I=80" has its points in proper falling order, so the repeated name is the one thing wrong
// with it.
TEST(Awards, ListsThatAreNone)
{
    struct {
        const char* given;
        const char* why;
    } cases[] = {
        {"", "--awards takes NAME=SHARE (1/12, 8%) or NAME=POINTS, separated by commas, not "},
        {"gold", "--awards takes NAME=SHARE (1/12, 8%) or NAME=POINTS, separated by commas, not gold"},
        {"=1/2", "--awards takes NAME=SHARE (1/12, 8%) or NAME=POINTS, separated by commas, not =1/2"},
        {"gold=1/2,", "--awards takes NAME=SHARE (1/12, 8%) or NAME=POINTS, separated by commas, not "},
        {"gold=0", "--awards: 0 is neither a share (1/12, 8%, at most all) nor a positive whole number of points"},
        {"gold=3/2", "--awards: 3/2 is neither a share (1/12, 8%, at most all) nor a positive whole number of points"},
        {"gold=1/0", "--awards: 1/0 is neither a share (1/12, 8%, at most all) nor a positive whole number of points"},
        {"gold=x%", "--awards: x% is neither a share (1/12, 8%, at most all) nor a positive whole number of points"},
        {"gold=1/4,silver=1/12",
         "--awards: the shares are cumulative, best award first: each larger than the one before "
         "(silver=1/12 after gold=1/4)"},
        {"I=75,II=90", "--awards: best award first, each for fewer points than the one before (II=90 after I=75)"},
        {"I=90,II=1/2", "--awards: give every award by shares or every award by points, not both"},
        {"I=90,I=80", "--awards: I is named twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::vector<award_level> levels;
        std::string why;
        // What levels holds after a refusal is not checked; callers get the reason through why.
        EXPECT_FALSE(parse_awards(c.given, levels, why));
        EXPECT_EQ(why, c.why);
    }
}

// Equal totals stand in the order of a Romanian register, not of their bytes:
// case and accents after the letter, ă, ș and ț letters of their own.
TEST(Standings, TiesInRomanianOrder)
{
    // The last bytes of the two "caf" names are Latin-1 letters, not valid UTF-8, so the order
    // must also cope with names that do not decode.
    std::vector<std::string> names = {"zoe", "\xC8\x98" "tefan", "Sz", "\xC3\x89lodie", "Bogdan", "Ana", "ana", "Az",
                                      "\xC4\x82la", "caf\xE9", "caf\xEA", "Eve"};
    std::vector<standing> all;
    for (const std::string& n : names)
        all.push_back(graded(n, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
    // Everyone has 100 points, which leaves the name alone to decide.
    rank_standings(all);
    std::vector<std::string> order;
    for (const standing& s : all)
        order.push_back(s.name);
    // Worked through: "ana" precedes "Ana" as case counts after the letters; Ăla follows Az
    // because ă comes after the whole of a; Élodie precedes Eve because é counts as e and l comes
    // before v; Ștefan follows Sz because ș comes after s. The two undecodable names stay in the
    // order of their bytes.
    EXPECT_EQ(order, (std::vector<std::string>{"ana", "Ana", "Az", "\xC4\x82la", "Bogdan", "caf\xE9", "caf\xEA",
                                               "\xC3\x89lodie", "Eve", "Sz", "\xC8\x98" "tefan", "zoe"}));
}

TEST(Standings, OnlyACompleteResultCounts)
{
    // The cut-off case takes the first half of this text, which is no longer valid JSON, as when a
    // result was not written to its end.
    std::string whole = result_text({10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    struct {
        const char* name;
        std::string text;
        bool complete;
    } cases[] = {
        {"whole", whole, true},
        {"cut off", whole.substr(0, whole.size() / 2), false},
        {"empty", "", false},
        {"no tests", R"({"tests": [], "total": 0})", false},
        {"no total", R"({"tests": [{"test": 0, "verdict": "accepted", "points": 10}]})", false},
        {"not an object", "[1, 2]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh standing for each text, so nothing read from the complete one can carry over to
        // those that must be refused.
        standing s;
        EXPECT_EQ(read_result(c.text, s), c.complete);
    }
}

TEST(Standings, HtmlTextCarriesNoMarkup)
{
    // Replacement goes by single bytes: the three bytes that would encode a surrogate become three
    // U+FFFD, and a lead byte with nothing after it becomes one. The escape character is valid
    // UTF-8 but is replaced too.
    struct {
        std::string in, out;
    } cases[] = {
        {"<script>&\"'", "&lt;script&gt;&amp;&quot;&#39;"},
        {"\xC3\x89lodie \xC5\x9E", "\xC3\x89lodie \xC5\x9E"},          // UTF-8 stays
        {"a\xFF" "b\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},            // stray bytes become U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},      // no surrogates
        {"esc\x1b[2J", "esc\xEF\xBF\xBD[2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_TRUE(same_bytes(c.out, html_text(c.in)));
    }
    // The same rule on a whole page: a name that is itself a tag must not come out as one. The
    // search for "<script" also holds the page to having no script element of its own.
    std::vector<standing> all = {graded("<img src=x onerror=alert(1)>", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10})};
    rank_standings(all);
    contest_info info;
    info.tests = all_tests;
    info.max = 100;
    std::string page = contest_page(all, info);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// Where a language had more time, the page says so from the results' records, and
// so does the sheet of a contestant in that language, and only theirs.
TEST(Standings, TimeLimitsPerLanguage)
{
    options given;
    // Python gets three times the limits. From the base of 1 s CPU and 3 s wall that makes the 3 s
    // and 9 s expected below.
    given.time_factors = {{"python3", 3}};
    // py has 100 points and c has 50, so after ranking py is entry 0 and c entry 1, which the two
    // sheet checks rely on.
    standing py = graded("py", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}), c = graded("c", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    // Works through pointers to change the two standings themselves. It must come before the
    // vector is built, since the vector takes copies.
    for (standing* s : {&py, &c}) {
        s->result["language"] = s == &py ? "python3" : "c";
        // The limits travel inside each result's record; the contest_info below is given none of
        // them.
        s->result[graded_under_key] = graded_under(given, "checker", "tests");
    }
    std::vector<standing> all = {py, c};
    rank_standings(all);
    contest_info info;
    info.tests = all_tests;
    info.max = 100;
    std::string page = contest_page(all, info);
    // The closing tag is part of the searched text, so Python 3 must be the last language listed:
    // C, which has no factor, gets no entry of its own.
    EXPECT_NE(page.find("Limits per test: CPU 1 s, wall 3 s, memory 256 MiB, output file 1 MiB, disk 64 MiB, "
                        "64 processes; compilation: CPU 10 s, memory 1024 MiB; Python 3: CPU 3 s, wall 9 s</p>"),
              std::string::npos)
        << page;
    EXPECT_NE(contestant_sheet(all[0], 2, info, sheet_language::en).find("CPU 3 s, wall clock 9 s,"), std::string::npos);
    EXPECT_NE(contestant_sheet(all[1], 2, info, sheet_language::ro).find("timp CPU 1 s, timp real 3 s,"),
              std::string::npos);
}

// The page's notes of a stopped contest, in each page's language.
TEST(Standings, StoppedContestSaidInEachLanguage)
{
    std::vector<standing> all = {graded("ana", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}),
                                 other("dan", standing_kind::pending, "")};
    rank_standings(all);
    contest_info info;
    info.tests = all_tests;
    info.max = 100;
    // The counts agree with the standings above: ana is graded and dan is pending, so 1 of 2 is
    // left.
    info.contestants = 2;
    info.not_graded = 1;
    info.note = "Stopped before the end: 1 of 2 contestants not graded yet.";
    // Without a third argument the page is in English and shows the note as given.
    EXPECT_NE(contest_page(all, info).find("<p class=\"note\" id=\"stopped\">Stopped before the end: 1 of 2 "
                                           "contestants not graded yet.</p>"),
              std::string::npos);
    // info.note holds the English sentence, yet this page must carry a Romanian one with the same
    // two numbers. Copying the note through would fail here.
    std::string ro = contest_page(all, info, sheet_language::ro);
    EXPECT_NE(ro.find("<p class=\"note\" id=\"stopped\">Oprit înainte de sfârșit: 1 din 2 concurenți nu sunt "
                      "evaluați încă.</p>"),
              std::string::npos)
        << ro;
    // The pending contestant's own cell is translated as well.
    EXPECT_NE(ro.find("<td class=\"note\">neevaluat</td>"), std::string::npos) << ro;
}

// nlohmann::json throws by default when it dumps a string that is not UTF-8, so the stray byte has
// to be replaced before or while the document is written.
TEST(Standings, JsonOfANameThatIsNotUtf8)
{
    std::vector<standing> all = {graded("caf\xE9", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10})};
    rank_standings(all);
    contest_info info;
    info.max = 100;
    // With exceptions turned off, text that does not parse gives a discarded value instead of a
    // throw; the is_object check then ends the test before anything is indexed.
    nlohmann::json doc = nlohmann::json::parse(contest_json(all, info, "/out"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["contestants"][0]["name"], "caf\xEF\xBF\xBD");
    EXPECT_EQ(doc["contestants"][0]["total"], 100);
    // Nothing in info says this; it comes from the contestant's result, as result_text wrote it.
    EXPECT_EQ(doc["isolation"], "bubblewrap");
}

// The document grade --json prints, byte for byte: a key a line, a test a line,
// seconds with three decimals; what it holds is read back as it was written.
TEST(ResultDocument, LaidOutAndReadBack)
{
    grading_result r;
    // One test_result serves for both tests. The second push copies it with some fields changed,
    // so those not set again, such as the CPU time, the memory and "puncte", appear in both lines
    // of the document.
    test_result t;
    t.test = 0;
    t.n = "007";                                  // N with leading zeros: still the number 7
    t.verdict = verdict_kind::accepted;
    t.points = 10;
    // Written with three decimals this becomes 0.001, so the exact value cannot be read back.
    t.cpu_s = 0.0014;
    t.wall_s = 1;
    t.mem_kib = 512;
    t.message = "right answer";
    t.checker_message = "puncte";
    t.runs = {{0.0014, 1}};
    r.tests.push_back(t);
    t.test = 5;
    t.runs = {{0.0014, 1}, {0.002, 1.1}};            // ran again: each run in the order they ran
    t.appeal = {true, false, 0, "", "5.duodigit.ok"};  // kept for an appeal: no duodigit.out was written
    t.n = "123456789012345678901234567890";      // past 64 bits: no number the document can hold
    t.verdict = verdict_kind::runtime_error;
    t.points = 0;
    t.message = "exit code 1";
    t.stderr_line = "a \"quote\"\tand\x01 \xff";  // a control byte and broken UTF-8 shown as '?'
    r.tests.push_back(t);
    r.total = 10;
    r.max = 20;
    r.isolation = "bubblewrap";
    r.limits = "cgroup v1";
    r.out = "/srv/r";
    r.times.started = {1798034532, 31000000};
    // Seconds and nanoseconds. The milliseconds are cut, not rounded: 482999999 ns is written as
    // .482, although .483 would be nearer.
    r.times.ended = {1798034533, 482999999};
    // Filled by position, so a change in the order of the fields changes what these values mean.
    // The path of compile.txt does not appear in the expected document, while 0.0955 s is rounded
    // there to 0.096.
    r.build = {true, "c", true, "", "/srv/r/compile.txt", 0.0955, 0.101, "sol.c", "fnv1a64:0123456789abcdef"};
    r.warnings = {"no cgroup; limits hold per process"};
    std::string text = result_json(r);
    EXPECT_TRUE(same_bytes(
        "{\n"
        "  \"format\": 2,\n"
        "  \"tests\": [\n"
        "    {\"test\": 0, \"n\": 7, \"verdict\": \"accepted\", \"points\": 10, \"cpu_s\": 0.001, \"wall_s\": 1.000, "
        "\"mem_kib\": 512, \"message\": \"right answer\", \"checker_message\": \"puncte\", \"stderr\": \"\", "
        "\"runs\": [{\"cpu_s\": 0.001, \"wall_s\": 1.000}], \"appeal\": null},\n"
        "    {\"test\": 5, \"n\": null, \"verdict\": \"run-time error\", \"points\": 0, \"cpu_s\": 0.001, "
        "\"wall_s\": 1.000, \"mem_kib\": 512, \"message\": \"exit code 1\", \"checker_message\": \"puncte\", "
        "\"stderr\": \"a \\\"quote\\\"\\tand? ?\", \"runs\": [{\"cpu_s\": 0.001, \"wall_s\": 1.000}, "
        "{\"cpu_s\": 0.002, \"wall_s\": 1.100}], \"appeal\": {\"out\": null, \"out_bytes\": null, \"ok\": \"5.duodigit.ok\"}}\n"
        "  ],\n"
        "  \"total\": 10,\n"
        "  \"max\": 20,\n"
        "  \"isolation\": \"bubblewrap\",\n"
        "  \"limits\": \"cgroup v1\",\n"
        "  \"out\": \"/srv/r\",\n"
        "  \"started\": \"2026-12-23T14:02:12.031Z\",\n"
        "  \"ended\": \"2026-12-23T14:02:13.482Z\",\n"
        "  \"language\": \"c\",\n"
        "  \"compile\": {\"ok\": true, \"cpu_s\": 0.096, \"wall_s\": 0.101, \"message\": \"\"},\n"
        "  \"source\": {\"file\": \"sol.c\", \"digest\": \"fnv1a64:0123456789abcdef\"},\n"
        "  \"warnings\": [\n"
        "    \"no cgroup; limits hold per process\"\n"
        "  ]\n"
        "}\n",
        text));

    document doc;
    ASSERT_TRUE(read_result_document(text, doc));
    EXPECT_EQ(warnings_of(doc), r.warnings);
    EXPECT_TRUE(verdict_is(doc["tests"][1], verdict_kind::runtime_error));
    // The text "007" was written as the JSON number 7, so it reads back as a whole number.
    EXPECT_EQ(whole_of(doc["tests"][0], "n"), 7);
    // What reads back is the shown form: the tab and quotes return through JSON's escapes, but the
    // two replaced bytes stay question marks.
    EXPECT_EQ(text_of(doc["tests"][1], "stderr"), "a \"quote\"\tand? ?");
    EXPECT_EQ(runs_of(doc["tests"][1]).size(), 2u);
    // Exact comparison works because 1.1 loses nothing at three decimals: "1.100" parses to the
    // same double.
    EXPECT_EQ(runs_of(doc["tests"][1])[1].wall_s, 1.1);
    // one of format 1, written before runs were recorded, reads as none
    EXPECT_TRUE(runs_of(document::parse(R"({"test": 0, "verdict": "accepted", "points": 10})")).empty());
    // a program's document: language, compile and source null, no warnings
    r.build = {};
    r.warnings.clear();
    // The tests are still those from above; the search covers just the end of the document, from
    // the language on.
    text = result_json(r);
    EXPECT_NE(text.find("  \"language\": null,\n  \"compile\": null,\n  \"source\": null,\n  \"warnings\": []\n}\n"),
              std::string::npos)
        << text;
    // Reads into the document already filled above, so the empty warnings show that the old
    // content was replaced.
    ASSERT_TRUE(read_result_document(text, doc));
    EXPECT_TRUE(warnings_of(doc).empty());
    // what is not a complete grading's is refused
    for (const char* bad : {"", "{}", "{\"total\": 1, \"tests\": []}", "{\"total\": 1, \"tests\": [{\"test\": 0}]}"}) {
        SCOPED_TRACE(bad);
        // The last text has a total and a test, but the test carries neither verdict nor points.
        EXPECT_FALSE(read_result_document(bad, doc));
    }
}

TEST(Roster, ContestantsFromTheContestFolder)
{
    temp_dir dir;
    // mkdir makes one level at a time, so "deep" must stand before "deep/src".
    for (const char* d : {"ana", "empty", "two", "mixed", ".git", "java", "deep", "deep/src", "notes"})
        ::mkdir((dir / d).c_str(), 0755);
    ASSERT_TRUE(write_file(dir / "java/Main.java", "class Main {}"));
    ASSERT_TRUE(write_file(dir / "hank.java", "class Main {}"));
    ASSERT_TRUE(write_file(dir / "deep/src/main.c", "x"));
    ASSERT_TRUE(write_file(dir / "deep/README", "x"));
    // A folder whose files are all of other kinds counts as having no source. In ana's folder a
    // similar text file beside a source does no harm.
    ASSERT_TRUE(write_file(dir / "notes/notes.txt", "x"));
    ASSERT_TRUE(write_file(dir / "ana/sol.cpp", "x"));
    ASSERT_TRUE(write_file(dir / "ana/notes.txt", "not a source"));
    ASSERT_TRUE(write_file(dir / "two/a.cpp", "x"));
    ASSERT_TRUE(write_file(dir / "two/b.c", "x"));
    ASSERT_TRUE(write_file(dir / "mixed/sol.c", "x"));
    ASSERT_TRUE(write_file(dir / "mixed.py", "x"));
    ASSERT_TRUE(write_file(dir / "solo.pas", "x"));
    ASSERT_TRUE(write_file(dir / "blank.c", ""));
    // the largest source grade takes, and one byte more (holes: nothing is written)
    for (auto [name, size] : {std::pair{"edge.c", 64l << 20}, std::pair{"huge.c", (64l << 20) + 1}})
        ASSERT_TRUE(write_file(dir / name, "x") && ::truncate((dir / name).c_str(), size) == 0) << name;
    ASSERT_TRUE(write_file(dir / "README.txt", "x"));
    // Names starting with a dot are passed over silently: neither this file nor the .git folder is
    // found as a contestant or reported as ignored.
    ASSERT_TRUE(write_file(dir / ".hidden.c", "x"));
    ASSERT_TRUE(write_file(dir / ".git/x.c", "x"));
    std::vector<contestant> found;
    std::vector<std::string> ignored;
    std::string why;
    ASSERT_TRUE(find_contestants(dir.path, found, ignored, why)) << why;
    // Listed by name, because the comparison goes index by index and so checks the order too. A
    // contestant with a problem has an empty source, and the other way round.
    struct {
        const char* name;
        std::string source, problem;
    } expected[] = {
        {"ana", dir / "ana/sol.cpp", ""},
        {"blank", "", "empty source: blank.c"},
        {"deep", "", "no source at the top of the folder (found src/main.c)"},
        {"edge", dir / "edge.c", ""},
        {"empty", "", "no source"},
        {"hank", "", "unsupported language: hank.java (known: .c .cpp .cc .cxx .pas .py)"},
        {"huge", "", "source larger than 64 MiB: huge.c"},
        {"java", "", "unsupported language: Main.java (known: .c .cpp .cc .cxx .pas .py)"},
        {"mixed", "", "several sources: mixed.py, mixed/sol.c"},
        {"notes", "", "no source"},
        {"solo", dir / "solo.pas", ""},
        {"two", "", "several sources: a.cpp, b.c"},
    };
    // Stops the test on a different count, since the loop indexes expected by the length of found.
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].source, expected[i].source);
        EXPECT_EQ(found[i].problem, expected[i].problem);
    }
    // The stray README.txt is reported rather than dropped, so that the caller can mention it.
    EXPECT_EQ(ignored, std::vector<std::string>{"README.txt"});
    EXPECT_FALSE(find_contestants(dir / "nonexistent", found, ignored, why));
    // The / of dir binds tighter than +, so the path is joined before the pieces of the message
    // are.
    EXPECT_EQ(why, "cannot read the contest folder " + dir / "nonexistent" + ": No such file or directory");
    EXPECT_FALSE(find_contestants(dir / "solo.pas", found, ignored, why));
    EXPECT_EQ(why, "not a folder: " + dir / "solo.pas");
}

TEST(Roster, NamesShownOnATerminalMoveNoCursor)
{
    // Escape, bell and newline each become a backslash, an x and two hexadecimal digits; the
    // printable characters between them stay.
    EXPECT_EQ(escaped_name("a\x1b]0;title\x07\n"), "a\\x1b]0;title\\x07\\x0a");
    // Markup is left alone here, unlike in html_text: on a terminal it is plain text, and so is
    // valid UTF-8.
    EXPECT_EQ(escaped_name("\xC3\x89 & <b>"), "\xC3\x89 & <b>");
}

// The appeal pack on a sheet: the values side by side, those that differ (as
// numbers) marked; what was not written said; a long answer's rest counted; the
// source escaped with its line numbers, whatever its line ends.
TEST(Appeal, ValuesSideBySideAndTheSourceWithLineNumbers)
{
    struct row {
        const char* name;
        const char* given;               // null: duodigit.out not written
        unsigned long long bytes;
        std::vector<std::string> shown;  // in the section, in order
    };
    // Twenty values against four expected ones. The section shows 12 rows, the later ones with an
    // empty cell on the expected side, and counts the other 8 in a sentence.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "9 ";
    // Each row is compared with the expected answer "8 8 1 5". "1 1 1 0" differs at values 1, 2
    // and 4, while "008 +8 1 5" matches throughout because values are compared as numbers but
    // shown as written.
    const row rows[] = {
        {"two values differ", "1 1 1 0", 7,
         {"<td class=\"num\">1</td><td class=\"differ\"><mark>1</mark></td><td class=\"differ\"><mark>8</mark></td>",
          "<td class=\"num\">3</td><td>1</td><td>1</td>",
          "<td class=\"num\">4</td><td class=\"differ\"><mark>0</mark></td><td class=\"differ\"><mark>5</mark></td>",
          "<a href=\"3.duodigit.out\">duodigit.out</a> (7 bytes)"}},
        {"the same numbers written otherwise", "008 +8 1 5", 10,
         {"<td class=\"num\">1</td><td>008</td><td>8</td>", "<td class=\"num\">2</td><td>+8</td><td>8</td>"}},
        {"not written", nullptr, 0,
         {"<td class=\"differ\"><mark>the file was not written</mark></td><td>8 8 1 5</td>", "Files: <a href=\"3.duodigit.ok\">"}},
        {"a long answer", twenty.c_str(), 70000,
         {"<td class=\"num\">12</td><td class=\"differ\"><mark>9</mark></td><td></td>",
          "8 more values in duodigit.out", "(70000 bytes; the first 65536 kept)"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        document result = document::parse(R"({"tests": [{"test": 3, "verdict": "wrong", "points": 0,
            "message": "values differ: both runs wrong", "checker_message": "Valori diferite"}],
            "compile": {"ok": true}, "source": {"file": "sol.c", "digest": "fnv1a64:0123456789abcdef"}})");
        // Both arms of each conditional are made documents, so they share one type and nullptr
        // becomes a JSON null instead of a null character pointer.
        result["tests"][0]["appeal"] = {{"out", r.given != nullptr ? document("3.duodigit.out") : document(nullptr)},
                                        {"out_bytes", r.given != nullptr ? document(r.bytes) : document(nullptr)},
                                        {"ok", "3.duodigit.ok"}};
        appeal_pack pack;
        pack.has_source = true;
        // CRLF line ends and a leading tab: the listing must end its lines with a bare newline,
        // keep the tab, and number five lines with no empty sixth after the last line end.
        pack.source = "#include <stdio.h>\r\nint main(void)\r\n{\r\n\treturn 0; // a && b\r\n}\r\n";
        // Keyed by the test's number, the given answer first and the expected one second. An
        // unwritten file gives an empty string here, so the null in the result is what tells it
        // from an empty file.
        pack.answers[3] = {r.given != nullptr ? r.given : "", "8 8 1 5"};
        std::string h = appeal_html(pack, result, false);
        // Carried from one search to the next, so the parts must appear in the listed order and
        // not merely somewhere in the section.
        std::size_t at = 0;
        for (const std::string& part : r.shown) {
            at = h.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << "\n" << h;
        }
        EXPECT_NE(h.find("<q>Valori diferite</q>"), std::string::npos) << h;
        EXPECT_NE(h.find("<a href=\"compile.txt\">compile.txt</a>"), std::string::npos) << h;
        EXPECT_NE(h.find("<span class=\"ln\">   1 </span>#include &lt;stdio.h&gt;\n"
                         "<span class=\"ln\">   2 </span>int main(void)\n"
                         "<span class=\"ln\">   3 </span>{\n"
                         "<span class=\"ln\">   4 </span>\treturn 0; // a &amp;&amp; b\n"
                         "<span class=\"ln\">   5 </span>}\n</code></pre>"),
                  std::string::npos)
            << h;
    }
    // a result that names a path, not a file of the folder, is read from nowhere
    document crafted = document::parse(R"({"tests": [{"test": 3, "verdict": "wrong", "points": 0,
        "appeal": {"out": "../../etc/passwd", "out_bytes": 1, "ok": "/etc/shadow"}}],
        "source": {"file": "../sol.c", "digest": ""}})");
    // The folder is the root, so a path taken as it stands could reach real files. All three names
    // contain a slash, and the source and both answers must come back empty.
    appeal_pack read = read_appeal_pack("/", crafted);
    EXPECT_FALSE(read.has_source);
    EXPECT_EQ(read.answers[3], (std::pair<std::string, std::string>{"", ""}));
}

} // namespace
