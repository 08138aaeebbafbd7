#include "run.h"

#include "judge.h"
#include "report.h"
#include "scan.h"
#include "run_error.h"
#include "status.h"
#include "verdict.h"

#include <unistd.h>

namespace {

text_file ok_file, in_file, out_file;

constexpr std::uint16_t segment = 0x0001;
constexpr code_site at_test_number{segment, 0x0044};
constexpr code_site at_ok_open{segment, 0x005E};
constexpr code_site at_in_open{segment, 0x0078};
constexpr code_site at_out_empty{segment, 0x00B9};

// The first character of the second word of the command line, or 0. The old system
// saw one command line split at bytes up to 32, so "x 7" holds two words.
char second_word_start(int argc, char** argv)
{
    int word = 0;
    for (int i = 1; i < argc; ++i) {
        bool in_word = false;       // the arguments stand joined by blanks
        for (const char* p = argv[i]; *p != 0; ++p) {
            bool blank = static_cast<unsigned char>(*p) <= 32;
            if (!blank && !in_word && ++word == 2)
                return *p;
            in_word = !blank;
        }
    }
    return 0;
}

} // namespace

[[noreturn]] void run_checker(int argc, char** argv)
{
    char first = second_word_start(argc, argv);
    parsed_number test = parse_number(&first, first != 0 ? 1 : 0);
    if (test.failed || test.left != 0) {
        test_number = 0;
        write_text(std_output, "nr. test ");
        end_line(std_output);
        check_io_status(at_test_number);
    } else {
        test_number = static_cast<std::int16_t>(test.value);
    }

    assign_file(ok_file, "duodigit.ok");
    open_read(ok_file);
    check_io_status(at_ok_open);
    assign_file(in_file, "duodigit.in");
    open_read(in_file);     // never read: it only has to be there
    check_io_status(at_in_open);

    prepare_reports();

    assign_file(out_file, "duodigit.out");
    open_read(out_file);
    if (query_io_status() != 0)
        report_verdict(message_absent, 0);
    bool empty = at_end_of_data(out_file);
    check_io_status(at_out_empty);
    if (empty)
        report_verdict(message_empty, 0);

    judge(ok_file, out_file);
}

void reset_checker(int output_fd)
{
    for (text_file* f : {&ok_file, &in_file, &out_file}) {
        if (f->fd >= 0)
            ::close(f->fd);
        *f = text_file{};
    }
    reset_reports();
    query_io_status();
    start_output(output_fd);
}
