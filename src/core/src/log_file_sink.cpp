#include "log_file_sink.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::log::detail {

namespace {

constexpr std::size_t kBufferBytes = 8192;

std::string reason(int error) { return std::generic_category().message(error); }

// "<stem>.<n><ext>" beside the file; the file itself for 0.
std::filesystem::path numbered(const std::filesystem::path& file, std::size_t n) {
  if (n == 0) return file;
  return file.parent_path() / (file.stem().native() + "." + std::to_string(n) + file.extension().native());
}

}  // namespace

std::string FileSink::open_regular(const std::filesystem::path& path, bool truncate, int& fd) {
  // Without waiting (a FIFO with no reader is refused at once rather than blocking the start) and
  // without following a link, which would append the log to whatever it names.
  fd = ::open(path.c_str(),
              O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0),
              0644);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return "a symbolic link";
    if (error == ENXIO) return "not a regular file";  // a FIFO without a reader
    return reason(error);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    const bool regular = S_ISREG(info.st_mode);
    ::close(fd);
    fd = -1;
    return regular ? reason(error) : "not a regular file";
  }
  (void)::fcntl(fd, F_SETFL, O_APPEND);
  return {};
}

FileSink::FileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t max_files, ProblemFn problem)
    : file_(std::move(file)), max_bytes_(max_bytes), max_files_(max_files), problem_(std::move(problem)) {
  const std::string why = open_regular(file_, false, fd_);
  if (!why.empty()) throw std::runtime_error(why);
  struct stat info {};
  if (::fstat(fd_, &info) == 0) size_ = static_cast<std::size_t>(info.st_size);
}

FileSink::~FileSink() {
  write_out();
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::problem(const std::string& text) {
  if (told_) return;
  told_ = true;
  try {
    if (problem_) {
      problem_(text);
    } else {
      std::fputs((text + "\n").c_str(), stderr);
      std::fflush(stderr);
    }
  } catch (...) {
  }
}

void FileSink::write_out() {
  std::string_view rest = buffer_;
  while (fd_ >= 0 && !rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n == 0 ? ENOSPC : errno;
      problem(fmt::format("the log file '{}' cannot be written: {}; later lines may be missing from it",
                          path_str(file_), reason(error)));
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
}

// As the log rotates: velkor.log -> velkor.1.log -> ... -> velkor.<n>.log, the last one dropped,
// and a new, empty velkor.log.
void FileSink::rotate() {
  write_out();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  for (std::size_t i = max_files_; i > 0; --i) {
    const std::filesystem::path from = numbered(file_, i - 1);
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) continue;
    const std::filesystem::path to = numbered(file_, i);
    (void)::unlink(to.c_str());
    if (::rename(from.c_str(), to.c_str()) != 0) {
      problem(fmt::format("the log file '{}' cannot be rotated: renaming it to '{}' failed: {}", path_str(from),
                          path_str(to), reason(errno)));
      break;  // the file is emptied below all the same, so that it does not grow without end
    }
  }
  const std::string why = open_regular(file_, true, fd_);
  if (!why.empty()) problem(fmt::format("the log file '{}' cannot be opened again: {}", path_str(file_), why));
}

void FileSink::sink_it_(const spdlog::details::log_msg& msg) {
  const std::size_t bytes = msg.payload.size() + 1;
  if (size_ + bytes > max_bytes_) {
    write_out();
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0) {
      // An empty file is not rotated (a full disk takes nothing): it goes on from its real size.
      if (info.st_size > 0) {
        rotate();
      } else {
        size_ = 0;
      }
    }
  }
  if (fd_ < 0) return;
  buffer_.append(msg.payload.data(), msg.payload.size());
  buffer_.push_back('\n');
  size_ += bytes;
  if (buffer_.size() >= kBufferBytes) write_out();
}

void FileSink::flush_() { write_out(); }

}  // namespace vlk::log::detail
