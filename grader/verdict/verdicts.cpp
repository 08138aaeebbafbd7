/*
 * Turns a verdict kind into its display strings and a name back into its kind, all from one
 * constant table. Kind lookups index the table directly, while name lookups scan it. look_of
 * chains the two, from name to kind to strings.
 */
#include "grader/verdict/verdicts.h"

#include <iterator>

namespace {

struct verdict_row {
    verdict_kind kind;
    const char* name;
    const char* code;
    const char* family;
    const char* ro;
};

// In the enum's order.
const verdict_row rows[] = {
    {verdict_kind::accepted, "accepted", "AC", "ok", "corect"},
    {verdict_kind::partial, "partial", "PA", "partial", "parțial corect"},
    {verdict_kind::wrong, "wrong", "WA", "wrong", "răspuns greșit"},
    {verdict_kind::no_output, "no output", "NO", "nooutput", "fără fișier de ieșire"},
    {verdict_kind::malformed_output, "malformed output", "MO", "malformed", "ieșire care nu e număr"},
    {verdict_kind::time_limit, "time limit", "TLE", "tle", "limită de timp depășită"},
    {verdict_kind::wall_limit, "wall limit", "WLE", "wle", "limită de timp real depășită"},
    {verdict_kind::memory_limit, "memory limit", "MLE", "mle", "limită de memorie depășită"},
    {verdict_kind::output_limit, "output limit", "OLE", "ole", "limită de ieșire depășită"},
    {verdict_kind::runtime_error, "run-time error", "RE", "crash", "eroare la execuție"},
    {verdict_kind::compilation_error, "compilation error", "CE", "compile", "eroare de compilare"},
    {verdict_kind::grading_failure, "grading failure", "GF", "failure", "eroare a evaluării"},
};

// Checks the number of rows only, 12 since grading_failure is 11; their order must be kept by
// hand.
static_assert(std::size(rows) == verdict_count);

const verdict_row& row_of(verdict_kind v)
{
    // The enum value is the index: time_limit is 5, so it gets the sixth row, "TLE".
    return rows[static_cast<std::size_t>(v)];
}

} // namespace

const char* verdict_name(verdict_kind v)
{
    return row_of(v).name;
}

// Matches the whole name, case included; v is left untouched when nothing matches.
bool verdict_named(const std::string& name, verdict_kind& v)
{
    for (const verdict_row& r : rows)
        if (name == r.name) {
            v = r.kind;
            return true;
        }
    return false;
}

const char* verdict_code(verdict_kind v)
{
    return row_of(v).code;
}

const char* verdict_family(verdict_kind v)
{
    return row_of(v).family;
}

const char* verdict_words_ro(verdict_kind v)
{
    return row_of(v).ro;
}

verdict_look look_of(const std::string& verdict)
{
    // Left unset, as it is read only after verdict_named has filled it.
    verdict_kind v;
    if (!verdict_named(verdict, v))
        return {"", "?", "none", ""};
    // The name comes from the table, not the argument, so the result outlives the caller's string.
    return {verdict_name(v), verdict_code(v), verdict_family(v), verdict_words_ro(v)};
}
