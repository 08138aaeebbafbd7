/*
 * Moves bytes between descriptors and the one buffer in each text_file, which serves input or
 * output according to mode. Input passes through peek_byte, which calls refill when the buffer is
 * used up, and take_byte; output gathers in write_text until a block fills, a line ends on a
 * device or the file is closed. A named file needs assign_file before it is opened. Failures are
 * left in io_status, where a pending number turns write_text into a no-op until it is cleared.
 */
#include "textfile.h"

#include "status.h"
#include "verdict.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

text_file std_output = {.name = nullptr, .fd = 1, .mode = file_mode::output};

// Keyboard break: standard output goes out, report files stay as they are, code 255.
// Only write and _exit here: the run may be blocked anywhere, in an open() of a FIFO.
extern "C" void on_break(int)
{
    const unsigned char* p = std_output.buf;
    std::size_t left = std_output.pos;
    while (left > 0) {
        ssize_t put = ::write(1, p, left);
        if (put <= 0)
            break;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    ::_exit(exit_break);
}

void start_output(int fd)
{
    std_output = text_file{};
    std_output.fd = fd;
    std_output.mode = file_mode::output;
}

void start_text_files()
{
    struct stat st;
    // Files bound by assign_file keep device false, so their lines wait for a full block or the
    // close.
    std_output.device = ::fstat(1, &st) == 0 && S_ISCHR(st.st_mode);
    // With the signal ignored, a write to a closed pipe fails with EPIPE, which dos_error turns
    // into 162.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa = {};
    sa.sa_handler = on_break;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
}

void assign_file(text_file& f, const char* name)
{
    // Only the pointer is kept, so the name must outlive the opening. f must not hold an open
    // descriptor, whose number would be lost here.
    f = text_file{};
    f.name = name;
}

static void reset(text_file& f, int fd, file_mode mode)
{
    // The name stays, so create_file can follow a failed open_append on the same f.
    f.fd = fd;
    f.mode = mode;
    f.pos = f.end = 0;
    f.physical_end = false;
    f.mem = nullptr;
    f.mem_left = 0;
}

// Fails an opening: the file stays closed and the newest failure wins.
static void open_failed(text_file& f, int fd, std::uint16_t number)
{
    // The callers work out number before this close, which may change errno.
    if (fd >= 0)
        ::close(fd);
    reset(f, -1, file_mode::closed);
    set_io_status(number);
}

void open_read(text_file& f)
{
    int fd = ::open(f.name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return open_failed(f, fd, dos_error(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return open_failed(f, fd, dos_error(errno));
    if (S_ISDIR(st.st_mode))
        return open_failed(f, fd, 5);   // Linux opens a directory; the old system refused it
    reset(f, fd, file_mode::input);
}

void open_append(text_file& f)
{
    int fd = ::open(f.name, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return open_failed(f, fd, dos_error(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return open_failed(f, fd, dos_error(errno));
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // A 0x1A in the last block is an old end-of-file mark: text goes on before it.
        off_t from = std::max<off_t>(0, st.st_size - block_size);
        // For a file of 300 bytes, from is 172 and tail holds the last 128; a first mark at
        // tail[20] cuts the file to 192 bytes.
        unsigned char tail[block_size];
        std::size_t want = static_cast<std::size_t>(st.st_size - from);
        ssize_t got = ::pread(fd, tail, want, from);
        if (got < 0)
            return open_failed(f, fd, dos_error(errno));
        if (auto* mark = static_cast<unsigned char*>(std::memchr(tail, 0x1A, static_cast<std::size_t>(got))))
            if (::ftruncate(fd, from + (mark - tail)) != 0)
                return open_failed(f, fd, dos_error(errno));
    }
    // A pipe cannot seek and has no end to go to, so ESPIPE is no failure.
    if (::lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE)
        return open_failed(f, fd, dos_error(errno));
    reset(f, fd, file_mode::output);
}

void create_file(text_file& f)
{
    // Exclusive: emptying an existing score list would lose a whole contest's scores.
    int fd = ::open(f.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return open_failed(f, fd, dos_error(errno));
    reset(f, fd, file_mode::output);
}

void open_memory(text_file& f, const void* data, std::size_t len, std::size_t chunk)
{
    reset(f, -1, file_mode::input);
    f.mem = static_cast<const unsigned char*>(data);
    f.mem_left = len;
    // A chunk of 0 would look like the end of the data to refill, and one above 128 would overrun
    // buf.
    f.chunk = std::clamp<std::size_t>(chunk, 1, block_size);
}

void write_out(text_file& f)
{
    const unsigned char* p = f.buf;
    std::size_t left = f.pos;
    // Emptied before writing, so text that fails to go out is dropped and close_file does not try
    // it again.
    f.pos = 0;
    while (left > 0) {
        ssize_t put = ::write(f.fd, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            set_io_status(put < 0 ? dos_error(errno) : error_disk_full);
            return;
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
}

void close_file(text_file& f)
{
    if (f.mode == file_mode::closed) {
        set_io_status(error_not_open);
        return;
    }
    // Held text is written even while an earlier number is pending; a new failure here replaces
    // that number.
    if (f.mode == file_mode::output)
        write_out(f);
    if (f.fd >= 0 && ::close(f.fd) != 0)
        set_io_status(dos_error(errno));
    reset(f, -1, file_mode::closed);
}

void write_text(text_file& f, std::string_view text)
{
    if (io_status != 0)
        return;
    if (f.mode != file_mode::output) {
        set_io_status(error_not_output);
        return;
    }
    while (!text.empty()) {
        std::size_t room = block_size - f.pos;
        std::size_t n = std::min(room, text.size());
        std::memcpy(f.buf + f.pos, text.data(), n);
        f.pos = static_cast<std::uint16_t>(f.pos + n);
        text.remove_prefix(n);
        // A full block leaves at once, so pos is below 128 between calls and room is never 0. With
        // 120 bytes held, a text of 20 sends 8 with the block and keeps 12.
        if (f.pos == block_size) {
            write_out(f);
            if (io_status != 0)
                return;
        }
    }
}

void write_number(text_file& f, std::int32_t value)
{
    char digits[12];
    char* at = digits + sizeof digits;
    // In 64 bits the lowest value, -2147483648, can be negated; its 11 characters fit digits.
    std::int64_t v = value;
    bool negative = v < 0;
    if (negative)
        v = -v;
    do {
        *--at = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        *--at = '-';
    write_text(f, std::string_view(at, static_cast<std::size_t>(digits + sizeof digits - at)));
}

void end_line(text_file& f)
{
    write_text(f, "\r\n");     // DOS line end, which every harness of the task expects
    if (f.device && io_status == 0 && f.mode == file_mode::output)
        write_out(f);
}

static bool refill(text_file& f)
{
    // With pos equal to end after a failure too, peek_byte comes back here instead of returning an
    // old byte.
    f.pos = f.end = 0;
    if (f.physical_end)
        return false;
    ssize_t got;
    if (f.fd < 0) {
        // Seven bytes with chunk 3 arrive as 3, 3 and 1; the next refill gets 0 and marks the end,
        // as a descriptor would.
        got = static_cast<ssize_t>(std::min(f.chunk, f.mem_left));
        std::memcpy(f.buf, f.mem, static_cast<std::size_t>(got));
        f.mem += got;
        f.mem_left -= static_cast<std::size_t>(got);
    } else {
        do
            got = ::read(f.fd, f.buf, block_size);
        while (got < 0 && errno == EINTR);
    }
    if (got < 0) {
        set_io_status(dos_error(errno));
        return false;
    }
    if (got == 0) {
        f.physical_end = true;
        return false;
    }
    f.end = static_cast<std::uint16_t>(got);
    return true;
}

int peek_byte(text_file& f)
{
    if (f.mode != file_mode::input) {
        set_io_status(error_not_input);
        return -1;
    }
    if (f.pos == f.end && !refill(f))
        return -1;
    // buf is unsigned, so a 0xFF byte yields 255 and cannot be mistaken for -1.
    return f.buf[f.pos];
}

void take_byte(text_file& f)
{
    // Call this only after peek_byte has returned a byte: past end, the test pos == end would no
    // longer trigger a refill.
    ++f.pos;
}
