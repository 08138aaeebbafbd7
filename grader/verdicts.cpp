/*
 * Maps each verdict kind to a name and a colour family through one constant table, and finds a
 * kind again by scanning the names. Several kinds share a family, so a family does not identify
 * its kind.
 */
#include "grader/verdicts.h"

#include <iterator>

namespace {

struct verdict_row {
    verdict_kind kind;
    const char* name;
    const char* family;
};

// In the enum's order.
const verdict_row rows[] = {
    {verdict_kind::accepted, "accepted", "ok"},
    {verdict_kind::partial, "partial", "partial"},
    {verdict_kind::wrong, "wrong", "wrong"},
    {verdict_kind::no_output, "no output", "wrong"},
    {verdict_kind::malformed_output, "malformed output", "wrong"},
    {verdict_kind::time_limit, "time limit", "limit"},
    {verdict_kind::wall_limit, "wall limit", "limit"},
    {verdict_kind::memory_limit, "memory limit", "limit"},
    {verdict_kind::output_limit, "output limit", "limit"},
    {verdict_kind::runtime_error, "run-time error", "crash"},
    {verdict_kind::compilation_error, "compilation error", "compile"},
    {verdict_kind::grading_failure, "grading failure", "failure"},
};

// A kind added before grading_failure without a row stops the build here; a row in the wrong place
// does not.
static_assert(std::size(rows) == static_cast<std::size_t>(verdict_kind::grading_failure) + 1);

const verdict_row& row_of(verdict_kind v)
{
    // No range check: v must be one of the enumerators, as its value is the index.
    return rows[static_cast<std::size_t>(v)];
}

} // namespace

const char* verdict_name(verdict_kind v)
{
    return row_of(v).name;
}

bool verdict_named(const std::string& name, verdict_kind& v)
{
    for (const verdict_row& r : rows)
        if (name == r.name) {
            v = r.kind;
            return true;
        }
    // An unknown name leaves v as the caller had it.
    return false;
}

const char* verdict_family(verdict_kind v)
{
    return row_of(v).family;
}
