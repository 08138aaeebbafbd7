// The contest's page, index.html: one self-contained HTML file of the ranking, the
// grid of tests, the totals and each contestant's details; and the pieces of it a
// contestant's sheet shares. Text only; writing the file is the caller's.
#pragma once
#include "grader/publish/standings.h"
#include "grader/verdict/verdicts.h"

#include <string>
#include <vector>

// The page's file in the results folder: index.html (English), index.ro.html (Romanian).
const char* page_file(sheet_language lang);

// One self-contained HTML page, in lang.
std::string contest_page(const std::vector<standing>& ranked, const contest_info& info,
                         sheet_language lang = sheet_language::en);

// The link from the page to a contestant's sheet: the folder's name, percent-encoded.
std::string sheet_link(const std::string& name, const char* file = "index.html");

// When s was graded, as the page shows it ("2026-12-23 13:55 UTC"): its result's own
// time, or the contest's end for one with nothing to grade.
std::string graded_time(const standing& s, const contest_info& info);

// Text made safe for HTML: markup characters as entities, bytes that are not
// UTF-8 and control characters as U+FFFD.
std::string html_text(const std::string& s);

// A time as shown ("2026-12-23 13:55 UTC") in a span of class "when", which the
// pages keep on one line: a narrow screen would otherwise break it at a hyphen.
std::string html_time(const std::string& shown);
