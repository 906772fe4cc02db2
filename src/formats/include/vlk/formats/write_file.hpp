#pragma once
// The formats module's face of the file layer's atomic writer (vlk/core/files.hpp): the same
// guarantees, with the layer's errors given as FormatError, which the module's callers expect.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <vlk/core/files.hpp>

namespace vlk::formats {

// files::Links under the module's own name (a distinct type, so that unqualified calls in this
// namespace are never ambiguous with the layer's functions).
enum class Links : std::uint8_t { follow, refuse };

constexpr files::Links layer_links(Links links) noexcept {
  return links == Links::refuse ? files::Links::refuse : files::Links::follow;
}

// Writes `bytes` to `path` through files::AtomicFile: the file holds either its earlier content
// or all of the new bytes, never a partial file. Throws FormatError with the layer's message
// ("{path}: cannot create file: {reason}", "{path}: writing {n} bytes failed: {reason}",
// "{path}: cannot replace the file: {reason}").
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, Links links = Links::follow);

// files::AtomicFile for a file written in pieces, with FormatError for its errors.
class FileReplacer {
 public:
  explicit FileReplacer(const std::filesystem::path& path, Links links = Links::follow);

  void write(std::span<const std::uint8_t> bytes);
  void commit();

 private:
  std::optional<files::AtomicFile> file_;
};

}  // namespace vlk::formats
