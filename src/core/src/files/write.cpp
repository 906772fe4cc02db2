// Writing a file so that it holds either its earlier content or all of the new bytes: the bytes go
// to a temporary file beside it, which is synced and renamed over it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "internal.hpp"
#include "shown.hpp"

namespace vlk::files {

namespace {

namespace fs = std::filesystem;

// ---- temporary files that a terminating signal removes ----
//
// A write interrupted by Ctrl-C or a kill must not leave its temporary file behind. The handler
// reads this list without locks or allocation: each entry holds the descriptor of the folder and
// the short name of one temporary file, and `live` says whether the handler may use them.

constexpr std::size_t kTempNameBytes = 96;

struct TempEntry {
  std::atomic<bool> taken{false};
  std::atomic<bool> live{false};
  int dir_fd = -1;
  std::array<char, kTempNameBytes> name{};
};

constexpr int kTempEntries = 64;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
TempEntry g_temp_entries[kTempEntries];

// While a wait for a folder's lock runs, a terminating signal ends the wait instead of the
// program, so that the writer can say that nothing was written before the program ends.
std::atomic<int> g_waits{0};
std::atomic<int> g_ended{0};

void remove_temporaries_and_die(int signal_number) {
  if (g_waits.load(std::memory_order_acquire) > 0) {
    g_ended.store(signal_number, std::memory_order_release);
    return;
  }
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

// A file that reaches the process's size limit raises SIGXFSZ, which ends the program unless it is
// handled: ignored, the write fails with "File too large" like any other failed write, and the
// writer reports it and keeps what was there. A program that handles the signal keeps its handling.
void ignore_file_size_signal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
  });
}

// A file's written bytes are handed to the disk in runs of this size while it is written.
constexpr std::uint64_t kWritebackRun = 8u << 20;

// Starts writing the bytes [from, to) of a file to disk without waiting for them; the sync at
// commit still waits for everything. Where the system has no such call, the sync does it all.
void start_writeback(int fd, std::uint64_t from, std::uint64_t to) {
#if defined(__linux__)
  if (to > from) ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)from;
  (void)to;
#endif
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

}  // namespace

detail::EndableWait::EndableWait() {
  install_cleanup_handlers();
  g_waits.fetch_add(1, std::memory_order_acq_rel);
}

detail::EndableWait::~EndableWait() { g_waits.fetch_sub(1, std::memory_order_acq_rel); }

int detail::EndableWait::ended() noexcept { return g_ended.load(std::memory_order_acquire); }

int detail::register_temporary(int dir_fd, const std::string& name) {
  return vlk::files::register_temporary(dir_fd, name);
}
void detail::unregister_temporary(int index) noexcept { vlk::files::unregister_temporary(index); }
void detail::ignore_file_size_signal() { vlk::files::ignore_file_size_signal(); }

namespace {

// A short name for a temporary file, whatever the length of the target's name: the longest name
// a folder allows must still be writable. It carries the writer's stamp, so that a later run
// tells a dead writer's leftover from a live writer's file.
std::string temporary_name() {
  static std::atomic<unsigned> counter{0};
  return fmt::format(".velkor-{}-{}.tmp", this_process().text(), counter.fetch_add(1));
}

}  // namespace

// The temporary files of writers that are gone (a kill leaves them; a signal that ends the
// program removes them itself): the next file written beside them takes them away.
Result<std::size_t> try_sweep_temporaries(const fs::path& folder) {
  std::size_t removed = 0;
  std::optional<FileError> first;  // the first leftover that stays
  try {
    for (const fs::path& leftover : staging_leftovers_in(folder)) {
      const std::string name = leftover.filename().string();
      if (!name.starts_with(".velkor-") || !name.ends_with(".tmp")) continue;
      const Result<PathInfo> there = try_look_at(leftover);
      if (!there) {
        if (!first) first = there.error();
        continue;
      }
      if (there->kind != Kind::regular) continue;
      if (::unlink(leftover.c_str()) == 0) {
        ++removed;
        VLK_LOG_INFO("core", "removed {}, left by an interrupted write", log::path_str(leftover));
      } else if (const int code = errno; code != ENOENT && !first) {
        // ENOENT: another sweep took it first.
        first = FileError(leftover, "cannot remove", system_reason(code), code);
      }
    }
  } catch (const FileError& e) {
    return e;
  }
  if (first) return *first;
  return removed;
}

