// What the compiler said, as the contestant and the jury see it in compile.txt, on
// the page and on the sheets: only what it says of the contestant's own source. A
// message about any other file a source names (an #include, an {$I}) would quote
// that file's lines or tokens; it keeps its place, its file, line and kind, and
// loses its words and its quoted lines.
#pragma once
#include <string>

// said with every message located in a file other than source (its name in the
// build folder, sol.c) cut so.
std::string own_messages(const std::string& said, const std::string& source);
