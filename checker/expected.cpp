/*
 * Runs the checker's own number reader over the whole expected answer, so both agree on what a
 * number is, then turns the outcome into text.
 */
#include "expected.h"

#include "scan.h"
#include "status.h"
#include "textfile.h"

#include <unistd.h>

std::string expected_answer_fault(const char* path)
{
    text_file ok;
    assign_file(ok, path);
    open_read(ok);
    int numbers = 0;
    for (; io_status == 0 && !at_end_of_data(ok); ++numbers)
        read_number(ok);
    // A bad token is counted too, so number must be tested before numbers.
    std::uint16_t number = query_io_status();
    if (ok.fd >= 0)
        ::close(ok.fd);
    if (number == error_bad_number)
        return "the expected answer holds a token that is not a number";
    if (number != 0)
        return "cannot read the expected answer (error " + std::to_string(number) + ")";
    if (numbers == 0)
        return "the expected answer holds no number";
    return "";
}
