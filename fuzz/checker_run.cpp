// fuzz_checker_run: the whole checker on fuzzed "duodigit.ok", "duodigit.out" and
// existing report files, run in this process; its end jumps back here.
// Parts of the input are separated by the bytes FF 00 FF.
#include "judge.h"
#include "report.h"
#include "run.h"
#include "status.h"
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

std::jmp_buf back;
int exit_code = -1;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz_checker_run: %s\n", what);
    std::abort();
}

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
    std::size_t from = old.size() > 128 ? old.size() - 128 : 0;
    std::size_t mark = old.find('\x1a', from);
    return mark == std::string::npos ? old : old.substr(0, mark);
}

void close_if_open(text_file& f)
{
    if (f.fd >= 0)
        ::close(f.fd);
    f = text_file{};
}

} // namespace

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
        if (i + 2 < size && data[i] == 0xFF && data[i + 1] == 0x00 && data[i + 2] == 0xFF && parts.size() < 4) {
            parts.emplace_back();
            i += 2;
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    parts.resize(4);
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

    io_status = 0;
    test_number = 0;
    score = 0;
    ok_x = ok_y = out_x = out_y = 0;
    int capture = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std_output = text_file{};
    std_output.fd = capture;
    std_output.mode = file_mode::output;
    exit_code = -1;
    char arg0[] = "checker", arg1[] = "duodigit", arg2[] = "3";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    if (setjmp(back) == 0)
        run_checker(3, argv);
    for (text_file* f : {&ok_file, &in_file, &out_file, &score_list, &score_sheet})
        close_if_open(*f);
    ::close(capture);

    bool out_exists = false, list_exists = false, sheet_exists = false;
    std::string out = slurp("stdout.txt", out_exists), list = slurp("PUNCTAJ.TXT", list_exists),
                sheet = slurp("Borderou.rez", sheet_exists);
    // Every run gets past the report preparation, which opens or creates both files.
    if (!list_exists || !sheet_exists)
        broken("a report file is missing after the run");
    std::string old_list = list_before ? after_cut(parts[2]) : "";
    std::string old_sheet = sheet_before ? after_cut(parts[3]) : "";
    if (exit_code == 106) {
        if (out.compare(0, 18, "Runtime error 106 ") != 0)
            broken("a stop with 106 must say so, and nothing before it");
        if (list != old_list || sheet != old_sheet)
            broken("a stop with 106 changed a report file");
        return 0;
    }
    if (exit_code != 0)
        broken("exit code other than 0 or 106");
    std::size_t eol = out.find("\r\n");
    if (out.compare(0, 7, "Test 3 ") != 0 || eol + 2 != out.size() || out.compare(eol - 7, 7, " puncte") != 0)
        broken("standard output must hold exactly one verdict line");
    std::size_t before_points = out.rfind(' ', eol - 8);
    std::string points = out.substr(before_points + 1, eol - 7 - before_points - 1);
    if (list != old_list + points + " 3\r\n")
        broken("the score list must gain exactly its score line");
    std::string header = sheet_before ? "" : "Problema Numere Duodigit\r\n";
    if (sheet != old_sheet + header + out)
        broken("the score sheet must gain exactly the verdict line");
    return 0;
}
