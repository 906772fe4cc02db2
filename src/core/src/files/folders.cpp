// Folders: making, listing and walking them without following links, and replacing one as a
// whole through a staging folder beside it, with the leftovers of writers that died found again.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "files/shown.hpp"
#include "internal.hpp"

namespace vlk::files {

namespace {

namespace fs = std::filesystem;

constexpr int kNameTries = 1000;

// The folder path as one named entry: a trailing separator dropped, "." and ".." resolved.
fs::path entry_path(const fs::path& folder) {
  fs::path path = folder;
  if (!path.has_filename()) path = path.parent_path();
  if (path.filename() == "." || path.filename() == "..") {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (!ec) path = absolute.lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
  }
  return path;
}

fs::path parent_or_here(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

bool is_folder(const fs::path& path) { return kind_at(path) == Kind::folder; }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a staging name says of its writer.
struct Writer {
  std::optional<ProcessStamp> stamp;  // this layer's names
  pid_t legacy_pid = 0;               // an earlier release's names: the id alone
};

// "<stamp>-<n>" or an earlier release's "<pid>-<n>".
std::optional<Writer> parse_writer(std::string_view rest) {
  const std::size_t dash = rest.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || !all_digits(rest.substr(dash + 1))) return std::nullopt;
  const std::string_view who = rest.substr(0, dash);
  Writer writer;
  if (all_digits(who)) {
    std::int64_t pid = 0;
    for (const char c : who) {
      pid = pid * 10 + (c - '0');
      if (pid > INT_MAX) return std::nullopt;
    }
    if (pid <= 0) return std::nullopt;
    writer.legacy_pid = static_cast<pid_t>(pid);
    return writer;
  }
  writer.stamp = ProcessStamp::parse(who);
  if (!writer.stamp) return std::nullopt;
  return writer;
}

// Whether the writer of the leftover at `path` is gone (or is this process, when `own`).
bool writer_gone(const Writer& writer, const fs::path& path, bool own) {
  const pid_t self = ::getpid();
  if (writer.stamp) {
    if (writer.stamp->pid == self && writer.stamp->boot == this_process().boot &&
        writer.stamp->start == this_process().start)
      return own;
    return !process_alive(*writer.stamp);
  }
  if (writer.legacy_pid == self) return own;
  if (!process_alive(writer.legacy_pid)) return true;
  // The id runs, but a process that started after the leftover was last changed cannot be the
  // one that wrote it (the id was given to it since, or the system has started again).
  struct stat info {};
  const std::optional<std::int64_t> started = process_started_at(writer.legacy_pid);
  if (!started || ::lstat(path.c_str(), &info) != 0) return false;
  return *started > static_cast<std::int64_t>(info.st_mtim.tv_sec) + 1;
}

// For an entry of a folder: the target name and word of a staging name ".<name>.<word>-<writer>",
// or of a temporary file ".velkor-<writer>.tmp" (then the word is "tmp" and the name empty).
struct StagingName {
  std::string target;
  std::string word;
  Writer writer;
};

std::optional<StagingName> parse_staging(std::string_view entry) {
  if (entry.size() < 2 || entry.front() != '.') return std::nullopt;
  if (entry.starts_with(".velkor-") && entry.ends_with(".tmp")) {
    const std::string_view rest = entry.substr(8, entry.size() - 12);
    std::optional<Writer> writer = parse_writer(rest);
    if (!writer) return std::nullopt;
    return StagingName{{}, "tmp", *writer};
  }
  for (const std::string_view word : {std::string_view(".new-"), std::string_view(".old-")}) {
    // The last occurrence: a target's own name may hold the word.
    const std::size_t at = entry.rfind(word);
    if (at == std::string_view::npos || at <= 1) continue;
    std::optional<Writer> writer = parse_writer(entry.substr(at + word.size()));
    if (!writer) continue;
    return StagingName{std::string(entry.substr(1, at - 1)), std::string(word.substr(1, 3)), *writer};
  }
  return std::nullopt;
}

// Syncs the entry `name` of the open folder `at` (a file or a folder, never through a link).
// A file that this user may write but not read is synced through a descriptor for writing (it
// may be one this run wrote). One that this user may neither read nor write was not written by
// this run (a file kept by a hard link): it is as durable as it was. Throws FileError ("cannot
// sync").
void sync_entry(int at, const char* name, bool folder, const fs::path& shown) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  Fd fd(::openat(at, name, O_RDONLY | kFlags | (folder ? O_DIRECTORY : 0)));
  if (!fd && errno == EACCES && !folder) {
    fd = Fd(::openat(at, name, O_WRONLY | kFlags));
    if (!fd) errno = EACCES;
  }
  int code = fd ? detail::sync_fd(fd.get()) : errno;
  if (!fd && code == EACCES) code = 0;
  if (code != 0) throw FileError(shown, "cannot sync", system_reason(code), code);
}

// Every file and folder below `folder` (never through a link) reaches the disk.
void sync_tree(const Folder& folder) {
  for (const Entry& entry : folder.entries()) {
    if (entry.kind == Kind::folder) {
      sync_tree(folder.child(entry.name));
    } else if (entry.kind == Kind::regular) {
      sync_entry(folder.fd(), entry.name.c_str(), false, folder.path() / entry.name);
    }
  }
  sync_entry(folder.fd(), ".", true, folder.path());
}

}  // namespace

