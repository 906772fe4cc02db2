// Preloaded into the program by the tests: every flock fails with ENOLCK, as on a file system that
// has no locks (an NFS mount without its lock service).
#include <cerrno>

extern "C" int flock(int /*fd*/, int /*operation*/) {
  errno = ENOLCK;
  return -1;
}
