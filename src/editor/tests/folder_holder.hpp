#pragma once
// Another program writing into a folder, as the file layer sees it: a child process that opens
// the folder and holds its lock (flock) until the test lets it go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vlk::editor::testkit {

class FolderHolder {
 public:
  // Forks the child and returns once it holds the lock of `folder` (which must exist); `held()`
  // says whether it does.
  explicit FolderHolder(const std::filesystem::path& folder) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'x';
      if (::write(ready[1], &c, 1) != 1) std::_Exit(2);
      char wait = 0;
      (void)::read(release_[0], &wait, 1);
      std::_Exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'L';
    ::close(ready[0]);
  }
  FolderHolder(const FolderHolder&) = delete;
  FolderHolder& operator=(const FolderHolder&) = delete;
  ~FolderHolder() { release(); }

  bool held() const noexcept { return held_; }

  // Lets the child go and waits for it to end: the lock is free afterwards.
  void release() {
    if (pid_ <= 0) return;
    ::close(release_[1]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    held_ = false;
  }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace vlk::editor::testkit
