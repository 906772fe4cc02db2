// Opening and reading outside files without waiting and, where asked, without following links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>

#include "internal.hpp"

namespace vlk::files {

namespace {

// O_NONBLOCK keeps the open of a FIFO without a writer from hanging, so finish_open gets to refuse
// it by its type. O_NOCTTY keeps a terminal from becoming the process's controlling one, and
// O_CLOEXEC keeps the descriptor out of programs started by exec.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

// Why an open failed: a refused link, a missing file or the system's reason.
[[noreturn]] void open_failed(const std::filesystem::path& shown, int code, bool refused_links, int at, const char* name) {
  if (code == ENOENT) throw FileError(shown, "cannot open", "missing", code);
  if (code == ELOOP && refused_links) {
    // O_NOFOLLOW gives ELOOP for a link in the last component.
    struct stat info {};
    // ELOOP also comes from too many links on the way to the name, so the entry itself is looked
    // at. If it is no link, the system's own reason is given below.
    if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      throw FileError(shown, "cannot open", not_regular_reason(Kind::link), code);
    }
  }
  // Opening a Unix socket fails with ENXIO, so it never reaches the type check in finish_open.
  if (code == ENXIO) throw FileError(shown, "cannot open", not_regular_reason(Kind::socket), code);
  throw FileError(shown, "cannot open", system_reason(code), code);
}

// Judges the open descriptor, not the path, so the file checked is the one read later even if the
// name is replaced meanwhile. It owns `fd` from the call on: each throw closes it.
ReadableFile finish_open(Fd fd, const std::filesystem::path& shown) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    const int code = errno;
    throw FileError(shown, "cannot open", system_reason(code), code);
  }
  if (!S_ISREG(info.st_mode)) throw FileError(shown, "cannot open", not_regular_reason(kind_of_mode(info.st_mode)));
  // Reading a regular file never waits; the flag is dropped so that reads behave as usual.
  (void)::fcntl(fd.get(), F_SETFL, O_RDONLY);
  ReadableFile out;
  out.fd = std::move(fd);
  out.size = static_cast<std::uint64_t>(info.st_size);
  out.mtime_ns = nanoseconds(info.st_mtim);
  out.ctime_ns = nanoseconds(info.st_ctim);
  out.device = static_cast<std::uint64_t>(info.st_dev);
  out.inode = static_cast<std::uint64_t>(info.st_ino);
  return out;
}

}  // namespace

// The source is left at -1, so its destructor closes nothing and the descriptor has one owner.
Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this check a self-move would close the descriptor and leave -1.
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() { reset(); }

// The caller must close the descriptor from here on.
int Fd::release() noexcept { return std::exchange(fd_, -1); }

void Fd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ReadableFile open_for_reading(const std::filesystem::path& path, Links links) {
  // O_NOFOLLOW covers only the last component; links among the folders before it are still
  // followed. open_below refuses those too.
  const int flags = kReadFlags | (links == Links::refuse ? O_NOFOLLOW : 0);
  Fd fd(::open(path.c_str(), flags));
  if (!fd) open_failed(path, errno, links == Links::refuse, AT_FDCWD, path.c_str());
  return finish_open(std::move(fd), path);
}

ReadableFile open_for_reading_at(int folder_fd, const std::string& name, const std::filesystem::path& shown) {
  return open_for_reading_at(folder_fd, name, shown, Links::refuse);
}

ReadableFile open_for_reading_at(int folder_fd, const std::string& name, const std::filesystem::path& shown,
                                 Links links) {
  const bool refuse = links == Links::refuse;
  Fd fd(::openat(folder_fd, name.c_str(), kReadFlags | (refuse ? O_NOFOLLOW : 0)));
  if (!fd) open_failed(shown, errno, refuse, folder_fd, name.c_str());
  return finish_open(std::move(fd), shown);
}

