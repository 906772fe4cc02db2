// A program's own files written into a folder of the user's, among whatever else it holds: each
// file is written and synced under a temporary name in the folder, a plan naming every temporary
// file and its name is put beside them, and only then do the temporary files take their names.
// A stop before the plan is in place leaves the old files; one after it is finished by the next
// write into the folder or by settle_entries.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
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

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".velkor-";
constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kPlanSuffix = ".plan";
constexpr std::string_view kPlanHeader = "velkor files 1";
constexpr std::uint64_t kPlanLimit = 1u << 20;

// One write of this process at a time: a plan or temporary file of this process found by a write
// is then one that an earlier write of it left (a failure part way), never one being written.
std::mutex g_entries_mutex;

// The test hook's answer for a step: 0, or the errno it fails with.
int step(std::string_view name) { return detail::entries_hook != nullptr ? detail::entries_hook(name) : 0; }

std::string part_name() {
  static std::atomic<unsigned> counter{0};
  return fmt::format("{}{}-{}{}", kPrefix, this_process().text(), counter.fetch_add(1), kPartSuffix);
}

std::string plan_name() {
  static std::atomic<unsigned> counter{0};
  return fmt::format("{}{}-{}{}", kPrefix, this_process().text(), counter.fetch_add(1), kPlanSuffix);
}

