/*
 * Recognises what a run of the checker printed. read_checker_run goes by the exit code first and
 * then demands the text that belongs to it, leaving the verdict line to read_verdict_line. That
 * function strips the text from both ends, the test number in front and the points behind, so that
 * the message is what remains. take and take_number shorten the view only when they succeed.
 */
#include "verdict.h"

namespace {

constexpr std::string_view line_end = "\r\n";

// A decimal number of 1 to 5 digits, optionally negative, at the start of text.
bool take_number(std::string_view& text, std::int32_t& value, bool sign)
{
    bool negative = sign && !text.empty() && text[0] == '-';
    std::size_t i = negative ? 1 : 0, first = i;
    value = 0;
    for (; i < text.size() && i - first < 5 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    // A sixth digit is refused, not left over: "12345" passes, "123456" fails.
    if (i == first || (i < text.size() && text[i] >= '0' && text[i] <= '9'))
        return false;
    if (negative)
        value = -value;
    text.remove_prefix(i);
    return true;
}

bool take(std::string_view& text, std::string_view what)
{
    // substr stops at the end of text, so a text shorter than what simply compares unequal.
    if (text.substr(0, what.size()) != what)
        return false;
    text.remove_prefix(what.size());
    return true;
}

} // namespace

bool read_verdict_line(std::string_view text, verdict_line& v)
{
    std::int32_t test = 0, points = 0;
    if (!take(text, "Test ") || !take_number(text, test, true) || !take(text, " "))
        return false;
    constexpr std::string_view tail = " puncte\r\n";
    if (text.size() < tail.size() || text.substr(text.size() - tail.size()) != tail)
        return false;
    text.remove_suffix(tail.size());
    // The points are the last word; the message, blanks and all, is what lies before.
    std::size_t blank = text.rfind(' ');
    if (blank == std::string_view::npos)
        return false;
    // From "puncte   10" the last of three blanks is the separator, and the message keeps the two
    // that belong to it.
    std::string_view message = text.substr(0, blank), number = text.substr(blank + 1);
    if (!take_number(number, points, false) || !number.empty() || points > 255)
        return false;
    // Only message_points goes with 0, 5 or 10; the other messages need 0 points.
    bool known = message == message_points
        ? points == 0 || points == points_run || points == points_full
        : points == 0 && (message == message_absent || message == message_empty ||
                          message == message_different || message == message_surplus);
    if (!known || message.find(line_end) != std::string_view::npos)
        return false;
    // v is filled only after all tests have passed, so a refused line leaves it as it was.
    v.test = static_cast<std::int16_t>(test);
    v.points = static_cast<std::uint8_t>(points);
    v.message = message;
    return true;
}

checker_outcome read_checker_run(int exit_code, std::string_view said, verdict_line& v)
{
    if (exit_code == exit_verdict)
        return read_verdict_line(said, v) ? checker_outcome::judged : checker_outcome::failed;
    // "Runtime error 106 at SSSS:OOOO." is the whole of the output.
    constexpr std::string_view stop = "Runtime error 106 at ";
    // The 12 characters are SSSS:OOOO, which makes 9, and the closing ".\r\n"; the site itself is
    // not examined.
    if (exit_code == exit_bad_number && said.substr(0, stop.size()) == stop &&
        said.size() == stop.size() + 12 && said.substr(said.size() - 3) == ".\r\n")
        return checker_outcome::bad_number;
    return checker_outcome::failed;
}
