// The similarity report's engine: the contestants' sources compared within their
// language groups, each pair scored, the pairs that stand out from the contest's
// own scores flagged, and the flagged contestants gathered in clusters. Text out is
// the files' job (similarity_files.h, similarity_page.h).
#pragma once
#include "grader/similarity/report.h"

#include <string>
#include <vector>

// What a source's file gives: its bytes and group, or a note of why not.
similarity_source read_similarity_source(const std::string& name, const std::string& shown, const std::string& path);

// The report on sources; what base holds (sources every contestant was given, the
// jury's own) counts for nothing.
similarity_report compare_sources(std::vector<similarity_source> sources, const std::vector<similarity_source>& base,
                                  const similarity_settings& settings);
