#include <vlk/app/user_lock.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include <vlk/core/bounded_file.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {

namespace fs = std::filesystem;

// The process id at the start of the lock file; 0 when there is none.
pid_t read_holder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  std::int64_t pid = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    pid = pid * 10 + (text[i] - '0');
    if (pid > std::numeric_limits<pid_t>::max()) return 0;
  }
  return static_cast<pid_t>(pid);
}

bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

UserFolderLock::UserFolderLock(UserFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UserFolderLock& UserFolderLock::operator=(UserFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UserFolderLock::~UserFolderLock() {
  // The file stays: removing it could let a third program lock a new file while a second one
  // still waits on the old one.
  if (fd_ >= 0) ::close(fd_);
}

UserFolderLocking UserFolderLocking::take(const fs::path& root) {
  UserFolderLocking out;
  const fs::path file = root / kUserLockFile;
  // Not inherited by programs started from here: the lock ends with this process (and a restart
  // in Classic mode takes it anew).
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  // In a folder that cannot be written, a lock file already there still takes the lock.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    const int error = errno;
    fd = ::open(file.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == ENOENT) errno = error;
  }
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) {
      out.outcome = Outcome::refused;
      out.reason = fmt::format("{} is a symbolic link", file.string());
    } else {
      out.outcome = error == EISDIR ? Outcome::refused : Outcome::no_lock;
      out.reason = fmt::format("{}: {}", file.string(), std::strerror(error));
    }
    return out;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    out.outcome = Outcome::refused;
    out.reason = fmt::format("{} is not a regular file", file.string());
    ::close(fd);
    return out;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK) {
      out.outcome = Outcome::no_lock;
      out.reason = fmt::format("{}: cannot lock: {}", file.string(), std::strerror(error));
      ::close(fd);
      return out;
    }
    out.outcome = Outcome::in_use;
    // The holder writes its id right after it took the lock: a moment is given for that.
    for (int attempt = 0; attempt < 20; ++attempt) {
      out.holder = read_holder(fd);
      if (alive(out.holder)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!alive(out.holder)) out.holder = 0;
    ::close(fd);
    return out;
  }
  const std::string text = fmt::format("{}\n", ::getpid());
  const bool writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  if (writable && (::ftruncate(fd, 0) != 0 ||
                   ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))) {
    // The lock holds all the same; only a second program cannot name this one.
    VLK_LOG_WARN("app", "{}: the process id cannot be written: {}", log::path_str(file), std::strerror(errno));
  }
  out.outcome = Outcome::locked;
  out.lock.fd_ = fd;
  return out;
}

std::string user_folder_in_use_text(const fs::path& root, pid_t holder) {
  std::string who = "another program";
  if (holder > 0) {
    who = fmt::format("process {}", holder);
    const BoundedFile comm =
        read_bounded_file(fs::path("/proc") / std::to_string(holder) / "comm", 64, FileLinks::follow);
    if (comm) {
      std::string name = *comm.bytes;
      while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
      if (!name.empty()) who += fmt::format(" ({})", log::untrusted(name, 64));
    }
  }
  return fmt::format(
      "the user folder {} is in use by {}: only one game or map editor can use it at a time; close the other "
      "one first, or start with --user-dir and another folder",
      root.string(), who);
}

}  // namespace vlk::app
