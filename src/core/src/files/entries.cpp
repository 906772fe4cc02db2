// A program's own files written into a folder of the user's, among whatever else it holds. The
// folder is opened once and every step goes through that open folder, under its lock, which the
// writer holds exclusively from its first look to its last rename: a plan found under the lock is
// therefore one of a writer that is gone, as a database tells a hot journal from a live one. Each
// file is written and synced under a temporary name in the folder, a plan naming every temporary
// file and its name is put beside them, and only then do the temporary files take their names. A
// stop before the plan is in place leaves the old files; one after it is read as finished by
// every reader (FolderRead) and made so by the next write of the plan's own user.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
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
#include "plans.hpp"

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

using detail::kPartSuffix;
using detail::kPlanSuffix;
using detail::kPrefix;
using detail::kShownName;
using detail::of_shape;
using detail::parts_of;
using detail::PlanLine;
using detail::stat_at;
using detail::stat_fd;

// Why nothing can be written into a folder marked immutable or append-only, with what clears it.
constexpr const char* kFixedFolder =
    "an immutable or append-only folder; no write can change it until that mark is taken away (chattr -i -a)";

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


// Whether this user may replace or remove `file` in `folder`: the sticky bit keeps a file of
// another user from all but its owner, the folder's owner and root. (The rest of the folder's
// permissions the system judges when the rename or removal is made, with this user's rights.)
bool may_change(const struct statx& folder, const struct statx& file) {
  const uid_t uid = ::geteuid();
  return (folder.stx_mode & S_ISVTX) == 0 || uid == 0 || file.stx_uid == uid || folder.stx_uid == uid;
}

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


// One file of a write: where it goes and the temporary file that holds its bytes.
struct Planned {
  std::vector<std::string> parts;
  std::string temp;
  int slot = -1;
  bool made = false;
  bool fresh = false;  // the look found its name free: it takes the name only while it stays free
};

// A new name taken in one step that never replaces: what another program put there meanwhile
// stays, and the step fails with EEXIST. On a file system without such a rename the file takes
// the name as a hard link, which never replaces either, before its temporary name goes. 0 or the
// errno.
int rename_new(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int code = errno;
  if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) return code;
  if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno;
  (void)::unlinkat(from_dir, from.c_str(), 0);
  return 0;
}

