// A C or C++ file's lexemes made plainer before they are normalised: its own macros
// expanded, and every for loop written as the while loop it stands for.
#pragma once
#include "grader/similarity/tokens.h"

#include <vector>

std::vector<lexeme> expand_macros(const lexed& file);

// for (A; B; C) BODY as A; while (B) { BODY C; }: a loop rewritten from one form to
// the other reads the same.
std::vector<lexeme> for_as_while(const std::vector<lexeme>& in);
