// The similarity report: what the normalisation sees through and what it keeps
// apart (a table of pairs of sources), the lexers on hostile bytes, and
// grade --similarity end to end on the labelled corpus (tests/similarity), on bad
// sources, with base code, and its page in the real browser.
#include "harness.h"
#include "grader/similarity/tokens.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string grade = GRADE_BIN, corpus = CORPUS_DIR, labels_path = LABELS_PATH;

// Joins the normalised words into one string, so that a mismatch prints both sides in full. The
// space after each word keeps two short words distinct from one long one.
std::string words_of(source_group g, const std::string& src)
{
    std::string all;
    for (const std::string& w : spelled_words(g, src))
        all += w + " ";
    return all;
}

// One row of the table: two sources of the same language group and whether normalisation should
// make them equal. The what text names the row when it fails.
struct alike_case {
    const char* what;
    source_group group;
    const char* a;
    const char* b;
    bool same;          // the two must give the same words, or must not
};

// Rows with same set to false matter as much as the others: a normalisation that threw away
// operators or conditions would pass every row that expects equality.
const alike_case alike_cases[] = {
    {"names and literals", source_group::c_family, "int f(int a) { return a + 1; }",
     "long g(long zz) { return zz + 7; }", true},
    {"layout and comments", source_group::c_family, "x = y * 2; // twice\n/* done */ z++;",
     "x\n=\ny*2\n;\nz\n++\n;", true},
    {"++i, i++ and i += 1", source_group::c_family, "i++; j += 1;", "++i; j++;", true},
    {"for and while", source_group::c_family, "for (i = 0; i < n; i++) s += i;",
     "i = 0; while (i < n) { s += i; i++; }", true},
    {"declarations without a value are layout", source_group::c_family, "int a, b; a = b;", "a = b;", true},
    {"typedef and macros expanded", source_group::c_family,
     "typedef long long ll;\n#define SQ(x) ((x) * (x))\nll f(ll v) { return SQ(v); }",
     "long long f(long long v) { return v * v; }", true},
    {"stdio and iostream", source_group::c_family, "scanf(\"%d %d\", &a, &b); printf(\"%d\\n\", a + b);",
     "std::cin >> a >> b; std::cout << a + b << std::endl;", true},
    {"files through fstream and FILE", source_group::c_family,
     "std::ifstream in(\"x.in\"); in >> n;", "FILE *f = fopen(\"x.in\", \"r\"); fscanf(f, \"%d\", &n);", true},
    {"vector and array declared", source_group::c_family, "std::vector<std::vector<int>> v(n); v[0][1] = 2;",
     "int v[100][100]; v[0][1] = 2;", true},
    {"std::sort and qsort", source_group::c_family, "std::sort(a, a + n);", "qsort(a, n, sizeof a[0], cmp);", true},
    {"a C function and its C++ translation", source_group::c_family,
     "int get(int *out) { *out = 4; return 1; }", "bool get(int &out) { out = 4; return true; }", true},
    {"using and includes dropped", source_group::c_family, "#include <cstdio>\nusing namespace std;\nx = 1;", "x = 1;",
     true},
    {"another operator", source_group::c_family, "x = a + b;", "x = a - b;", false},
    {"another loop's condition", source_group::c_family, "while (a < b) a++;", "if (a < b) a++;", false},
    {"Pascal's case and blocks", source_group::pascal, "BEGIN X := 1; if x <> y then inc(x) END.",
     "begin a := 5; if a <> b then begin inc(a) end end.", true},
    {"Pascal's loops", source_group::pascal, "while a < b do inc(a);", "repeat inc(a) until a < b;", false},
    {"Pascal's files and the screen", source_group::pascal, "var f, g: text; begin readln(f, n); writeln(g, n, ' ', m);",
     "readln(n); writeln(n, m);", true},
    {"Python's reads and writes", source_group::python, "n = int(input())\nprint(n * 2)\n",
     "import sys\nm = int(sys.stdin.readline())\nprint(m * 2, end='')\n", true},
    {"Python's comments and docstrings", source_group::python, "\"\"\"doc\"\"\"\nx = 1  # one\n", "y = 2\n", true},
    {"Python: another operator", source_group::python, "x = a // b\n", "x = a % b\n", false},
};

