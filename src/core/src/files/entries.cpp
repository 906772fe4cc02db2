// A program's own files written into a folder of the user's, among whatever else it holds. The
// folder is opened once and every step goes through that open folder, under its lock, which the
// writer holds from its first look to its last rename: a plan found under the lock is therefore
// one of a writer that is gone, as a database tells a hot journal from a live one. Each file is
// written and synced under a temporary name in the folder, a plan naming every temporary file and
// its name is put beside them, and only then do the temporary files take their names. A stop
// before the plan is in place leaves the old files; one after it is finished by the next write
// into the folder or by the next reader (try_settle_entries).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "internal.hpp"

namespace vlk::files {

detail::EntriesHook detail::entries_hook = nullptr;

int detail::stop_before_first_place(std::string_view step) {
  static bool stopped = false;
  if (step == "place" && !stopped) {
    stopped = true;
    ::raise(SIGSTOP);
  }
  return 0;
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".velkor-";
constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kPlanSuffix = ".plan";
constexpr std::string_view kPlanHeader = "velkor files 1";
constexpr std::uint64_t kPlanLimit = 1u << 20;
constexpr std::size_t kShownName = 120;

// The test hook's answer for a step: 0, or the errno it fails with.
int step(std::string_view name) { return detail::entries_hook != nullptr ? detail::entries_hook(name) : 0; }

// 16 hex digits from the system's random source, so that another user cannot know a coming
// temporary name and put something there first. Where the source fails, a count and the clock
// stand in: the file is made with O_EXCL all the same, so a name taken already is tried anew.
std::string random_word() {
  std::array<unsigned char, 8> bytes{};
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + have, bytes.size() - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  std::uint64_t value = 0;
  for (const unsigned char b : bytes) value = (value << 8) | b;
  if (have < bytes.size()) {
    static std::atomic<std::uint64_t> counter{0};
    value ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(0x9E3779B97F4A7C15u);
  }
  return fmt::format("{:016x}", value);
}

std::string hidden_name(std::string_view suffix) { return fmt::format("{}{}{}", kPrefix, random_word(), suffix); }

// A new temporary file at the top of the open folder, made with O_EXCL under a random name that is
// tried anew while it is taken (at most 100 names). It is listed for the signal handler before it
// exists, so that no moment passes in which a signal would leave it behind. `step_name`, when
// given, is the test hook's step before each creation. The descriptor (-1 with the errno in
// `code`); `name` and `slot` are the file's.
int make_temporary(int top, std::string_view step_name, std::string& name, int& slot, int& code) {
  code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = hidden_name(kPartSuffix);
    slot = detail::register_temporary(top, name);
    code = step_name.empty() ? 0 : step(step_name);
    if (code == 0) {
      const int fd = ::openat(top, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) return fd;
      code = errno;
    }
    detail::unregister_temporary(slot);
    slot = -1;
    if (code != EEXIST) break;
  }
  return -1;
}

// Whether `name` is one of this layer's hidden names with `suffix`: a plain name at the folder's
// top. A plan's line that names one with a slash is no line of this layer's (it could lead out
// of the folder).
bool of_shape(std::string_view name, std::string_view suffix) {
  return name.starts_with(kPrefix) && name.ends_with(suffix) && name.size() > kPrefix.size() + suffix.size() &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The parts of a path below the folder; empty when a part is empty, "." or "..", or the path
// holds a byte that a plan's line cannot carry.
std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  for (const char c : path) {
    if (c == '\n' || c == '\t' || c == '\0') return {};
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return {};
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID;

// The entry `name` of the open folder, never followed: 0 or the errno.
int stat_at(int dir, const std::string& name, struct statx& out) {
  out = {};
  if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, kStatMask, &out) != 0) return errno;
  return 0;
}

// The open folder itself: 0 or the errno.
int stat_fd(int fd, struct statx& out) {
  out = {};
  if (::statx(fd, "", AT_EMPTY_PATH, kStatMask, &out) != 0) return errno;
  return 0;
}

std::string_view kind_text(mode_t mode) {
  switch (kind_of_mode(mode)) {
    case Kind::regular: return "a file";
    case Kind::link: return "a symbolic link";
    case Kind::fifo: return "a FIFO";
    case Kind::socket: return "a socket";
    case Kind::device: return "a device";
    default: return "an entry";
  }
}

std::uint64_t device_of(const struct statx& info) {
  return (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
}

// An immutable or append-only entry: a file that cannot be replaced, or a folder whose names
// cannot be taken away or replaced.
bool fixed(const struct statx& info) {
  const std::uint64_t attributes = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  return (info.stx_attributes_mask & attributes & info.stx_attributes) != 0;
}

// Whether `uid` may replace or remove `file` in `folder`: the sticky bit keeps a file of another
// user from all but its owner, the folder's owner and root.
bool may_change(const struct statx& folder, const struct statx& file, uid_t uid) {
  return (folder.stx_mode & S_ISVTX) == 0 || uid == 0 || file.stx_uid == uid || folder.stx_uid == uid;
}

// Whether a hidden file of this layer's is the writer's own: its owner is this user, or for
// root root or the folder's owner (root gives what it makes the folder's owner).
bool own_entry(const struct statx& entry, const struct statx& top) {
  const uid_t me = ::geteuid();
  return entry.stx_uid == me || (me == 0 && entry.stx_uid == top.stx_uid);
}

// The user for whom a plan is finished: its owner, whose rights (the sticky bit) it keeps to.
uid_t acting_user(const struct statx& plan) { return ::geteuid() == 0 ? plan.stx_uid : ::geteuid(); }

// Root gives what it makes the owner of the folder it is made in, through the descriptor of what
// it made, so that nothing put under the name meanwhile is given away.
void give_folders_owner(int made_fd, int parent_fd) {
  if (::geteuid() != 0) return;
  struct statx parent {};
  if (stat_fd(parent_fd, parent) == 0) (void)::fchown(made_fd, parent.stx_uid, parent.stx_gid);
}

// The descriptors of the folders that one write or settling opens below its open folder, each
// once.
class Folders {
 public:
  explicit Folders(int top) : top_(top) {}
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;
  ~Folders() {
    for (auto& [path, fd] : open_) ::close(fd);
  }

  // The open folder at the parts before the last one of `parts` (the top for a plain name), never
  // through a link; missing folders are made when `make` is set and listed in `made`. -1 with
  // errno.
  int folder_of(const std::vector<std::string>& parts, bool make, std::vector<std::pair<int, std::string>>* made) {
    int at = top_;
    std::string key;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      key += parts[i] + "/";
      if (const auto found = open_.find(key); found != open_.end()) {
        at = found->second;
        continue;
      }
      int fd = ::openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT && make) {
        if (::mkdirat(at, parts[i].c_str(), 0777) != 0 && errno != EEXIST) return -1;
        fd = ::openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          if (made != nullptr) made->emplace_back(at, parts[i]);
          give_folders_owner(fd, at);
        }
      }
      if (fd < 0) return -1;
      open_.emplace(key, fd);
      at = fd;
    }
    return at;
  }

  // Every folder opened, the top among them.
  std::vector<int> all() const {
    std::vector<int> out{top_};
    for (const auto& [path, fd] : open_) out.push_back(fd);
    return out;
  }

 private:
  int top_;
  std::map<std::string, int> open_;
};

