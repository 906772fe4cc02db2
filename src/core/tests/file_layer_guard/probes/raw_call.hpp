#pragma once
// A header's inline function that removes an entry by a system call of its own, for the probe
// that reaches it so.
#include <sys/syscall.h>
#include <unistd.h>

inline long drop_entry(const char* path) { return ::syscall(SYS_unlink, path); }
