// fuzz_number_reader: a file's bytes read by tokens and end tests, against a model.
// Byte 0 chooses the refill size, byte 1 the order of reads and end tests.
#include "scan.h"
#include "status.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void broken(const char* what, std::size_t at)
{
    std::fprintf(stderr, "fuzz_number_reader: %s (model at byte %zu)\n", what, at);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t chunk = 1 + data[0] % block_size;
    unsigned order = data[1];
    const unsigned char* bytes = data + 2;
    std::size_t n = size - 2;
    const void* mark = std::memchr(bytes, 0x1A, n);
    std::size_t end_of_data = mark ? static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - bytes) : n;

    text_file f;
    open_memory(f, bytes, n, chunk);
    io_status = 0;
    std::size_t at = 0;          // where the model stands
    int after_end = 0;
    // End tests alone never move past a token: the step count is bounded too.
    for (unsigned step = 0; after_end < 4 && step < 4 * n + 32; ++step) {
        while (at < end_of_data && is_blank(bytes[at]))
            ++at;
        if (order >> (step % 8) & 1) {
            std::size_t start = at;
            while (at < end_of_data && at - start < 32 && bytes[at] > 0x20)
                ++at;
            std::int32_t got = read_number(f);
            if (start == at) {
                if (got != 0 || io_status != 0)
                    broken("a read at the end of data must yield 0 without error", at);
            } else {
                parsed_number p = parse_number(reinterpret_cast<const char*>(bytes + start), at - start);
                bool bad = p.failed || p.left != 0;
                if (bad && (got != 0 || io_status != error_bad_number))
                    broken("a bad token must yield 0 and 106", start);
                if (!bad && (got != p.value || io_status != 0))
                    broken("read_number differs from parse_number on the same token", start);
            }
            io_status = 0;
        } else if (at_end_of_data(f) != (at >= end_of_data)) {
            broken("at_end_of_data differs from the model", at);
        }
        // consumed: what the refills took less what the buffer still holds
        std::size_t consumed = static_cast<std::size_t>(f.mem - bytes) - (f.end - f.pos);
        if (consumed != at)
            broken("the scan consumed other bytes than the model", consumed);
        if (consumed > end_of_data)
            broken("a byte behind the first 0x1A was consumed", consumed);
        if (at >= end_of_data)
            ++after_end;
    }
    return 0;
}