// The writer stamp of one of this layer's names with `suffix`, else nothing. Such a name is a plain
// name at the folder's top: a plan's line that names one with a slash is no line of this layer's
// (it could lead out of the folder).
std::optional<std::string_view> stamp_of(std::string_view name, std::string_view suffix) {
  if (!name.starts_with(kPrefix) || !name.ends_with(suffix) || name.size() <= kPrefix.size() + suffix.size() ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return std::nullopt;
  return name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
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

// The entry `name` of the open folder, never followed: 0 or the errno.
int stat_at(int dir, const std::string& name, struct statx& out) {
  out = {};
  if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID, &out) != 0)
    return errno;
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

bool fixed(const struct statx& info) {
  const std::uint64_t attributes = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  return (info.stx_attributes_mask & attributes & info.stx_attributes) != 0;
}

// The sticky bit of a folder keeps a file of another user from being replaced or removed, but by
// the folder's owner or root.
bool kept_by_sticky_bit(const struct statx& folder, const struct statx& file) {
  const uid_t me = ::geteuid();
  return (folder.stx_mode & S_ISVTX) != 0 && me != 0 && file.stx_uid != me && folder.stx_uid != me;
}

// The descriptors of the folders that one write or settling opens, each once.
class Folders {
 public:
  explicit Folders(int top) : top_(top) {}
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;
  ~Folders() {
    for (auto& [path, fd] : open_) ::close(fd);
  }

  // The open folder at the parts before the last one of `parts` (the top for a plain name), never
  // through a link; missing folders are made when `make` is set (root gives them the owner of the
  // folder they are made in, so that the user's next write may write there too). -1 with errno.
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
        if (made != nullptr) made->emplace_back(at, parts[i]);
        struct statx parent {};
        if (::geteuid() == 0 && ::statx(at, "", AT_EMPTY_PATH, STATX_UID | STATX_GID, &parent) == 0)
          (void)::fchownat(at, parts[i].c_str(), parent.stx_uid, parent.stx_gid, AT_SYMLINK_NOFOLLOW);
        fd = ::openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
};

std::string plan_text(const std::vector<Planned>& planned, std::span<const std::string> removals,
                      std::span<const NewFile> files) {
  std::string text = std::string(kPlanHeader) + "\n";
  for (std::size_t i = 0; i < planned.size(); ++i) text += fmt::format("put\t{}\t{}\n", planned[i].temp, files[i].path);
  for (const std::string& name : removals) text += fmt::format("remove\t{}\n", name);
  return text;
}

// A regular file `name` of the open folder removed; 0 when it is not there or no regular file
// (the user's entry of that name stays), else the errno.
int remove_regular(int dir, const std::string& name) {
  struct statx info {};
  if (stat_at(dir, name, info) != 0 || !S_ISREG(info.stx_mode)) return 0;
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

// Holds the folder's lock while a write places its files: two programs writing into one folder at
// once each place a whole set, one after the other. Where the system has no such lock the write
// goes on without it.
class PlaceLock {
 public:
  explicit PlaceLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  PlaceLock(const PlaceLock&) = delete;
  PlaceLock& operator=(const PlaceLock&) = delete;
  ~PlaceLock() { (void)::flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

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
    entry.put = fields.size() == 3 && fields[0] == "put" && stamp_of(fields[1], kPartSuffix);
    const bool remove = fields.size() == 2 && fields[0] == "remove";
    entry.parts = parts_of(fields.back());
    if ((!entry.put && !remove) || entry.parts.empty() || (remove && entry.parts.size() != 1)) continue;
    if (entry.put) entry.temp = std::string(fields[1]);
    entry.path = std::string(fields.back());
    out.push_back(std::move(entry));
  }
  return out;
}

// The temporary files that the plan `name` in `folder` names; none when it cannot be read.
std::vector<std::string> plan_temporaries(const fs::path& folder, const std::string& name) {
  std::vector<std::string> out;
  const Result<std::string> text = try_read_file(folder / name, kPlanLimit, Links::refuse);
  if (!text) return out;
  for (PlanLine& line : plan_lines(*text)) {
    if (line.put) out.push_back(std::move(line.temp));
  }
  return out;
}

// Finishes the plan `name` of a writer that is gone: every temporary file still there takes its
// name, every removal is made, the folders are synced and the plan goes. What cannot be done is
// logged, and the plan stays for a later attempt; the first failure is returned.
std::optional<FileError> finish_plan(const fs::path& folder, int top, const std::string& name, std::size_t& done) {
  const fs::path plan_path = folder / name;
  const Result<std::string> text = try_read_file(plan_path, kPlanLimit, Links::refuse);
  if (!text) return text.missing() ? std::nullopt : std::optional<FileError>(text.error());
  Folders folders(top);
  std::optional<FileError> first;
  const std::vector<PlanLine> lines = plan_lines(*text);
  std::size_t put = 0;
  for (const PlanLine& line : lines) {
    const int dir = folders.folder_of(line.parts, line.put, nullptr);
    const fs::path shown = folder / line.path;
    if (dir < 0) {
      if (!first) first = FileError(shown, "cannot finish the interrupted write", system_reason(errno), errno);
      continue;
    }
    if (!line.put) {
      if (const int code = remove_regular(dir, line.parts.back()); code != 0 && !first)
        first = FileError(shown, "cannot finish the interrupted write", system_reason(code), code);
      continue;
    }
    struct statx info {};
    if (stat_at(top, line.temp, info) != 0 || !S_ISREG(info.stx_mode)) continue;  // in place already
    struct statx there {};
    if (stat_at(dir, line.parts.back(), there) == 0 && S_ISDIR(there.stx_mode)) {
      if (!first)
        first = FileError(shown, "cannot finish the interrupted write", not_regular_reason(Kind::folder), EISDIR);
      continue;
    }
    int code = step("finish");
    if (code == 0 && ::renameat(top, line.temp.c_str(), dir, line.parts.back().c_str()) != 0) code = errno;
    if (code != 0) {
      if (!first) first = FileError(shown, "cannot finish the interrupted write", system_reason(code), code);
      continue;
    }
    ++put;
  }
  for (const int fd : folders.all()) {
    if (const int code = detail::sync_fd(fd); code != 0 && !first)
      first = FileError(folder, "cannot sync the folder", system_reason(code), code);
  }
  if (first) {
    VLK_LOG_WARN("core", "{}: the interrupted write of {} is not finished: {}", log::path_str(folder),
                 log::untrusted(name, 120), first->what());
    return first;
  }
  if (::unlinkat(top, name.c_str(), 0) != 0 && errno != ENOENT) {
    const int code = errno;
    return FileError(plan_path, "cannot remove", system_reason(code), code);
  }
  (void)detail::sync_fd(top);
  ++done;
  VLK_LOG_INFO("core", "{}: finished an interrupted write ({} entries, {} files put in place)", log::path_str(folder),
               lines.size(), put);
  return std::nullopt;
}

// What writers that are gone left in the open folder `top`: their plans finished, then their
// temporary files that no plan names any more removed, with the temporary files of AtomicFile
// writers that are gone.
Result<std::size_t> settle(const fs::path& folder, int top) {
  const Result<std::vector<Entry>> listed = try_list_folder(folder);
  if (!listed) return listed.error();
  std::size_t done = 0;
  std::optional<FileError> first;
  std::set<std::string> kept_plans;
  for (const Entry& entry : *listed) {
    const std::optional<std::string_view> stamp = stamp_of(entry.name, kPlanSuffix);
    if (!stamp || entry.kind != Kind::regular) continue;
    const std::optional<bool> gone = detail::writer_gone(*stamp, folder / entry.name, true);
    if (!gone || !*gone) {
      kept_plans.insert(entry.name);
      continue;
    }
    const PlaceLock lock(top);
    if (std::optional<FileError> failed = finish_plan(folder, top, entry.name, done)) {
      kept_plans.insert(entry.name);
      if (!first) first = std::move(failed);
    }
  }
  // A temporary file of a plan that stays is that plan's; any other of a writer that is gone was
  // never placed (its writer stopped before its plan was) and goes.
  std::set<std::string> planned;
  for (const std::string& plan : kept_plans) {
    for (std::string& temp : plan_temporaries(folder, plan)) planned.insert(std::move(temp));
  }
  for (const Entry& entry : *listed) {
    const std::optional<std::string_view> stamp = stamp_of(entry.name, kPartSuffix);
    if (!stamp || entry.kind != Kind::regular || planned.contains(entry.name)) continue;
    const std::optional<bool> gone = detail::writer_gone(*stamp, folder / entry.name, true);
    if (!gone || !*gone) continue;
    if (::unlinkat(top, entry.name.c_str(), 0) == 0) {
      ++done;
      VLK_LOG_INFO("core", "removed {}, left by an interrupted write", log::path_str(folder / entry.name));
    } else if (const int code = errno; code != ENOENT && !first) {
      first = FileError(folder / entry.name, "cannot remove", system_reason(code), code);
    }
  }
  // And the temporary file of a plan whose writer stopped before it took its name.
  if (const Result<std::size_t> swept = try_sweep_temporaries(folder); swept) {
    done += *swept;
  } else if (!first) {
    first = swept.error();
  }
  if (first) return *first;
  return done;
}

// The plans of writers that are gone which could not be finished, with their temporary files,
// removed once a newer write has put its files in place: finished later, they would put older
// files over its.
void drop_stale_plans(const fs::path& folder, int top) {
  const Result<std::vector<Entry>> listed = try_list_folder(folder);
  if (!listed) return;
  for (const Entry& entry : *listed) {
    const std::optional<std::string_view> stamp = stamp_of(entry.name, kPlanSuffix);
    if (!stamp || entry.kind != Kind::regular) continue;
    const std::optional<bool> gone = detail::writer_gone(*stamp, folder / entry.name, true);
    if (!gone || !*gone) continue;
    for (const std::string& temp : plan_temporaries(folder, entry.name)) (void)::unlinkat(top, temp.c_str(), 0);
    (void)::unlinkat(top, entry.name.c_str(), 0);
    VLK_LOG_WARN("core", "{}: removed {}, the plan of an interrupted write that a newer write replaced",
                 log::path_str(folder), log::untrusted(entry.name, 120));
  }
  (void)detail::sync_fd(top);
}

// The open folder `folder`, for a write into it or its settling. Throws FileError.
Fd open_top(const fs::path& folder, std::string_view action) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd) return fd;
  const int code = errno;
  if (code == ELOOP) throw FileError(folder, action, not_regular_reason(Kind::link), code);
  if (code == EACCES) throw FileError(folder, "cannot open the folder for the sync", system_reason(code), code);
  throw FileError(folder, action, system_reason(code), code);
}

}  // namespace

