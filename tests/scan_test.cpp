// The number scanner over memory, with a refill at every position that matters.
#include "scan.h"
#include "status.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// One operation on the file and what it must give; io_status is compared after each.
struct step {
    // Anything but 'R' or 'E' is run as a peek.
    char op;              // 'R' read_number, 'E' at_end_of_data, 'P' the next byte (-1: none)
    std::int64_t want;    // the value, 1/0 for E, the byte for P
    // A failure stays pending, so the steps after it must name 106 again, as the three steps of
    // decimal_too_big do.
    std::uint16_t status = 0;
};

struct scan_case {
    const char* name;
    // May hold a NUL, so it is passed on with its size and not as a C string.
    std::string bytes;
    // Run in order on one open file: each step starts where the one before left off.
    std::vector<step> steps;
};

// googletest calls this to print a parameter, so a failure shows the case's name and not a dump of
// its bytes.
void PrintTo(const scan_case& c, std::ostream* os)
{
    *os << c.name;
}

// Moves what follows to a chosen offset: after blanks(127) the 4 of "42" is byte 128 and the 2 is
// byte 129, on either side of a 128-byte edge.
std::string blanks(std::size_t n)
{
    return std::string(n, ' ');
}

const std::int64_t none = -1;

// Names become part of test names, so they must be unique and hold only letters, digits and
// underscores. Literals are split after an escape such as "\x1a" where a digit follows, or the
// digit would be read as part of the escape. A token is cut at 32 characters: 31 zeros and "12"
// make 33, so the first read ends on the 1 and gives 1, and the next gives 2.
const scan_case scan_cases[] = {
    {"blanks_then_42_crlf", "  \t\r\n42\r\n", {{'R', 42}, {'P', '\r'}, {'E', 1}, {'R', 0}}},
    {"space_separated", "1 2", {{'R', 1}, {'R', 2}, {'R', 0}, {'E', 1}}},
    {"crlf_separated", "1\r\n2", {{'R', 1}, {'R', 2}, {'R', 0}}},
    {"tabs_separated", "1\t\t2", {{'R', 1}, {'R', 2}, {'R', 0}}},
    {"control_bytes_separate", std::string("1\0" "2\x01\x1f" "3", 6), {{'R', 1}, {'R', 2}, {'R', 3}, {'E', 1}}},
    {"sevens", "+7 007 $7 $07 +$7", {{'R', 7}, {'R', 7}, {'R', 7}, {'R', 7}, {'R', 7}, {'E', 1}}},
    {"hex_cases_and_minus", "$ff $FF -$1 $80000000", {{'R', 255}, {'R', 255}, {'R', -1}, {'R', INT32_MIN}}},
    {"range_ends", "2147483647 -2147483648 -0 0000000000002147483647",
     {{'R', INT32_MAX}, {'R', INT32_MIN}, {'R', 0}, {'R', INT32_MAX}, {'E', 1}}},
    {"full_32_bit_values", "65535 $FFFF $FFFFFFFF 65536", {{'R', 65535}, {'R', 65535}, {'R', -1}, {'R', 65536}}},
    {"decimal_too_big", "2147483648 7", {{'R', 0, 106}, {'R', 0, 106}, {'E', 1, 106}}},
    {"decimal_too_small", "-2147483649", {{'R', 0, 106}}},
    {"hex_carries_out", "$100000000", {{'R', 0, 106}}},
    {"plus_alone", "+", {{'R', 0, 106}}},
    {"minus_alone", "-", {{'R', 0, 106}}},
    {"dollar_alone", "$", {{'R', 0, 106}}},
    {"minus_dollar", "-$", {{'R', 0, 106}}},
    {"comma", "12,13", {{'R', 0, 106}}},
    {"inner_minus", "1-2", {{'R', 0, 106}}},
    {"letter_after", "5x", {{'R', 0, 106}}},
    {"c_hex_prefix", "0x10", {{'R', 0, 106}}},
    {"exponent", "1e3", {{'R', 0, 106}}},
    {"double_minus", "--5", {{'R', 0, 106}}},
    {"high_byte", "1\x80", {{'R', 0, 106}}},
    {"delete_byte_is_no_blank", "3\x7f", {{'R', 0, 106}}},
    {"a_word", "x", {{'E', 0}, {'P', 'x'}, {'R', 0, 106}}},
    {"token_of_32", std::string(30, '0') + "42 9", {{'R', 42}, {'R', 9}, {'R', 0}}},
    {"token_of_33_splits", std::string(31, '0') + "12", {{'R', 1}, {'R', 2}, {'R', 0}}},
    {"token_of_34_splits", std::string(32, '0') + "17", {{'R', 0}, {'R', 17}, {'E', 1}}},
    {"ctrl_z_hides_rest", "5\x1a 6", {{'R', 5}, {'E', 1}, {'P', 0x1a}, {'R', 0}, {'R', 0}, {'E', 1}}},
    {"ctrl_z_ends_token", "5\x1a" "6", {{'R', 5}, {'R', 0}, {'P', 0x1a}}},
    {"empty", "", {{'E', 1}, {'R', 0}, {'E', 1}, {'P', none}}},
    {"blanks_only", " \r\n\t ", {{'E', 1}, {'R', 0}, {'E', 1}}},
    {"ctrl_z_first", "\x1a" "5", {{'E', 1}, {'R', 0}, {'E', 1}, {'P', 0x1a}}},
    // the buffer's edges: 127, 128 and 129 bytes, the token last
    {"file_of_127", blanks(125) + "42", {{'R', 42}, {'R', 0}, {'E', 1}}},
    {"file_of_128", blanks(126) + "42", {{'R', 42}, {'R', 0}, {'E', 1}}},
    {"file_of_129_token_across_blocks", blanks(127) + "42", {{'R', 42}, {'R', 0}, {'E', 1}}},
    {"ctrl_z_last_of_block", "7" + blanks(126) + "\x1a 9", {{'R', 7}, {'R', 0}, {'E', 1}, {'P', 0x1a}}},
    {"ctrl_z_first_of_block", "7" + blanks(127) + "\x1a" "9", {{'R', 7}, {'E', 1}, {'R', 0}, {'P', 0x1a}}},
    {"token_ends_at_block_end", blanks(126) + "42" + "\x1a", {{'R', 42}, {'P', 0x1a}, {'E', 1}}},
};