void make_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw FileError(folder, "cannot create folder", ec.message(), ec.value());
  const PathInfo there = look_at(folder, Links::follow);
  if (there.kind != Kind::folder) throw FileError(folder, "cannot create folder", not_regular_reason(there.kind));
}

fs::path make_missing_folders(const fs::path& folder) {
  fs::path highest;
  for (fs::path at = entry_path(folder); !at.empty() && kind_at(at) == Kind::missing; at = at.parent_path()) {
    highest = at;
    if (at.parent_path() == at) break;
  }
  make_folders(folder);
  return highest;
}

Result<void> try_remove_made_folders(const fs::path& deepest, const fs::path& highest) {
  if (highest.empty()) return {};
  const fs::path top = entry_path(highest);
  for (fs::path at = entry_path(deepest); !at.empty(); at = at.parent_path()) {
    const Result<PathInfo> there = try_look_at(at);
    if (!there) return there.error();
    if (there->kind != Kind::folder) return {};
    // rmdir removes an empty folder only, and never what a link names.
    if (::rmdir(at.c_str()) != 0) {
      const int code = errno;
      // One that holds something now (another program's file) stays with the folders above it.
      if (code == ENOTEMPTY || code == EEXIST || code == ENOENT) return {};
      return FileError(at, "cannot remove", system_reason(code), code);
    }
    if (at == top || at.parent_path() == at) return {};
  }
  return {};
}

void remove_made_folders(const fs::path& deepest, const fs::path& highest) {
  try_remove_made_folders(deepest, highest).value();
}

bool make_new_folder(const fs::path& folder) {
  if (::mkdir(entry_path(folder).c_str(), 0777) == 0) return true;
  const int code = errno;
  if (code == EEXIST) return false;
  throw FileError(folder, "cannot create folder", system_reason(code), code);
}

void make_private_folder(const fs::path& folder) {
  const fs::path entry = entry_path(folder);
  if (entry.has_parent_path()) make_folders(entry.parent_path());
  if (::mkdir(entry.c_str(), 0700) != 0 && errno != EEXIST) {
    const int code = errno;
    throw FileError(folder, "cannot create folder", system_reason(code), code);
  }
  // Checked through a descriptor opened without following a link, so that nobody can swap the
  // folder between the check and its use.
  const Fd fd(::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    const int code = errno;
    if (code == ELOOP || code == ENOTDIR) {
      const bool link = kind_at(entry) == Kind::link;
      throw FileError(folder, "cannot use the folder", link ? not_regular_reason(Kind::link) : "not a folder", code);
    }
    throw FileError(folder, "cannot use the folder", system_reason(code), code);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    const int code = errno;
    throw FileError(folder, "cannot use the folder", system_reason(code), code);
  }
  if (info.st_uid != ::geteuid()) throw FileError(folder, "cannot use the folder", "it belongs to another user", EPERM);
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    const int code = errno;
    throw FileError(folder, "cannot make it private", system_reason(code), code);
  }
}

