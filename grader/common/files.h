// Whole files in and out, and folders listed and removed, for the grader.
#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// Reads a regular file, never through a link and never blocking on a FIFO (the
// contestant may leave either); at most most bytes and one more, so that the
// caller sees a larger file.
bool read_whole(const std::string& path, std::string& bytes, std::size_t most = 1 << 20);
// The same from fd, opened so by the caller: false unless a regular file read to
// its end or past most.
bool read_open(int fd, std::string& bytes, std::size_t most);

// Writes a file, never through a link; owner (a user and group id) takes it unless -1.
bool write_whole(const std::string& path, const std::string& bytes, mode_t mode = 0644, long owner = -1);
// The same for name in the folder open at dir (AT_FDCWD: the current one).
bool write_whole_at(int dir, const char* name, const std::string& bytes, mode_t mode = 0644, long owner = -1);

// Copies a regular file (never through a link, nor from a FIFO) of at most most
// bytes into a file of mode at to, inside the kernel; false when it cannot, or
// when from is larger.
bool copy_whole(const std::string& from, const std::string& to, mode_t mode, std::size_t most);

// The rest of in, from where it stands, written to out: false on an error or past most bytes.
bool copy_bytes(int in, int out, std::size_t most);

// How long a write must last: what a contest writes again from the results at its
// next run (the ranking, the pages, the sheets) is not worth a wait for the disk.
enum class lasting { past_power_cut, until_written_again };

// Writes a whole file under a temporary name (".tmp-PID-name") and renames it into
// place, so that a reader never sees half of it, nor (past_power_cut) a power cut
// leaves half of it.
bool write_atomic(const std::string& path, const std::string& bytes, lasting how = lasting::past_power_cut);

// Whether anything is at path, a link included (not followed).
bool entry_exists(const std::string& path);

// what, then ": " and the text of errno.
std::string system_error(const std::string& what);

// Removes path and everything below it, however deep (beyond PATH_MAX too), never
// following a link; false when something stays.
bool remove_tree(const std::string& path);

// Names in a folder but . and .., sorted; empty when it cannot be read.
std::vector<std::string> folder_entries(const std::string& path);

// The numbered folders 0 to 9 of a test set, in test order.
std::vector<int> list_tests(const std::string& dir);

// The real path, or "" when there is none.
std::string absolute(const std::string& path);