// The folder's lock: held by a write from its first look to its last rename and by a settling,
// so that a plan found while it is held is one of a writer that is gone. It is a lock of the open
// folder, which each write opens anew, so it orders two threads of one process as it orders two
// processes.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) (void)::flock(fd_, LOCK_UN);
  }

  // 0 once held (also where the system has no such lock: the write goes on without it);
  // EWOULDBLOCK when another program held it for all of `wait`; EINTR when a signal ended the
  // wait. The wait is told once in the log.
  int take(int fd, const fs::path& folder, std::chrono::milliseconds wait) {
    const auto attempt = [&]() {
      while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
      }
    };
    int code = attempt();
    if (code == 0) {
      fd_ = fd;
      return 0;
    }
    if (code != EWOULDBLOCK) {
      VLK_LOG_DEBUG("core", "{}: no lock on this file system ({}); written without it", log::path_str(folder),
                    system_reason(code));
      return 0;
    }
    if (wait.count() <= 0) return EWOULDBLOCK;
    VLK_LOG_WARN("core", "another program is writing into {}; waiting for it, at most {} s", log::path_str(folder),
                 (wait.count() + 999) / 1000);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
      // A signal that the program handles (an interrupt, a request to end) ends the wait.
      const struct timespec pause = {0, 20'000'000};
      if (::nanosleep(&pause, nullptr) != 0 && errno == EINTR) return EINTR;
      code = attempt();
      if (code == 0) {
        fd_ = fd;
        return 0;
      }
      if (code != EWOULDBLOCK) return 0;
      if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    }
  }

 private:
  int fd_ = -1;
};

std::string busy_text(const fs::path& folder) {
  return fmt::format("another program is writing into {}", shown_path(folder).string());
}

// One file of a write: where it goes and the temporary file that holds its bytes.
struct Planned {
  std::vector<std::string> parts;
  std::string temp;
  int slot = -1;
  bool made = false;
};