namespace detail {

SyncHook sync_hook = nullptr;

int sync_fd(int fd) noexcept {
  int code = 0;
  if (sync_hook != nullptr) {
    code = sync_hook(fd);
  } else {
    while (::fsync(fd) != 0) {
      code = errno;
      if (code != EINTR) break;
      code = 0;
    }
  }
  if (code == EINVAL) {
    // A file system that cannot sync folders; a file that cannot be synced stays a failure.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) code = 0;
  }
  return code;
}

}  // namespace detail

void sync_folder(const fs::path& folder) {
  // A folder being staged reaches the disk with the replacer's commit, once.
  if (detail::in_staging(folder)) return;
  const Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int code = fd ? detail::sync_fd(fd.get()) : errno;
  if (code != 0) throw FileError(folder, "cannot sync", system_reason(code), code);
}

void rename_entry(const fs::path& from, const fs::path& to, bool replace) {
  const auto failed = [&](std::string reason, int code) {
    return FileError(from, fmt::format("cannot rename to {}", shown_path(to).string()), std::move(reason), code);
  };
  if (replace) {
    if (kind_at(to) == Kind::folder) throw failed(not_regular_reason(Kind::folder), EISDIR);
    if (::rename(from.c_str(), to.c_str()) != 0) throw failed(system_reason(errno), errno);
    return;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  const int code = errno;
  if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) throw failed(system_reason(code), code);
  // A file system without the flag. A file or link takes the new name as a hard link, which
  // fails on anything already there, and then loses the old one.
  if (kind_at(from) != Kind::folder) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) != 0) {
        const int unlink_code = errno;
        (void)::unlink(to.c_str());
        throw failed(system_reason(unlink_code), unlink_code);
      }
      return;
    }
    const int link_code = errno;
    if (link_code == EEXIST) throw failed(system_reason(EEXIST), EEXIST);
    if (link_code != EPERM && link_code != EOPNOTSUPP && link_code != ENOSYS) throw failed(system_reason(link_code), link_code);
  }
  // A folder, or a file system without hard links either: the name is checked first (another
  // program taking it in between would be overwritten, which only such a file system allows).
  if (kind_at(to) != Kind::missing) throw failed(system_reason(EEXIST), EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) throw failed(system_reason(errno), errno);
}

namespace {

// What stays of a removal: the first entry that could not be removed.
struct Stays {
  std::optional<FileError> first;

