#include "judge.h"

#include "report.h"
#include "scan.h"
#include "run_error.h"
#include "status.h"
#include "verdict.h"

namespace {

constexpr std::uint16_t segment = 0x0003;
constexpr code_site at_ok_first{segment, 0x0016};
constexpr code_site at_out_first{segment, 0x0029};
constexpr code_site at_ok_second{segment, 0x0070};
constexpr code_site at_out_second{segment, 0x0083};
constexpr code_site at_ok_trailing{segment, 0x00B5};
constexpr code_site at_out_trailing{segment, 0x00D0};
constexpr code_site at_extra_data{segment, 0x0118};

} // namespace

[[noreturn]] void judge(text_file& ok, text_file& out)
{
    // The pairs read and the score so far. The full 32-bit values are kept: cut to
    // 16 bits, 65539 would pass for 3 and 65535 for -1.
    std::int32_t ok_x, ok_y, out_x, out_y;
    std::int16_t score;

    ok_x = read_number(ok);
    check_io_status(at_ok_first);
    out_x = read_number(out);
    check_io_status(at_out_first);

    // Only the expected answer decides the -1 case; nothing more is read then.
    if (ok_x == -1 && out_x == -1) {
        score = points_full;
        report_verdict(message_points, static_cast<std::uint8_t>(score));
    }
    if (ok_x == -1)
        report_verdict(message_different, 0);

    ok_y = read_number(ok);
    check_io_status(at_ok_second);
    out_y = read_number(out);
    check_io_status(at_out_second);
    score = ok_x == out_x && ok_y == out_y ? points_run : 0;

    ok_x = read_number(ok);
    ok_y = read_number(ok);
    check_io_status(at_ok_trailing);
    out_x = read_number(out);
    out_y = read_number(out);
    check_io_status(at_out_trailing);
    if (ok_x == out_x && ok_y == out_y)
        score = static_cast<std::int16_t>(score + points_run);

    if (score == 0) {
        bool at_end = at_end_of_data(out);
        check_io_status(at_extra_data);
        if (!at_end)
            report_verdict(message_surplus, 0);
    }
    report_verdict(message_points, static_cast<std::uint8_t>(score & 0xFF));
}
