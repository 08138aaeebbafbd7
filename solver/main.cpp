// duodigit: the smallest multiple of N, at most 999,999,990, that is one run of a
// digit followed by one run of another; "m s n t" or "-1" in duodigit.out.
#include "input.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t bound = 999'999'990;

// Writes the whole answer file, or says why not: a harness must never take a
// missing or cut answer for a good one.
bool write_answer(const char* text, std::size_t len)
{
    int g = ::open("duodigit.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (g < 0) {
        std::fprintf(stderr, "duodigit: cannot create duodigit.out: %s\n", std::strerror(errno));
        return false;
    }
    while (len > 0) {
        ssize_t put = ::write(g, text, len);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            std::fprintf(stderr, "duodigit: cannot write duodigit.out: %s\n",
                         put < 0 ? std::strerror(errno) : "nothing written");
            ::close(g);
            return false;
        }
        text += put;
        len -= static_cast<std::size_t>(put);
    }
    if (::close(g) != 0) {
        std::fprintf(stderr, "duodigit: cannot write duodigit.out: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// No N: leave an empty answer file, so that a stale one from an earlier test is
// never graded as this test's.
[[noreturn]] void no_number(const char* why)
{
    std::fprintf(stderr, "duodigit: duodigit.in: %s\n", why);
    write_answer("", 0);
    std::exit(1);
}

} // namespace

int main()
{
    std::uint32_t nr = 0, i = 1, p = 0;
    std::int16_t t = 0, n = 0, s = 0, m = 0, gasit = 0;

    int f = ::open("duodigit.in", O_RDONLY);
    if (f < 0)
        no_number(std::strerror(errno));
    struct stat st;
    if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode))
        no_number("is a directory");
    in_source src = source_from_fd(f);
    bool got = read_n(src, nr);
    ::close(f);
    if (src.error != 0)
        no_number(std::strerror(src.error));
    if (!got)
        no_number("holds no number");

    if (nr == 0)
        gasit = 2;      // 0 has no positive multiple, and its search would never end
    while (gasit == 0) {
        p = nr * i;
        if (p > bound) {
            gasit = 2;
            break;
        }
        t = static_cast<std::int16_t>(p % 10);
        p /= 10;
        n = 1;
        while (p % 10 == static_cast<std::uint32_t>(t)) {
            p /= 10;
            ++n;
        }
        if (p == 0) {
            ++i;
            continue;
        }
        s = static_cast<std::int16_t>(p % 10);
        p /= 10;
        m = 1;
        while (p % 10 == static_cast<std::uint32_t>(s)) {
            p /= 10;
            ++m;
        }
        if (p == 0)
            gasit = 1;
        else
            ++i;
    }

    char text[16];
    int len = gasit == 1 ? std::snprintf(text, sizeof text, "%d %d %d %d", m, s, n, t)
                         : std::snprintf(text, sizeof text, "-1");
    return write_answer(text, static_cast<std::size_t>(len)) ? 0 : 1;
}