TEST(Similarity, NormalisedWordsSeeThroughDisguisesAndKeepCodeApart)
{
    for (const alike_case& c : alike_cases) {
        SCOPED_TRACE(c.what);
        std::string a = words_of(c.group, c.a), b = words_of(c.group, c.b);
        // Two sources that both normalised to nothing would compare equal, so an empty result has
        // to fail on its own.
        EXPECT_FALSE(a.empty());
        if (c.same) {
            EXPECT_EQ(a, b);
        } else {
            EXPECT_NE(a, b);
        }
    }
}

} // namespace

// Bytes no compiler would take: every lexer ends, and what a macro can make is bounded.
TEST(Similarity, LexersTakeAnyBytes)
{
    // each macro eight of the one before: 8^16 words, were it not bounded
    std::string bomb = "#define A x x x x x x x x\n";
    // Each line defines a letter as eight uses of the letter before it, so B stands for 64 words
    // and P, the sixteenth macro, for 8^16. The last input below asks for P three times.
    for (char c = 'B'; c <= 'P'; ++c) {
        bomb += std::string("#define ") + c;
        for (int k = 0; k < 8; ++k)
            bomb += std::string(" ") + static_cast<char>(c - 1);
        bomb += "\n";
    }
    // Twenty thousand brackets that never close, to show that deep nesting does not bring a lexer
    // down.
    std::string nested(20000, '(');
    // Mostly constructs cut off before their end, along with bytes that are not UTF-8. The string
    // with a zero byte is given its length, since otherwise it would stop after the a.
    const std::string inputs[] = {"", "/* never closed", "\"never closed", "R\"x(never", "#define F(a", "#define",
                                  "for (;;", "for (a; b; c)", "'", "{ (* ", "\xff\xfe\x80 \xc3", nested,
                                  std::string("a\0b", 3), "\"\"\"", "\\\n\\", bomb + "P P P"};
    // Every input goes to every lexer, so each also meets text meant for another language.
    for (source_group g : {source_group::c_family, source_group::pascal, source_group::python})
        for (const std::string& in : inputs) {
            SCOPED_TRACE(group_name(g) + std::string(": ") + hex_dump(in.substr(0, 16)));
            std::vector<token> t = tokenize(g, in);
            // The bound is 2^20 tokens for expansion, plus four for each input byte and 16 more.
            // An empty input may thus give up to 1048592, while the macro bomb, unbounded, would
            // need 3 * 8^16.
            EXPECT_LE(t.size(), (std::size_t{1} << 20) + 4 * in.size() + 16);
        }
}

namespace {

// Reads lines of a contestant's name and a family into a map. Blank lines, lines with one word and
// lines starting with # are passed over. The family - marks a solution that belongs to no group of
// copies.
std::map<std::string, std::string> read_labels()
{
    std::map<std::string, std::string> family;
    std::istringstream in(read_file(labels_path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name, f;
        if (words >> name >> f && name[0] != '#')
            family[name] = f;
    }
    return family;
}

// Cuts each line at its commas and knows nothing of quoting, so it suits only cells without commas
// inside them.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        // getline stops at the line feed and leaves the carriage return of a CRLF ending, which
        // would otherwise stick to the last cell.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            rows.back().push_back(cell);
        // getline gives no cell after a final comma. A pair outside any cluster ends in one, and
        // without this its row would have four cells instead of five.
        if (!line.empty() && line.back() == ',')
            rows.back().push_back("");
    }
    return rows;
}

} // namespace

