// stop_probe BYTES NUMBER SITE: writes BYTES bytes of text and a held report file,
// then fails with NUMBER at check site a or b.
#include "run_error.h"
#include "status.h"
#include "textfile.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    start_text_files();
    std::string text(std::strtoul(argv[1], nullptr, 10), 'x');
    write_text(std_output, text);
    end_line(std_output);
    text_file held;
    assign_file(held, "held.txt");
    create_file(held);
    write_text(held, "lost at the stop");
    set_io_status(static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10)));
    if (argv[3][0] == 'a')
        check_io_status({0x0001, 0x0010});
    check_io_status({0x0002, 0x00A0});
    return 0;
}