std::string EntriesFailure::on_disk(const fs::path& folder) const {
  const std::string shown = shown_path(folder).string();
  if (placed == 0) return fmt::format("nothing in {} was changed", shown);
  if (placed < files) {
    return fmt::format(
        "{} of {} files of the new set are in place and the others are still the old ones, until the next write "
        "into {} or its opening in the editor puts them in place",
        placed, files, shown);
  }
  return "every file of the new set is in place";
}

std::string EntriesFailure::text(const fs::path& folder) const {
  return fmt::format("{}; {}", error.what(), on_disk(folder));
}

Result<std::size_t> try_settle_entries(const fs::path& folder) {
  const std::lock_guard<std::mutex> lock(g_entries_mutex);
  const Result<PathInfo> there = try_look_at(folder);
  if (!there) return there.error();
  if (there->kind != Kind::folder) return std::size_t{0};
  try {
    const Fd top = open_top(folder, "cannot open folder");
    return settle(folder, top.get());
  } catch (const FileError& e) {
    return e;
  }
}

std::optional<EntriesFailure> write_entries(const fs::path& folder, std::span<const NewFile> files,
                                            std::span<const std::string> removals) {
  const std::lock_guard<std::mutex> lock(g_entries_mutex);
  detail::ignore_file_size_signal();
  const std::size_t count = files.size();
  const auto before = [&](FileError error) { return EntriesFailure{std::move(error), 0, count}; };

  // What a killed writer of an earlier release, which replaced the folder whole, left beside it
  // goes first (the folder it had moved aside goes back, when it is the only whole copy).
  if (const Result<std::size_t> swept = try_sweep_staging(folder); !swept) {
    VLK_LOG_WARN("core", "the leftovers of interrupted writes beside {} cannot be swept: {}", log::path_str(folder),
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
  std::optional<Fd> top_fd;
  try {
    top_fd.emplace(open_top(folder, "cannot write into it"));
  } catch (const FileError& e) {
    (void)try_remove_made_folders(folder, made_top);
    return before(e);
  }
  const int top = top_fd->get();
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

  // An earlier write that cannot be finished (its plan names what cannot be done) does not keep
  // this one from the folder: this write's files are newer, and once they are in place the old
  // plan goes (stale_plans).
  bool unfinished = false;
  if (const Result<std::size_t> settled = settle(folder, top); !settled) {
    unfinished = true;
    VLK_LOG_WARN("core", "{}: an interrupted write cannot be finished; the new write goes on: {}",
                 log::path_str(folder), settled.error().what());
  }
  struct statx top_info {};
  if (::statx(top, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID, &top_info) != 0)
    return take_back(FileError(folder, "cannot write into it", system_reason(errno), errno));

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
    if (::statx(dir, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID, &folder_info) != 0)
      return take_back(FileError(at, "cannot write into it", system_reason(errno), errno));
    if (device_of(folder_info) != device_of(top_info)) {
      return take_back(FileError(at, "cannot write into it",
                                 fmt::format("on another file system than {}", log::path_str(folder)), EXDEV));
    }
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
    if (kept_by_sticky_bit(folder_info, file))
      return take_back(FileError(shown, "cannot replace it", system_reason(EPERM), EPERM));
  }
  for (const std::string& name : removals) {
    struct statx file {};
    if (parts_of(name).size() != 1 || stat_at(top, name, file) != 0 || !S_ISREG(file.stx_mode)) continue;
    if (fixed(file) || kept_by_sticky_bit(top_info, file))
      return take_back(FileError(folder / name, "cannot remove", system_reason(EPERM), EPERM));
  }

  // The temporary files, each synced, beside the files they replace.
  for (std::size_t i = 0; i < count; ++i) {
    Planned& p = planned[i];
    const fs::path shown = folder / files[i].path;
    int fd = -1;
    int code = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      p.temp = part_name();
      // Listed before it exists, so that no moment passes in which a signal would leave it behind.
      p.slot = detail::register_temporary(top, p.temp);
      code = step("create");
      if (code == 0) {
        fd = ::openat(top, p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        code = errno;
      }
      detail::unregister_temporary(p.slot);
      p.slot = -1;
      if (code != EEXIST) break;
    }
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
      struct statx owner {};
      if (replaces) {
        (void)::fchown(fd, old.stx_uid, old.stx_gid);
      } else if (::statx(dir >= 0 ? dir : top, "", AT_EMPTY_PATH, STATX_UID | STATX_GID, &owner) == 0) {
        (void)::fchown(fd, owner.stx_uid, owner.stx_gid);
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
  const PlaceLock place_lock(top);
  for (Planned& p : planned) {
    detail::unregister_temporary(p.slot);
    p.slot = -1;
  }
  const std::string plan = plan_name();
  try {
    if (const int code = step("plan"); code != 0)
      throw FileError(folder / plan, "cannot create file", system_reason(code), code);
    AtomicFile file(folder / plan, Links::refuse);
    file.write(plan_text(planned, removals, files));
    file.commit();
  } catch (const FileError& e) {
    // A plan that took its name but whose folder could not be synced goes too: the old files stay.
    (void)::unlinkat(top, plan.c_str(), 0);
    return take_back(FileError(folder / files.front().path, fmt::format("cannot write the plan: {}", e.action()),
                               e.reason(), e.code()));
  }

  for (std::size_t i = 0; i < count; ++i) {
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
  std::optional<FileError> after;
  for (const std::string& name : removals) {
    if (parts_of(name).size() != 1) continue;
    int code = step("remove");
    if (code == 0) code = remove_regular(top, name);
    if (code != 0 && !after) after = FileError(folder / name, "cannot remove", system_reason(code), code);
  }
  for (const int fd : folders.all()) {
    if (const int code = detail::sync_fd(fd); code != 0 && !after)
      after = FileError(folder, "cannot sync the folder", system_reason(code), code);
  }
  if (::unlinkat(top, plan.c_str(), 0) != 0) {
    VLK_LOG_WARN("core", "{}: the plan {} of a finished write cannot be removed: {}", log::path_str(folder), plan,
                 system_reason(errno));
  } else {
    (void)detail::sync_fd(top);
  }
  if (unfinished) drop_stale_plans(folder, top);
  if (after) return EntriesFailure{std::move(*after), count, count};
  return std::nullopt;
}

}  // namespace vlk::files
