#pragma once
// The functions of the probe programs: two programs that the guard reads like the product's, each
// linking what a program of the product could (a library added with plain add_library, a name of
// the system defined in one program only, a source whose path looks like the layer's).

// plain_library.cpp, in a library added with plain add_library: renames an entry.
int probe_plain_rename(const char* from, const char* to);
// shared_remove.cpp, in the same library: removes an entry through whatever unlink the program has.
int probe_shared_remove(const char* path);
// below_dunder.cpp, generated below folders named "__": removes a folder.
int probe_below_dunder(const char* path);