  void add(const fs::path& path, int code) {
    if (!first) first.emplace(path, "cannot remove", system_reason(code), code);
  }
  void add(const FileError& e) {
    if (!first) first.emplace(e.path(), "cannot remove", e.reason(), e.code());
  }
};

// Removes everything in the open folder (never through a link).
void empty_folder(const Folder& folder, Stays& stays) {
  for (const Entry& entry : folder.entries()) {
    const char* name = entry.name.c_str();
    const fs::path path = folder.path() / entry.name;
    if (entry.kind != Kind::folder) {
      if (::unlinkat(folder.fd(), name, 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR && errno != EPERM) {  // a folder put in its place meanwhile is emptied below
        stays.add(path, errno);
        continue;
      }
    }
    try {
      empty_folder(folder.child(entry.name), stays);
    } catch (const FileError& e) {
      // A link or file put in a folder's place meanwhile is removed itself, never followed.
      if (e.code() == ENOTDIR || e.code() == ELOOP) {
        if (::unlinkat(folder.fd(), name, 0) != 0 && errno != ENOENT) stays.add(path, errno);
      } else if (e.code() != ENOENT) {
        stays.add(e);
      }
      continue;
    }
    if (::unlinkat(folder.fd(), name, AT_REMOVEDIR) != 0 && errno != ENOENT) stays.add(path, errno);
  }
}

// Passes the entries of `folder` to the visitor and walks into its folders; false when the
// visitor stopped the walk.
bool walk_folder(const Folder& folder, const std::string& prefix, int depth, const WalkOptions& options,
                 const std::function<Visit(const Entry&)>& visit, const fs::path& root, std::uint64_t& count) {
  for (Entry& entry : folder.entries()) {
    if (++count > options.max_entries) {
      throw FileError(root, "cannot list", fmt::format("more than {} files and folders", options.max_entries));
    }
    entry.path = prefix + entry.name;
    entry.depth = depth;
    struct stat info {};
    bool asked = false;
    if (entry.kind == Kind::link) {
      entry.link = true;
      if (options.links == Links::follow && ::fstatat(folder.fd(), entry.name.c_str(), &info, 0) == 0) {
        entry.kind = kind_of_mode(info.st_mode);
        asked = true;
      }
    } else if (entry.kind == Kind::regular) {
      // Its size and time come with the walk, so that no caller asks for them again by path.
      if (::fstatat(folder.fd(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.kind = kind_of_mode(info.st_mode);
        asked = true;
      } else if (errno == ENOENT) {
        continue;  // gone since it was listed
      } else {
        entry.readable = false;
      }
    }
    if (asked && entry.kind == Kind::regular) {
      entry.size = static_cast<std::uint64_t>(info.st_size);
      entry.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    }
    std::optional<Folder> child;
    if (entry.kind == Kind::folder && !entry.link && depth < options.max_depth) {
      try {
        child.emplace(folder.child(entry.name));
      } catch (const FileError& e) {
        if (e.code() == ENOENT) continue;  // gone since it was listed
        if (e.code() != EACCES && e.code() != EPERM) throw;
        entry.readable = false;
      }
    }
    const Visit next = visit(entry);
    if (next == Visit::stop) return false;
    if (next == Visit::next && child && !walk_folder(*child, entry.path + "/", depth + 1, options, visit, root, count))
      return false;
  }
  return true;
}

}  // namespace

Result<void> try_remove_tree(const fs::path& path) {
  Stays stays;
  const fs::path entry = entry_path(path);
  struct stat info {};
  if (::lstat(entry.c_str(), &info) != 0) {
    if (errno != ENOENT) stays.add(path, errno);
  } else if (!S_ISDIR(info.st_mode)) {
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) stays.add(path, errno);
  } else {
    try {
      empty_folder(Folder::open(entry, Links::refuse), stays);
      if (::rmdir(entry.c_str()) != 0 && errno != ENOENT) stays.add(path, errno);
    } catch (const FileError& e) {
      // A link put in its place meanwhile: removed itself.
      if (e.code() == ENOTDIR || e.code() == ELOOP) {
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT) stays.add(path, errno);
      } else if (e.code() != ENOENT) {
        stays.add(e);
      }
    }
  }
  if (stays.first) return std::move(*stays.first);
  return {};
}

void remove_tree(const fs::path& path) { try_remove_tree(path).value(); }

void walk(const fs::path& root, const WalkOptions& options, const std::function<Visit(const Entry&)>& visit) {
  walk(Folder::open(root, Links::follow), options, visit);
}

void walk(const Folder& root, const WalkOptions& options, const std::function<Visit(const Entry&)>& visit) {
  std::uint64_t count = 0;
  walk_folder(root, {}, 1, options, visit, root.path(), count);
}

std::vector<Entry> list_folder(const fs::path& folder, Links links) {
  std::vector<Entry> out;
  try {
    walk(folder, WalkOptions{.links = links}, [&](const Entry& entry) {
      out.push_back(entry);
      return Visit::next;
    });
  } catch (const FileError& e) {
    // No folder there (nothing, or a file where it or a folder on the way should be): nothing in
    // it. One that is there but cannot be opened or listed is an error.
    if (e.path() != folder || e.action() != "cannot open folder" || (!e.missing() && e.code() != ENOTDIR)) throw;
  }
  return out;
}

Result<std::vector<Entry>> try_list_folder(const fs::path& folder, Links links) {
  try {
    return list_folder(folder, links);
  } catch (const FileError& e) {
    return e;
  }
}

bool same_ignoring_case(std::string_view a, std::string_view b) noexcept {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

const Entry* find_ignoring_case(std::span<const Entry> entries, std::string_view name) noexcept {
  const Entry* found = nullptr;
  for (const Entry& entry : entries) {
    if (entry.name == name) return &entry;
    if (found == nullptr && same_ignoring_case(entry.name, name)) found = &entry;
  }
  return found;
}

std::optional<std::string> find_ignoring_case(const fs::path& folder, std::string_view name, Kind kind, Links links) {
  std::vector<Entry> entries = list_folder(folder, links);
  std::erase_if(entries, [&](const Entry& entry) { return kind != Kind::other && entry.kind != kind; });
  const Entry* found = find_ignoring_case(entries, name);
  if (found == nullptr) return std::nullopt;
  return found->name;
}

Folder Folder::open(const fs::path& path, Links links) {
  Folder folder;
  folder.path_ = path;
  folder.fd_ = Fd(::open(path.empty() ? "." : path.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0)));
  if (!folder.fd_) {
    const int code = errno;
    if (code == ENOENT) throw FileError(path, "cannot open folder", "missing", code);
    if (code == ENOTDIR || code == ELOOP) throw FileError(path, "cannot open folder", "not a folder", code);
    throw FileError(path, "cannot open folder", system_reason(code), code);
  }
  return folder;
}

Folder Folder::of_descriptor(int fd, const fs::path& path) {
  Folder folder;
  folder.path_ = path;
  folder.fd_ = Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!folder.fd_) {
    const int code = errno;
    throw FileError(path, "cannot open folder", system_reason(code), code);
  }
  return folder;
}

