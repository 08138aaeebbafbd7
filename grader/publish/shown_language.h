// The two languages a contest publishes in: Romanian, the contestants', and
// English. The sheets and the page are written in each.
#pragma once
#include "grader/verdict/phrases.h"

enum class sheet_language { ro, en };

// A phrase in lang.
inline const char* said(const words::phrase& p, sheet_language lang)
{
    return lang == sheet_language::ro ? p.ro : p.en;
}
