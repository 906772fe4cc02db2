#pragma once
// The log file, opened through the file layer without waiting, appended to, and rotated by size
// into "<stem>.1<ext>" .. "<stem>.<n><ext>" (renamed through the layer). The program's own log
// file is a regular file reached without a link; a log file the user named may be a link (the
// file at its end is written and rotated in its own folder, the link stays), a FIFO that another
// program reads or a device such as /dev/stdout (written in place, never rotated).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

namespace vlk::log::detail {

class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Called at most once per sink, with the sink's lock held, when the file cannot take lines (a
  // full disk, a file-size limit, a rotation that fails); it must not log.
  using ProblemFn = std::function<void(const std::string& problem)>;

  // Opens (or creates) `file` through files::open_for_appending, with Links::follow when the user
  // named it (`named`) and Links::refuse otherwise. Throws std::runtime_error with the reason ("a
  // FIFO, not a regular file", "a symbolic link", "a FIFO that no program reads" or the system's
  // reason) when it cannot be opened.
  FileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t max_files, ProblemFn problem,
           bool named = false);
  ~FileSink() override;

  // The path that the rotated copies lie beside: the file itself, or the file at the end of the
  // links of a named one; the named path for a FIFO or device, which never rotates.
  const std::filesystem::path& base() const noexcept { return base_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  // Opens the named file, or after a rotation (`rotated`) the new file at the rotated base.
  std::string open(bool rotated);
  void write_out();
  void rotate();
  void problem(const std::string& text);

  std::filesystem::path file_;
  std::filesystem::path base_;
  bool named_ = false;
  bool in_place_ = false;  // a FIFO or device: written as it is, never rotated
  bool rotation_stopped_ = false;
  std::size_t max_bytes_;
  std::size_t max_files_;
  ProblemFn problem_;
  bool told_ = false;
  int fd_ = -1;
  std::size_t size_ = 0;  // the file's size with the buffered bytes
  std::string buffer_;
};

}  // namespace vlk::log::detail
