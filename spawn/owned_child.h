// The one owner of a child of ours, and the wait for a child's end: should the child
// still run when its owner ends, it is killed (its whole process group, where it
// leads one) and reaped, so that no path leaves a child running or a zombie behind.
// The owner moves, and is never copied.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

// Waits for pid (retrying on signals): its waitpid status; -1 when it cannot.
int reap(pid_t pid, struct rusage* usage = nullptr);

// Exit code of a waitpid status, or -1 when the child was killed.
int exit_code(int status);

class owned_child {
public:
    owned_child() = default;
    // group: the child leads a process group of its own, which a kill ends whole.
    explicit owned_child(pid_t pid, bool group = false) noexcept : pid_(pid), group_(group) {}
    owned_child(owned_child&& other) noexcept;
    owned_child& operator=(owned_child&& other) noexcept;
    owned_child(const owned_child&) = delete;
    owned_child& operator=(const owned_child&) = delete;
    ~owned_child() { stop(); }

    pid_t pid() const noexcept { return pid_ > 0 ? pid_ : -1; }
    bool running() const noexcept { return pid_ > 0; }
    // Waits for it to end by itself: its waitpid status (-1 when none was had).
    int wait(struct rusage* usage = nullptr);
    // Reaps it should it have ended already, without waiting.
    void wait_if_ended() noexcept;
    // Gives the child up, unkilled, to whoever reaps it next (a wait for any child,
    // say): its pid.
    pid_t release() noexcept;
    // Kills and reaps it now, if it runs.
    void stop() noexcept;

private:
    pid_t pid_ = -1;
    bool group_ = false;
};
