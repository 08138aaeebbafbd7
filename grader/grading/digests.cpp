#include "grader/grading/digests.h"

#include "grader/common/files.h"

#include <cstdint>
#include <cstdio>

namespace {

// FNV-1a, 64 bits: enough to tell one checker or test set from another (nothing
// here is secret or chosen by a contestant).
struct digest {
    std::uint64_t h = 14695981039346656037ull;
    void add(const std::string& bytes)
    {
        for (unsigned char c : bytes)
            h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xFF) * 1099511628211ull;     // ends each part, so that parts cannot slide
    }
    std::string text() const
    {
        char t[32];
        std::snprintf(t, sizeof t, "fnv1a64:%016llx", static_cast<unsigned long long>(h));
        return t;
    }
};

} // namespace

std::string bytes_digest(const std::string& bytes)
{
    digest d;
    d.add(bytes);
    return d.text();
}

std::string file_digest(const std::string& path)
{
    std::string bytes;
    return read_whole(path, bytes, std::size_t{1} << 31) ? bytes_digest(bytes) : "unreadable";
}

std::string tests_digest(const std::string& dir)
{
    digest d;
    for (int k : list_tests(dir)) {
        d.add(std::to_string(k));
        for (const char* name : {"duodigit.in", "duodigit.ok"}) {
            std::string bytes;
            d.add(read_whole(dir + "/" + std::to_string(k) + "/" + name, bytes) ? bytes : "unreadable");
        }
    }
    return d.text();
}

