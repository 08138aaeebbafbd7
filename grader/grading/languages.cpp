#include "grader/grading/languages.h"

#include <strings.h>

namespace {

// With the flags contest judges use: static, stripped, optimised programs that
// need nothing from the sandbox at run time.
const language table[] = {
    {"c", "C", {".c"}, "sol.c",
     {"gcc", "-std=gnu11", "-O2", "-pipe", "-static", "-s", "-o", "sol", "sol.c", "-lm"},
     "sol", {}, "gcc", {}},
    {"c++", "C++", {".cpp", ".cc", ".cxx"}, "sol.cpp",
     {"g++", "-std=gnu++17", "-O2", "-pipe", "-static", "-s", "-o", "sol", "sol.cpp"},
     "sol", {}, "g++", {}},
    // fpc reads its unit paths from /etc/fpc.cfg and reaches ppcx64 through the
    // alternatives links; it writes its object files beside the source.
    {"pascal", "Pascal", {".pas"}, "sol.pas",
     {"fpc", "-O2", "-XS", "-Xt", "-osol", "sol.pas"},
     "sol", {}, "fp-compiler", {"/etc/fpc.cfg", "/etc/alternatives/fpc", "/etc/alternatives/ppcx64"}},
    // Nothing to build: a syntax check, then the script runs under the sandbox's own
    // interpreter.
    {"python3", "Python 3", {".py"}, "sol.py",
     {"python3", "-m", "py_compile", "sol.py"},
     "sol.py", {"python3"}, "python3", {}},
};

// Languages contestants may write in that grade does not build: a file of one is a
// contestant's submission, refused by name rather than passed over in silence.
const char* const ungraded[] = {".java", ".kt", ".rs", ".go", ".js", ".ts", ".cs", ".rb", ".hs", ".scala",
                                ".swift", ".php", ".pl", ".lua", ".d", ".f90", ".ml", ".jl", ".dart", ".c++"};

bool ends_with(const std::string& base, const std::string& ext)
{
    // in any case: sources from DOS-era machines come as SOL.PAS
    return base.size() > ext.size() && ::strcasecmp(base.c_str() + base.size() - ext.size(), ext.c_str()) == 0;
}

} // namespace

const language* language_named(const std::string& name)
{
    for (const language& l : table)
        if (name == l.name)
            return &l;
    return nullptr;
}

const language* language_of_file(const std::string& path)
{
    std::string base = path.substr(path.rfind('/') + 1);
    for (const language& l : table)
        for (const std::string& ext : l.extensions)
            if (ends_with(base, ext))
                return &l;
    return nullptr;
}

const language* language_compiled_as(const std::string& name)
{
    for (const language& l : table)
        if (name == l.source)
            return &l;
    return nullptr;
}

std::string ungraded_extension(const std::string& path)
{
    std::string base = path.substr(path.rfind('/') + 1);
    for (const char* ext : ungraded)
        if (ends_with(base, ext))
            return base.substr(base.size() - std::string(ext).size());
    return "";
}

std::string known_extensions()
{
    std::string all;
    for (const language& l : table)
        for (const std::string& ext : l.extensions)
            all += (all.empty() ? "" : " ") + ext;
    return all;
}

std::string known_names()
{
    std::string all;
    for (const language& l : table)
        all += (all.empty() ? "" : ", ") + std::string(l.name);
    return all;
}

double time_factor(const language_factors& factors, const std::string& language)
{
    for (const auto& [name, factor] : factors)
        if (name == language)
            return factor;
    return 1;
}
