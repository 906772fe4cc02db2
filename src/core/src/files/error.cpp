#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>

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

constexpr unsigned kLookMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;

std::int64_t nanoseconds(const struct statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

// The entry at `path` as one statx answer: 0, or the errno of the failure.
int ask(const std::filesystem::path& path, bool follow, PathInfo& out) noexcept {
  struct statx info {};
  const int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (::statx(AT_FDCWD, path.empty() ? "" : path.c_str(), flags, kLookMask, &info) != 0) return errno;
  out.kind = kind_of_mode(info.stx_mode);
  out.size = info.stx_size;
  out.mtime_ns = nanoseconds(info.stx_mtime);
  out.ctime_ns = nanoseconds(info.stx_ctime);
  out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  out.inode = info.stx_ino;
  out.mode = info.stx_mode;
  out.owner = info.stx_uid;
  return 0;
}

}  // namespace

Result<PathInfo> try_look_at(const std::filesystem::path& path, Links links) {
  PathInfo out;
  if (const int code = ask(path, false, out); code != 0) {
    if (nothing_there(code)) return PathInfo{};
    return FileError(path, "cannot look at it", system_reason(code), code);
  }
  if (out.kind == Kind::link) {
    out.link = true;
    if (links == Links::follow) {
      if (const int code = ask(path, true, out); code != 0) {
        if (!nothing_there(code)) return FileError(path, "cannot follow the link", system_reason(code), code);
        PathInfo nowhere;  // a link to nothing
        nowhere.link = true;
        return nowhere;
      }
    }
  }
  if (out.kind != Kind::link) {
    // What a link was followed to is asked through the link again: the same entry, as long as
    // nobody changed the link in between.
    out.may_write = ::faccessat(AT_FDCWD, path.c_str(), W_OK, 0) == 0;
    out.may_execute = ::faccessat(AT_FDCWD, path.c_str(), X_OK, 0) == 0;
  }
  return out;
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

std::string not_regular_reason(const PathInfo& info) {
  if (info.kind == Kind::regular) return {};
  if (!info.link || info.kind == Kind::link) return not_regular_reason(info.kind);
  if (info.kind == Kind::missing) return "a symbolic link to nothing";
  return "a symbolic link to " + not_regular_reason(info.kind);
}

}  // namespace vlk::files
