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

FileReplacer::FileReplacer(const std::filesystem::path& path) : path_(path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path_, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    // A device, pipe or socket (/dev/stdout, a FIFO) is written in place: renaming a file over
    // it would replace the special file itself.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) detail::fail(path_.string(), ": cannot create file");
    return;
  }
  fd_ = open_temporary(path_, temp_);
  if (fd_ < 0) detail::fail(path_.string(), ": cannot create file");
}

FileReplacer::~FileReplacer() { discard(); }

void FileReplacer::discard() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  fd_ = -1;
}

void FileReplacer::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || !write_all(fd_, bytes)) {
    const std::uint64_t total = written_ + bytes.size();
    discard();
    detail::fail(path_.string(), ": writing ", total, " bytes failed");
  }
  written_ += bytes.size();
}

void FileReplacer::commit() {
  if (fd_ < 0) detail::fail(path_.string(), ": writing ", written_, " bytes failed");
  if (temp_.empty()) {  // a special file written in place
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) detail::fail(path_.string(), ": writing ", written_, " bytes failed");
    return;
  }
  // The data must be on disk before the rename makes it visible under the real name.
  bool ok = ::fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!ok) {
    ::unlink(temp_.c_str());
    detail::fail(path_.string(), ": writing ", written_, " bytes failed");
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp_.c_str());
    detail::fail(path_.string(), ": cannot replace the file: ", std::generic_category().message(error));
  }
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  VLK_LOG_SCOPE("write_file", "file={} size={}", log::path_str(path), bytes.size());
  FileReplacer file(path);
  file.write(bytes);
  file.commit();
  VLK_LOG_DEBUG("formats", "wrote {} bytes to {}", bytes.size(), log::path_str(path));
}

}  // namespace vlk::formats