std::string plan_text(const std::vector<Planned>& planned, std::span<const std::string> removals,
                      std::span<const NewFile> files) {
  std::string text = std::string(kPlanHeader) + "\n";
  for (std::size_t i = 0; i < planned.size(); ++i) text += fmt::format("put\t{}\t{}\n", planned[i].temp, files[i].path);
  for (const std::string& name : removals) text += fmt::format("remove\t{}\n", name);
  return text;
}

// One line of a plan: a temporary file at the folder's top and the path it takes (`put`), or a
// name at the top that is removed.
struct PlanLine {
  bool put = false;
  std::string temp;                // put: the temporary file's name
  std::string path;                // as the plan gives it
  std::vector<std::string> parts;  // its parts below the folder
};

// The lines of a plan text that this layer writes; a plan is outside input, so a line that no
// write of this layer's makes (a temporary name that is no plain name of this layer's, a path
// with an empty, "." or ".." part, a removal below the folder's top) is passed over, as is all of
// a text without the header and a cut last line (a plan is written whole).
std::vector<PlanLine> plan_lines(std::string_view text) {
  std::vector<PlanLine> out;
  bool header = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (header) {
      if (line != kPlanHeader) break;
      header = false;
      continue;
    }
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    PlanLine entry;
    entry.put = fields.size() == 3 && fields[0] == "put" && of_shape(fields[1], kPartSuffix);
    const bool remove = fields.size() == 2 && fields[0] == "remove";
    entry.parts = parts_of(fields.back());
    if ((!entry.put && !remove) || entry.parts.empty() || (remove && entry.parts.size() != 1)) continue;
    if (entry.put) entry.temp = std::string(fields[1]);
    entry.path = std::string(fields.back());
    out.push_back(std::move(entry));
  }
  return out;
}

// The text of the plan `name` at the top of the open folder, never through a link.
Result<std::string> read_plan(const fs::path& folder, int top, const std::string& name) {
  try {
    const ReadableFile file = open_for_reading_at(top, name, folder / name);
    const std::vector<std::uint8_t> bytes = read_all(file, kPlanLimit, folder / name);
    return std::string(bytes.begin(), bytes.end());
  } catch (const FileError& e) {
    return e;
  }
}

// Whether the temporary file `temp` is there as a regular file of the writer's own.
bool own_temporary(int top, const struct statx& top_info, const std::string& temp) {
  struct statx info {};
  return stat_at(top, temp, info) == 0 && S_ISREG(info.stx_mode) && own_entry(info, top_info);
}