// The labelled corpus: every family of copies one cluster and no cluster mixing
// families; no pair of solutions written on their own flagged; the translations from
// C to C++ flagged; the three files agree.
TEST(Similarity, LabelledCorpusClustersEachFamilyAlone)
{
    temp_dir dir;
    run_result r = run_in(dir.path, grade, {.args = {"--similarity", corpus, "--out", dir / "out"}});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::string> family = read_labels();
    std::vector<std::vector<std::string>> rows = csv_rows(read_file(dir / "out/similarity.csv"));
    // An assertion rather than an expectation, because rows[0] is read next.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"contestant_a", "contestant_b", "score", "flagged", "cluster"}));
    // The two maps record the same facts from both sides: this one shows a cluster that mixes
    // families, the next a family split over several clusters.
    std::map<std::string, std::set<std::string>> cluster_families;    // cluster -> the families in it
    std::map<std::string, std::set<std::string>> family_clusters;
    std::set<std::pair<std::string, std::string>> flagged;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string>& row = rows[k];
        ASSERT_EQ(row.size(), 5u) << k;
        SCOPED_TRACE(row[0] + " " + row[1]);
        double score = std::stod(row[2]);
        EXPECT_GT(score, 0);
        EXPECT_LE(score, 1);
        // Two solutions that both carry - share a label but are not copies of each other, so - is
        // ruled out first.
        bool copy = family[row[0]] != "-" && family[row[0]] == family[row[1]];
        if (row[3] == "yes") {
            // The names keep the order they have in the row, and the lookups of ana with dana and
            // nicu with oana further down depend on it.
            flagged.insert({row[0], row[1]});
            EXPECT_TRUE(copy) << "an honest pair flagged";
        }
        // An empty last cell means the pair has no cluster. Otherwise the cluster is noted for
        // both contestants, whether or not this pair is itself flagged.
        if (!row[4].empty()) {
            for (const std::string& who : {row[0], row[1]}) {
                cluster_families[row[4]].insert(family[who]);
                family_clusters[family[who]].insert(row[4]);
            }
        }
    }
    // One family per cluster here and one cluster per family below make the match one to one,
    // which is why the number of clusters in the JSON can later be compared with
    // family_clusters.size().
    for (const auto& [cluster, families] : cluster_families)
        EXPECT_EQ(families.size(), 1u) << "cluster " << cluster << " mixes families";
    for (const auto& [f, clusters] : family_clusters)
        EXPECT_EQ(clusters.size(), 1u) << "family " << f << " split";
    // A family that was missed altogether appears in neither map, so the two loops above would
    // pass it. This one starts from the labels and finds it.
    for (const auto& [name, f] : family) {
        if (f != "-") {
            EXPECT_EQ(family_clusters.count(f), 1u) << "family " << f << " in no cluster";
        }
    }
    EXPECT_TRUE(flagged.count({"ana", "dana"})) << "C to C++";
    EXPECT_TRUE(flagged.count({"nicu", "oana"})) << "C to C++";

    // the JSON says the same pairs and clusters, the page names them
    nlohmann::json doc = nlohmann::json::parse(read_file(dir / "out/similarity.json"), nullptr, false);
    // With exceptions turned off, a parse error gives a discarded value, which is not an object,
    // so broken JSON stops the test here.
    ASSERT_TRUE(doc.is_object());
    // The header row is not a pair, hence one less.
    EXPECT_EQ(doc["pairs"].size(), rows.size() - 1);
    EXPECT_EQ(doc["clusters"].size(), family_clusters.size());
    std::size_t in_json = 0;
    for (const auto& p : doc["pairs"])
        if (p["flagged"].get<bool>()) {
            ++in_json;
            // A flagged pair has to show its evidence: a common run of at least 10 and at least
            // one fragment to display.
            EXPECT_GE(p["longest_run"].get<int>(), 10) << p.dump();
            EXPECT_FALSE(p["fragments"].empty()) << p.dump();
        }
    EXPECT_EQ(in_json, flagged.size());
    // Only the first line of the output is compared, against a summary rebuilt from the counts
    // gathered above and the JSON's own number of compared pairs.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              std::to_string(flagged.size()) + " pairs flagged, in " + std::to_string(family_clusters.size()) +
                  " clusters, of " + doc["compared_pairs"].dump() + " pairs compared");
}