// A regular file `name` of the open folder removed; 0 when it is not there or no regular file
// (the user's entry of that name stays), else the errno.
int remove_regular(int dir, const struct statx& dir_info, const std::string& name) {
  struct statx info {};
  if (stat_at(dir, name, info) != 0 || !S_ISREG(info.stx_mode)) return 0;
  if (!may_change(dir_info, info)) return EPERM;
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

// Finishes the stopped plan of this user's own: its removals are made, every temporary file left
// takes its name (one whose name the write found free only while it stays free: another
// program's file there stays, and the temporary file goes), the folders are synced and the plan
// goes. A plan that is done already only goes. What cannot be done is logged and the plan stays;
// the first failure is returned.
std::optional<FileError> finish_plan(const fs::path& folder, int top, const struct statx& top_info,
                                     const detail::StoppedPlan& plan, std::size_t& done) {
  Folders folders(top);
  std::optional<FileError> first;
  const auto fail = [&](const fs::path& shown, std::string reason, int code) {
    if (!first) first = FileError(shown, "cannot finish the stopped write", std::move(reason), code);
  };
  std::size_t put = 0;
  if (!plan.done()) {
    for (const PlanLine& line : plan.lines) {
      if (line.places()) continue;
      int code = step("finish");
      if (code == 0) code = remove_regular(top, top_info, line.parts.back());
      if (code != 0) fail(folder / line.path, system_reason(code), code);
    }
    for (const PlanLine& line : plan.lines) {
      if (!line.places() || line.temp.empty()) continue;  // in place already
      struct statx temp {};
      if (stat_at(top, line.temp, temp) != 0 || !S_ISREG(temp.stx_mode)) continue;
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
      if (looked == 0 && line.verb == PlanLine::Verb::create) {
        // Another program's file took the name after the write's look: it stays.
        (void)::unlinkat(top, line.temp.c_str(), 0);
        VLK_LOG_WARN("core", "{}: another program put a file there during a stopped write; it stays",
                     log::path_str(shown));
        continue;
      }
      if (looked == 0 && S_ISDIR(there.stx_mode)) {
        fail(shown, not_regular_reason(Kind::folder), EISDIR);
        continue;
      }
      if (looked == 0 && !may_change(dir_info, there)) {
        fail(shown, system_reason(EPERM), EPERM);
        continue;
      }
      int code = step("finish");
      if (code == 0) {
        if (line.verb == PlanLine::Verb::create) {
          code = rename_new(top, line.temp, dir, line.parts.back());
        } else if (::renameat(top, line.temp.c_str(), dir, line.parts.back().c_str()) != 0) {
          code = errno;
        }
      }
      if (code == EEXIST && line.verb == PlanLine::Verb::create) {
        (void)::unlinkat(top, line.temp.c_str(), 0);
        VLK_LOG_WARN("core", "{}: another program put a file there during a stopped write; it stays",
                     log::path_str(shown));
        continue;
      }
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
                 log::untrusted(plan.name, kShownName), first->what());
    return first;
  }
  if (::unlinkat(top, plan.name.c_str(), 0) != 0 && errno != ENOENT) {
    const int code = errno;
    VLK_LOG_WARN("core", "{}: the plan {} of a finished write cannot be removed: {}", log::path_str(folder),
                 log::untrusted(plan.name, kShownName), system_reason(code));
    return FileError(folder / plan.name, "cannot remove the plan of the finished write", system_reason(code), code);
  }
  (void)detail::sync_fd(top);
  ++done;
  VLK_LOG_INFO("core", "{}: finished a stopped write ({} entries, {} files put in place)", log::path_str(folder),
               plan.lines.size(), put);
  return std::nullopt;
}

// What a newer write leaves behind once its own files are in place: the writer's own plans that
// could not be finished or read, and the temporary files that no plan needs any longer. Left,
// they would put older files over the newer ones.
void drop_stale(const fs::path& folder, int top, const detail::Holding& holding,
                const std::set<std::string>& unfinished) {
  std::size_t gone = 0;
  std::vector<std::string> plans(holding.unreadable_own.begin(), holding.unreadable_own.end());
  plans.insert(plans.end(), unfinished.begin(), unfinished.end());
  for (const detail::StoppedPlan& plan : holding.plans) {
    if (!unfinished.contains(plan.name)) continue;
    for (const PlanLine& line : plan.lines) {
      if (line.places() && !line.temp.empty() && ::unlinkat(top, line.temp.c_str(), 0) == 0) ++gone;
    }
  }
  for (const std::string& name : plans) {
    if (::unlinkat(top, name.c_str(), 0) == 0) {
      ++gone;
      VLK_LOG_WARN("core", "{}: removed {}, the plan of a stopped write that a newer write replaced",
                   log::path_str(folder), log::untrusted(name, kShownName));
    }
  }
  for (const std::string& name : holding.loose) {
    if (::unlinkat(top, name.c_str(), 0) == 0) ++gone;
  }
  if (gone > 0) {
    VLK_LOG_INFO("core", "{}: removed {} files that stopped writes left", log::path_str(folder), gone);
    (void)detail::sync_fd(top);
  }
}

// The entries of the open folder's top but for this layer's hidden files, which a writer's look
// passes over.
std::vector<Entry> without_leftovers(std::vector<Entry> entries) {
  std::erase_if(entries, [](const Entry& entry) { return is_entries_leftover(entry.name); });
  for (Entry& entry : entries) entry.link = entry.kind == Kind::link;
  return entries;
}

// The plan's text written whole under a temporary name, synced and renamed to `plan`, through the
// open folder; the temporary file goes on failure. Root's plan stays root's, so that only root's
// next write finishes it. 0 or the errno, with `action` what failed.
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

std::string held_reason(bool write, bool ended) {
  return fmt::format("another program is writing into it; {}nothing was {}", ended ? "the wait was ended, " : "",
                     write ? "written" : "read");
}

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
  if (placed == 0 && !planned) return "nothing was changed";
  if (placed < files) {
    return fmt::format(
        "{} of {} files of the new set took their names and the others wait under temporary names beside them; "
        "every reader reads the new set, and the next write into the folder by this user puts them in place",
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

std::optional<EntriesFailure> write_entries(const fs::path& folder, std::span<const NewFile> files,
                                            const EntriesOptions& options) {
  detail::ignore_file_size_signal();
  const std::size_t count = files.size();
  const auto before = [&](FileError error) { return EntriesFailure{std::move(error), 0, count}; };
  if (count == 0) return before(FileError(folder, "cannot write into it", "no files to write"));
  const auto deadline = std::chrono::steady_clock::now() + options.wait;

  // The folder itself is the user's: made when it is missing, never replaced.
  const Result<PathInfo> there = try_look_at(folder);
  if (!there) return before(there.error());
  fs::path made_top;
  if (there->kind == Kind::missing) {
    // An earlier release replaced the folder whole; one of its writers killed part way may have
    // left the folder moved aside, the only whole copy, which goes back first.
    if (detail::restore_moved_aside(folder)) return write_entries(folder, files, options);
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
  if (fixed(top_info)) return take_back(FileError(folder, "cannot write into it", kFixedFolder, EPERM));

  detail::FolderLock folder_lock;
  if (const int locked = folder_lock.take(top, folder, true, deadline); locked == EWOULDBLOCK) {
    return refuse(EntriesFailure::Refused::busy, held_reason(true, false), locked);
  } else if (locked == EINTR) {
    return refuse(EntriesFailure::Refused::busy, held_reason(true, true), locked);
  }

  // What stopped writes left, judged as every reader judges it. Another user's stopped write is
  // that user's to finish: this write would put its files under names that write may still take.
  // This user's own are finished first, so that the look below sees the folder as they left it;
  // one that cannot be finished keeps no write from the folder: this write's files are newer, and
  // once they are in place the old plan goes.
  std::optional<Folder> open;
  std::vector<Entry> listed;
  detail::Holding holding;
  std::set<std::string> unfinished;
  try {
    open.emplace(Folder::of_descriptor(top, folder));
    listed = open->entries();
    holding = detail::judge_folder(folder, top, top_info, listed, detail::Judge::writer);
    detail::tell_not_plans(folder, holding.not_plans);
    if (holding.state == FolderState::foreign) {
      return refuse(EntriesFailure::Refused::judged, holding.refusal->reason() + "; nothing was written",
                    holding.refusal->code());
    }
    std::size_t finished = 0;
    for (const detail::StoppedPlan& plan : holding.plans) {
      if (std::optional<FileError> failed = finish_plan(folder, top, top_info, plan, finished)) {
        VLK_LOG_WARN("core", "{}: a stopped write cannot be finished; the new write goes on: {}", log::path_str(folder),
                     failed->what());
        unfinished.insert(plan.name);
      }
    }
    if (finished > 0) listed = open->entries();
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
    if (dir != top && fixed(folder_info)) return take_back(FileError(at, "cannot write into it", kFixedFolder, EPERM));
    // The folder the file goes into (or the one that its missing folders are made in) must take
    // new names from this user.
    if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
      return take_back(FileError(at, "cannot write into it", system_reason(errno), errno));
    planned[i].fresh = true;
    if (missing) continue;
    struct statx file {};
    const int code = stat_at(dir, parts.back(), file);
    if (code == ENOENT) continue;
    planned[i].fresh = false;
    if (code != 0) return take_back(FileError(shown, "cannot replace it", system_reason(code), code));
    if (S_ISDIR(file.stx_mode))
      return take_back(FileError(shown, "cannot replace it", not_regular_reason(Kind::folder), EISDIR));
    if (fixed(file)) return take_back(FileError(shown, "cannot replace it", "an immutable or append-only file", EPERM));
    if (!may_change(folder_info, file))
      return take_back(FileError(shown, "cannot replace it", system_reason(EPERM), EPERM));
  }
  for (const std::string& name : removals) {
    struct statx file {};
    if (parts_of(name).size() != 1 || stat_at(top, name, file) != 0 || !S_ISREG(file.stx_mode)) continue;
    if (fixed(file) || !may_change(top_info, file))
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

  // The plan: from the moment it is in place the write counts as done, every reader reads its
  // files, and a stop is finished by this user's next write. Its temporary files are given back by
  // the signal handler first, since a plan in place needs them all.
  std::vector<PlanLine> lines;
  for (std::size_t i = 0; i < count; ++i) {
    Planned& p = planned[i];
    detail::unregister_temporary(p.slot);
    p.slot = -1;
    lines.push_back(PlanLine{p.fresh ? PlanLine::Verb::create : PlanLine::Verb::put, p.temp, files[i].path, p.parts});
  }
  for (const std::string& name : removals) {
    if (parts_of(name).size() == 1) lines.push_back(PlanLine{PlanLine::Verb::remove, {}, name, {name}});
  }
  const std::string plan = hidden_name(kPlanSuffix);
  {
    std::string action;
    if (const int code = put_plan(top, plan, detail::plan_text(lines), action); code != 0) {
      // A plan that took its name but whose folder could not be synced goes too: the old files stay.
      (void)::unlinkat(top, plan.c_str(), 0);
      return take_back(FileError(folder / plan, action, system_reason(code), code));
    }
  }

  // The first file takes its name, then the removals are made, then the other files take theirs
  // (a one-file write makes its removals before its file takes its name): a plan none of whose
  // temporary files is left is one whose removals are made.
  std::optional<FileError> after;
  const auto make_removals = [&] {
    for (const std::string& name : removals) {
      if (parts_of(name).size() != 1) continue;
      int code = step("remove");
      if (code == 0) code = remove_regular(top, top_info, name);
      if (code != 0 && !after) after = FileError(folder / name, "cannot remove", system_reason(code), code);
    }
  };
  if (count == 1) make_removals();
  for (std::size_t i = 0; i < count; ++i) {
    if (i == 1) make_removals();
    const Planned& p = planned[i];
    const int dir = folders.folder_of(p.parts, false, nullptr);
    int code = dir < 0 ? errno : step("place");
    if (code == 0) {
      if (p.fresh) {
        code = rename_new(top, p.temp, dir, p.parts.back());
      } else if (::renameat(top, p.temp.c_str(), dir, p.parts.back().c_str()) != 0) {
        code = errno;
      }
    }
    // A name found free that another program took meanwhile: its file stays.
    const std::string reason = code == EEXIST && p.fresh
                                   ? std::string("another program put a file under this name during the write; it stays")
                                   : system_reason(code);
    if (code != 0 && i == 0 && !(count == 1 && !removals.empty())) {
      // Nothing has taken its name yet: the plan goes, and the folder stays as it was.
      (void)::unlinkat(top, plan.c_str(), 0);
      return take_back(FileError(folder / files[i].path, "cannot put the new file in place", reason, code));
    }
    if (code != 0) {
      // The plan and the files not yet placed stay (also a one-file write's whose removals are
      // made): readers read the set as the plan leaves it, and this user's next write finishes it.
      VLK_LOG_ERROR("core", "{}: {} of {} files in place; the rest waits for the next write", log::path_str(folder), i,
                    count);
      EntriesFailure failure{FileError(folder / files[i].path, "cannot put the new file in place", reason, code), i,
                             count};
      failure.planned = true;
      return failure;
    }
  }
  for (const int fd : folders.all()) {
    if (const int code = detail::sync_fd(fd); code != 0 && !after)
      after = FileError(folder, "cannot sync the folder", system_reason(code), code);
  }
  if (::unlinkat(top, plan.c_str(), 0) != 0) {
    // Its files are all in place, so the next write only removes it.
    const int code = errno;
    VLK_LOG_WARN("core", "{}: the plan {} of a finished write cannot be removed: {}", log::path_str(folder), plan,
                 system_reason(code));
    if (!after)
      after = FileError(folder / plan, "cannot remove the plan of the finished write", system_reason(code), code);
  } else {
    (void)detail::sync_fd(top);
  }
  drop_stale(folder, top, holding, unfinished);
  if (options.check) {
    // The check reads what this write left, through the folder it wrote and under its lock.
    options.check(FolderRead::try_open_under_lock(*open));
  }
  if (after) return EntriesFailure{std::move(*after), count, count};
  return std::nullopt;
}

}  // namespace vlk::files