// A regular file `name` of the open folder removed where `uid` may remove it; 0 when it is not
// there or no regular file (the user's entry of that name stays), else the errno.
int remove_regular(int dir, const struct statx& dir_info, const std::string& name, uid_t uid) {
  struct statx info {};
  if (stat_at(dir, name, info) != 0 || !S_ISREG(info.stx_mode)) return 0;
  if (!may_change(dir_info, info, uid)) return EPERM;
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

// Finishes the plan `name` of a writer that is gone, for the user `uid`. A write puts its first
// file in place, makes its removals and then puts the others, so a plan none of whose temporary
// files is left is done but for its own removal, and its removals are never made again. Else its
// removals are made, every temporary file takes its name, the folders are synced and the plan
// goes. What cannot be done is logged and the plan stays; the first failure is returned.
std::optional<FileError> finish_plan(const fs::path& folder, int top, const struct statx& top_info,
                                     const std::string& name, uid_t uid, std::size_t& done) {
  const Result<std::string> text = read_plan(folder, top, name);
  if (!text) return text.missing() ? std::nullopt : std::optional<FileError>(text.error());
  const std::vector<PlanLine> lines = plan_lines(*text);
  const bool done_already = std::none_of(lines.begin(), lines.end(), [&](const PlanLine& line) {
    return line.put && own_temporary(top, top_info, line.temp);
  });
  Folders folders(top);
  std::optional<FileError> first;
  const auto fail = [&](const fs::path& shown, std::string reason, int code) {
    if (!first) first = FileError(shown, "cannot finish the stopped write", std::move(reason), code);
  };
  std::size_t put = 0;
  if (!done_already) {
    for (const PlanLine& line : lines) {
      if (line.put) continue;
      int code = step("finish");
      if (code == 0) code = remove_regular(top, top_info, line.parts.back(), uid);
      if (code != 0) fail(folder / line.path, system_reason(code), code);
    }
    for (const PlanLine& line : lines) {
      if (!line.put) continue;
      struct statx temp {};
      if (stat_at(top, line.temp, temp) != 0 || !S_ISREG(temp.stx_mode)) continue;  // in place already
      if (!own_entry(temp, top_info)) {
        fail(folder / line.temp, "another user's file, not this write's", EPERM);
        continue;
      }
      const int dir = folders.folder_of(line.parts, true, nullptr);
      const fs::path shown = folder / line.path;
      if (dir < 0) {
        fail(shown, system_reason(errno), errno);
        continue;
      }
      struct statx dir_info {};
      struct statx there {};
      (void)stat_fd(dir, dir_info);
      const int looked = stat_at(dir, line.parts.back(), there);
      if (looked == 0 && S_ISDIR(there.stx_mode)) {
        fail(shown, not_regular_reason(Kind::folder), EISDIR);
        continue;
      }
      if (looked == 0 && !may_change(dir_info, there, uid)) {
        fail(shown, system_reason(EPERM), EPERM);
        continue;
      }
      int code = step("finish");
      if (code == 0 && ::renameat(top, line.temp.c_str(), dir, line.parts.back().c_str()) != 0) code = errno;
      if (code != 0) {
        fail(shown, system_reason(code), code);
        continue;
      }
      ++put;
    }
    for (const int fd : folders.all()) {
      if (const int code = detail::sync_fd(fd); code != 0 && !first)
        first = FileError(folder, "cannot sync the folder", system_reason(code), code);
    }
  }
  if (first) {
    VLK_LOG_WARN("core", "{}: the stopped write of {} is not finished: {}", log::path_str(folder),
                 log::untrusted(name, kShownName), first->what());
    return first;
  }
  if (::unlinkat(top, name.c_str(), 0) != 0 && errno != ENOENT) {
    const int code = errno;
    VLK_LOG_WARN("core", "{}: the plan {} of a finished write cannot be removed: {}", log::path_str(folder),
                 log::untrusted(name, kShownName), system_reason(code));
    return FileError(folder / name, "cannot remove the plan of the finished write", system_reason(code), code);
  }
  (void)detail::sync_fd(top);
  ++done;
  VLK_LOG_INFO("core", "{}: finished a stopped write ({} entries, {} files put in place)", log::path_str(folder),
               lines.size(), put);
  return std::nullopt;
}

// What settling found and left.
struct Settled {
  std::size_t done = 0;             // plans finished and temporary files removed
  std::optional<FileError> first;   // the first failure
  std::set<std::string> kept;       // the writer's own plans that stay (they could not be finished)
  std::vector<std::string> others;  // hidden files of this layer's shape of another user, left alone
};

// What writers that are gone left in the open folder `top`, whose entries are `listed`: the
// writer's own plans finished, then its temporary files that no remaining plan names removed.
// Called with the folder's lock held.
Settled settle(const fs::path& folder, int top, const struct statx& top_info, const std::vector<Entry>& listed) {
  Settled out;
  const auto other_users = [&](const Entry& entry, struct statx& info) {
    if (stat_at(top, entry.name, info) != 0 || !S_ISREG(info.stx_mode)) return true;  // gone, or no file of ours
    if (own_entry(info, top_info)) return false;
    out.others.push_back(entry.name);
    return true;
  };
  for (const Entry& entry : listed) {
    struct statx info {};
    if (!of_shape(entry.name, kPlanSuffix) || other_users(entry, info)) continue;
    if (std::optional<FileError> failed = finish_plan(folder, top, top_info, entry.name, acting_user(info), out.done)) {
      out.kept.insert(entry.name);
      if (!out.first) out.first = std::move(failed);
    }
  }
  // A temporary file of a plan that stays is that plan's; any other was never placed (its writer
  // stopped before its plan was in place) and goes.
  std::set<std::string> planned;
  for (const std::string& plan : out.kept) {
    const Result<std::string> text = read_plan(folder, top, plan);
    if (!text) continue;
    for (PlanLine& line : plan_lines(*text)) {
      if (line.put) planned.insert(std::move(line.temp));
    }
  }
  for (const Entry& entry : listed) {
    struct statx info {};
    if (!of_shape(entry.name, kPartSuffix) || planned.contains(entry.name) || other_users(entry, info)) continue;
    if (::unlinkat(top, entry.name.c_str(), 0) == 0) {
      ++out.done;
      VLK_LOG_INFO("core", "{}: removed {}, a temporary file of a stopped write", log::path_str(folder),
                   log::untrusted(entry.name, kShownName));
    } else if (const int code = errno; code != ENOENT && !out.first) {
      out.first = FileError(folder / entry.name, "cannot remove", system_reason(code), code);
    }
  }
  if (!out.others.empty()) {
    std::string names;
    for (const std::string& name : out.others) names += (names.empty() ? "" : ", ") + log::untrusted(name, kShownName);
    VLK_LOG_WARN("core", "{}: left alone, being another user's: {}", log::path_str(folder), names);
  }
  return out;
}

// The plans of the writer's own that could not be finished, with their temporary files, removed
// once a newer write has put its files in place: finished later, they would put older files over
// its.
void drop_stale_plans(const fs::path& folder, int top, const struct statx& top_info,
                      const std::set<std::string>& plans) {
  for (const std::string& plan : plans) {
    if (const Result<std::string> text = read_plan(folder, top, plan)) {
      for (const PlanLine& line : plan_lines(*text)) {
        if (line.put && own_temporary(top, top_info, line.temp)) (void)::unlinkat(top, line.temp.c_str(), 0);
      }
    }
    (void)::unlinkat(top, plan.c_str(), 0);
    VLK_LOG_WARN("core", "{}: removed {}, the plan of a stopped write that a newer write replaced",
                 log::path_str(folder), log::untrusted(plan, kShownName));
  }
  (void)detail::sync_fd(top);
}

// The entries of the open folder's top but for this layer's hidden files, which a writer's look
// passes over.
std::vector<Entry> without_leftovers(std::vector<Entry> entries) {
  std::erase_if(entries, [](const Entry& entry) { return is_entries_leftover(entry.name); });
  for (Entry& entry : entries) entry.link = entry.kind == Kind::link;
  return entries;
}

bool any_leftover(const std::vector<Entry>& entries, std::string_view suffix) {
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) { return of_shape(entry.name, suffix); });
}

