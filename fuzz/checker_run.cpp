// fuzz_checker_run: the whole checker on fuzzed "duodigit.ok", "duodigit.out" and
// existing report files, run in this process; its end jumps back here.
// Parts of the input are separated by the bytes FF 00 FF.
#include "run.h"
#include "textfile.h"
#include "verdict.h"
#include "work_dir.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Set by setjmp in LLVMFuzzerTestOneInput and used by end_run, so it is valid only while that call
// is still active.
std::jmp_buf back;
int exit_code = -1;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz_checker_run: %s\n", what);
    std::abort();
}

// An absent file and an empty one both give "", so exists tells them apart.
std::string slurp(const char* name, bool& exists)
{
    std::string text;
    FILE* f = std::fopen(name, "rb");
    exists = f != nullptr;
    if (f) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
            text.append(block, got);
        std::fclose(f);
    }
    return text;
}

void spill(const char* name, const std::string& bytes)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A report file as opening it for appending leaves it: cut at the first 0x1A of its last 128 bytes.
std::string after_cut(const std::string& old)
{
    // With 200 old bytes the search starts at byte 72: a 0x1A at byte 10 is kept, one at byte 100
    // leaves the first 100 bytes.
    std::size_t from = old.size() > 128 ? old.size() - 128 : 0;
    std::size_t mark = old.find('\x1a', from);
    return mark == std::string::npos ? old : old.substr(0, mark);
}

} // namespace

// Takes the place of a process exit: it must not return, so it stores the code for
// read_checker_run and jumps to the setjmp. Output is written out first, because stdout.txt is
// read back after the jump.
[[noreturn]] void end_run(int code)
{
    write_out(std_output);
    exit_code = code;
    std::longjmp(back, 1);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    make_work_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    in_work_dir here;
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        // Once four parts exist a further separator is plain data of the last one. The i += 2 here
        // and the loop's ++i together skip its three bytes.
        if (i + 2 < size && data[i] == 0xFF && data[i + 1] == 0x00 && data[i + 2] == 0xFF && parts.size() < 4) {
            parts.emplace_back();
            i += 2;
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    parts.resize(4);
    // An empty part can mean an absent file or an existing empty one, and the input's size picks
    // which. Nine bytes that are just three separators give an empty list (9 is odd) and no sheet
    // (9 % 3 is 0).
    bool list_before = parts[2].size() > 0 || size % 2 == 1, sheet_before = parts[3].size() > 0 || size % 3 == 1;
    spill("duodigit.in", "11\r\n");
    spill("duodigit.ok", parts[0]);
    spill("duodigit.out", parts[1]);
    ::unlink("PUNCTAJ.TXT");
    ::unlink("Borderou.rez");
    if (list_before)
        spill("PUNCTAJ.TXT", parts[2]);
    if (sheet_before)
        spill("Borderou.rez", parts[3]);

    int capture = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    reset_checker(capture);
    // Cleared for each run, so that a code left by the previous input cannot pass for this one's.
    exit_code = -1;
    char arg0[] = "checker", arg1[] = "duodigit", arg2[] = "3";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    // setjmp gives 0 at first and 1 after end_run's jump, which then skips the call. No local is
    // changed in between, so all keep their values.
    if (setjmp(back) == 0)
        run_checker(3, argv);
    reset_checker(-1);      // closes what the run left open
    ::close(capture);

    bool out_exists = false, list_exists = false, sheet_exists = false;
    std::string out = slurp("stdout.txt", out_exists), list = slurp("PUNCTAJ.TXT", list_exists),
                sheet = slurp("Borderou.rez", sheet_exists);
    // Every run gets past the report preparation, which opens or creates both files.
    if (!list_exists || !sheet_exists)
        broken("a report file is missing after the run");
    // The expected contents come from the input's parts, not from the disk, which the run has
    // already changed.
    std::string old_list = list_before ? after_cut(parts[2]) : "";
    std::string old_sheet = sheet_before ? after_cut(parts[3]) : "";
    verdict_line v;
    checker_outcome how = read_checker_run(exit_code, out, v);
    if (how == checker_outcome::bad_number) {
        if (list != old_list || sheet != old_sheet)
            broken("a stop with 106 changed a report file");
        return 0;
    }
    if (how != checker_outcome::judged || v.test != 3)
        broken("neither one verdict line for test 3 nor a stop with 106 alone");
    if (list != old_list + std::to_string(v.points) + " 3\r\n")
        broken("the score list must gain exactly its score line");
    // An existing sheet gets no header, even when it is empty.
    std::string header = sheet_before ? "" : "Problema Numere Duodigit\r\n";
    if (sheet != old_sheet + header + out)
        broken("the score sheet must gain exactly the verdict line");
    return 0;
}
