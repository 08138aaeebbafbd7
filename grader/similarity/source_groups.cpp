// Which language group a source file's name puts it in, and the group's name as
// the report shows it.
#include "grader/similarity/tokens.h"

#include <string>
#include <string_view>

source_group group_of_file(const std::string& file_name)
{
    auto ends = [&](std::string_view e) {
        return file_name.size() >= e.size() && file_name.compare(file_name.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".c") || ends(".cpp") || ends(".cc") || ends(".cxx"))
        return source_group::c_family;
    if (ends(".pas"))
        return source_group::pascal;
    if (ends(".py"))
        return source_group::python;
    return source_group::none;
}

const char* group_name(source_group g)
{
    switch (g) {
    case source_group::c_family: return "C/C++";
    case source_group::pascal: return "Pascal";
    case source_group::python: return "Python";
    case source_group::none: break;
    }
    return "none";
}
