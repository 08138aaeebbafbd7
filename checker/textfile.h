// Text files of the checker: fixed names, 128-byte buffers, CR LF lines, and every
// operation under the pending-failure rule (nothing is read or written while
// io_status holds a number; openings and closings are done all the same).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class file_mode : std::uint8_t { closed, input, output };

// 128 bytes: the record size of the old system; data moves in blocks of that size.
constexpr std::uint16_t block_size = 128;

struct text_file {
    const char* name = nullptr;
    int fd = -1;                           // -1 with mode input: reads from memory
    file_mode mode = file_mode::closed;
    bool device = false;                   // a character device: each line goes out at once
    bool physical_end = false;             // a read found nothing more: do not ask again
    std::uint16_t pos = 0;                 // next unread byte, or bytes held for output
    std::uint16_t end = 0;                 // valid bytes in buf when reading
    const unsigned char* mem = nullptr;    // in-memory source (tests, fuzzing)
    std::size_t mem_left = 0;
    std::size_t chunk = 0;                 // bytes one refill takes from memory
    unsigned char buf[block_size] = {};
};

// Standard output, ready at start.
extern text_file std_output;

// Standard output learns whether it is a console; SIGINT ends the run with 255 and
// SIGPIPE is ignored, so that a closed pipe becomes an error number.
void start_text_files();

// Standard output as at start, but on fd (for in-process callers); nothing held.
void start_output(int fd);

// Binds f to a fixed name relative to the current directory; touches no file.
void assign_file(text_file& f, const char* name);

// Opens an existing file read-only; a directory fails with 5.
void open_read(text_file& f);

// Opens an existing file for reading and writing, cuts it at the first 0x1A among
// its last 128 bytes, and writes on at its end.
void open_append(text_file& f);

// Makes a new file; an existing file of that name is never emptied.
void create_file(text_file& f);

// Reads f from memory, chunk bytes (1 to 128) per refill.
void open_memory(text_file& f, const void* data, std::size_t len, std::size_t chunk);

// Writes out held text and closes; f is closed afterwards in every case.
void close_file(text_file& f);

void write_text(text_file& f, std::string_view text);
void write_number(text_file& f, std::int32_t value);
void end_line(text_file& f);

// The next byte of f, or -1 at the physical end or on a failed read; not consumed.
int peek_byte(text_file& f);
void take_byte(text_file& f);

// Writes out the text f holds; a short write is a full disk (101).
void write_out(text_file& f);

// Writes standard output out and ends the program with code: the one place where
// the checker's process ends (in end_run.cpp, so that a fuzz target can stand in).
[[noreturn]] void end_run(int code);
