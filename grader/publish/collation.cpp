#include "grader/publish/collation.h"

#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace {

// One collator for the process: made on first use, then only read (ICU's compare
// is safe from several threads at once).
const icu::Collator* romanian()
{
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("ro"), status));
        return U_FAILURE(status) ? nullptr : std::move(c);
    }();
    return collator.get();
}

} // namespace

bool name_before(const std::string& a, const std::string& b)
{
    if (const icu::Collator* c = romanian()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult order = c->compareUTF8(a, b, status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL)
            return order == UCOL_LESS;
    }
    return a < b;
}
