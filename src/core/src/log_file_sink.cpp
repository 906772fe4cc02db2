#include "log_file_sink.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::log::detail {

namespace {

constexpr std::size_t kBufferBytes = 8192;

// "<stem>.<n><ext>" beside the file; the file itself for 0.
std::filesystem::path numbered(const std::filesystem::path& file, std::size_t n) {
  if (n == 0) return file;
  return file.parent_path() / (file.stem().native() + "." + std::to_string(n) + file.extension().native());
}

}  // namespace

std::string FileSink::open_regular(const std::filesystem::path& path, bool truncate, int& fd) {
  // Without waiting (a FIFO with no reader is refused at once rather than blocking the start) and
  // without following a link, which would append the log to whatever it names.
  fd = -1;
  try {
    fd = files::open_for_appending(path, truncate).release();
  } catch (const files::FileError& e) {
    return e.reason();
  }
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
  if (fd_ >= 0 && !buffer_.empty() &&
      !files::write_all(fd_, std::span(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()))) {
    problem(fmt::format("the log file '{}' cannot be written: {}; later lines may be missing from it",
                        path_str(file_), files::system_reason(errno)));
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
    if (files::kind_at(from) == files::Kind::missing) continue;
    const std::filesystem::path to = numbered(file_, i);
    try {
      // The oldest one kept is replaced in the same step.
      files::rename_entry(from, to, true);
    } catch (const files::FileError& e) {
      problem(fmt::format("the log file '{}' cannot be rotated: renaming it to '{}' failed: {}", path_str(from),
                          path_str(to), e.reason()));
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
