/*
 * The call leaves unlink an undefined symbol, which each program's link resolves.
 */
#include <unistd.h>

#include "programs.hpp"

int probe_shared_remove(const char* path) { return ::unlink(path); }
