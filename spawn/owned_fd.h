// The one owner of a descriptor of ours: it closes it when it ends, moves, and is
// never copied, so that no path (an early return, a failed step) leaks one and no
// descriptor is closed twice.
#pragma once

class owned_fd {
public:
    owned_fd() = default;
    explicit owned_fd(int fd) noexcept : fd_(fd) {}
    owned_fd(owned_fd&& other) noexcept : fd_(other.release()) {}
    owned_fd& operator=(owned_fd&& other) noexcept;
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up, open, to whoever closes it next.
    int release() noexcept;
    // Closes what it held, and holds fd.
    void reset(int fd = -1) noexcept;
    // Closes it now: false when close reports an error (a write that did not land).
    bool close() noexcept;

private:
    int fd_ = -1;
};

// A pipe of two owned ends (pipe2's flags); false, errno set, when none was made.
bool make_pipe(owned_fd& read_end, owned_fd& write_end, int flags);
