#include "input.h"

#include <cerrno>
#include <unistd.h>

in_source source_from_fd(int fd)
{
    in_source s{};
    s.fd = fd;
    return s;
}

in_source source_from_memory(const void* data, std::size_t len)
{
    in_source s{};
    s.fd = -1;
    s.data = static_cast<const unsigned char*>(data);
    s.left = len;
    return s;
}

static bool refill(in_source& s)
{
    if (s.fd < 0)
        return false;
    ssize_t got;
    do
        got = ::read(s.fd, s.block, sizeof s.block);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0)
            s.error = errno;
        s.fd = -1;          // physical end: never read again
        return false;
    }
    s.data = s.block;
    s.left = static_cast<std::size_t>(got);
    return true;
}

// The next byte of DOS text, or -1 at the end of the data. A CR anywhere is not
// data; 0x1A is the old end-of-file mark and hides everything after it.
static int peek(in_source& s)
{
    for (;;) {
        if (s.left == 0 && !refill(s))
            return -1;
        if (*s.data != 0x0D)
            return *s.data == 0x1A ? -1 : *s.data;
        ++s.data;
        --s.left;
    }
}

static void take(in_source& s)
{
    ++s.data;
    --s.left;
}

static int digit_value(int c, unsigned base)
{
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

bool read_n(in_source& src, std::uint32_t& nr)
{
    int c = peek(src);
    while (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        take(src);
        c = peek(src);
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        take(src);
        c = peek(src);
    }

    unsigned base = 10;
    if (c == '0') {
        take(src);
        c = peek(src);
        if (c == 'x' || c == 'X') {
            take(src);
            c = peek(src);
            if (digit_value(c, 16) < 0)
                return false;
            base = 16;
        } else if (c >= '0' && c <= '7') {
            base = 8;
        } else {
            nr = 0;         // a lone "0": only the "0" is taken
            return true;
        }
    } else if (c < '1' || c > '9') {
        return false;
    }

    std::uint32_t value = 0;    // unsigned: the value wraps modulo 2^32 by rule
    for (int d; (d = digit_value(c, base)) >= 0; c = peek(src)) {
        value = value * base + static_cast<std::uint32_t>(d);
        take(src);
    }
    nr = negative ? 0u - value : value;
    return true;
}
