/*
 * Turns the bytes of a text_file into numbers: read_number skips blanks, gathers a token and hands
 * it to parse_number, which works on plain characters. A bad token is recorded in io_status, and
 * while a number is pending there both reading functions return without consuming anything. The
 * mark 0x1A is peeked at but not taken, so later calls meet it again and the data stays ended.
 */
#include "scan.h"

#include "status.h"

namespace {

constexpr int end_mark = 0x1A;     // Ctrl-Z: the old end-of-file mark
constexpr std::size_t token_size = 32;

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

parsed_number parse_number(const char* text, std::size_t count)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < count && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    if (i < count && text[i] == '$') {
        std::uint32_t v = 0;    // unsigned: the pattern is taken as it is, then negated
        std::size_t first = ++i;
        for (int d; i < count && (d = hex_digit(text[i])) >= 0; ++i) {
            // Another digit would push bits out once v reaches 0x10000000; leading zeros do no
            // harm. "-$1" becomes 0xFFFFFFFF, which is -1.
            if (v >> 28 != 0)
                return {0, true, count - i};
            v = v << 4 | static_cast<std::uint32_t>(d);
        }
        if (i == first)
            return {0, true, count - i};
        return {static_cast<std::int32_t>(negative ? 0u - v : v), false, count - i};
    }

    // The negative range is one wider: "-2147483648" converts, "2147483648" fails on its last
    // digit.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    std::size_t first = i;
    for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > limit)
            return {0, true, count - i};
    }
    if (i == first)
        return {0, true, count - i};
    return {static_cast<std::int32_t>(negative ? -v : v), false, count - i};
}

std::int32_t read_number(text_file& f)
{
    if (io_status != 0)
        return 0;
    int c;
    while (is_blank(c = peek_byte(f)))
        take_byte(f);
    if (c < 0 || c == end_mark)
        return 0;

    // At 32 bytes the token stops even without a blank; the rest is left for the next call.
    char token[token_size];
    std::size_t n = 0;
    // Non-blank bytes are 0x21 and up; 0x1A and the end (-1) stop the token too.
    while (n < token_size && (c = peek_byte(f)) > 0x20) {
        token[n++] = static_cast<char>(c);
        take_byte(f);
    }
    parsed_number p = parse_number(token, n);
    if (p.failed || p.left != 0) {
        set_io_status(error_bad_number);
        return 0;
    }
    return io_status == 0 ? p.value : 0;
}

bool at_end_of_data(text_file& f)
{
    // Answering true on a pending failure lets loops over the data stop.
    if (io_status != 0)
        return true;
    int c;
    while (is_blank(c = peek_byte(f)))
        take_byte(f);
    return c < 0 || c == end_mark;
}
