#pragma once
// One program at a time on a user folder: the game and the map editor hold a lock on the file
// `velkor.lock` in the user folder for as long as they run, so that a second program on the same
// folder cannot write saves, autosaves, replays and settings over the first one's. The lock is
// the system's (flock) and goes with the process: a program that was killed leaves no lock
// behind, only the file with its process id, which the next program takes over. Something else
// under the lock file's name (a socket, a FIFO, a link, a file that cannot be opened) is replaced
// by a new lock file when no running program holds the folder; when one does, the start is
// refused. Either way it never lets a program run without the lock.
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace vlk::app {

class UserFolderLock {
 public:
  UserFolderLock() = default;
  UserFolderLock(UserFolderLock&& other) noexcept;
  UserFolderLock& operator=(UserFolderLock&& other) noexcept;
  UserFolderLock(const UserFolderLock&) = delete;
  UserFolderLock& operator=(const UserFolderLock&) = delete;
  ~UserFolderLock();

  bool held() const noexcept { return fd_ >= 0; }

 private:
  friend struct UserFolderLocking;
  int fd_ = -1;
};

struct UserFolderLocking {
  enum class Outcome {
    locked,   // `lock` holds the folder
    in_use,   // another process holds it: `holder` is its id (0 when it could not be read)
    refused,  // no lock: a folder lies under the lock file's name, what lies there cannot be
              // replaced, or the lock file cannot be made or opened (`reason` says why)
    no_lock,  // the file system has no locks at all (ENOLCK, EOPNOTSUPP): `reason`
  };
  Outcome outcome = Outcome::no_lock;
  UserFolderLock lock;
  pid_t holder = 0;
  std::string reason;
  // With `locked`: what was replaced to take the lock ("{file} was a FIFO, not a regular file; a
  // new lock file took its place"); empty when nothing was.
  std::string notice;

  // Takes the lock of the user folder `root` (which must exist), without waiting. The lock file is
  // opened only as a regular file (never through a link, never waiting on a pipe); on success the
  // own process id is written into it where the folder can be written. Something else in its
  // place is replaced as described above: a new lock file, locked and holding the id before it
  // appears, is exchanged with it in one step, so that of two programs starting at once only one
  // gets the lock. Touches nothing else in the folder.
  static UserFolderLocking take(const std::filesystem::path& root);
};

inline constexpr const char* kUserLockFile = "velkor.lock";

// The plain text for a user folder that another program holds: the folder, and the holder's
// process id and program name where they are known.
std::string user_folder_in_use_text(const std::filesystem::path& root, pid_t holder);

}  // namespace vlk::app