std::size_t sweep_temporaries(const fs::path& folder) {
  auto result = try_sweep_temporaries(folder);
  return result.value();
}

int detail::write_fully(int fd, std::span<const std::uint8_t> bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;  // a write that takes nothing: the device is full
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {

FileError write_failed(const fs::path& shown, std::uint64_t total, int code) {
  return FileError(shown, fmt::format("writing {} bytes failed", total), system_reason(code), code);
}

}  // namespace

Result<void> try_write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path& shown) {
  if (const int code = detail::write_fully(fd, bytes); code != 0) return write_failed(shown, bytes.size(), code);
  return {};
}

void write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path& shown) {
  try_write_all(fd, bytes, shown).value();
}

AtomicFile::AtomicFile(const fs::path& path, Links links) : path_(path) {
  ignore_file_size_signal();
  fs::path target = path_;
  struct stat info {};
  const bool exists = ::lstat(path_.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode)) {
    if (links == Links::refuse) throw FileError(path_, "cannot create file", not_regular_reason(Kind::link));
    if (::stat(path_.c_str(), &info) != 0) {
      const int code = errno;
      if (code == ENOENT) throw FileError(path_, "cannot create file", "dangling symbolic link", code);
      throw FileError(path_, "cannot create file", system_reason(code), code);
    }
    if (S_ISREG(info.st_mode)) {
      // The file at the end of the links is replaced in its own folder, as cp does.
      std::error_code ec;
      target = fs::canonical(path_, ec);
      struct stat resolved {};
      if (ec || ::stat(target.c_str(), &resolved) != 0 || resolved.st_dev != info.st_dev ||
          resolved.st_ino != info.st_ino) {
        // A link that names no path (an open file of /proc/self/fd that was deleted): written in
        // place through the link, as cp would.
        open_in_place(O_TRUNC);
        return;
      }
    }
  }
  if (exists && S_ISDIR(info.st_mode)) {
    throw FileError(path_, "cannot create file", not_regular_reason(Kind::folder), EISDIR);
  }
  if (exists && !S_ISREG(info.st_mode)) {
    const Kind kind = kind_of_mode(info.st_mode);
    // The program's own files are regular files: anything else in their place is refused.
    if (links == Links::refuse || kind == Kind::socket || kind == Kind::other) {
      throw FileError(path_, "cannot create file", not_regular_reason(kind));
    }
    // A device or pipe that the user named (/dev/stdout, a FIFO read by another program) is
    // written in place: renaming a file over it would replace the special file itself.
    open_in_place(kind == Kind::device ? O_TRUNC : 0);
    return;
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  folder_ = folder;
  deferred_ = detail::in_staging(folder);
  name_ = target.filename().string();
  if (name_.empty()) throw FileError(path_, "cannot create file", "no file name");
  // A staging folder is the replacer's own, made anew and removed whole when its write stops: no
  // dead writer's temporary file lies in it.
  if (!deferred_) {
    if (const Result<std::size_t> swept = try_sweep_temporaries(folder); !swept) {
      // A folder that this user may write but not list: its leftovers wait for its owner.
      VLK_LOG_DEBUG("core", "the temporary files of interrupted writes in {} cannot be swept: {}",
                    log::path_str(folder), swept.error().what());
    }
  }
  // Opened for reading, so that the rename can be synced through it. A folder that this user may
  // write but not read cannot be opened for a sync, and a rename that cannot be synced is no
  // finished write: such a folder is refused before anything is written. In a staging folder the
  // replacer's commit syncs every folder of it (and fails on one it cannot open), so a descriptor
  // for the names is enough there.
  dir_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0 && errno == EACCES && deferred_) dir_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    const int code = errno;
    if (code == EACCES) throw FileError(path_, "cannot open its folder for the sync", system_reason(code), code);
    throw FileError(path_, "cannot create file", system_reason(code), code);
  }
  if (deferred_ && !exists) {
    // Nothing in a staging folder is seen before the replacer's commit puts the whole folder in
    // the target's place, and a write stopped before then leaves the whole folder to be removed:
    // the file is written under its own name, without a temporary file and a rename of its own.
    // The name is taken only while it is free; a file already there (one written before, or one
    // of the target's kept as a hard link) is replaced through a temporary file as anywhere else,
    // never written through.
    fd_ = ::openat(dir_fd_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      named_ = true;
      return;
    }
    if (errno != EEXIST) fail("cannot create file", errno);
  }
  int code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = temporary_name();
    // Listed before it exists, so that no moment passes in which a signal would leave it behind.
    slot_ = register_temporary(dir_fd_, temp_);
    fd_ = ::openat(dir_fd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    code = errno;
    unregister_temporary(slot_);
    slot_ = -1;
    temp_.clear();
    if (code != EEXIST) break;
  }
  if (fd_ < 0) fail("cannot create file", code);
  // The new file keeps the permission bits of the one it replaces: a private file stays private.
  if (exists && S_ISREG(info.st_mode) && ::fchmod(fd_, info.st_mode & 0777) != 0) {
    VLK_LOG_DEBUG("core", "{}: cannot keep the permission bits: {}", log::path_str(path_), system_reason(errno));
  }
}

