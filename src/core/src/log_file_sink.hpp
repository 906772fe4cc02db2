#pragma once
// The log file: a regular file, opened through the file layer without waiting and without
// following a link in its last component, appended to, and rotated by size into "<stem>.1<ext>"
// .. "<stem>.<n><ext>" (renamed through the layer).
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

  // Opens (or creates) `file` through files::open_for_appending. Throws std::runtime_error with
  // the reason ("a FIFO, not a regular file", "a symbolic link" or the system's reason) when it is
  // no regular file or cannot be opened.
  FileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t max_files, ProblemFn problem);
  ~FileSink() override;

  // The reason why `path` cannot be opened as a log file (empty when it was); `fd` receives the
  // open descriptor.
  static std::string open_regular(const std::filesystem::path& path, bool truncate, int& fd);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  void write_out();
  void rotate();
  void problem(const std::string& text);

  std::filesystem::path file_;
  std::size_t max_bytes_;
  std::size_t max_files_;
  ProblemFn problem_;
  bool told_ = false;
  int fd_ = -1;
  std::size_t size_ = 0;  // the file's size with the buffered bytes
  std::string buffer_;
};

}  // namespace vlk::log::detail
