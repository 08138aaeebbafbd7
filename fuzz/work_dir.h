// For targets that run a program working in the current folder: each run goes into a
// private folder and back, so that libFuzzer's relative corpus paths keep their meaning.
#pragma once
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

inline char work_dir[] = "/tmp/fuzz-run-XXXXXX";
inline int home_fd = -1;

// From LLVMFuzzerInitialize.
inline void make_work_dir()
{
    home_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_fd < 0 || ::mkdtemp(work_dir) == nullptr)
        std::abort();
}

struct in_work_dir {
    in_work_dir()
    {
        if (::chdir(work_dir) != 0)
            std::abort();
    }
    ~in_work_dir()
    {
        if (::fchdir(home_fd) != 0)
            std::abort();
    }
    in_work_dir(const in_work_dir&) = delete;
    in_work_dir& operator=(const in_work_dir&) = delete;
};
