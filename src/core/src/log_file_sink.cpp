#include "log_file_sink.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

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

std::string FileSink::open(bool rotated) {
  // Without waiting: a FIFO with no reader is refused at once rather than blocking the start. The
  // program's own file never through a link, which would append the log to whatever it names.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  try {
    fd_ = files::open_for_appending(rotated ? base_ : file_, false, named_ ? files::Links::follow : files::Links::refuse)
              .release();
  } catch (const files::FileError& e) {
    return e.reason();
  }
  return {};
}

FileSink::FileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t max_files, ProblemFn problem,
                   bool named)
    : file_(std::move(file)), base_(file_), named_(named), max_bytes_(max_bytes), max_files_(max_files),
      problem_(std::move(problem)) {
  const std::string why = open(false);
  if (!why.empty()) throw std::runtime_error(why);
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    in_place_ = true;
    return;
  }
  size_ = static_cast<std::size_t>(info.st_size);
  if (named_ && files::kind_at(file_) == files::Kind::link) {
    // The file at the end of the links rotates in its own folder; the links stay as they are.
    const files::Result<std::filesystem::path> end = files::try_resolved_path(file_);
    if (!end) {
      in_place_ = true;
    } else {
      base_ = *end;
    }
  }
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
  if (fd_ < 0 || buffer_.empty()) {
    buffer_.clear();
    return;
  }
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size());
  files::Result<void> written;
  if (in_place_) {
    // A FIFO whose reader has gone would end the program with SIGPIPE: the signal is held back on
    // this thread for the write, and one that the write raised is taken back, so that the write
    // fails with "Broken pipe" instead.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    sigset_t pending;
    sigemptyset(&pending);
    const bool was_pending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    written = files::try_write_all(fd_, bytes, file_);
    if (!written && written.error().code() == EPIPE && !was_pending) {
      const struct timespec now {};
      (void)::sigtimedwait(&pipe_signal, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  } else {
    written = files::try_write_all(fd_, bytes, file_);
  }
  if (!written) {
    problem(fmt::format("the log file '{}' cannot be written: {}; later lines may be missing from it",
                        path_str(file_), written.error().reason()));
  }
  buffer_.clear();
}

// As the log rotates: velkor.log -> velkor.1.log -> ... -> velkor.<n>.log, the last one dropped,
// and a new, empty velkor.log. A numbered name that holds something a rename cannot replace (a
// folder) is stepped over; when a rename fails, or no numbered name can take a file, rotation
// stops for this run with a warning and the log goes on growing: the current lines are never
// emptied away.
void FileSink::rotate() {
  write_out();
  std::vector<std::size_t> usable;
  for (std::size_t n = 1; n <= max_files_; ++n) {
    // A name that cannot be looked at cannot take a file either.
    const files::Result<files::PathInfo> there = files::try_look_at(numbered(base_, n));
    const files::Kind kind = there ? there->kind : files::Kind::other;
    if (kind == files::Kind::missing || kind == files::Kind::regular || kind == files::Kind::link) usable.push_back(n);
  }
  const auto stop = [&](const std::string& why) {
    rotation_stopped_ = true;
    problem(fmt::format("the log file '{}' is not rotated any more in this run ({}); it goes on growing",
                        path_str(base_), why));
  };
  if (usable.empty()) {
    stop(max_files_ == 0 ? "no copies are kept" : "no numbered name beside it can take a file");
    return;
  }
  const auto move = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
    try {
      // The oldest one kept is replaced in the same step.
      files::rename_entry(from, to, true);
      return true;
    } catch (const files::FileError& e) {
      stop(fmt::format("renaming '{}' to '{}' failed: {}", path_str(from), path_str(to), e.reason()));
      return false;
    }
  };
  for (std::size_t i = usable.size() - 1; i > 0; --i) {
    const std::filesystem::path from = numbered(base_, usable[i - 1]);
    const files::Result<files::PathInfo> there = files::try_look_at(from);
    if (!there) return stop(there.error().what());
    if (there->kind == files::Kind::missing) continue;
    if (!move(from, numbered(base_, usable[i]))) return;
  }
  if (!move(base_, numbered(base_, usable.front()))) return;
  // The current lines are in the first copy now; a new file takes the next ones.
  const std::string why = open(true);
  size_ = 0;
  if (!why.empty()) {
    problem(fmt::format("the log file '{}' cannot be opened again: {}", path_str(base_), why));
    return;
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0) size_ = static_cast<std::size_t>(info.st_size);
}

void FileSink::sink_it_(const spdlog::details::log_msg& msg) {
  const std::size_t bytes = msg.payload.size() + 1;
  if (!in_place_ && !rotation_stopped_ && size_ + bytes > max_bytes_) {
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