// io_status is shared by the whole program, so it is cleared on both sides of each test; a 106
// left behind would spoil the reads of the next one.
class Scan : public ::testing::TestWithParam<std::tuple<scan_case, int>> {
protected:
    void SetUp() override { io_status = 0; }
    void TearDown() override { io_status = 0; }
};

TEST_P(Scan, ReadsAsTheRulesSay)
{
    // Bound by reference to the parameter googletest keeps, so the bytes handed to open_memory
    // outlive f.
    const auto& [c, chunk] = GetParam();
    text_file f;
    open_memory(f, c.bytes.data(), c.bytes.size(), static_cast<std::size_t>(chunk));
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
        const step& s = c.steps[k];
        SCOPED_TRACE("step " + std::to_string(k) + " " + s.op);
        std::int64_t got = 0;
        switch (s.op) {
        case 'R':
            got = read_number(f);
            break;
        case 'E':
            got = at_end_of_data(f) ? 1 : 0;
            break;
        default: {
            // A peek must leave io_status as it was, even with a failure pending, so it is
            // compared with its value just before the call as well as with the table.
            std::uint16_t before = io_status;
            got = peek_byte(f);
            ASSERT_EQ(io_status, before);
        }
        }
        EXPECT_EQ(got, s.want);
        EXPECT_EQ(io_status, s.status);
    }
}

// Each case runs with each chunk size: 1 puts a boundary after every byte, 7 puts them at offsets
// that do not divide 128, and 128 matches the edges the table aims at.
INSTANTIATE_TEST_SUITE_P(Table, Scan,
                         ::testing::Combine(::testing::ValuesIn(scan_cases), ::testing::Values(1, 7, 128)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_refill_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// left counts the characters not taken, and text left over is no failure in itself: "12x" gives 12
// with 1 left. In "99999999999" nine digits fit and the tenth would overflow, so it fails with 11
// - 9 = 2 left.
TEST(ParseNumber, SaysHowMuchWasLeft)
{
    struct {
        const char* text;
        std::int32_t value;
        bool failed;
        std::size_t left;
    } cases[] = {
        {"7", 7, false, 0}, {"12x", 12, false, 1}, {"x", 0, true, 1}, {"+", 0, true, 0},
        {"-$1", -1, false, 0}, {"$1g", 1, false, 1}, {"$", 0, true, 0}, {"99999999999", 0, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        parsed_number p = parse_number(c.text, std::char_traits<char>::length(c.text));
        EXPECT_EQ(p.failed, c.failed);
        // The value in a failing row is only a filler and is not compared.
        if (!c.failed) {
            EXPECT_EQ(p.value, c.value);
        }
        EXPECT_EQ(p.left, c.left);
    }
}

} // namespace
