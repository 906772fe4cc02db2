#include <vlk/formats/write_file.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <vlk/core/log.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace {

// Opens a new, unique temporary file beside `path`; -1 when none can be created.
int open_temporary(const std::filesystem::path& path, std::filesystem::path& temp) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path.parent_path() / (stem + std::to_string(counter.fetch_add(1)));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  VLK_LOG_SCOPE("write_file", "file={} size={}", log::path_str(path), bytes.size());
  const std::string name = path.string();
  std::filesystem::path temp;
  const int fd = open_temporary(path, temp);
  if (fd < 0) detail::fail(name, ": cannot create file");

  bool ok = write_all(fd, bytes);
  // The data must be on disk before the rename makes it visible under the real name.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    detail::fail(name, ": writing ", bytes.size(), " bytes failed");
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    detail::fail(name, ": cannot replace the file: ", std::generic_category().message(error));
  }
  VLK_LOG_DEBUG("formats", "wrote {} bytes to {}", bytes.size(), log::path_str(path));
}

}  // namespace vlk::formats
