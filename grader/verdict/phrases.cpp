#include "grader/verdict/phrases.h"

#include <cstring>

namespace {

// Longer first, where one holds another.
using namespace words;

constexpr const phrase* all_words[] = {
    &right_answer, &one_run_right, &both_runs_wrong, &answer_none, &surplus, &not_written, &empty_file, &wrote,
    &at_least, &bytes_out, &byte_out, &also_read, &read_in, &not_number, &first_number, &second_number,
    &later_number, &some_number, &wall_over, &cpu_over, &memory_over, &written_past, &killed_by, &exit_code, &cannot_start,
};

} // namespace

std::string message_in_romanian(verdict_kind kind, const std::string& message)
{
    // A compiler's or the sandbox's words are theirs; after a run-time error's
    // signal or exit code come the program's own.
    if (kind == verdict_kind::compilation_error || kind == verdict_kind::grading_failure)
        return message;
    std::size_t ours = kind == verdict_kind::runtime_error ? message.find(": ") : std::string::npos;
    std::string text = message.substr(0, ours), rest = ours == std::string::npos ? "" : message.substr(ours);
    for (const phrase* p : all_words)
        for (std::size_t at = text.find(p->en); at != std::string::npos; at = text.find(p->en, at + std::strlen(p->ro)))
            text.replace(at, std::strlen(p->en), p->ro);
    return text + rest;
}
