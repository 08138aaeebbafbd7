// The CMS comparator run as CMS runs it: ./checker input.txt correct_output.txt OUTPUT.
#include "harness.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <optional>

namespace {

// Runs the CMS comparator in a temporary sandbox with the three file arguments CMS passes, and
// checks the score on standard output, the message on standard error, the exit code and that no
// extra file stays behind. A second test reads the program's own ELF headers to make sure it needs
// no dynamic loader or shared library.
const std::string adapter = CMS_CHECKER_BIN;

// Names that begin with a dot are left out, which drops . and .. from the count; a folder that
// cannot be opened counts as 0.
int entries(const std::string& dir)
{
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

TEST(CmsChecker, JudgesAsCmsAsks)
{
    using maybe = std::optional<std::string>;
    // The score is the points divided by 10, so 5 points print 0.5. A fault in the contestant's
    // output is still a judged test, with score 0.0 and code 0; a fault in the expected answer
    // gives code 1 and no score at all.
    struct {
        const char* name;
        maybe correct, output;
        std::string out, err;
        int code;
    } cases[] = {
        {"full", "3 1 2 5", "3 1 2 5\r\n", "1.0\n", "puncte 10 puncte\n", 0},
        {"half", "3 1 2 5", "3 1 2 7", "0.5\n", "puncte 5 puncte\n", 0},
        {"none", "3 1 2 5", "1 3 5 2", "0.0\n", "puncte 0 puncte\n", 0},
        {"different_values", "-1", "3 1 2 5", "0.0\n", "Valori diferite 0 puncte\n", 0},
        {"surplus", "3 1 2 5", "1 3 5 2 9", "0.0\n", "Prea multe nr 0 puncte\n", 0},
        {"missing_output", "3 1 2 5", std::nullopt, "0.0\n", "Fisier de iesire absent 0 puncte\n", 0},
        {"empty_output", "3 1 2 5", "", "0.0\n", "Fisier de iesire vid 0 puncte\n", 0},
        {"malformed_output", "3 1 2 5", "3 x", "0.0\n", "malformed output: a token that is not a number\n", 0},
        {"malformed_expected", "3 y", "3 1 2 5", "",
         "jury error: the expected answer holds a token that is not a number\n", 1},
        {"missing_expected", std::nullopt, "3 1 2 5", "",
         "jury error: cannot read the expected answer correct_output.txt\n", 1},
        {"empty_expected", "", "3 1 2 5", "", "jury error: the expected answer holds no number\n", 1},
        {"blank_expected", " \r\n\t\r\n", "3 1 2 5", "", "jury error: the expected answer holds no number\n", 1},
        {"expected_past_end_mark", "\x1a" "3 1 2 5", "3 1 2 5", "",
         "jury error: the expected answer holds no number\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir sandbox, tmp;     // tmp stays empty: the private folder is made in the sandbox
        run_options o{.args = {"input.txt", "correct_output.txt", "duodigit.out"}};
        o.files["input.txt"] = "11\r\n";
        if (c.correct)
            o.files["correct_output.txt"] = *c.correct;
        if (c.output)
            o.files["duodigit.out"] = *c.output;
        // The Worker's TMPDIR need not exist where the comparator runs.
        std::string missing = tmp / "missing";
        o.in_child = [missing] { ::setenv("TMPDIR", missing.c_str(), 1); };
        run_result r = run_in(sandbox.path, adapter, o);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // The count follows the case, since a missing answer or output is never written; one entry
        // more would mean the private folder was not removed.
        EXPECT_EQ(entries(sandbox.path), static_cast<int>(o.files.size())) << "only CMS's own files remain";
        EXPECT_EQ(entries(tmp.path), 0) << "nothing made under TMPDIR's parent";
    }
}

TEST(CmsChecker, IsStaticWithoutInterpreter)
{
    if (!ADAPTER_STATIC)
        GTEST_SKIP() << "this build links the adapter dynamically (sanitizers cannot link statically)";
    std::string elf = read_file(adapter);
    // Each size is checked before the bytes are copied out. The copies go through memcpy because
    // the string's data need not be aligned for the ELF structures.
    ASSERT_GE(elf.size(), sizeof(Elf64_Ehdr));
    ASSERT_EQ(elf.compare(0, 4, "\x7f" "ELF"), 0);
    Elf64_Ehdr h;
    std::memcpy(&h, elf.data(), sizeof h);
    ASSERT_EQ(h.e_ident[EI_CLASS], ELFCLASS64);
    // A static PIE keeps a dynamic section to relocate itself: what matters is that
    // it names no library to load.
    for (int i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr p;
        ASSERT_LE(h.e_phoff + (i + 1) * sizeof p, elf.size());
        std::memcpy(&p, elf.data() + h.e_phoff + i * sizeof p, sizeof p);
        EXPECT_NE(p.p_type, static_cast<std::uint32_t>(PT_INTERP)) << "has a program interpreter";
        if (p.p_type != PT_DYNAMIC)
            continue;
        ASSERT_LE(p.p_offset + p.p_filesz, elf.size());
        // Entries are read until DT_NULL, which may come before the end of the segment; a
        // DT_NEEDED entry on the way would name a shared library.
        for (std::size_t at = p.p_offset; at + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, elf.data() + at, sizeof d);
            if (d.d_tag == DT_NULL)
                break;
            EXPECT_NE(d.d_tag, DT_NEEDED) << "names a library to load";
        }
    }
}

} // namespace
