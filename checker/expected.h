// The jury's expected answer, checked before the checker runs, so that a stop with
// 106 afterwards can only be the contestant's and an answer the jury left without a
// number is never taken for one that scores 0 (for the adapters to other judges).
#pragma once
#include <string>

// "" when the file at path holds at least one number and no token that is not one;
// otherwise why not, as one line.
std::string expected_answer_fault(const char* path);
