// The tool's own unlink, which takes the system's place in the tool alone: there the call of
// shared_remove.cpp is the tool's own, in the game it is the system's.
extern "C" int unlink(const char* path);

extern "C" int unlink(const char* path) { return path == nullptr ? -1 : 0; }
