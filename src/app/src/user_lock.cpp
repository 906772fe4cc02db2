// The lock of the user folder: a regular file `velkor.lock` that the running program holds a
// flock on. Whatever else lies under that name (a socket, a FIFO, a link, a file that cannot be
// opened) is replaced by a new lock file when no running program holds the folder, and the start
// is refused when one does: nothing in the lock file's place is ever a reason to run unlocked,
// and neither is a lock file that cannot be had (a full disk, too many open files). Only a file
// system that has no locks at all lets a start run without one.
#include <vlk/app/user_lock.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {

namespace fs = std::filesystem;

// Rounds of looking at the lock file's place before the start gives up: each one ends only when
// another program changed that place at the same moment.
constexpr int kAttempts = 16;

// Whether a lock call's error means that the file system has no locks at all: the one case in
// which a start may run without the lock (and says so).
bool no_locks_here(int code) noexcept { return code == ENOLCK || code == EOPNOTSUPP; }

// The outcome of a lock call that failed for another reason than another holder.
UserFolderLocking::Outcome failed_lock(int code) noexcept {
  return no_locks_here(code) ? UserFolderLocking::Outcome::no_lock : UserFolderLocking::Outcome::refused;
}

// The process id at the start of the lock file; 0 when there is none.
pid_t read_holder(const fs::path& file) {
  const files::Result<std::string> text = files::try_read_file(file, 32, files::Links::refuse);
  if (!text) return 0;
  pid_t pid = 0;
  const std::string& bytes = *text;
  std::size_t digits = 0;
  while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
  const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + digits, pid);
  return error == std::errc{} && end != bytes.data() ? pid : 0;
}

// The holder named in the lock file, given a moment to write its id after it took the lock.
pid_t named_holder(const fs::path& file) {
  pid_t holder = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    holder = read_holder(file);
    if (files::process_alive(holder)) return holder;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// A flock that the system lists in /proc/locks: the process and the file's inode.
struct HeldLock {
  pid_t pid = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::uint64_t inode = 0;
};

template <typename T>
bool number(std::string_view text, T& out, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// The flocks that running processes hold ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF");
// the lines of processes waiting for a lock ("1: -> FLOCK ...") are left out.
std::vector<HeldLock> held_flocks() {
  std::vector<HeldLock> out;
  const files::Result<std::string> locks = files::try_read_file("/proc/locks", 16 << 20, files::Links::follow);
  if (!locks) return out;
  std::string_view text = *locks;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::vector<std::string_view> fields;
    while (!line.empty()) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t stop = line.find(' ');
      fields.push_back(line.substr(0, stop));
      line.remove_prefix(stop == std::string_view::npos ? line.size() : stop);
    }
    if (fields.size() < 6 || fields[1] != "FLOCK") continue;
    const std::string_view where = fields[5];
    const std::size_t first = where.find(':');
    const std::size_t second = where.find(':', first + 1);
    HeldLock lock;
    if (first == std::string_view::npos || second == std::string_view::npos || !number(fields[4], lock.pid) ||
        !number(where.substr(0, first), lock.major, 16) ||
        !number(where.substr(first + 1, second - first - 1), lock.minor, 16) ||
        !number(where.substr(second + 1), lock.inode)) {
      continue;
    }
    out.push_back(lock);
  }
  return out;
}

// Whether the process has the lock file of this folder open, under its name or as the file that
// was under it before it was removed or replaced ("<path> (deleted)"), with that inode.
bool holds_folder_file(pid_t pid, const fs::path& lock_path, std::uint64_t inode) {
  const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
  const std::string shown = lock_path.string();
  // Another user's process does not show its descriptors: then it is not known to hold the file.
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(fds);
  if (!listed) return false;
  for (const files::Entry& entry : *listed) {
    const files::Result<fs::path> target = files::try_link_target(fds / entry.name);
    if (!target || (target->native() != shown && target->native() != shown + " (deleted)")) continue;
    const files::Result<files::PathInfo> info = files::try_look_at(fds / entry.name, files::Links::follow);
    if (info && info->kind != files::Kind::missing && info->inode == inode) return true;
  }
  return false;
}

