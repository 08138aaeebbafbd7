/*
 * Marks a folder with a small text file and later recognises it by that file's exact opening.
 * Writing and checking both take their wording from words_of, so a changed heading there leaves
 * folders marked earlier unrecognised. The check for any kind tries the three kinds in turn.
 */
#include "grader/grading/marker.h"

#include "grader/common/files.h"

#include <cstring>

const char* const marker_name = ".duodigit-results";

namespace {

struct marker_words {
    const char* head;
    const char* line;       // what the second line starts with
};

marker_words words_of(marker_kind kind)
{
    switch (kind) {
    case marker_kind::contest: return {"duodigit grade: results of a contest, format 1\n", "contest "};
    case marker_kind::contestant: return {"duodigit grade: results of one contestant, format 1\n", "contest "};
    case marker_kind::grading: return {"duodigit grade: results of one grading, format 1\n", "graded "};
    }
    return {"", ""};
}

} // namespace

bool write_marker(const std::string& folder, marker_kind kind, const std::string& what)
{
    marker_words w = words_of(kind);
    return write_whole(folder + "/" + marker_name, std::string(w.head) + w.line + what + "\n");
}

bool has_marker(const std::string& folder, marker_kind kind, std::string* what)
{
    marker_words w = words_of(kind);
    std::string text, head = w.head;
    if (!read_whole(folder + "/" + marker_name, text, 1 << 16) || text.compare(0, head.size(), head) != 0)
        return false;
    std::string rest = text.substr(head.size());
    // An empty rest already fails the prefix test, so back() is not reached on an empty string.
    // For a grading of /a/b.c, rest is "graded /a/b.c" and a newline, and what gets /a/b.c.
    if (rest.compare(0, std::strlen(w.line), w.line) != 0 || rest.back() != '\n')
        return false;
    if (what != nullptr)
        *what = rest.substr(std::strlen(w.line), rest.size() - std::strlen(w.line) - 1);
    return true;
}

bool marked_by_grade(const std::string& folder)
{
    for (marker_kind kind : {marker_kind::contest, marker_kind::contestant, marker_kind::grading})
        if (has_marker(folder, kind))
            return true;
    return false;
}
