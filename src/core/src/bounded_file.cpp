/*
 * Reads a whole regular file into memory up to a size limit. Type and size are checked on the open
 * descriptor, so they concern the file actually read even if the path is replaced meanwhile. A
 * refusal leaves its text in `reason`, and only success fills `bytes`.
 */
#include <vlk/core/bounded_file.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <vlk/core/format.hpp>

namespace vlk {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

BoundedFile read_bounded_file(const std::filesystem::path& path, std::uint64_t limit, FileLinks links) {
  BoundedFile out;
  // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before the type check
  // can refuse it.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Covers the last path component only; links among the parent folders are still followed.
  if (links == FileLinks::refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      out.missing = true;
      out.reason = "missing";
    } else if (error == ELOOP && links == FileLinks::refuse) {
      out.reason = "a symbolic link";
    } else {
      out.reason = errno_text(error);
    }
    return out;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Taken before close, which may overwrite errno.
    out.reason = errno_text(errno);
    ::close(fd);
    return out;
  }
  if (!S_ISREG(info.st_mode)) {
    out.reason = "not a regular file";
    ::close(fd);
    return out;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit) {
    out.reason = fmt::format("{} bytes, more than {}", size, limit);
    ::close(fd);
    return out;
  }
  // The file may grow while it is read: at most limit + 1 bytes are taken, and more than the
  // limit is refused like a file that was too large from the start.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > limit) break;
      // With size and limit both 10, the full buffer grows by min(65536, 11 - 10) = 1 byte: the
      // next read returns 0 at the end of the file, or makes `have` 11, which is refused below.
      bytes.resize(bytes.size() + std::min<std::uint64_t>(64 * 1024, limit + 1 - bytes.size()));
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.reason = errno_text(errno);
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drops the unfilled tail: spare room from the last growth, or bytes missing because the file
  // shrank after fstat.
  bytes.resize(have);
  if (have > limit) {
    out.reason = fmt::format("more than {} bytes", limit);
    return out;
  }
  out.bytes = std::move(bytes);
  return out;
}

}  // namespace vlk