void AtomicFile::open_in_place(int flags) {
  // Without waiting: a FIFO that no program reads would block the open for ever.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
  if (fd_ < 0) {
    const int code = errno;
    if (code == ENXIO) throw FileError(path_, "cannot create file", "a FIFO that no program reads", code);
    throw FileError(path_, "cannot create file", system_reason(code), code);
  }
  // The reader is there: writes may wait for it from now on, as writing to a pipe does.
  (void)::fcntl(fd_, F_SETFL, O_WRONLY);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlinkat(dir_fd_, temp_.c_str(), 0);
  temp_.clear();
  // A file of a staging folder that was not committed goes, so that no part of it is put in place.
  if (named_) ::unlinkat(dir_fd_, name_.c_str(), 0);
  named_ = false;
  unregister_temporary(slot_);
  slot_ = -1;
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
}

void AtomicFile::fail(std::string_view action, int code) {
  discard();
  throw FileError(path_, action, code == 0 ? std::string("failed") : system_reason(code), code);
}

void AtomicFile::write(std::span<const std::uint8_t> bytes) {
  const std::uint64_t total = written_ + bytes.size();
  if (fd_ < 0) throw FileError(path_, fmt::format("writing {} bytes failed", total), "the file is closed");
  if (const int code = detail::write_fully(fd_, bytes); code != 0)
    fail(fmt::format("writing {} bytes failed", total), code);
  written_ = total;
  // A large file goes to the disk while it is written, so that the sync at commit waits only for
  // its last bytes.
  if ((!temp_.empty() || named_) && written_ - writeback_ >= kWritebackRun) {
    start_writeback(fd_, writeback_, written_);
    writeback_ = written_;
  }
}

void AtomicFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw FileError(path_, fmt::format("writing {} bytes failed", bytes.size()), "the file is closed");
  if (offset > written_ || bytes.size() > written_ - offset) {
    throw FileError(path_, fmt::format("writing {} bytes at {} failed", bytes.size(), offset),
                    fmt::format("they lie beyond its {} bytes", written_));
  }
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(fmt::format("writing {} bytes at {} failed", bytes.size(), offset), n == 0 ? ENOSPC : errno);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

fs::path AtomicFile::staged_path() const {
  if (named_) return folder_ / name_;
  return temp_.empty() ? fs::path() : folder_ / temp_;
}

void AtomicFile::write(std::string_view text) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void AtomicFile::set_permissions(mode_t bits) {
  if (fd_ < 0 || (temp_.empty() && !named_)) return;
  if (::fchmod(fd_, bits & 07777) != 0) fail("cannot set the permission bits", errno);
}

