#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

namespace vlk::formats {

// Writes `bytes` to `path`, creating the file or replacing an existing one. The bytes go to a
// temporary file in the same folder first, which is flushed to disk and then renamed over `path`:
// `path` holds either its earlier content or all of the new bytes, never a partial file. Throws
// FormatError ("{path}: cannot create file", "{path}: writing {n} bytes failed",
// "{path}: cannot replace the file: {reason}"); on failure no temporary file is left behind.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The same guarantee for a file written in pieces: the pieces go to a temporary file beside
// `path`, and `commit` puts it in place. Until then `path` keeps its earlier content; a replacer
// destroyed without `commit` (after a failed read, say) removes its temporary file. Throws
// FormatError with the messages of write_file, counting every byte handed to `write`.
class FileReplacer {
 public:
  explicit FileReplacer(const std::filesystem::path& path);
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer();

  void write(std::span<const std::uint8_t> bytes);
  void commit();

 private:
  void discard() noexcept;

  std::filesystem::path path_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
};

}  // namespace vlk::formats
