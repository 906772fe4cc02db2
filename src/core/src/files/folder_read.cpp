// A read of a folder that write_entries writes into: one open folder, its lock held shared for
// the whole read, one listing of its top, and the set as the stopped writes will leave it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "internal.hpp"
#include "plans.hpp"

namespace vlk::files {

namespace fs = std::filesystem;

struct FolderRead::State {
  Folder open;
  detail::FolderLock lock;
  FolderState state = FolderState::whole;
  std::map<std::string, std::string> puts;
  std::set<std::string> removed;
  std::vector<Entry> entries;
};

namespace {

// The folder at the parts before the last one, opened below `top` without following a link;
// `held` keeps it open. -1 with errno.
int folder_below(int top, const std::vector<std::string>& parts, Fd& held) {
  int at = top;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd next(::openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!next) return -1;
    held = std::move(next);
    at = held.get();
  }
  return at;
}

// The entry as it is, with links followed as `Links::follow` gives them and its size and time.
Entry entry_of(const std::string& name, const PathInfo& info) {
  Entry entry;
  entry.name = name;
  entry.path = name;
  entry.link = info.link;
  entry.kind = info.link && info.kind == Kind::missing ? Kind::link : info.kind;
  if (entry.kind == Kind::regular) {
    entry.size = info.size;
    entry.mtime_ns = info.mtime_ns;
  }
  return entry;
}

std::unique_ptr<FolderRead::State> judged(Folder open, detail::FolderLock lock) {
  auto state = std::make_unique<FolderRead::State>();
  state->open = std::move(open);
  state->lock = std::move(lock);
  const fs::path& folder = state->open.path();
  const int top = state->open.fd();
  struct statx top_info {};
  if (const int code = detail::stat_fd(top, top_info); code != 0)
    throw FileError(folder, "cannot open folder", system_reason(code), code);
  const std::vector<Entry> listed = state->open.entries();
  detail::Holding holding = detail::judge_folder(folder, top, top_info, listed, detail::Judge::reader);
  detail::tell_not_plans(folder, holding.not_plans);
  if (holding.refusal) throw *holding.refusal;
  state->state = holding.state;
  state->puts = std::move(holding.puts);
  state->removed = std::move(holding.removed);
  for (const Entry& item : listed) {
    if (is_entries_leftover(item.name) || state->removed.contains(item.name) || state->puts.contains(item.name))
      continue;
    const Result<PathInfo> info = try_look_at_in(top, item.name, folder / item.name, Links::follow);
    if (!info) {
      Entry entry = item;
      entry.readable = false;
      state->entries.push_back(std::move(entry));
      continue;
    }
    if (!info->link && info->kind == Kind::missing) continue;  // gone since the listing
    state->entries.push_back(entry_of(item.name, *info));
  }
  for (const auto& [path, temp] : state->puts) {
    if (path.find('/') != std::string::npos) continue;
    const Result<PathInfo> info = try_look_at_in(top, temp, folder / path, Links::refuse);
    if (!info || info->kind != Kind::regular) continue;
    Entry entry = entry_of(path, *info);
    entry.link = false;
    state->entries.push_back(std::move(entry));
  }
  std::sort(state->entries.begin(), state->entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return state;
}

}  // namespace

FolderRead::FolderRead(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderRead::FolderRead(FolderRead&& other) noexcept = default;
FolderRead& FolderRead::operator=(FolderRead&& other) noexcept = default;
FolderRead::~FolderRead() = default;

FolderRead FolderRead::open(const fs::path& folder, const ReadOptions& options) {
  Folder open = Folder::open(folder, options.links);
  const auto deadline = options.deadline.value_or(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  detail::FolderLock lock;
  if (const int locked = lock.take(open.fd(), folder, false, deadline); locked == EWOULDBLOCK) {
    throw FileError(folder, "", held_reason(false, false), locked);
  } else if (locked == EINTR) {
    throw FileError(folder, "", held_reason(false, true), locked);
  }
  return FolderRead(judged(std::move(open), std::move(lock)));
}

Result<FolderRead> FolderRead::try_open(const fs::path& folder, const ReadOptions& options) {
  try {
    return open(folder, options);
  } catch (const FileError& e) {
    return e;
  }
}

FolderRead FolderRead::under_lock(const Folder& folder) {
  return FolderRead(judged(Folder::of_descriptor(folder.fd(), folder.path()), detail::FolderLock()));
}

Result<FolderRead> FolderRead::try_open_under_lock(const Folder& folder) {
  try {
    return under_lock(folder);
  } catch (const FileError& e) {
    return e;
  }
}

const fs::path& FolderRead::path() const noexcept { return state_->open.path(); }
const Folder& FolderRead::folder() const noexcept { return state_->open; }
FolderState FolderRead::state() const noexcept { return state_->state; }
const std::vector<Entry>& FolderRead::entries() const noexcept { return state_->entries; }

Result<PathInfo> FolderRead::try_look(std::string_view relative, Links links) const {
  const fs::path shown = path() / fs::path(std::string(relative));
  const std::vector<std::string> parts = detail::parts_of(relative);
  if (parts.empty()) return FileError(shown, "cannot look at it", "not a path below the folder");
  const int top = state_->open.fd();
  if (const auto put = state_->puts.find(std::string(relative)); put != state_->puts.end())
    return try_look_at_in(top, put->second, shown, Links::refuse);
  if (is_entries_leftover(parts.front()) || (parts.size() == 1 && state_->removed.contains(parts.front())))
    return PathInfo{};
  Fd held;
  const int dir = folder_below(top, parts, held);
  if (dir < 0) {
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR || code == ELOOP) return PathInfo{};
    return FileError(shown, "cannot look at it", system_reason(code), code);
  }
  return try_look_at_in(dir, parts.back(), shown, links);
}

ReadableFile FolderRead::open_file(std::string_view relative, Links links) const {
  const fs::path shown = path() / fs::path(std::string(relative));
  const std::vector<std::string> parts = detail::parts_of(relative);
  if (parts.empty()) throw FileError(shown, "cannot open", "not a path below the folder");
  const int top = state_->open.fd();
  if (const auto put = state_->puts.find(std::string(relative)); put != state_->puts.end())
    return open_for_reading_at(top, put->second, shown, Links::refuse);
  if (is_entries_leftover(parts.front()) || (parts.size() == 1 && state_->removed.contains(parts.front())))
    throw FileError(shown, "cannot open", "missing", ENOENT);
  Fd held;
  const int dir = folder_below(top, parts, held);
  if (dir < 0) {
    const int code = errno;
    if (code == ENOENT) throw FileError(shown, "cannot open", "missing", code);
    if (code == ENOTDIR || code == ELOOP) throw FileError(shown, "cannot open", "not a folder on the way", code);
    throw FileError(shown, "cannot open", system_reason(code), code);
  }
  return open_for_reading_at(dir, parts.back(), shown, links);
}

Result<std::vector<std::uint8_t>> FolderRead::try_read(std::string_view relative, std::uint64_t limit,
                                                       Links links) const {
  try {
    const ReadableFile file = open_file(relative, links);
    return read_all(file, limit, path() / fs::path(std::string(relative)));
  } catch (const FileError& e) {
    return e;
  }
}

void FolderRead::walk(const WalkOptions& options, const std::function<Visit(const Entry&)>& visit) const {
  const State& state = *state_;
  const int top = state.open.fd();
  std::set<std::string> given;    // the paths given, folders among them
  std::set<std::string> skipped;  // folders whose entries are not wanted
  bool stopped = false;
  const auto put_entry = [&](const Entry& real, const std::string& temp) {
    Entry entry = real;
    const Result<PathInfo> info = try_look_at_in(top, temp, path() / real.path, Links::refuse);
    entry.kind = Kind::regular;
    entry.link = false;
    entry.readable = static_cast<bool>(info);
    entry.size = info ? info->size : 0;
    entry.mtime_ns = info ? info->mtime_ns : 0;
    return entry;
  };
  files::walk(state.open, options, [&](const Entry& entry) {
    if (entry.depth == 1 && (is_entries_leftover(entry.name) || state.removed.contains(entry.name)))
      return Visit::skip;
    given.insert(entry.path);
    Visit next = Visit::next;
    if (const auto put = state.puts.find(entry.path); put != state.puts.end()) {
      next = visit(put_entry(entry, put->second));
      // The file the write puts stands where the folder was: nothing below it is the set's.
      if (next == Visit::next && entry.kind == Kind::folder) next = Visit::skip;
    } else {
      next = visit(entry);
    }
    if (next == Visit::skip && entry.kind == Kind::folder) skipped.insert(entry.path);
    if (next == Visit::stop) stopped = true;
    return next;
  });
  if (stopped) return;
  // The files a stopped write puts where nothing is yet, with the folders on their way.
  for (const auto& [relative, temp] : state.puts) {
    if (given.contains(relative)) continue;
    const std::vector<std::string> parts = detail::parts_of(relative);
    std::string at;
    bool wanted = true;
    for (std::size_t i = 0; i < parts.size() && wanted; ++i) {
      at += (at.empty() ? "" : "/") + parts[i];
      const int depth = static_cast<int>(i) + 1;
      if (depth > options.max_depth || skipped.contains(at)) {
        wanted = false;
        break;
      }
      if (given.contains(at)) continue;
      Entry entry;
      entry.name = parts[i];
      entry.path = at;
      entry.depth = depth;
      entry.kind = Kind::folder;
      given.insert(at);
      const Visit next = i + 1 == parts.size() ? visit(put_entry(entry, temp)) : visit(entry);
      if (next == Visit::stop) return;
      if (next == Visit::skip && i + 1 < parts.size()) {
        skipped.insert(at);
        wanted = false;
      }
    }
  }
}

}  // namespace vlk::files
