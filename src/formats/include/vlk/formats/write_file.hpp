#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vlk::formats {

// What write_file and FileReplacer do when the path is a symbolic link.
enum class Links : std::uint8_t {
  // A path the user named (an --out file, an export, a screenshot): like cp, the file at the
  // end of the links is replaced in its own folder and the links stay. A link to nothing is
  // refused.
  follow,
  // A file in the program's own folders (saves, the data folder, crash reports): a link there is
  // refused, never followed, so nothing outside the folder is touched.
  refuse,
};

// Writes `bytes` to `path`, creating the file or replacing an existing one. The bytes go to a
// temporary file in the same folder first, which is flushed to disk and then renamed over the
// file: it holds either its earlier content or all of the new bytes, never a partial file. A
// replaced file keeps its permission bits. Devices, pipes and sockets (/dev/stdout, a FIFO) are
// written in place. Throws FormatError ("{path}: cannot create file" with ": {reason}" for a
// refused link, "{path}: writing {n} bytes failed", "{path}: cannot replace the file: {reason}");
// on failure, and when SIGINT, SIGTERM or SIGHUP ends the program meanwhile, no temporary file
// is left behind.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, Links links = Links::follow);

// The same guarantee for a file written in pieces: the pieces go to a temporary file beside the
// file, and `commit` puts it in place. Until then the file keeps its earlier content; a replacer
// destroyed without `commit` (after a failed read, say) removes its temporary file. Throws
// FormatError with the messages of write_file, counting every byte handed to `write`.
class FileReplacer {
 public:
  explicit FileReplacer(const std::filesystem::path& path, Links links = Links::follow);
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer();

  void write(std::span<const std::uint8_t> bytes);
  void commit();

 private:
  void open_in_place(bool follow);
  void discard() noexcept;

  std::filesystem::path path_;  // as the caller named it, for messages
  std::string name_;            // the file's name in its folder (after following links)
  std::string temp_;            // the temporary file's name in that folder; empty when in place
  int dir_fd_ = -1;
  int fd_ = -1;
  int slot_ = -1;  // the temporary file's entry in the list that the signal handler removes
  std::uint64_t written_ = 0;
};

}  // namespace vlk::formats
