/*
 * Writes and parses the lines by which CPUs are lent and given back, and cuts the incoming bytes
 * into such lines. read_lend_lines keeps an unfinished line in its lend_reader between calls, so
 * each descriptor needs a reader of its own; the lines it returns are meant for parse_lend_line.
 */
#include "grader/common/lending.h"

#include <cerrno>
#include <charconv>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int most_blocks_at_once = 4;

// A whole number of digits only (no sign, no space) within [0, most].
bool whole_in(const std::string& text, std::int64_t most, std::int64_t& n)
{
    // Eighteen digits always fit in 64 bits, so the conversion can't overflow.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), n);
    return fault == std::errc() && end == text.data() + text.size() && n <= most;
}

// Two spaces in a row give an empty word, so "cpu  3" becomes three words and is refused.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t from = 0;
    for (std::size_t space; (space = line.find(' ', from)) != std::string::npos; from = space + 1)
        words.push_back(line.substr(from, space - from));
    words.push_back(line.substr(from));
    return words;
}

} // namespace

std::string lend_line(int cpu)
{
    return "cpu " + std::to_string(cpu) + "\n";
}

std::string give_back_line(int cpu)
{
    return "back " + std::to_string(cpu) + "\n";
}

std::string wants_line(std::size_t tests, std::int64_t mean_ms)
{
    return "wants " + std::to_string(tests) + " " + std::to_string(mean_ms) + "\n";
}

bool parse_lend_line(const std::string& line, lend_message& m)
{
    std::vector<std::string> w = words_of(line);
    // Filled apart from m, so a refused line leaves m unchanged.
    lend_message got;
    if (w.size() == 2 && (w[0] == "cpu" || w[0] == "back")) {
        got.word = w[0] == "cpu" ? lend_word::cpu : lend_word::back;
        if (!whole_in(w[1], CPU_SETSIZE - 1, got.n))
            return false;
    } else if (w.size() == 3 && w[0] == "wants") {
        got.word = lend_word::wants;
        if (!whole_in(w[1], most_waiting_tests, got.n) || !whole_in(w[2], longest_test_ms, got.ms))
            return false;
    } else {
        return false;
    }
    m = got;
    return true;
}

std::vector<std::string> read_lend_lines(int fd, lend_reader& r, bool& closed)
{
    std::vector<std::string> lines;
    char block[256];
    // Takes at most 4 * 256 = 1024 bytes a call; the rest waits in the socket.
    for (int blocks = 0; blocks < most_blocks_at_once; ++blocks) {
        ssize_t got = ::read(fd, block, sizeof block);
        // closed is only ever set, never cleared, so the caller starts it at false.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            closed = true;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            char ch = block[i];
            if (ch == '\n') {
                if (!r.overlong)
                    lines.push_back(r.pending);
                r.pending.clear();
                r.overlong = false;
            } else if (!r.overlong && r.pending.size() < lend_line_max) {
                r.pending += ch;
            } else {
                // The 65th character discards the line up to its end; exactly 64 still pass.
                r.pending.clear();
                r.overlong = true;
            }
        }
    }
    return lines;
}