// A contest folder of bad sources: the report is made all the same, and says what it
// left out; nothing is written but the results folder.
TEST(Similarity, BadSourcesNeverStopTheReport)
{
    temp_dir dir;
    std::string c = dir / "contest";
    std::string code = read_file(corpus + "/ana/sol.c");
    // The code comes first and the padding is a comment longer than 1 MiB, so a cut after the
    // first MiB falls inside the comment and keeps the whole program. That is why huge can still
    // score 1.000 against ana.
    std::string enormous = code + "\n/*" + std::string((1 << 20) + 100, 'x') + "*/\n";
    // The binary entry splits its literal after \x7f because E would be read as another hex digit,
    // and gives the length 7 to keep the three zero bytes. The last entry puts markup in both the
    // folder name and the source, to test the escaping in the page.
    const std::map<std::string, std::string> files = {
        {"contest/ana/sol.c", code},
        {"contest/copy/sol.c", code},
        {"contest/empty/sol.c", ""},
        {"contest/binary/sol.c", std::string("\x7f" "ELF\0\0\0", 7) + code},
        {"contest/huge/sol.c", enormous},
        {"contest/latin1/sol.c", "/* \xe9\xe8 */ " + code},
        {"contest/java/Main.java", "class Main {}"},
        {"contest/<b>x&y/sol.py", "print('</pre><script>alert(1)</script>')\n"},
    };
    for (const auto& [path, bytes] : files) {
        std::string full = dir / path;
        // Creates the parent folders one at a time, from the outside in: contest, then
        // contest/ana. The result of mkdir is ignored because contest already exists from the
        // second file on.
        for (std::size_t at = full.find('/', dir.path.size() + 1); at != std::string::npos; at = full.find('/', at + 1))
            ::mkdir(full.substr(0, at).c_str(), 0755);
        ASSERT_TRUE(write_file(full, bytes));
    }
    // Taken after the files are written and before the run, so that any change made by grade
    // inside the contest folder shows up.
    tree_snapshot before = snapshot(c);
    run_result r = run_in(dir.path, grade, {.args = {"--similarity", c, "--out", dir / "out"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(same_tree(before, snapshot(c)));
    // The whole listing is compared, so a stray extra file in the results folder fails too.
    EXPECT_EQ(folder_entries(dir / "out"),
              (std::vector<std::string>{".duodigit-results", "similarity.csv", "similarity.html", "similarity.json"}));
    nlohmann::json doc = nlohmann::json::parse(read_file(dir / "out/similarity.json"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    // Maps each contestant to the note in the report. An empty note, as for ana and latin1, means
    // there was nothing to remark on.
    std::map<std::string, std::string> notes;
    for (const auto& who : doc["contestants"])
        notes[who["name"].get<std::string>()] = who["note"].get<std::string>();
    EXPECT_EQ(notes["ana"], "");
    EXPECT_EQ(notes["empty"], "empty source: empty/sol.c");
    EXPECT_EQ(notes["binary"], "binary: not compared");
    EXPECT_EQ(notes["huge"], "only its first MiB compared");
    EXPECT_EQ(notes["latin1"], "");
    // Compares only the fixed beginning, which is 22 characters long with its final space; the
    // rest of the message is left open.
    EXPECT_EQ(notes["java"].substr(0, 22), "unsupported language: ");
    // the copies found, the first MiB of the huge one and the one not in UTF-8 among them
    std::string csv = read_file(dir / "out/similarity.csv");
    // All three differ from ana at most by a comment, which normalisation drops, so they reach the
    // full score and share cluster 1.
    for (const char* row : {"ana,copy,1.000,yes,1", "ana,huge,1.000,yes,1", "ana,latin1,1.000,yes,1"})
        EXPECT_NE(csv.find(row), std::string::npos) << csv;
    std::string page = read_file(dir / "out/similarity.html");
    // The page must hold no script element at all, so neither the source of the last contestant
    // nor the page itself may bring one in. The next two checks do the same for the folder name,
    // which has to appear in escaped form.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;x&amp;y"), std::string::npos);

    // a single contestant, and a folder of none
    for (const char* only : {"one", "none"}) {
        SCOPED_TRACE(only);
        std::string folder = dir / only;
        ::mkdir(folder.c_str(), 0755);
        // The folder named none stays empty; the one named one gets a source directly inside it,
        // without a subfolder.
        if (std::string(only) == "one") {
            ASSERT_TRUE(write_file(folder + "/ana.c", code));
        }
        run_result alone = run_in(dir.path, grade, {.args = {"--similarity", folder, "--out", dir / (std::string(only) + "-out")}});
        EXPECT_EQ(alone.code, 0) << alone.err;
        // Neither folder can form a pair, yet the run succeeds, and the CSV below still has its
        // header line.
        EXPECT_EQ(alone.out, "0 pairs flagged, in 0 clusters, of 0 pairs compared\n");
        EXPECT_TRUE(same_bytes("contestant_a,contestant_b,score,flagged,cluster\r\n",
                               read_file(dir / (std::string(only) + "-out/similarity.csv"))));
    }
}

// Code every contestant was given counts for nothing: two who kept the same long
// template and wrote their own few lines are not flagged, and the template is greyed.
TEST(Similarity, BaseCodeCountsForNothing)
{
    temp_dir dir;
    std::string base = read_file(corpus + "/ioana/sol.cpp");
    // The two endings share nothing on purpose, one a loop over integers and the other a recursion
    // on doubles, so any likeness between a and b comes from the template.
    std::string tail_a = "\nint extra_a(int q) { int s = 0; while (q > 0) { s += q % 7; q /= 7; } return s; }\n";
    std::string tail_b = "\ndouble extra_b(double v, int k) { if (k == 0) return 1; return v * extra_b(v, k - 1) / k; }\n";
    ::mkdir((dir / "c").c_str(), 0755);
    // The template lies beside the folder c, not in it, so it is not taken for a contestant.
    ASSERT_TRUE(write_file(dir / "template.cpp", base));
    ASSERT_TRUE(write_file(dir / "c/a.cpp", base + tail_a));
    ASSERT_TRUE(write_file(dir / "c/b.cpp", base + tail_b));
    // Three unrelated solutions fill up the class. Each is named after its corpus folder, so
    // ana/sol.c becomes c/ana.c.
    for (const char* other : {"ana/sol.c", "horia/a.cpp", "petra/p.c"}) {
        std::string name = std::string(other).substr(0, std::string(other).find('/'));
        ASSERT_TRUE(write_file(dir / ("c/" + name + ".c"), read_file(corpus + "/" + other)));
    }
    // The control run: without base code the same two files have to be flagged, or the clean
    // result further down would prove nothing.
    run_result plain = run_in(dir.path, grade, {.args = {"--similarity", dir / "c", "--out", dir / "plain"}});
    ASSERT_EQ(plain.code, 0) << plain.err;
    std::string plain_csv = read_file(dir / "plain/similarity.csv");
    // The line break in front ties the match to the start of a row, so a longer name ending in a
    // cannot match.
    std::size_t row = plain_csv.find("\r\na,b,");
    ASSERT_NE(row, std::string::npos) << plain_csv;
    // The match is 6 characters and a score such as 1.000 takes 5, so the flag starts at 11. The 7
    // characters from there are the flag, the cluster and the carriage return.
    EXPECT_EQ(plain_csv.substr(row + 11, 7), ",yes,1\r") << plain_csv;
    run_result based = run_in(dir.path, grade, {.args = {"--similarity", dir / "c", "--similarity-base", dir / "template.cpp",
                                                         "--out", dir / "based"}});
    ASSERT_EQ(based.code, 0) << based.err;
    std::string csv = read_file(dir / "based/similarity.csv");
    // Looks at every row, not just that of a and b: no pair may be flagged once the template is
    // given.
    EXPECT_EQ(csv.find(",yes,"), std::string::npos) << csv;
    // the base's lines greyed where a pair is shown: ask for one with a low threshold
    run_result shown = run_in(dir.path, grade, {.args = {"--similarity", dir / "c", "--similarity-base", dir / "template.cpp",
                                                         "--similarity-threshold", "0.01", "--out", dir / "shown"}});
    ASSERT_EQ(shown.code, 0) << shown.err;
    std::string page = read_file(dir / "shown/similarity.html");
    // Class g marks the greyed lines. The low threshold was needed because a page without a shown
    // pair has no source lines to grey.
    EXPECT_NE(page.find("<span class=\"g\"><i>"), std::string::npos);
}

// One solution handed round a class: 33 renamed copies among 100 unrelated
// programs share no hash rare enough to make a candidate of any pair, and are one
// cluster all the same; none of the others is flagged.
TEST(Similarity, ASolutionHandedRoundIsOneCluster)
{
    temp_dir dir;
    std::string c = dir / "class";
    ::mkdir(c.c_str(), 0755);
    std::string code = read_file(corpus + "/ana/sol.c");
    for (int k = 0; k < 33; ++k) {
        std::string copy = code, name = "n";
        name.append(std::to_string(k)).append("_");
        // Renames by length, so in copy 7 split_runs becomes n7_10. The new name contains none of
        // the five words, so each search runs out and the loop ends.
        for (const char* word : {"split_runs", "lead", "first", "trail", "last"})
            for (std::size_t at; (at = copy.find(word)) != std::string::npos;)
                copy.replace(at, std::strlen(word), std::string(name).append(std::to_string(std::strlen(word))));
        ASSERT_TRUE(write_file(c + "/copy" + std::to_string(k) + ".c", copy));
    }
    // A fixed seed makes the same 100 programs on each run, so a failure can be repeated.
    unsigned seed = 36;
    // A linear congruential generator. Unsigned arithmetic wraps by definition, and the result is
    // taken from the upper 16 bits, giving 0 to 999.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 1000; };
    const char* ops[] = {"+", "-", "*", "/", "%", "^", "&", "|"};
    for (int k = 0; k < 100; ++k) {
        std::string program = "int main(void) {\n    int a = 1, b = 2, c = 3;\n";
        for (int line = 0; line < 40; ++line) {
            // About one line in four is a condition and the others assign with one of eight
            // operators. Calls chained on append are evaluated left to right, so the operator is
            // drawn before the number.
            if (next() % 4 == 0)
                program.append("    if (a < b) c = ").append(std::to_string(next()));
            else
                program.append("    a = b ").append(ops[next() % 8]).append(" ").append(std::to_string(next()));
            program.append(";\n");
        }
        ASSERT_TRUE(write_file(c + "/other" + std::to_string(k) + ".c", program + "    return c;\n}\n"));
    }
    run_result r = run_in(dir.path, grade, {.args = {"--similarity", c, "--out", dir / "out"}});
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(read_file(dir / "out/similarity.json"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    // Must stop the test on failure, since the first cluster is opened next.
    ASSERT_EQ(doc["clusters"].size(), 1u) << doc["clusters"].dump();
    EXPECT_EQ(doc["clusters"][0].size(), 33u);
    // With 33 members that all start with copy, and the unrelated files named other, the cluster
    // is exactly the set of copies.
    for (const auto& who : doc["clusters"][0])
        EXPECT_EQ(who.get<std::string>().substr(0, 4), "copy");
}

// The jury's own solution is given code without being named: two contestants who
// hand it in are not flagged, and the report says what it counted as given.
TEST(Similarity, JurysSolutionCountsForNothing)
{
    temp_dir dir;
    std::string jury = read_file(JURY_SOLUTION);
    ::mkdir((dir / "c").c_str(), 0755);
    ASSERT_TRUE(write_file(dir / "c/one.cpp", jury));
    // The added comment makes the two files differ in bytes but not in normalised words.
    ASSERT_TRUE(write_file(dir / "c/two.cpp", "// mine\n" + jury));
    run_result r = run_in(dir.path, grade, {.args = {"--similarity", dir / "c", "--out", dir / "out"}});
    ASSERT_EQ(r.code, 0) << r.err;
    // Stricter than not being flagged: the CSV has no row at all, only its header.
    EXPECT_TRUE(same_bytes("contestant_a,contestant_b,score,flagged,cluster\r\n", read_file(dir / "out/similarity.csv")));
    nlohmann::json doc = nlohmann::json::parse(read_file(dir / "out/similarity.json"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    bool named = false;
    // Only the end of the path is compared, because what comes before it depends on where the
    // sources lie.
    for (const auto& g : doc["given"])
        named = named || g.get<std::string>().ends_with("/kattis/submissions/accepted/duodigit.cpp");
    EXPECT_TRUE(named) << doc["given"].dump();
}

// Runs each wrong command line and expects exit code 2 and a message on standard error that
// contains the given words.
TEST(Similarity, CommandLineMistakes)
{
    temp_dir dir;
    // The words in says are a fragment, so the rest of a message may change freely. Threshold
    // values are tried as a separate argument and after an equals sign, and the last row checks
    // that a contest run refuses a bad one as well.
    struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--similarity"}, "--similarity takes a value"},
        {{"--similarity", corpus, "--similarity-threshold", "0"}, "takes a score above 0 and at most 1, not 0"},
        {{"--similarity", corpus, "--similarity-threshold", "1.5"}, "not 1.5"},
        {{"--similarity", corpus, "--similarity-threshold=x"}, "not x"},
        {{"--similarity", corpus, "--no-similarity"}, "--no-similarity is for a contest"},
        {{"--similarity", corpus, "--jobs", "2"}, "not --jobs"},
        {{"--similarity", corpus, "--similarity-base", dir / "missing.c"}, "missing.c: cannot be read"},
        {{"--similarity", corpus, "--similarity-base", labels_path}, "a language not compared"},
        {{"--similarity", dir / "nothing-here"}, "cannot read the contest folder"},
        {{"--similarity", corpus, "--out", corpus + "/ana/out"}, "lies inside the folder of contestant ana"},
        {{"--similarity", corpus, "--out", corpus}, "is the contest folder itself"},
        {{"--contest", corpus, "--similarity-threshold", "2"}, "not 2"},
    };
    // Two rows aim --out at the corpus itself, so it is compared before and after to prove that
    // the refusal came before any writing.
    tree_snapshot before = snapshot(corpus);
    for (const auto& c : cases) {
        // The last argument is the one that tells most rows apart.
        SCOPED_TRACE(c.args.back());
        run_result r = run_in(dir.path, grade, {.args = c.args});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_TRUE(same_tree(before, snapshot(corpus)));
    // The runs start in this folder, so an empty listing shows that a refused command leaves
    // nothing in its working folder either.
    EXPECT_EQ(folder_entries(dir.path), std::vector<std::string>{});
}

namespace {

// What the page looks like at width pixels, measured by a script in a copy of it
// (the page itself forbids scripts) shown in a frame of that width: the body's own
// scroll width, and whether the first pair's two sources stand side by side.
const char* const layout_probe = R"(<script>
addEventListener('load', () => {
  const pres = document.querySelectorAll('#p0 pre');
  const a = pres[0].getBoundingClientRect(), b = pres[1].getBoundingClientRect();
  parent.document.getElementById('probe').textContent = JSON.stringify({
    width: innerWidth, scroll: document.documentElement.scrollWidth, side_by_side: b.left >= a.right,
    marked: document.querySelectorAll('#p0 span.m').length});
});
</script>)";

// Returns what the probe script reported. Parsing does not throw, so a caller has to check for an
// object before reading any field.
nlohmann::json measure(const std::string& dir, const std::string& page, int width)
{
    return nlohmann::json::parse(probe_in_frame(dir, page, layout_probe, "", width), nullptr, false);
}

} // namespace

// The page in the real browser: the flagged pairs with their marked lines, nothing
// sideways on a 390-pixel screen (the two sources stacked there, side by side on a
// wide one), and printed within the page's width.
TEST(Similarity, PageInHeadlessChromium)
{
    const std::string chromium = "/usr/bin/chromium";
    // Without the browser the whole test is skipped rather than failed.
    if (::access(chromium.c_str(), X_OK) != 0)
        GTEST_SKIP() << "Debian's chromium is not installed (scripts/packages lists it)";
    // The browser gets a profile folder of its own, apart from the one holding the report.
    temp_dir dir, profile;
    run_result r = run_in(dir.path, grade, {.args = {"--similarity", corpus, "--out", dir / "out"}});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string page = dir / "out/similarity.html";
    run_result dom = run_in(dir.path, chromium, {.args = chromium_args(profile, "--dump-dom", page)});
    ASSERT_EQ(dom.code, 0) << dom.err;
    // One cluster is checked by its full list of names, in alphabetical order, as the browser
    // itself holds it after parsing the page.
    EXPECT_NE(dom.out.find("<ol id=\"clusters\"><li>ana, bianca, cosmin, dana, emil, filip</li>"), std::string::npos)
        << dom.out.substr(0, 4000);
    EXPECT_NE(dom.out.find("<section id=\"p0\"><h3>"), std::string::npos);
    for (int width : {1280, 390}) {
        SCOPED_TRACE(width);
        nlohmann::json m = measure(dir.path, page, width);
        ASSERT_TRUE(m.is_object()) << m;
        // Confirms that the frame really had the width asked for; the checks after it mean nothing
        // otherwise.
        EXPECT_EQ(m["width"], width);
        EXPECT_LE(m["scroll"].get<int>(), width) << "the page scrolls sideways";
        // 600 lies between the two widths tried, so this expects true at 1280 and false at 390.
        EXPECT_EQ(m["side_by_side"], width > 600);
        EXPECT_GT(m["marked"].get<int>(), 10);
    }
    // Only the print checks need this tool, so the screen checks above have already run when it is
    // absent.
    if (::access("/usr/bin/pdftotext", X_OK) != 0)
        GTEST_SKIP() << "pdftotext is not installed (Debian package poppler-utils, in scripts/packages)";
    temp_dir print_profile;
    run_result printed = run_in(dir.path, chromium, {.args = chromium_args(print_profile, "--print-to-pdf=" + (dir / "page.pdf"), page)});
    ASSERT_EQ(printed.code, 0) << printed.err;
    // With -bbox the tool writes each page's size and each word's box as attributes, and the final
    // - sends them to standard output.
    run_result box = run_in(dir.path, "/usr/bin/pdftotext", {.args = {"-bbox", dir / "page.pdf", "-"}});
    ASSERT_EQ(box.code, 0) << box.err;
    // 13 is the length of the text searched for, so stod starts at the first digit and stops at
    // the closing quote. The first page's width serves for all pages.
    double page_width = std::stod(box.out.substr(box.out.find("<page width=\"") + 13)), widest = 0;
    // Finds the right edge of the word that reaches furthest, over all pages; text running off the
    // paper would exceed the page width.
    for (std::size_t at = box.out.find("xMax=\""); at != std::string::npos; at = box.out.find("xMax=\"", at + 1))
        widest = std::max(widest, std::stod(box.out.substr(at + 6)));
    EXPECT_LE(widest, page_width);
    // every section printed, those below the screen too, and what follows them
    EXPECT_NE(box.out.find(">Clusters</word>"), std::string::npos);
    EXPECT_NE(box.out.find(">Closest</word>"), std::string::npos);
    std::size_t sections = 0;
    // Counts and as a whole word, since the tags on both sides are part of the search. A pair's
    // heading joins its two names with it.
    for (std::size_t at = box.out.find(">and</word>"); at != std::string::npos; at = box.out.find(">and</word>", at + 1))
        ++sections;
    // A lower limit, as the word may also occur outside the headings.
    EXPECT_GE(sections, 20u) << "a flagged pair's heading missing from the print";
}
