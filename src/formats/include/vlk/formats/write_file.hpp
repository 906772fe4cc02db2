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

}  // namespace vlk::formats
