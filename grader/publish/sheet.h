// A contestant's own sheet: what they scored and why, on one printed A4 page, in
// the contestants' language (Romanian) and in English. Nothing of anyone else.
#pragma once
#include "grader/publish/appeal.h"
#include "grader/publish/page.h"

#include <string>

// The sheet's file in the contestant's folder: index.html (Romanian), index.en.html.
const char* sheet_file(sheet_language lang);

// One self-contained HTML page for s, ranked among count contestants, with what its
// folder keeps for an appeal (pack) after its tests.
std::string contestant_sheet(const standing& s, std::size_t count, const contest_info& info, sheet_language lang,
                             const appeal_pack& pack = {});