std::vector<Entry> Folder::entries() const {
  const int copy = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) {
    const int code = errno;
    throw FileError(path_, "cannot list", system_reason(code), code);
  }
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int code = errno;
    ::close(copy);
    throw FileError(path_, "cannot list", system_reason(code), code);
  }
  std::vector<Entry> out;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int code = errno;
      ::closedir(dir);
      if (code != 0) throw FileError(path_, "cannot list", system_reason(code), code);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    Entry item;
    item.name = std::string(name);
    item.path = item.name;
    switch (entry->d_type) {
      case DT_REG: item.kind = Kind::regular; break;
      case DT_DIR: item.kind = Kind::folder; break;
      case DT_LNK: item.kind = Kind::link; break;
      case DT_FIFO: item.kind = Kind::fifo; break;
      case DT_SOCK: item.kind = Kind::socket; break;
      case DT_CHR:
      case DT_BLK: item.kind = Kind::device; break;
      default: {
        struct stat info {};
        item.kind = ::fstatat(fd_.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? kind_of_mode(info.st_mode)
                                                                                         : Kind::missing;
      }
    }
    out.push_back(std::move(item));
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

Folder Folder::child(const std::string& name) const {
  Folder folder;
  folder.path_ = path_ / name;
  folder.fd_ = Fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!folder.fd_) {
    const int code = errno;
    if (code == ENOENT) throw FileError(folder.path_, "cannot open folder", "missing", code);
    if (code == ENOTDIR || code == ELOOP) throw FileError(folder.path_, "cannot open folder", "not a folder", code);
    throw FileError(folder.path_, "cannot open folder", system_reason(code), code);
  }
  return folder;
}

ReadableFile Folder::open_file(const std::string& name) const { return open_for_reading_at(fd_.get(), name, path_ / name); }

// ---- staging ----

fs::path staging_path(const fs::path& target, std::string_view word, int n) {
  const fs::path entry = entry_path(target);
  const std::string tail = fmt::format(".{}-{}-{}", word, this_process().text(), n);
  std::string name = entry.filename().string();
  const std::size_t room = static_cast<std::size_t>(NAME_MAX) - 1 - tail.size();
  if (name.size() > room) name.resize(room);
  return entry.parent_path() / ("." + name + tail);
}