void AtomicFile::commit() {
  if (fd_ < 0) throw FileError(path_, fmt::format("writing {} bytes failed", written_), "the file is closed");
  if (temp_.empty()) {  // a special file written in place, or a file of a staging folder
    // A regular file written in place (through a link that names no path) holds its bytes only
    // once they are synced; a device or pipe has nothing to sync, and a file of a staging folder
    // is synced by the replacer's commit.
    struct stat info {};
    const bool in_place_file = !named_ && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    int code = in_place_file ? detail::sync_fd(fd_) : 0;
    const int closed = ::close(fd_);
    if (closed != 0 && code == 0) code = errno;
    fd_ = -1;
    if (code != 0) fail(fmt::format("writing {} bytes failed", written_), code);
    // Under its name already: the replacer's commit syncs it with the rest of its folder.
    named_ = false;
    discard();
    return;
  }
  // The data must be on disk before the rename makes it visible under the real name. In a staging
  // folder nothing is visible yet: the replacer's commit syncs the file with the rest.
  int sync_error = deferred_ ? 0 : detail::sync_fd(fd_);
  if (::close(fd_) != 0 && sync_error == 0) sync_error = errno;
  fd_ = -1;
  if (sync_error != 0) fail(fmt::format("writing {} bytes failed", written_), sync_error);
  // What is in the target's place now may have changed since the replacer was made: a folder or
  // anything else that is no file must not be replaced by the rename.
  struct stat info {};
  if (::fstatat(dir_fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISLNK(info.st_mode)) {
    const std::string reason = not_regular_reason(kind_of_mode(info.st_mode));
    discard();
    throw FileError(path_, "cannot replace the file", reason);
  }
  if (!replace_) {
    place_new();
  } else if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) {
    fail("cannot replace the file", errno);
  }
  temp_.clear();
  // The rename reaches the disk only with its folder: until then a crash may bring the old file
  // back (or, for a new file, none). The new file is in place, but the write is not done.
  const int folder_error = deferred_ ? 0 : detail::sync_fd(dir_fd_);
  discard();
  if (folder_error != 0) throw FileError(path_, "cannot sync its folder", system_reason(folder_error), folder_error);
}

void AtomicFile::commit_new() {
  replace_ = false;
  commit();
}

void AtomicFile::place_new() {
  if (::renameat2(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE) == 0) return;
  int code = errno;
  if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) {
    // A file system without the flag: a hard link never replaces either.
    if (::linkat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), 0) == 0) {
      (void)::unlinkat(dir_fd_, temp_.c_str(), 0);
      return;
    }
    code = errno;
  }
  fail("cannot create file", code);
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes, Links links) {
  AtomicFile file(path, links);
  file.write(bytes);
  file.commit();
  VLK_LOG_DEBUG("core", "wrote {} bytes to {}", bytes.size(), log::path_str(path));
}

void write_file(const fs::path& path, std::string_view text, Links links) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), links);
}

void copy_file(const fs::path& from, const fs::path& to, Links links, bool replace) {
  const ReadableFile source = open_for_reading(from, links);
  struct stat info {};
  const bool mode_known = ::fstat(source.fd.get(), &info) == 0;
  AtomicFile copy(to, Links::refuse);
  if (mode_known) copy.set_permissions(info.st_mode & 0777);
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (std::uint64_t at = 0;;) {
    const std::size_t n = read_at(source, buffer, at, from);
    if (n == 0) break;
    copy.write(std::span<const std::uint8_t>(buffer.data(), n));
    at += n;
  }
  if (replace) {
    copy.commit();
  } else {
    copy.commit_new();
  }
}

Fd open_for_appending(const fs::path& path, bool truncate, Links links) {
  ignore_file_size_signal();
  const bool follow = links == Links::follow;
  Fd fd(::open(path.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | (follow ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                   (truncate ? O_TRUNC : 0),
               0644));
  if (!fd) {
    const int code = errno;
    if (code == ELOOP && !follow) throw FileError(path, "cannot open", not_regular_reason(Kind::link), code);
    if (code == ENXIO && follow) throw FileError(path, "cannot open", "a FIFO that no program reads", code);
    if (code == ENXIO) throw FileError(path, "cannot open", not_regular_reason(kind_at(path)), code);
    if (code == EISDIR) throw FileError(path, "cannot open", not_regular_reason(Kind::folder), code);
    throw FileError(path, "cannot open", system_reason(code), code);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    const int code = errno;
    throw FileError(path, "cannot open", system_reason(code), code);
  }
  const Kind kind = kind_of_mode(info.st_mode);
  const bool in_place = follow && (kind == Kind::fifo || kind == Kind::device);
  if (kind != Kind::regular && !in_place) throw FileError(path, "cannot open", not_regular_reason(kind));
  // The reader is there: writes may wait for it from now on, as writing to a pipe does.
  (void)::fcntl(fd.get(), F_SETFL, O_APPEND);
  return fd;
}

}  // namespace vlk::files
