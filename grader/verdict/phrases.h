// The words a test's message is made of, in English (the JSON, the table, the
// page) and in the contestants' language (their sheet): one table for both.
#pragma once
#include "grader/verdict/verdicts.h"

#include <string>

namespace words {

struct phrase {
    const char* en;
    const char* ro;
};
constexpr phrase right_answer{"right answer", "răspuns corect"};
constexpr phrase one_run_right{"one run right, the other wrong", "o secvență corectă, cealaltă greșită"};
constexpr phrase both_runs_wrong{"values differ: both runs wrong", "valori diferite: ambele secvențe greșite"};
constexpr phrase answer_none{"values differ: the answer is -1", "valori diferite: răspunsul este -1"};
constexpr phrase surplus{"too many numbers: both runs wrong, and more follows",
                         "prea multe numere: ambele secvențe greșite, și mai urmează"};
constexpr phrase not_written{"duodigit.out not written", "duodigit.out nu a fost scris"};
constexpr phrase empty_file{"duodigit.out is empty", "duodigit.out este gol"};
constexpr phrase wrote{"; the program wrote ", "; programul a scris "};
constexpr phrase at_least{"at least ", "cel puțin "};
constexpr phrase bytes_out{" bytes to standard output", " octeți la ieșirea standard"};
constexpr phrase byte_out{" byte to standard output", " octet la ieșirea standard"};
constexpr phrase also_read{" and read standard input", " și a citit intrarea standard"};
constexpr phrase read_in{"; the program read standard input", "; programul a citit intrarea standard"};
constexpr phrase not_number{"duodigit.out: a token that is not a number, at ",
                            "duodigit.out: un element care nu este număr, la "};
constexpr phrase first_number{"the first number", "primul număr"};
constexpr phrase second_number{"the second number", "al doilea număr"};
constexpr phrase later_number{"the third or fourth number", "al treilea sau al patrulea număr"};
constexpr phrase some_number{"a number", "un număr"};
constexpr phrase cpu_over{"CPU > ", "timp CPU > "};
constexpr phrase wall_over{"wall clock > ", "timp real > "};
constexpr phrase memory_over{"memory > ", "memorie > "};
constexpr phrase written_past{"a file written past ", "un fișier scris peste "};
constexpr phrase killed_by{"killed by ", "oprit de "};
constexpr phrase exit_code{"exit code ", "cod de ieșire "};
constexpr phrase cannot_start{"cannot start", "nu poate porni"};

} // namespace words

// A test's message as the contestants' sheet says it in Romanian: these words
// translated, the program's, the compiler's and the sandbox's kept as they are.
std::string message_in_romanian(verdict_kind kind, const std::string& message);
