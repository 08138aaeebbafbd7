#include "grader/options.h"

#include <cstdlib>
#include <cstring>

const char* const usage_text =
    "usage: grade [options] SOURCE\n"
    "       grade [options] -- PROGRAM [ARGS...]\n"
    "       grade --contest DIR [--jobs N] [--out OUT] [--again] [options]\n"
    "  --contest DIR     every contestant of DIR (a folder or a source file each), N at once\n"
    "  SOURCE is compiled first: .c C, .cpp .cc .cxx C++, .pas Pascal, .py Python 3\n"
    "  --lang NAME       the source's language, whatever its name: c, c++, pascal, python3\n"
    "  --compile-cpu SECONDS   CPU time limit of the compiler (default 10)\n"
    "  --compile-mem MIB       memory limit of the compiler (default 1024)\n"
    "  --cpu SECONDS     CPU time limit per test (default 1)\n"
    "  --wall SECONDS    wall-clock limit per test (default 3)\n"
    "  --mem MIB         memory limit of the whole process tree (default 256)\n"
    "  --fsize MIB       output file size limit (default 1)\n"
    "  --disk MIB        size of each test's private work folder (default 64)\n"
    "  --pids N          processes alive at once (default 64)\n"
    "  --first-uid UID   the contestant's users are UID plus a slot number (default 60000)\n"
    "  --out DIR         folder for PUNCTAJ.TXT and Borderou.rez (default: a new one)\n"
    "  --append          add to the report files already in --out\n"
    "  --no-sandbox      run without bubblewrap: only for a trusted program\n"
    "  --json            print one JSON document instead of the table\n"
    "  --checker PATH    the checker program (default: the one built with the grader)\n"
    "  --tests DIR       the test set (default: the bundled one)\n"
    "  --version         print the version\n";

static bool positive(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && value > 0 && value < 1e6;
}

bool parse_options(int argc, char** argv, options& opts, std::string& why)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--")
            break;
        bool* flag = a == "--json" ? &opts.json : a == "--append" ? &opts.append
                   : a == "--no-sandbox" ? &opts.no_sandbox : nullptr;
        if (flag != nullptr) {
            *flag = true;
            continue;
        }
        if (a.empty() || a[0] != '-' || a == "-") {
            if (!opts.source.empty()) {
                why = "one source file only: " + opts.source + " and " + a;
                return false;
            }
            opts.source = a;
            continue;
        }
        if (i + 1 >= argc) {
            why = "unknown option or missing value: " + a;
            return false;
        }
        const char* v = argv[++i];
        double* number = a == "--cpu" ? &opts.cpu_s : a == "--wall" ? &opts.wall_s
                       : a == "--mem" ? &opts.mem_mib : a == "--fsize" ? &opts.fsize_mib
                       : a == "--disk" ? &opts.disk_mib : a == "--pids" ? &opts.pids
                       : a == "--first-uid" ? &opts.first_uid
                       : a == "--compile-cpu" ? &opts.compile_cpu_s : a == "--compile-mem" ? &opts.compile_mem_mib
                       : nullptr;
        if (number != nullptr) {
            if (!positive(v, *number)) {
                why = a + " takes a positive number, not " + v;
                return false;
            }
        } else if (a == "--out") {
            opts.out_dir = v;
        } else if (a == "--checker") {
            opts.checker = v;
        } else if (a == "--tests") {
            opts.tests = v;
        } else if (a == "--lang") {
            opts.lang = v;
        } else {
            why = "unknown option: " + a;
            return false;
        }
    }
    if (i < argc && !opts.source.empty()) {
        why = "give a SOURCE or -- PROGRAM, not both";
        return false;
    }
    if (!opts.source.empty())
        return true;
    if (i >= argc || i + 1 >= argc) {
        why = "no program to grade: give a SOURCE, or -- PROGRAM [ARGS...]";
        return false;
    }
    if (!opts.lang.empty()) {
        why = "--lang names a source's language; a program after -- runs as it is";
        return false;
    }
    opts.program.assign(argv + i + 1, argv + argc);
    return true;
}
