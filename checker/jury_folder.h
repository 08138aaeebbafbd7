// What the judges' adapters of our checker (the CMS comparator, the problem
// package's output validator) share: a private folder where the checker judges
// copies of the three files, removed before they answer, and the stop on a fault of
// the jury's. Plain POSIX: the package's judge builds it from these sources alone.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The private folder, once made; "" before.
const std::string& jury_folder();

// Makes the folder as name_XXXXXX in the first of bases where it can be made; false
// when in none.
bool make_jury_folder(const std::vector<std::string>& bases, const std::string& name);

// Removes the folder and all in it, if it was made.
void remove_jury_folder();

// Removes the folder, says "jury error: why" on standard error and exits with 1.
[[noreturn]] void jury_fault(const std::string& why);

// Writes all size bytes of data to fd, again after a signal; false when it cannot.
bool write_all(int fd, const char* data, std::size_t size);

// Copies the descriptor in to path, a new file; false when in cannot be read or
// path written.
bool copy_fd(int in, const std::string& path);

// Copies the regular file from into the folder as name; false when from cannot be
// read as a file.
bool copy_in(const char* from, const char* name);
