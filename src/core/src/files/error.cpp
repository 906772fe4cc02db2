#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <grp.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>

#include "internal.hpp"

namespace vlk::files {

namespace {

std::string message(const std::filesystem::path& path, std::string_view action, const std::string& reason) {
  const std::string shown = shown_path(path).string();
  if (action.empty()) return fmt::format("{}: {}", shown, reason);
  return fmt::format("{}: {}: {}", shown, action, reason);
}

}  // namespace

FileError::FileError(const std::filesystem::path& path, std::string_view action, std::string reason, int code)
    : std::runtime_error(message(path, action, reason)),
      path_(path),
      action_(action),
      reason_(std::move(reason)),
      code_(code) {}

bool FileError::missing() const noexcept { return code_ == ENOENT; }

std::string system_reason(int code) { return std::generic_category().message(code); }

Kind kind_of_mode(mode_t mode) noexcept {
  if (S_ISREG(mode)) return Kind::regular;
  if (S_ISDIR(mode)) return Kind::folder;
  if (S_ISLNK(mode)) return Kind::link;
  if (S_ISFIFO(mode)) return Kind::fifo;
  if (S_ISSOCK(mode)) return Kind::socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::device;
  return Kind::other;
}

namespace {

// Nothing is at the path: no such entry, or a file where a folder on the way should be.
bool nothing_there(int code) noexcept { return code == ENOENT || code == ENOTDIR; }

constexpr unsigned kLookMask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;

std::int64_t nanoseconds(const struct statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

// Whether this process belongs to the group: its effective group or one of its supplementary
// groups (asked only when the group's bits decide).
bool in_group(gid_t group) {
  if (group == ::getegid()) return true;
  std::array<gid_t, 64> some{};
  int count = ::getgroups(static_cast<int>(some.size()), some.data());
  std::vector<gid_t> many;
  if (count < 0 && errno == EINVAL) {
    count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    many.resize(static_cast<std::size_t>(count));
    count = ::getgroups(count, many.data());
  }
  const gid_t* groups = many.empty() ? some.data() : many.data();
  for (int i = 0; i < count; ++i) {
    if (groups[i] == group) return true;
  }
  return false;
}

// Whether this process may do `want` (W_OK or X_OK) with the entry of this answer, judged as the
// system judges an open by its effective ids: the owner's, the group's or the others' bits, and
// for root every write and any execution that some execute bit allows (every search of a
// folder). A file marked immutable is written by nobody. What the answer cannot show is told by
// the open itself: a read-only file system, access control lists beyond the mode.
bool permitted(const struct statx& info, int want) {
  const mode_t mode = info.stx_mode;
  if (want == W_OK && (info.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0 &&
      (info.stx_attributes & STATX_ATTR_IMMUTABLE) != 0) {
    return false;
  }
  const uid_t user = ::geteuid();
  if (user == 0) return want != X_OK || S_ISDIR(mode) || (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  const auto bit = static_cast<mode_t>(want);  // W_OK and X_OK are the others' bits
  if (user == info.stx_uid) return (mode & (bit << 6)) != 0;
  // The group's bits decide only where they differ from the others'.
  if (((mode >> 3) & bit) != (mode & bit) && in_group(info.stx_gid)) return (mode & (bit << 3)) != 0;
  return (mode & bit) != 0;
}

// The entry at `path` as one statx answer: 0, or the errno of the failure. Everything the look
// gives comes from this answer, so it describes one entry.
int ask(int dir, const char* name, bool follow, PathInfo& out) {
  struct statx info {};
  const int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (::statx(dir, name, flags, kLookMask, &info) != 0) return errno;
  out.kind = kind_of_mode(info.stx_mode);
  out.size = info.stx_size;
  out.mtime_ns = nanoseconds(info.stx_mtime);
  out.ctime_ns = nanoseconds(info.stx_ctime);
  out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  out.inode = info.stx_ino;
  out.mode = info.stx_mode;
  out.owner = info.stx_uid;
  // Nothing may be done with a link itself: what it names is another entry.
  const bool link = out.kind == Kind::link;
  out.may_write = !link && permitted(info, W_OK);
  out.may_execute = !link && permitted(info, X_OK);
  return 0;
}

// The look of try_look_at at the entry `name` of the open folder `dir` (AT_FDCWD: a path),
// `shown` being its path for messages.
Result<PathInfo> look_in(int dir, const char* name, const std::filesystem::path& shown, Links links) {
  PathInfo out;
  if (const int code = ask(dir, name, false, out); code != 0) {
    if (nothing_there(code)) return PathInfo{};
    return FileError(shown, "cannot look at it", system_reason(code), code);
  }
  if (out.kind == Kind::link) {
    out.link = true;
    if (links == Links::follow) {
      if (const int code = ask(dir, name, true, out); code != 0) {
        if (!nothing_there(code)) return FileError(shown, "cannot follow the link", system_reason(code), code);
        PathInfo nowhere;  // a link to nothing
        nowhere.link = true;
        return nowhere;
      }
    }
  }
  return out;
}

}  // namespace

Result<PathInfo> try_look_at(const std::filesystem::path& path, Links links) {
  return look_in(AT_FDCWD, path.empty() ? "" : path.c_str(), path, links);
}

Result<PathInfo> try_look_at_in(int dir, const std::string& name, const std::filesystem::path& shown, Links links) {
  return look_in(dir, name.c_str(), shown, links);
}

PathInfo look_at(const std::filesystem::path& path, Links links) {
  Result<PathInfo> info = try_look_at(path, links);
  return std::move(info.value());
}

std::string not_regular_reason(Kind kind) {
  switch (kind) {
    case Kind::missing: return "missing";
    case Kind::regular: return "a regular file";
    case Kind::folder: return "a folder, not a regular file";
    case Kind::link: return "a symbolic link";
    case Kind::fifo: return "a FIFO, not a regular file";
    case Kind::socket: return "a socket, not a regular file";
    case Kind::device: return "a device, not a regular file";
    case Kind::other: break;
  }
  return "not a regular file";
}

Result<void> try_check_regular(const PathInfo& info, const std::filesystem::path& path) {
  constexpr std::string_view kAction = "cannot read it as a file";
  if (info.kind == Kind::regular) return {};
  const int code = info.kind == Kind::missing ? ENOENT
                   : info.kind == Kind::folder ? EISDIR
                   : info.kind == Kind::link   ? ELOOP
                                               : 0;
  if (!info.link || info.kind == Kind::link) return FileError(path, kAction, not_regular_reason(info.kind), code);
  if (info.kind == Kind::missing) return FileError(path, kAction, "a symbolic link to nothing", code);
  return FileError(path, kAction, "a symbolic link to " + not_regular_reason(info.kind), code);
}

void check_regular(const PathInfo& info, const std::filesystem::path& path) { try_check_regular(info, path).value(); }

}  // namespace vlk::files
