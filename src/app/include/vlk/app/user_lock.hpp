#pragma once
// One program at a time on a user folder: the game and the map editor hold a lock on the file
// `velkor.lock` in the user folder for as long as they run, so that a second program on the same
// folder cannot write saves, autosaves, replays and settings over the first one's. The lock is
// the system's (flock) and goes with the process: a program that was killed leaves no lock
// behind, only the file with its process id, which the next program takes over.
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
    refused,  // something else than a regular file lies under the lock file's name: `reason`
    no_lock,  // the folder allows no lock file (read-only, no locks there): `reason`
  };
  Outcome outcome = Outcome::no_lock;
  UserFolderLock lock;
  pid_t holder = 0;
  std::string reason;

  // Takes the lock of the user folder `root` (which must exist), without waiting. The lock file is
  // opened only as a regular file (never through a link, never waiting on a pipe); on success the
  // own process id is written into it where the folder can be written. Touches nothing else in
  // the folder.
  static UserFolderLocking take(const std::filesystem::path& root);
};

inline constexpr const char* kUserLockFile = "velkor.lock";

// The plain text for a user folder that another program holds: the folder, and the holder's
// process id and program name where they are known.
std::string user_folder_in_use_text(const std::filesystem::path& root, pid_t holder);

}  // namespace vlk::app