// The running process that holds the folder although its lock file is not what lies under the
// name now (a file replaced or removed while it ran), or holds the file under the name that this
// process cannot open; 0 when there is none.
pid_t live_holder(const fs::path& root, const files::PathInfo* at_name) {
  const files::Result<fs::path> folder = files::try_resolved_path(root);
  std::error_code ec;
  const fs::path lock_path = (folder ? *folder : fs::absolute(root, ec)) / kUserLockFile;
  for (const HeldLock& lock : held_flocks()) {
    if (!files::process_alive(lock.pid)) continue;
    const auto device = static_cast<dev_t>(at_name != nullptr ? at_name->device : 0);
    const bool same_file = at_name != nullptr && at_name->inode == lock.inode && ::major(device) == lock.major &&
                           ::minor(device) == lock.minor;
    if (same_file || holds_folder_file(lock.pid, lock_path, lock.inode)) return lock.pid;
  }
  return 0;
}

// A lock file of this start's own that is no longer wanted (staged, moved aside): one that stays
// is swept by a later start.
void remove_or_say(const fs::path& path) {
  if (const files::Result<void> gone = files::try_remove_tree(path); !gone) {
    VLK_LOG_WARN("app", "{} stays: {}", log::path_str(path), gone.error().reason());
  }
}

bool same_entry(const files::PathInfo& a, const files::PathInfo& b) { return a.device == b.device && a.inode == b.inode; }

// Whether the open file `fd` is the entry `there`.
bool is_entry(int fd, const files::PathInfo& there) {
  struct stat own {};
  return ::fstat(fd, &own) == 0 && static_cast<std::uint64_t>(own.st_dev) == there.device &&
         static_cast<std::uint64_t>(own.st_ino) == there.inode;
}

// The very entry that was seen, not another one that has got its inode number since: the kind,
// permission bits and owner must match too (the change time as well, until a rename moves it).
bool same_kind_of_entry(const files::PathInfo& now, const files::PathInfo& seen) {
  return same_entry(now, seen) && now.mode == seen.mode && now.owner == seen.owner;
}

bool still_the_entry(const files::PathInfo& now, const files::PathInfo& seen) {
  return same_kind_of_entry(now, seen) && now.ctime_ns == seen.ctime_ns;
}

