#include "grader/grading/own_messages.h"

#include <cctype>
#include <sstream>

namespace {

constexpr const char* cut_note = " (not shown: a file other than the source)";

// The file a message is located in (gcc's "file:3:5: error: ...", fpc's "file(3,5)
// Error: ..."), and where its location ends; false for a line that names no place.
bool located(const std::string& line, std::string& file, std::size_t& after)
{
    auto digits_from = [&line](std::size_t at) {
        std::size_t end = at;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
            ++end;
        return end;
    };
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (line[at] == ':') {
            std::size_t end = digits_from(at + 1);
            if (end > at + 1 && end < line.size() && line[end] == ':') {
                file = line.substr(0, at);
                after = end + 1;
                // and a column
                if (std::size_t col = digits_from(after); col > after && col < line.size() && line[col] == ':')
                    after = col + 1;
                return true;
            }
        } else if (line[at] == '(') {
            std::size_t end = digits_from(at + 1);
            if (end > at + 1 && end < line.size() && line[end] == ',')
                end = digits_from(end + 1);
            if (end > at + 1 && end < line.size() && line[end] == ')') {
                file = line.substr(0, at);
                after = end + 1;
                return true;
            }
        }
    }
    return false;
}

// The kind a message says it is after its place ("error:", " Fatal:"), kept with it.
std::string kind_of(const std::string& line, std::size_t after)
{
    std::size_t colon = line.find(':', after);
    std::size_t end = colon == std::string::npos ? after : colon + 1;
    // gcc's "fatal error:"; no more than a word or two
    if (end - after > 16)
        end = after;
    return line.substr(after, end - after);
}

bool is_source(const std::string& file, const std::string& source)
{
    return file == source || file == "./" + source;
}

} // namespace

std::string own_messages(const std::string& said, const std::string& source)
{
    std::istringstream lines(said);
    std::string kept;
    bool foreign = false, last_kept = false;
    for (std::string line; std::getline(lines, line);) {
        std::string file;
        std::size_t after = 0;
        bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        last_kept = false;
        if (line.compare(0, 22, "In file included from ") == 0) {
            foreign = false;    // names the files, quotes nothing of them
        } else if (!indented && located(line, file, after)) {
            foreign = !is_source(file, source);
            if (foreign)
                line = line.substr(0, after) + kind_of(line, after) + cut_note;
        } else if (!indented) {
            foreign = false;
        } else if (foreign && line.find_first_not_of(" \t") == line.find("from ")) {
            // "                 from x.h:2," names a file, and quotes nothing of it
        } else if (foreign) {
            continue;       // a line it quotes, or the rest of its words
        }
        kept += line + "\n";
        last_kept = true;
    }
    if (!said.empty() && said.back() != '\n' && last_kept)
        kept.pop_back();
    return kept;
}
