/*
 * Cleans, measures and cuts byte strings that may hold UTF-8, and formats times. The functions
 * that filter a program's output decode it character by character and check each one, while the
 * column functions only tell continuation bytes from the rest and so expect text that is already
 * well formed.
 */
#include "grader/common/text.h"

#include <cstdio>

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

std::size_t valid_utf8(const std::string& s, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // The lead bytes 0xC0 and 0xC1 could only begin overlong forms. A character cut off by the end
    // of s also counts as broken.
    if (n == 0 || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4) || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    unsigned char c1 = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
        return 0;   // overlong forms, surrogates, beyond U+10FFFF
    return n;
}

std::string printable(const std::string& bytes, std::size_t most)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_utf8(bytes, i);
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        bool control = n == 1 && ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F);
        // A broken sequence gives up one byte at a time, so a good character right after it is
        // still found. With most 2, "aé" stops after "a", since é needs two bytes.
        std::size_t take = n == 0 || control ? 1 : n;
        if (out.size() + take > most)
            break;
        if (n == 0 || control)
            out += '?';
        else
            out.append(bytes, i, n);
        i += take;
    }
    return out;
}

std::string first_line(const std::string& bytes, std::size_t most)
{
    std::string line = bytes.substr(0, bytes.find('\n'));
    // Dropped here because printable would show it as '?'.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return printable(line, most);
}

std::string escaped_name(const std::string& name)
{
    std::string shown;
    for (unsigned char ch : name) {
        if (ch < 0x20 || ch == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", ch);
            shown += esc;
        } else {
            shown += static_cast<char>(ch);
        }
    }
    return shown;
}

std::size_t columns(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string cut_to_columns(const std::string& s, std::size_t most)
{
    std::size_t n = 0, i = 0;
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Stops at the lead byte of the first character too many, so the one before keeps all its
        // bytes: "aéb" cut to 2 columns gives "aé".
        if ((c & 0xC0) != 0x80 && ++n > most)
            break;
    }
    return s.substr(0, i);
}

std::string seconds_text(std::int64_t ms, bool exact)
{
    char text[32];
    // 1500 ms gives "1.500 s" when exact and "1.5 s" otherwise; %g keeps six significant digits.
    std::snprintf(text, sizeof text, exact ? "%.3f s" : "%g s", static_cast<double>(ms) / 1000);
    return text;
}