// A lock on the user folder itself, which a start holds only while it replaces what lies under
// the lock file's name: replacements are one at a time, so that a start that gets another start's
// lock file back can put it back without a third one changing the place in between. Held for
// moments only; a start waits for it at most a few seconds.
class ReplacingLock {
 public:
  explicit ReplacingLock(const fs::path& root) {
    try {
      folder_.emplace(files::Folder::open(root));
    } catch (const files::FileError& e) {
      problem_ = e.reason();
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(folder_->fd(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return;  // no locks on this file system: replaced without
      if (std::chrono::steady_clock::now() > until) {
        problem_ = "another start is replacing it";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ReplacingLock(const ReplacingLock&) = delete;
  ReplacingLock& operator=(const ReplacingLock&) = delete;

  // Why the replacement may not go ahead; empty when it may.
  const std::string& problem() const noexcept { return problem_; }

 private:
  std::optional<files::Folder> folder_;  // closing it ends the lock
  std::string problem_;
};

// What one look at the lock file's place came to; `done` false: the place changed meanwhile,
// look again.
struct Step {
  bool done = true;
  UserFolderLocking result;
  files::Fd fd;  // the locked file, for `result.lock`
};

Step again() {
  Step step;
  step.done = false;
  return step;
}

Step outcome(UserFolderLocking::Outcome outcome, std::string reason, pid_t holder = 0) {
  Step step;
  step.result.outcome = outcome;
  step.result.reason = std::move(reason);
  step.result.holder = holder;
  return step;
}

// Writes the process id over the start of the file and cuts it there: the earlier id is not
// given up first, so a file that cannot grow (a full disk) usually still takes the new one.
void write_own_id(int fd, const fs::path& file) {
  const std::string text = fmt::format("{}\n", ::getpid());
  // The descriptor was opened for appending: the id goes to the start instead.
  bool written = ::fcntl(fd, F_SETFL, 0) == 0;
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!written || ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
    // The lock holds all the same; only a second program cannot name this one.
    VLK_LOG_WARN("app", "{}: the process id cannot be written: {}", log::path_str(file), files::system_reason(errno));
  }
}

// Puts a new lock file, already locked and holding this process's id, in the place of the
// unusable entry `seen` (what lstat saw there), unless a running program holds the folder. With
// the folder's replacing lock held, the place is looked at again; then the two names are
// exchanged in one step, so that the name never stands empty for another start to fill. When
// what came out is not `seen` after all (a start that found the name empty put its own lock file
// there), it goes back and the place is looked at again.
Step replace_unusable(const fs::path& root, const fs::path& file, const files::PathInfo& seen, const std::string& why,
                      int attempt) {
  const ReplacingLock replacing(root);
  if (!replacing.problem().empty()) {
    return outcome(UserFolderLocking::Outcome::refused,
                   fmt::format("{}: {}, and it cannot be replaced: {}", file.string(), why, replacing.problem()));
  }
  const files::PathInfo now = files::look_at(file);
  if (now.kind == files::Kind::missing || !still_the_entry(now, seen)) return again();
  if (const pid_t holder = live_holder(root, seen.kind == files::Kind::regular ? &seen : nullptr); holder > 0) {
    return outcome(UserFolderLocking::Outcome::in_use, {}, holder);
  }
  const fs::path staged = files::staging_path(file, "new", attempt);
  files::Fd fd;
  try {
    fd = files::open_for_appending(staged, true);
  } catch (const files::FileError& e) {
    return outcome(UserFolderLocking::Outcome::refused,
                   fmt::format("{}: {}, and no lock file can be made beside it: {}", file.string(), why, e.reason()));
  }
  write_own_id(fd.get(), staged);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    remove_or_say(staged);
    return outcome(failed_lock(code), fmt::format("{}: cannot lock: {}", file.string(), files::system_reason(code)));
  }
  fs::path former;
  try {
    former = files::swap_in_folder(staged, file, files::staging_path(file, "old", attempt), true);
  } catch (const files::FileError& e) {
    remove_or_say(staged);
    return outcome(UserFolderLocking::Outcome::refused,
                   fmt::format("{}: {}, and it cannot be replaced: {}", file.string(), why, e.reason()));
  }
  const files::PathInfo came_out = former.empty() ? files::PathInfo{} : files::look_at(former);
  if (!former.empty() && (came_out.kind == files::Kind::missing || !same_kind_of_entry(came_out, seen))) {
    // Another start's lock file: it goes back, and this one with it.
    try {
      const fs::path mine =
          files::swap_in_folder(former, file, files::staging_path(file, "old", attempt + kAttempts), true);
      const files::PathInfo there = files::look_at(mine);
      if (there.kind != files::Kind::missing && is_entry(fd.get(), there)) {
        remove_or_say(mine);
      }
    } catch (const files::FileError& e) {
      VLK_LOG_WARN("app", "{}: another start's lock file cannot be put back: {}", log::path_str(file), e.reason());
    }
    return again();
  }
  if (!former.empty()) remove_or_say(former);
  try {
    files::sync_folder(file.parent_path());
  } catch (const files::FileError& e) {
    // The lock holds either way; only its survival of a crash is in doubt.
    VLK_LOG_DEBUG("app", "{}: its folder cannot be synced: {}", log::path_str(file), e.reason());
  }
  Step step = outcome(UserFolderLocking::Outcome::locked, {});
  step.result.notice = fmt::format("{} was {}; a new lock file took its place", file.string(), why);
  step.fd = std::move(fd);
  return step;
}

Step look(const fs::path& root, const fs::path& file, int attempt) {
  const files::PathInfo seen = files::look_at(file);
  const files::Kind kind = seen.kind;
  // A folder may hold the player's files: it is never replaced.
  if (kind == files::Kind::folder) {
    return outcome(UserFolderLocking::Outcome::refused,
                   fmt::format("{}: {}; remove it and start again", file.string(), files::not_regular_reason(kind)));
  }
  std::string unusable;
  files::Fd fd;
  bool writable = true;
  if (kind == files::Kind::missing || kind == files::Kind::regular) {
    // Not inherited by programs started from here: the lock ends with this process (and a
    // restart in Classic mode takes it anew). Never through a link, never waiting on a pipe.
    try {
      fd = files::open_for_appending(file);
    } catch (const files::FileError& e) {
      const int code = e.code();
      if (code == ENOENT) return again();
      // A full disk, too many open files: the start is refused with the reason, never run
      // unlocked.
      if (code != EACCES && code != EPERM && code != EROFS) {
        if (files::kind_at(file) != kind) return again();  // something else took the name
        return outcome(UserFolderLocking::Outcome::refused, fmt::format("{}: {}", file.string(), e.reason()));
      }
      if (files::kind_at(file) == files::Kind::missing) {
        // A folder that cannot be written and holds no lock file: no lock can be had there.
        return outcome(UserFolderLocking::Outcome::refused, fmt::format("{}: {}", file.string(), e.reason()));
      }
      // In a folder that cannot be written, a lock file already there still takes the lock.
      try {
        fd = std::move(files::open_for_reading(file, files::Links::refuse).fd);
        writable = false;
      } catch (const files::FileError& read_error) {
        if (read_error.code() == ENOENT) return again();
        unusable = fmt::format("a file that cannot be opened ({})", read_error.reason());
      }
    }
  } else {
    unusable = files::not_regular_reason(kind);
  }

  if (!unusable.empty()) return replace_unusable(root, file, seen, unusable, attempt);

  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code != EWOULDBLOCK) {
      return outcome(failed_lock(code), fmt::format("{}: cannot lock: {}", file.string(), files::system_reason(code)));
    }
    return outcome(UserFolderLocking::Outcome::in_use, {}, named_holder(file));
  }
  // The lock is on the file that was opened: it must still be the one under the name (another
  // start may have replaced what lay there in between).
  const files::PathInfo now = files::look_at(file);
  if (now.kind == files::Kind::missing || !is_entry(fd.get(), now)) return again();
  if (writable) write_own_id(fd.get(), file);
  Step step = outcome(UserFolderLocking::Outcome::locked, {});
  step.fd = std::move(fd);
  return step;
}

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
  const fs::path file = root / kUserLockFile;
  // What a start that was killed while it replaced the lock file left beside it.
  for (const char* word : {"new", "old"}) {
    const files::Result<std::vector<fs::path>> leftovers = [&]() -> files::Result<std::vector<fs::path>> {
      try {
        return files::staging_leftovers(file, word);
      } catch (const files::FileError& e) {
        return e;
      }
    }();
    if (!leftovers) {
      // They wait for a later start; whether the folder can be locked is told below.
      VLK_LOG_WARN("app", "the leftovers of an interrupted start beside {} cannot be swept: {}", log::path_str(file),
                   leftovers.error().reason());
      continue;
    }
    for (const fs::path& leftover : *leftovers) remove_or_say(leftover);
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Step step = look(root, file, attempt);
    if (!step.done) continue;
    step.result.lock.fd_ = step.fd.release();
    return std::move(step.result);
  }
  UserFolderLocking out;
  out.outcome = Outcome::refused;
  out.reason = fmt::format("{}: other programs keep replacing it", file.string());
  return out;
}

std::string user_folder_in_use_text(const fs::path& root, pid_t holder) {
  std::string who = "another program";
  if (holder > 0) {
    who = fmt::format("process {}", holder);
    const files::Result<std::string> comm =
        files::try_read_file(fs::path("/proc") / std::to_string(holder) / "comm", 64, files::Links::follow);
    if (comm) {
      std::string name = *comm;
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
