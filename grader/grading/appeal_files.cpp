/*
 * Names, recognises and writes what a grading leaves for appeals. The endings built here are
 * matched again in appeal_file_name, so both places change together. Reports are filled in before
 * writing, so a false return can leave one naming a missing file.
 */
#include "grader/grading/appeal_files.h"

#include "grader/common/files.h"
#include "grader/grading/digests.h"

#include <unistd.h>

std::string answer_file(int k)
{
    return std::to_string(k) + ".duodigit.out";
}

std::string expected_file(int k)
{
    return std::to_string(k) + ".duodigit.ok";
}

bool appeal_file_name(const std::string& name)
{
    for (const char* ending : {".duodigit.out", ".duodigit.ok"}) {
        std::string e = ending;
        // The first non-digit must be where the ending starts: 12.duodigit.ok passes,
        // 1a.duodigit.ok does not. The size test refuses a bare ending.
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0 &&
            name.find_first_not_of("0123456789") == name.size() - e.size())
            return true;
    }
    return language_compiled_as(name) != nullptr;
}

bool keep_for_appeal(const std::string& out_dir, int k, bool answered, const std::string& answer,
                     const std::string& expected, test_result& r)
{
    std::string stale = out_dir + "/" + answer_file(k);
    if (r.points >= points_full) {
        // an earlier grading's (--append) is not this one's
        ::unlink(stale.c_str());
        ::unlink((out_dir + "/" + expected_file(k)).c_str());
        return true;
    }
    r.appeal.kept = true;
    r.appeal.answered = answered;
    // The full size, even when the write below cuts the file to answer_kept_bytes.
    r.appeal.answer_bytes = answered ? answer.size() : 0;
    r.appeal.answer_file = answered ? answer_file(k) : "";
    r.appeal.expected_file = expected_file(k);
    // Otherwise an earlier grading's answer would pass for this one's.
    if (!answered)
        ::unlink(stale.c_str());
    return (!answered || write_whole(stale, answer.substr(0, answer_kept_bytes))) &&
           write_whole(out_dir + "/" + r.appeal.expected_file, expected);
}

bool keep_source(const std::string& out_dir, const language& lang, const std::string& bytes, build_report& b)
{
    b.source_file = lang.source;
    b.source_digest = bytes_digest(bytes);
    return write_whole(out_dir + "/" + b.source_file, bytes);
}