// Repeats short reads, so a result below out.size() means the end of the file. For 100 bytes at
// offset 50 of a 120-byte file, the first pread gives 70, the next gives 0 at offset 120, and 70
// is returned. pread leaves the descriptor's own position alone.
std::size_t read_at(const ReadableFile& file, std::span<std::uint8_t> out, std::uint64_t offset,
                    const std::filesystem::path& shown) {
  std::size_t have = 0;
  while (have < out.size()) {
    const ssize_t n = ::pread(file.fd.get(), out.data() + have, out.size() - have,
                              static_cast<off_t>(offset + have));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      throw FileError(shown, "cannot read", system_reason(code), code);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return have;
}

// Opens each folder relative to the one before and refuses links at every step, so a part swapped
// for a link cannot lead out of `base`. For "a/b/c" it opens a, then b in a, then reads c in b.
// `base` itself may be a link; `full` serves only the messages.
ReadableFile open_below(const std::filesystem::path& base, std::string_view relative) {
  const std::filesystem::path full = base / std::filesystem::path(std::string(relative));
  Fd dir(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!dir) open_failed(full, errno, false, AT_FDCWD, base.c_str());
  std::string_view rest = relative;
  const auto refuse_part = [&](std::string_view part) {
    // An empty part stands for a leading, doubled or trailing slash, so "/x", "a//b" and "a/" are
    // all refused, as is an empty path.
    if (part.empty() || part == "." || part == "..") throw FileError(full, "cannot open", "not a path below the folder");
  };
  for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
    const std::string part(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
    refuse_part(part);
    Fd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!next) {
      // Saved first, as the fstatat below may overwrite errno.
      const int code = errno;
      // With O_DIRECTORY and O_NOFOLLOW together a link may be reported as ENOTDIR, just like a
      // plain file, so only the look at the entry tells them apart.
      if (code == ENOTDIR || code == ELOOP) {
        struct stat info {};
        const bool link = ::fstatat(dir.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        throw FileError(full, "cannot open", link ? not_regular_reason(Kind::link) : std::string("not a folder on the way"),
                        code);
      }
      open_failed(full, code, true, dir.get(), part.c_str());
    }
    // Closes the parent only now that the child is open, so however deep the path, at most two
    // folders are held.
    dir = std::move(next);
  }
  refuse_part(rest);
  return open_for_reading_at(dir.get(), std::string(rest), full);
}

std::vector<std::uint8_t> read_all(const ReadableFile& file, std::uint64_t limit, const std::filesystem::path& shown) {
  if (file.size > limit) throw FileError(shown, "cannot read", fmt::format("{} bytes, more than {}", file.size, limit));
  // The file may grow while it is read: at most limit + 1 bytes are taken, and more than the
  // limit is refused like a file that was too large from the start.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(file.size));
  std::size_t have = read_at(file, out, 0, shown);
  // Files under /proc report size 0, so their content is read wholly here. With limit 10 and a
  // file grown from 4 bytes to 20, the buffer goes from 4 to 11, 7 more bytes arrive, and 11 > 10
  // is refused below.
  while (have == out.size() && out.size() <= limit) {
    out.resize(out.size() + static_cast<std::size_t>(std::min<std::uint64_t>(64 * 1024, limit + 1 - out.size())));
    const std::size_t got = read_at(file, std::span(out).subspan(have), have, shown);
    if (got == 0) break;
    have += got;
  }
  // Cuts the unread zero bytes, also when the file shrank after its size was taken.
  out.resize(have);
  if (have > limit) throw FileError(shown, "cannot read", fmt::format("more than {} bytes", limit));
  return out;
}

// Unlike read_file, a longer file is no error: the text just ends at `count` bytes, or earlier
// where the file does.
std::string read_start(const std::filesystem::path& path, std::uint64_t count, Links links) {
  const ReadableFile file = open_for_reading(path, links);
  std::string out;
  std::array<std::uint8_t, 65536> chunk{};
  while (out.size() < count) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), count - out.size()));
    const std::size_t got = read_at(file, std::span(chunk.data(), want), out.size(), path);
    if (got == 0) break;
    out.append(reinterpret_cast<const char*>(chunk.data()), got);
  }
  return out;
}

std::string read_file(const std::filesystem::path& path, std::uint64_t limit, Links links) {
  const ReadableFile file = open_for_reading(path, links);
  const std::vector<std::uint8_t> bytes = read_all(file, limit, path);
  return std::string(bytes.begin(), bytes.end());
}

// Only a FileError becomes a result; other exceptions, such as a failed allocation, still pass to
// the caller.
Result<std::string> try_read_file(const std::filesystem::path& path, std::uint64_t limit, Links links) {
  try {
    return read_file(path, limit, links);
  } catch (const FileError& e) {
    return e;
  }
}

}  // namespace vlk::files

