// Contestants' names in the order people look them up in: Romanian collation
// (ICU), so that "Bogdan", "ana", "Élodie" and "Ștefan" stand as in a register,
// not by their bytes.
#pragma once
#include <string>

// Whether name a comes before name b. Names are UTF-8 as a rule; bytes that are not
// are compared as U+FFFD, and names the collation holds equal by their bytes, so
// that the order is the same on every run.
bool name_before(const std::string& a, const std::string& b);
