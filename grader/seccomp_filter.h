// The contestant's seccomp filter: the calls refused to every run.
#pragma once
#include <sys/types.h>

// Installs the filter in the calling process (the contestant's child, just before
// exec); supervisor is the pid the program may not signal or limit. False when it
// cannot be had.
bool install_filter(pid_t supervisor);
