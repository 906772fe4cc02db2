#include <sys/stat.h>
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
    : std::runtime_error(message(path, action, reason)), path_(path), reason_(std::move(reason)), code_(code) {}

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

Kind kind_at(const std::filesystem::path& path) noexcept {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Kind::missing;
  return kind_of_mode(info.st_mode);
}

PathInfo look_at(const std::filesystem::path& path, Links links) noexcept {
  PathInfo out;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    out.error = errno;
    return out;
  }
  if (S_ISLNK(info.st_mode)) {
    out.link = true;
    struct stat named {};
    if (links == Links::follow && ::stat(path.c_str(), &named) == 0) info = named;
  }
  constexpr std::int64_t kNs = 1'000'000'000;
  out.kind = kind_of_mode(info.st_mode);
  out.size = static_cast<std::uint64_t>(info.st_size);
  out.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec;
  out.ctime_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec;
  out.device = static_cast<std::uint64_t>(info.st_dev);
  out.inode = static_cast<std::uint64_t>(info.st_ino);
  out.mode = info.st_mode;
  out.owner = info.st_uid;
  if (out.kind != Kind::link) {
    out.may_write = ::access(path.c_str(), W_OK) == 0;
    out.may_execute = ::access(path.c_str(), X_OK) == 0;
  }
  return out;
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

std::string why_not_regular(const std::filesystem::path& path, Links links) {
  const Kind kind = kind_at(path);
  if (kind == Kind::regular) return {};
  if (kind != Kind::link || links == Links::refuse) return not_regular_reason(kind);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "a symbolic link to nothing";
  const Kind end = kind_of_mode(info.st_mode);
  if (end == Kind::regular) return {};
  return "a symbolic link to " + not_regular_reason(end);
}

bool leads_nowhere(const std::filesystem::path& path) noexcept {
  if (kind_at(path) != Kind::link) return false;
  struct stat info {};
  // ENOTDIR: a file where the link's path needs a folder, so nothing lies there either. A loop of
  // links (ELOOP) or a folder that may not be searched is not known to lead nowhere.
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace vlk::files
