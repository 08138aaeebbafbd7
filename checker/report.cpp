/*
 * Holds the score list and the score sheet open from prepare_reports until report_verdict writes
 * and closes them. The verdict goes to standard output, then the list, then the sheet, with a
 * check after each step, so a failure leaves the later places without the verdict.
 */
#include "report.h"

#include "run_error.h"
#include "status.h"

#include "verdict.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

std::int16_t test_number = 0;

namespace {

text_file score_list;
text_file score_sheet;

constexpr std::uint16_t segment = 0x0002;
constexpr code_site at_stdout_line{segment, 0x0031};
constexpr code_site at_list_line{segment, 0x0058};
constexpr code_site at_list_close{segment, 0x0064};
constexpr code_site at_sheet_line{segment, 0x008B};
constexpr code_site at_sheet_close{segment, 0x0097};

// For test 3 with full points this gives "Test 3 puncte   10 puncte": two blanks from the message
// and one written after it. One check after the line is enough, because write_text does nothing
// once a number is pending.
void write_verdict_line(text_file& f, std::string_view message, std::uint8_t points)
{
    write_text(f, "Test ");
    write_number(f, test_number);
    write_text(f, " ");
    write_text(f, message);
    write_text(f, " ");
    write_number(f, points);
    write_text(f, " puncte");
    end_line(f);
}

} // namespace

void prepare_reports()
{
    assign_file(score_sheet, "Borderou.rez");
    assign_file(score_list, "PUNCTAJ.TXT");
    open_append(score_list);
    if (query_io_status() != 0) {
        create_file(score_list);
        query_io_status();      // a failed creation is dropped: the file just stays closed
    }
    open_append(score_sheet);
    if (query_io_status() != 0) {
        create_file(score_sheet);
        // Only a sheet created just now gets the heading; the query has also cleared the failed
        // opening, which would otherwise suppress it.
        if (query_io_status() == 0) {
            write_text(score_sheet, "Problema Numere Duodigit");
            end_line(score_sheet);
        }
    }
    query_io_status();
}

[[noreturn]] void report_verdict(std::string_view message, std::uint8_t points)
{
    char own[255];
    std::size_t len = std::min(message.size(), sizeof own);
    std::memcpy(own, message.data(), len);
    std::string_view text(own, len);

    write_verdict_line(std_output, text, points);
    check_io_status(at_stdout_line);

    // If the list could be neither opened nor created, this write sets 105 and the next check
    // stops the run.
    write_number(score_list, points);
    write_text(score_list, " ");
    write_number(score_list, test_number);
    end_line(score_list);
    check_io_status(at_list_line);
    close_file(score_list);
    check_io_status(at_list_close);

    write_verdict_line(score_sheet, text, points);
    check_io_status(at_sheet_line);
    close_file(score_sheet);
    check_io_status(at_sheet_close);

    end_run(exit_verdict);
}

void reset_reports()
{
    for (text_file* f : {&score_list, &score_sheet}) {
        if (f->fd >= 0)
            ::close(f->fd);
        *f = text_file{};
    }
    test_number = 0;
}