// The plan's text written whole under a temporary name, synced and renamed to `plan`, through the
// open folder; the temporary file goes on failure. 0 or the errno, with `action` what failed.
int put_plan(int top, const std::string& plan, const std::string& text, std::string& action) {
  std::string temp;
  int slot = -1;
  int code = 0;
  const int fd = make_temporary(top, {}, temp, slot, code);
  if (fd < 0) {
    action = "cannot create file";
    return code;
  }
  const Fd file(fd);
  if (::geteuid() == 0) give_folders_owner(fd, top);
  code = step("plan");
  if (code == 0) {
    code = detail::write_fully(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  if (code == 0) code = detail::sync_fd(fd);
  action = "cannot write the plan";
  if (code == 0 && ::renameat(top, temp.c_str(), top, plan.c_str()) != 0) code = errno;
  if (code == 0) {
    detail::unregister_temporary(slot);
    code = detail::sync_fd(top);
    action = "cannot sync the folder";
    return code;
  }
  (void)::unlinkat(top, temp.c_str(), 0);
  detail::unregister_temporary(slot);
  return code;
}

}  // namespace

bool is_entries_leftover(std::string_view name) noexcept {
  return of_shape(name, kPartSuffix) || of_shape(name, kPlanSuffix);
}

Result<std::string> EntriesLook::read(const std::string& name, std::uint64_t limit) const {
  try {
    const ReadableFile file = open.open_file(name);
    const std::vector<std::uint8_t> bytes = read_all(file, limit, folder / name);
    return std::string(bytes.begin(), bytes.end());
  } catch (const FileError& e) {
    return e;
  }
}

std::string EntriesFailure::on_disk() const {
  if (placed == 0) return "nothing was changed";
  if (placed < files) {
    return fmt::format(
        "{} of {} files of the new set are in place and the others are still the old ones, until the next write "
        "into the folder or its opening puts them in place",
        placed, files);
  }
  return "every file of the new set is in place";
}

std::string EntriesFailure::text(const fs::path& folder) const {
  if (refused != Refused::no) return error.reason();
  const std::string cause =
      error.action().empty() ? error.reason() : fmt::format("{}: {}", error.action(), error.reason());
  const fs::path below = error.path().lexically_relative(folder);
  if (below.empty() || below == "." || below.native().starts_with("..")) return fmt::format("{}; {}", cause, on_disk());
  return fmt::format("{}: {}; {}", below.generic_string(), cause, on_disk());
}

Result<std::size_t> try_settle_entries(const fs::path& folder, std::chrono::milliseconds wait) {
  try {
    std::optional<Folder> opened;
    try {
      opened.emplace(Folder::open(folder, Links::follow));
    } catch (const FileError& e) {
      // Where no folder is (nothing, or a file in its place) nothing was left.
      if (e.missing() || e.code() == ENOTDIR) return std::size_t{0};
      throw;
    }
    const Folder& open = *opened;
    std::vector<Entry> listed = open.entries();
    const bool plans = any_leftover(listed, kPlanSuffix);
    if (!plans && !any_leftover(listed, kPartSuffix)) return std::size_t{0};
    struct statx top_info {};
    if (const int code = stat_fd(open.fd(), top_info); code != 0)
      return FileError(folder, "cannot open folder", system_reason(code), code);
    // Temporary files alone are what a write makes before its plan: the old set is whole. They are
    // removed when no write runs, and never waited for: they may be a live writer's.
    FolderLock folder_lock;
    const int locked = folder_lock.take(open.fd(), folder, plans ? wait : std::chrono::milliseconds(0));
    if (!plans && locked != 0) return std::size_t{0};
    if (locked == EWOULDBLOCK || locked == EINTR) {
      return FileError(folder, "", "another program is writing into it; try again once it is done", locked);
    }
    listed = open.entries();  // as the lock's holder before this one left it
    const Settled settled = settle(folder, open.fd(), top_info, listed);
    // What stays mixed: a plan that stays, another user's plan. Temporary files that cannot be
    // removed are no mix (their writer stopped before its plan).
    if (!settled.kept.empty()) {
      const FileError& why = *settled.first;
      return FileError(folder, "",
                       fmt::format("a write into this folder was stopped before all its files took their names, and "
                                   "it cannot be finished here ({}); the next write into the folder by a user who "
                                   "may write it finishes it",
                                   why.reason()),
                       why.code());
    }
    for (const std::string& name : settled.others) {
      if (!of_shape(name, kPlanSuffix)) continue;
      return FileError(folder, "",
                       fmt::format("a write into this folder by another user was stopped before all its files took "
                                   "their names ({}); that user's next write into the folder finishes it",
                                   log::untrusted(name, kShownName)),
                       EPERM);
    }
    return settled.done;
  } catch (const FileError& e) {
    return e;
  }
}

std::optional<EntriesFailure> write_entries(const fs::path& folder, std::span<const NewFile> files,
                                            const EntriesOptions& options) {
  detail::ignore_file_size_signal();
  const std::size_t count = files.size();
  const auto before = [&](FileError error) { return EntriesFailure{std::move(error), 0, count}; };
  if (count == 0) return before(FileError(folder, "cannot write into it", "no files to write"));

  // What a killed writer of an earlier release, which replaced the folder whole, left beside it
  // goes first (the folder it had moved aside goes back, when it is the only whole copy).
  if (const Result<std::size_t> swept = try_sweep_staging(folder); !swept) {
    VLK_LOG_WARN("core", "the leftovers of stopped writes beside {} cannot be swept: {}", log::path_str(folder),
                 swept.error().what());
  }
  // The folder itself is the user's: made when it is missing, never replaced.
  const Result<PathInfo> there = try_look_at(folder);
  if (!there) return before(there.error());
  fs::path made_top;
  if (there->kind == Kind::missing) {
    try {
      made_top = make_missing_folders(folder);
    } catch (const FileError& e) {
      return before(e);
    }
  } else if (there->kind != Kind::folder) {
    const std::string reason = fmt::format("{}, not a folder", kind_text(there->mode));
    return before(FileError(folder, "cannot write into it", reason, there->link ? ELOOP : ENOTDIR));
  }
  // From here on everything goes through the folder opened now, never through its path again.
  const Fd top_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top_fd) {
    const int code = errno;
    (void)try_remove_made_folders(folder, made_top);
    if (code == ELOOP) return before(FileError(folder, "cannot write into it", not_regular_reason(Kind::link), code));
    return before(FileError(folder, "cannot write into it", system_reason(code), code));
  }
  const int top = top_fd.get();
  std::vector<Planned> planned(count);
  std::vector<std::pair<int, std::string>> made;
  Folders folders(top);
  // Everything made so far taken back: the temporary files and the folders made for the write.
  const auto take_back = [&](FileError error) {
    for (Planned& p : planned) {
      if (p.made) (void)::unlinkat(top, p.temp.c_str(), 0);
      detail::unregister_temporary(p.slot);
      p.slot = -1;
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      (void)::unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
    (void)try_remove_made_folders(folder, made_top);
    return before(std::move(error));
  };
  const auto refuse = [&](EntriesFailure::Refused why, std::string text, int code) {
    EntriesFailure failure = take_back(FileError(folder, "", std::move(text), code));
    failure.refused = why;
    return failure;
  };

  struct statx top_info {};
  if (const int code = stat_fd(top, top_info); code != 0)
    return take_back(FileError(folder, "cannot write into it", system_reason(code), code));
  if (fixed(top_info))
    return take_back(FileError(folder, "cannot write into it", "an immutable or append-only folder", EPERM));

  FolderLock folder_lock;
  if (const int locked = folder_lock.take(top, folder, options.wait); locked == EWOULDBLOCK) {
    return refuse(EntriesFailure::Refused::busy, busy_text(folder) + "; nothing was written", locked);
  } else if (locked == EINTR) {
    return refuse(EntriesFailure::Refused::busy, busy_text(folder) + "; the wait was ended, nothing was written",
                  locked);
  }

  // What stopped writes left is dealt with first, so that the look below sees the folder as they
  // would have left it. One that cannot be finished does not keep this write from the folder:
  // this write's files are newer, and once they are in place the old plan goes.
  std::optional<Folder> open;
  std::vector<Entry> listed;
  std::set<std::string> stale;
  try {
    open.emplace(Folder::of_descriptor(top, folder));
    listed = open->entries();
    if (any_leftover(listed, kPlanSuffix) || any_leftover(listed, kPartSuffix)) {
      Settled settled = settle(folder, top, top_info, listed);
      if (settled.first) {
        VLK_LOG_WARN("core", "{}: a stopped write cannot be finished; the new write goes on: {}", log::path_str(folder),
                     settled.first->what());
      }
      stale = std::move(settled.kept);
      if (settled.done > 0) listed = open->entries();
    }
  } catch (const FileError& e) {
    return take_back(e);
  }
  listed = without_leftovers(std::move(listed));
  EntriesDecision decision;
  if (options.judge) {
    const EntriesLook look{folder, *open, listed};
    decision = options.judge(look);
    if (decision.refusal) return refuse(EntriesFailure::Refused::judged, std::move(*decision.refusal), 0);
  }
  const std::vector<std::string>& removals = decision.removals;

  // Each file's place is looked at before anything is written: what would stop it from taking its
  // name once its plan is in place refuses the write now, with the folder as it was.
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path shown = folder / files[i].path;
    planned[i].parts = parts_of(files[i].path);
    if (planned[i].parts.empty()) return take_back(FileError(shown, "cannot write it", "no usable name"));
    const std::vector<std::string>& parts = planned[i].parts;
    int dir = top;
    bool missing = false;
    fs::path at = folder;
    for (std::size_t k = 0; k + 1 < parts.size() && !missing; ++k) {
      at /= parts[k];
      struct statx info {};
      const int code = stat_at(dir, parts[k], info);
      if (code == ENOENT) {
        missing = true;
        break;
      }
      if (code != 0) return take_back(FileError(at, "cannot write into it", system_reason(code), code));
      if (!S_ISDIR(info.stx_mode))
        return take_back(
            FileError(at, "cannot write into it", fmt::format("{}, not a folder", kind_text(info.stx_mode)), ENOTDIR));
      const std::vector<std::string> up_to(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(k + 2));
      dir = folders.folder_of(up_to, false, nullptr);
      if (dir < 0) return take_back(FileError(at, "cannot write into it", system_reason(errno), errno));
    }
    struct statx folder_info {};
    if (const int code = stat_fd(dir, folder_info); code != 0)
      return take_back(FileError(at, "cannot write into it", system_reason(code), code));
    if (device_of(folder_info) != device_of(top_info)) {
      return take_back(FileError(at, "cannot write into it",
                                 fmt::format("on another file system than {}", log::path_str(folder)), EXDEV));
    }
    if (dir != top && fixed(folder_info))
      return take_back(FileError(at, "cannot write into it", "an immutable or append-only folder", EPERM));
    // The folder the file goes into (or the one that its missing folders are made in) must take
    // new names from this user.
    if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
      return take_back(FileError(at, "cannot write into it", system_reason(errno), errno));
    if (missing) continue;
    struct statx file {};
    const int code = stat_at(dir, parts.back(), file);
    if (code == ENOENT) continue;
    if (code != 0) return take_back(FileError(shown, "cannot replace it", system_reason(code), code));
    if (S_ISDIR(file.stx_mode))
      return take_back(FileError(shown, "cannot replace it", not_regular_reason(Kind::folder), EISDIR));
    if (fixed(file)) return take_back(FileError(shown, "cannot replace it", "an immutable or append-only file", EPERM));
    if (!may_change(folder_info, file, ::geteuid()))
      return take_back(FileError(shown, "cannot replace it", system_reason(EPERM), EPERM));
  }
  for (const std::string& name : removals) {
    struct statx file {};
    if (parts_of(name).size() != 1 || stat_at(top, name, file) != 0 || !S_ISREG(file.stx_mode)) continue;
    if (fixed(file) || !may_change(top_info, file, ::geteuid()))
      return take_back(FileError(folder / name, "cannot remove", system_reason(EPERM), EPERM));
  }

  // The temporary files, each synced, at the folder's top.
  for (std::size_t i = 0; i < count; ++i) {
    Planned& p = planned[i];
    const fs::path shown = folder / files[i].path;
    int code = 0;
    const int fd = make_temporary(top, "create", p.temp, p.slot, code);
    if (fd < 0) return take_back(FileError(shown, "cannot create file", system_reason(code), code));
    p.made = true;
    const Fd file(fd);
    // The new file takes the permission bits and, for root, the owner of the file it replaces; a
    // new file of root's the owner of the folder it goes into.
    const int dir = folders.folder_of(p.parts, false, nullptr);
    struct statx old {};
    const bool replaces = dir >= 0 && stat_at(dir, p.parts.back(), old) == 0 && S_ISREG(old.stx_mode);
    if (replaces) (void)::fchmod(fd, old.stx_mode & 0777);
    if (::geteuid() == 0) {
      if (replaces) {
        (void)::fchown(fd, old.stx_uid, old.stx_gid);
      } else {
        give_folders_owner(fd, dir >= 0 ? dir : top);
      }
    }
    if (const int stopped = step("write"); stopped != 0) {
      return take_back(FileError(shown, fmt::format("writing {} bytes failed", files[i].bytes.size()),
                                 system_reason(stopped), stopped));
    }
    if (const Result<void> wrote = try_write_all(fd, files[i].bytes, shown); !wrote) return take_back(wrote.error());
    if (const int synced = detail::sync_fd(fd); synced != 0) {
      return take_back(FileError(shown, fmt::format("writing {} bytes failed", files[i].bytes.size()),
                                 system_reason(synced), synced));
    }
  }
  // The folders that the files go into.
  for (std::size_t i = 0; i < count; ++i) {
    if (planned[i].parts.size() < 2) continue;
    int code = step("folder");
    if (code == 0 && folders.folder_of(planned[i].parts, true, &made) < 0) code = errno;
    if (code != 0) {
      return take_back(FileError(folder / files[i].path, "cannot create its folder", system_reason(code), code));
    }
  }

  // The plan: from the moment it is in place the write counts as done, and a stop is finished by
  // the next write or settling. Its temporary files are given back by the signal handler first,
  // since a plan in place needs them all.
  for (Planned& p : planned) {
    detail::unregister_temporary(p.slot);
    p.slot = -1;
  }
  const std::string plan = hidden_name(kPlanSuffix);
  {
    std::string action;
    if (const int code = put_plan(top, plan, plan_text(planned, removals, files), action); code != 0) {
      // A plan that took its name but whose folder could not be synced goes too: the old files stay.
      (void)::unlinkat(top, plan.c_str(), 0);
      return take_back(FileError(folder / plan, action, system_reason(code), code));
    }
  }

  // The first file takes its name, then the removals are made, then the other files take theirs:
  // a plan none of whose temporary files is left is one whose removals are made.
  std::optional<FileError> after;
  const auto make_removals = [&] {
    for (const std::string& name : removals) {
      if (parts_of(name).size() != 1) continue;
      int code = step("remove");
      if (code == 0) code = remove_regular(top, top_info, name, ::geteuid());
      if (code != 0 && !after) after = FileError(folder / name, "cannot remove", system_reason(code), code);
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (i == 1) make_removals();
    const Planned& p = planned[i];
    const int dir = folders.folder_of(p.parts, false, nullptr);
    int code = dir < 0 ? errno : step("place");
    if (code == 0 && ::renameat(top, p.temp.c_str(), dir, p.parts.back().c_str()) != 0) code = errno;
    if (code != 0 && i == 0) {
      // Nothing has taken its name yet: the plan goes, and the folder stays as it was.
      (void)::unlinkat(top, plan.c_str(), 0);
      return take_back(
          FileError(folder / files[i].path, "cannot put the new file in place", system_reason(code), code));
    }
    if (code != 0) {
      // The plan and the files not yet placed stay: the next write or settling finishes the set.
      VLK_LOG_ERROR("core", "{}: {} of {} files in place; the rest waits for the next write", log::path_str(folder), i,
                    count);
      return EntriesFailure{
          FileError(folder / files[i].path, "cannot put the new file in place", system_reason(code), code), i, count};
    }
  }
  if (count == 1) make_removals();
  for (const int fd : folders.all()) {
    if (const int code = detail::sync_fd(fd); code != 0 && !after)
      after = FileError(folder, "cannot sync the folder", system_reason(code), code);
  }
  if (::unlinkat(top, plan.c_str(), 0) != 0) {
    // Its files are all in place, so the next settling only removes it.
    const int code = errno;
    VLK_LOG_WARN("core", "{}: the plan {} of a finished write cannot be removed: {}", log::path_str(folder), plan,
                 system_reason(code));
    if (!after)
      after = FileError(folder / plan, "cannot remove the plan of the finished write", system_reason(code), code);
  } else {
    (void)detail::sync_fd(top);
  }
  if (!stale.empty()) drop_stale_plans(folder, top, top_info, stale);
  if (after) return EntriesFailure{std::move(*after), count, count};
  return std::nullopt;
}

}  // namespace vlk::files
