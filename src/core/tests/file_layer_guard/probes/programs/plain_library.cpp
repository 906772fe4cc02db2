/*
 * Hands both paths to the C library's rename and returns its result, zero on success.
 */
#include <cstdio>

#include "programs.hpp"

int probe_plain_rename(const char* from, const char* to) { return std::rename(from, to); }
