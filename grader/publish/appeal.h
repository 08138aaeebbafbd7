// The appeal pack on a contestant's sheet: for each test that did not get full
// points, the contestant's values beside the expected ones, the differing ones
// marked, the checker's words and links to the test's files; the compiler's
// messages; and the graded source, with line numbers. Every link is relative to
// the contestant's folder, so the folder alone, copied anywhere, is the whole pack.
#pragma once
#include "grader/report/result_document.h"

#include <map>
#include <string>
#include <utility>

// What the folder keeps for an appeal, as a result records it.
struct appeal_pack {
    bool has_source = false;
    std::string source;          // the copy of the source graded
    std::map<long long, std::pair<std::string, std::string>> answers;   // by test: duodigit.out as kept, the expected
};

// The pack of result, read from folder; what is missing stays empty.
appeal_pack read_appeal_pack(const std::string& folder, const document& result);

// The pack as HTML, in Romanian or in English; "" when result kept nothing.
std::string appeal_html(const appeal_pack& pack, const document& result, bool romanian);