std::vector<fs::path> staging_leftovers(const fs::path& target, std::string_view word, bool own) {
  const fs::path entry = entry_path(target);
  const fs::path parent = parent_or_here(entry);
  // The name as staging_path cuts it.
  std::string name = entry.filename().string();
  std::vector<fs::path> out;
  for (const Entry& item : list_folder(parent)) {
    const std::optional<StagingName> staging = parse_staging(item.name);
    if (!staging || staging->word != word) continue;
    // A cut name matches the start of a long target name.
    if (staging->target != name && !(staging->target.size() >= 100 && name.starts_with(staging->target))) continue;
    const fs::path path = entry.parent_path() / item.name;
    if (writer_gone(staging->writer, path, own)) out.push_back(path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> staging_leftovers_in(const fs::path& parent, bool own) {
  std::vector<fs::path> out;
  const std::vector<Entry> entries = list_folder(parent);
  std::set<std::string> names;
  for (const Entry& item : entries) names.insert(item.name);
  for (const Entry& item : entries) {
    const std::optional<StagingName> staging = parse_staging(item.name);
    if (!staging) continue;
    // An old folder moved aside stays while its target is missing: it is the only whole copy,
    // and the target's owner puts it back.
    if (staging->word == "old" && !names.contains(staging->target)) continue;
    const fs::path path = parent / item.name;
    if (writer_gone(staging->writer, path, own)) out.push_back(path);
  }
  return out;
}

std::vector<StrandedAside> stranded_asides_in(const fs::path& parent, bool own) {
  std::vector<StrandedAside> out;
  const std::vector<Entry> entries = list_folder(parent);
  std::set<std::string> names;
  for (const Entry& item : entries) names.insert(item.name);
  for (const Entry& item : entries) {
    if (item.kind != Kind::folder) continue;
    const std::optional<StagingName> staging = parse_staging(item.name);
    if (!staging || staging->word != "old" || staging->target.empty() || names.contains(staging->target)) continue;
    const fs::path path = parent / item.name;
    if (writer_gone(staging->writer, path, own)) out.push_back(StrandedAside{path, parent / staging->target});
  }
  return out;
}

namespace {

std::int64_t changed_ns(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// What a sweep did, and the first step of it that failed.
struct Swept {
  std::size_t done = 0;
  std::optional<FileError> first;

  void failed(FileError error) {
    if (!first) first = std::move(error);
  }
  Result<std::size_t> result() const {
    if (first) return *first;
    return done;
  }
};

// Puts the newest of the old folders moved aside back in the place of the missing target.
void put_back_newest(const fs::path& target, std::vector<fs::path> asides, Swept& swept) {
  std::erase_if(asides, [](const fs::path& aside) { return !is_folder(aside); });
  if (asides.empty() || kind_at(target) != Kind::missing) return;
  const auto newest = std::max_element(asides.begin(), asides.end(), [](const fs::path& a, const fs::path& b) {
    return changed_ns(a) < changed_ns(b);
  });
  try {
    rename_entry(*newest, target);
  } catch (const FileError& e) {
    VLK_LOG_WARN("core", "{}: the folder that an interrupted write moved aside cannot be put back: {}",
                 log::path_str(target), e.reason());
    swept.failed(e);
    return;
  }
  VLK_LOG_WARN("core", "{}: an interrupted write was undone (the previous folder is back)", log::path_str(target));
  ++swept.done;
}

void remove_leftovers(const std::vector<fs::path>& leftovers, Swept& swept) {
  for (const fs::path& path : leftovers) {
    if (const Result<void> gone = try_remove_tree(path); gone) {
      ++swept.done;
      VLK_LOG_INFO("core", "removed {}, left by an interrupted write", log::path_str(path));
    } else {
      VLK_LOG_WARN("core", "{}, left by an interrupted write, cannot be removed: {}", log::path_str(path),
                   gone.error().what());
      swept.failed(gone.error());
    }
  }
}

}  // namespace

bool detail::restore_moved_aside(const fs::path& target) {
  const fs::path entry = entry_path(target);
  const std::string name = entry.filename().string();
  std::optional<Folder> parent;
  try {
    parent.emplace(Folder::open(parent_or_here(entry), Links::follow));
  } catch (const FileError&) {
    return false;  // no parent yet: nothing was moved aside there
  }
  std::vector<Entry> listed;
  try {
    listed = parent->entries();
  } catch (const FileError&) {
    return false;
  }
  const uid_t me = ::geteuid();
  std::string newest;
  std::int64_t newest_ns = 0;
  for (const Entry& item : listed) {
    if (item.kind != Kind::folder) continue;
    const std::optional<StagingName> staging = parse_staging(item.name);
    if (!staging || staging->word != "old" || staging->target != name) continue;
    struct stat info {};
    if (::fstatat(parent->fd(), item.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != me)
      continue;
    if (!writer_gone(staging->writer, parent->path() / item.name, false)) continue;
    const std::int64_t ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (newest.empty() || ns > newest_ns) {
      newest = item.name;
      newest_ns = ns;
    }
  }
  if (newest.empty()) return false;
  if (::renameat2(parent->fd(), newest.c_str(), parent->fd(), name.c_str(), RENAME_NOREPLACE) != 0) {
    VLK_LOG_WARN("core", "{}: the folder that an interrupted write moved aside cannot be put back: {}",
                 log::path_str(entry), system_reason(errno));
    return false;
  }
  (void)detail::sync_fd(parent->fd());
  VLK_LOG_WARN("core", "{}: an interrupted write was undone (the previous folder is back)", log::path_str(entry));
  return true;
}

Result<std::size_t> try_sweep_staging(const fs::path& target) {
  const fs::path entry = entry_path(target);
  Swept swept;
  try {
    if (kind_at(entry) == Kind::missing) put_back_newest(entry, staging_leftovers(entry, "old", false), swept);
    std::vector<fs::path> leftovers = staging_leftovers(entry, "new", false);
    if (kind_at(entry) != Kind::missing) {
      const std::vector<fs::path> old = staging_leftovers(entry, "old", false);
      leftovers.insert(leftovers.end(), old.begin(), old.end());
    }
    remove_leftovers(leftovers, swept);
  } catch (const FileError& e) {
    swept.failed(e);
  }
  return swept.result();
}

std::size_t sweep_staging(const fs::path& target) {
  auto result = try_sweep_staging(target);
  return result.value();
}

Result<std::size_t> try_sweep_staging_in(const fs::path& parent) {
  Swept swept;
  try {
    // Several old folders of one target: the newest goes back, the others are leftovers after it.
    std::map<fs::path, std::vector<fs::path>> by_target;
    for (const StrandedAside& stranded : stranded_asides_in(parent)) by_target[stranded.target].push_back(stranded.aside);
    for (auto& [target, asides] : by_target) put_back_newest(target, std::move(asides), swept);
    remove_leftovers(staging_leftovers_in(parent), swept);
  } catch (const FileError& e) {
    swept.failed(e);
  }
  return swept.result();
}

std::size_t sweep_staging_in(const fs::path& parent) {
  auto result = try_sweep_staging_in(parent);
  return result.value();
}

fs::path swap_in_folder(const fs::path& staged, const fs::path& target, const fs::path& aside, bool replace_other) {
  const auto failed = [&](const std::string& reason, int code = 0) {
    return FileError(target, "cannot put the new folder in place", reason, code);
  };
  const Kind kind = kind_at(target);
  if (kind == Kind::missing) {
    if (::rename(staged.c_str(), target.c_str()) != 0) throw failed(system_reason(errno), errno);
    return {};
  }
  if (kind != Kind::folder && !replace_other) throw failed("it is not a folder");
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return staged;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) throw failed(system_reason(error), error);
  // No exchange on this file system: the old folder steps aside first.
  if (::rename(target.c_str(), aside.c_str()) != 0) throw failed(system_reason(errno), errno);
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    const int code = errno;
    (void)::rename(aside.c_str(), target.c_str());
    throw failed(system_reason(code), code);
  }
  return aside;
}

FolderReplacer::FolderReplacer(const fs::path& target, bool replace_other)
    : target_(entry_path(target)), replace_other_(replace_other) {
  std::error_code ec;
  const fs::path parent = target_.parent_path();
  const auto missing_folder = [](const fs::path& folder) { return kind_at(folder, Links::follow) == Kind::missing; };
  if (!parent.empty() && missing_folder(parent)) {
    // The highest missing parent, removed again when nothing is committed.
    fs::path missing = parent;
    while (missing.has_parent_path() && missing.parent_path() != missing && missing_folder(missing.parent_path()))
      missing = missing.parent_path();
    fs::create_directories(parent, ec);
    if (ec) throw FileError(target_, fmt::format("cannot create {}", parent.string()), ec.message(), ec.value());
    created_ = missing;
  }
  // The swap reaches the disk only through a sync of the parent folder, which needs it opened for
  // reading: in one that this user may write but not read the replacement could never be made
  // durable, so it is refused before anything is staged.
  if (const fs::path synced = parent_or_here(target_); !detail::in_staging(synced)) {
    const Fd parent_fd(::open(synced.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd && errno == EACCES) {
      discard();
      throw FileError(target_, "cannot open its folder for the sync", system_reason(EACCES), EACCES);
    }
  }
  // What a killed writer of the same target left goes first (or goes back, for the only whole copy),
  // and so do the temporary files that killed writers left beside it.
  // What stays is swept by a later write or start.
  if (const Result<std::size_t> swept = try_sweep_staging(target_); !swept) {
    VLK_LOG_WARN("core", "the leftovers of interrupted writes beside {} cannot be swept: {}", log::path_str(target_),
                 swept.error().what());
  }
  if (const Result<std::size_t> swept = try_sweep_temporaries(parent_or_here(target_)); !swept) {
    VLK_LOG_DEBUG("core", "the temporary files of interrupted writes beside {} cannot be swept: {}",
                  log::path_str(target_), swept.error().what());
  }
  const Kind kind = kind_at(target_);
  if (kind != Kind::missing && kind != Kind::folder && !replace_other_) {
    discard();
    throw FileError(target_, "cannot replace the folder", "it is not a folder");
  }
  for (int n = 0; n < kNameTries; ++n) {
    const fs::path candidate = staging_path(target_, "new", n);
    if (::mkdir(candidate.c_str(), 0777) == 0) {
      staging_ = candidate;
      // What is said of the files written into it is said of the target.
      detail::show_as(staging_, target_);
      return;
    }
    const int code = errno;
    if (code != EEXIST) {
      discard();
      throw FileError(target_, "cannot create a folder beside it", system_reason(code), code);
    }
  }
  discard();
  throw FileError(target_, "cannot create a folder beside it", "no free name");
}

FolderReplacer::~FolderReplacer() {
  if (!committed_) discard();
}

void FolderReplacer::commit() {
  // The new folder takes the permission bits of the one it replaces.
  struct stat old {};
  if (::lstat(target_.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) (void)::chmod(staging_.c_str(), old.st_mode & 07777);
  // Everything staged is on disk before it takes the target's name.
  sync_tree(Folder::open(staging_, Links::refuse));
  fs::path aside;
  for (int n = 0; n < kNameTries; ++n) {
    aside = staging_path(target_, "old", n);
    if (kind_at(aside) == Kind::missing) break;
  }
  // After the swap the staging name holds the former target: no longer shown as the target.
  detail::stop_showing(staging_);
  const fs::path former = swap_in_folder(staging_, target_, aside, replace_other_);
  committed_ = true;
  // The swap reaches the disk with the parent folder; until then a crash may bring the old
  // folder back.
  const fs::path parent = parent_or_here(target_);
  int sync_error = 0;
  try {
    sync_folder(parent);
  } catch (const FileError& e) {
    sync_error = e.code();
  }
  if (const Result<void> gone = former.empty() ? Result<void>() : try_remove_tree(former); !gone) {
    VLK_LOG_WARN("core", "{}: the replaced folder {} cannot be removed: {}", log::path_str(target_),
                 log::path_str(former), gone.error().what());
  }
  if (sync_error != 0) {
    throw FileError(target_, fmt::format("cannot sync {}", parent.string()), system_reason(sync_error), sync_error);
  }
}

void FolderReplacer::discard() noexcept {
  try {
    if (!staging_.empty()) {
      detail::stop_showing(staging_);
      if (const Result<void> gone = try_remove_tree(staging_); !gone) {
        VLK_LOG_WARN("core", "{}: the unfinished folder beside it cannot be removed: {}", log::path_str(target_),
                     gone.error().what());
      }
    }
    // The parents made for the staging folder, as long as nothing else has arrived in them.
    if (const Result<void> gone = try_remove_made_folders(target_.parent_path(), created_); !gone) {
      VLK_LOG_WARN("core", "{}: a folder made for it cannot be removed: {}", log::path_str(target_), gone.error().what());
    }
  } catch (...) {
    // Out of memory for the message: the leftovers stay for a later sweep.
  }
}

}  // namespace vlk::files
