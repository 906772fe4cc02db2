#include <vlk/formats/write_file.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include <vlk/core/log.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace {

namespace fs = std::filesystem;

// ---- temporary files that a terminating signal removes ----
//
// A copy interrupted by Ctrl-C or a kill must not leave its temporary file behind. The handler
// reads this list without locks or allocation: each entry holds the descriptor of the folder and
// the short name of one temporary file, and `live` says whether the handler may use them.

constexpr std::size_t kTempNameBytes = 64;

struct TempEntry {
  std::atomic<bool> taken{false};
  std::atomic<bool> live{false};
  int dir_fd = -1;
  std::array<char, kTempNameBytes> name{};
};

constexpr int kTempEntries = 64;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
TempEntry g_temp_entries[kTempEntries];

void remove_temporaries_and_die(int signal_number) {
  for (const TempEntry& entry : g_temp_entries) {
    if (entry.live.load(std::memory_order_acquire)) ::unlinkat(entry.dir_fd, entry.name.data(), 0);
  }
  // Then end the program as the signal would have without this handler.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
}

// Installed on the first temporary file, and only for signals that would end the program anyway:
// a program that handles or ignores them itself keeps its own handling (and unwinds normally,
// which removes the temporary file through the replacer's destructor).
void install_cleanup_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal_number : kCleanupSignals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = remove_temporaries_and_die;
      sigemptyset(&action.sa_mask);
      for (const int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal_number, &action, nullptr);
    }
  });
}

// The entry of the list now holding the name, or -1 when every entry is in use (the file then
// goes without the cleanup on a signal).
int register_temporary(int dir_fd, const std::string& name) {
  install_cleanup_handlers();
  if (name.size() >= kTempNameBytes) return -1;
  for (int i = 0; i < kTempEntries; ++i) {
    TempEntry& entry = g_temp_entries[i];
    bool expected = false;
    if (!entry.taken.compare_exchange_strong(expected, true)) continue;
    entry.dir_fd = dir_fd;
    std::memcpy(entry.name.data(), name.c_str(), name.size() + 1);
    entry.live.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void unregister_temporary(int index) noexcept {
  if (index < 0) return;
  TempEntry& entry = g_temp_entries[index];
  entry.live.store(false, std::memory_order_release);
  entry.taken.store(false, std::memory_order_release);
}

// A short name for a temporary file, whatever the length of the target's name: the longest name
// a folder allows must still be writable.
std::string temporary_name() {
  static std::atomic<unsigned> counter{0};
  return ".velkor-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;  // a write that takes nothing: the device is full
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool is_special(const struct stat& info) { return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode); }

}  // namespace

FileReplacer::FileReplacer(const fs::path& path, Links links) : path_(path) {
  fs::path target = path_;
  struct stat info {};
  const bool exists = ::lstat(path_.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode)) {
    if (links == Links::refuse) detail::fail(path_.string(), ": cannot create file: it is a symbolic link");
    if (::stat(path_.c_str(), &info) != 0) {
      if (errno == ENOENT) detail::fail(path_.string(), ": cannot create file: dangling symbolic link");
      detail::fail(path_.string(), ": cannot create file: ", std::generic_category().message(errno));
    }
    if (!is_special(info)) {
      // The file at the end of the links is replaced in its own folder, as cp does.
      std::error_code ec;
      target = fs::canonical(path_, ec);
      struct stat resolved {};
      if (ec || ::stat(target.c_str(), &resolved) != 0 || resolved.st_dev != info.st_dev ||
          resolved.st_ino != info.st_ino) {
        // A link that names no path (an open file of /proc/self/fd that was deleted): written in
        // place through the link, as cp would.
        open_in_place(true);
        return;
      }
    }
  }
  if (exists && is_special(info)) {
    // A device, pipe or socket (/dev/stdout, a FIFO) is written in place: renaming a file over
    // it would replace the special file itself.
    open_in_place(links == Links::follow);
    return;
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  name_ = target.filename().string();
  if (!name_.empty()) dir_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int attempt = 0; dir_fd_ >= 0 && attempt < 100; ++attempt) {
    temp_ = temporary_name();
    // Listed before it exists, so that no moment passes in which a signal would leave it behind.
    slot_ = register_temporary(dir_fd_, temp_);
    fd_ = ::openat(dir_fd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int error = errno;
    unregister_temporary(slot_);
    slot_ = -1;
    temp_.clear();
    if (error != EEXIST) break;
  }
  if (fd_ < 0) {
    discard();
    detail::fail(path_.string(), ": cannot create file");
  }
  // The new file keeps the permission bits of the one it replaces: a private file stays private.
  if (exists && S_ISREG(info.st_mode) && ::fchmod(fd_, info.st_mode & 0777) != 0) {
    VLK_LOG_DEBUG("formats", "{}: cannot keep the permission bits: {}", log::path_str(path_),
                  std::generic_category().message(errno));
  }
}

void FileReplacer::open_in_place(bool follow) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd_ < 0) detail::fail(path_.string(), ": cannot create file");
}

FileReplacer::~FileReplacer() { discard(); }

void FileReplacer::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlinkat(dir_fd_, temp_.c_str(), 0);
  temp_.clear();
  unregister_temporary(slot_);
  slot_ = -1;
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
}

void FileReplacer::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) detail::fail(path_.string(), ": writing ", written_ + bytes.size(), " bytes failed");
  if (!write_all(fd_, bytes)) {
    // The system's reason (a full disk, a file size limit) is part of the message.
    const int error = errno;
    const std::uint64_t total = written_ + bytes.size();
    discard();
    detail::fail(path_.string(), ": writing ", total, " bytes failed: ", std::generic_category().message(error));
  }
  written_ += bytes.size();
}

void FileReplacer::commit() {
  if (fd_ < 0) detail::fail(path_.string(), ": writing ", written_, " bytes failed");
  if (temp_.empty()) {  // a special file written in place
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) detail::fail(path_.string(), ": writing ", written_, " bytes failed");
    return;
  }
  // The data must be on disk before the rename makes it visible under the real name.
  int sync_error = 0;
  if (::fsync(fd_) != 0) sync_error = errno;
  if (::close(fd_) != 0 && sync_error == 0) sync_error = errno;
  fd_ = -1;
  if (sync_error != 0) {
    discard();
    detail::fail(path_.string(), ": writing ", written_, " bytes failed: ",
                 std::generic_category().message(sync_error));
  }
  if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) {
    const int error = errno;
    discard();
    detail::fail(path_.string(), ": cannot replace the file: ", std::generic_category().message(error));
  }
  temp_.clear();
  discard();
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes, Links links) {
  VLK_LOG_SCOPE("write_file", "file={} size={}", log::path_str(path), bytes.size());
  FileReplacer file(path, links);
  file.write(bytes);
  file.commit();
  VLK_LOG_DEBUG("formats", "wrote {} bytes to {}", bytes.size(), log::path_str(path));
}

}  // namespace vlk::formats
