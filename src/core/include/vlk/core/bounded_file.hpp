#pragma once
// A whole small file that comes from outside the program (a sidecar, a settings file, a replay's
// description, a slot's picture), for a caller that takes a failure as a result rather than an
// exception: files::read_file (vlk/core/files.hpp) with its FileError's reason kept. Only a
// regular file is read, opened without waiting (a FIFO or a device put in its place is refused,
// never waited on), at most `limit` bytes are accepted, and a symbolic link in the last component
// is refused where the caller asks for that.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <vlk/core/files.hpp>

namespace vlk {

// The layer's links rule under the name its readers have used.
using FileLinks = files::Links;

// The most bytes of a script of steps that the programs read (a game script, an editor script, a
// map edit script): one is written by hand or made by a tool, and each of its bytes takes far
// more memory once its steps are parsed, so a larger file is refused with its size.
inline constexpr std::uint64_t kScriptFileLimit = 8 * 1024 * 1024;

struct BoundedFile {
  std::optional<std::string> bytes;  // the whole file when it could be read
  // Why not, when it could not: the FileError's reason ("missing", "a FIFO, not a regular file",
  // "a symbolic link", "<n> bytes, more than <limit>", or the system's: "Permission denied").
  std::string reason;
  bool missing = false;  // no such file (the reason is then "missing")

  explicit operator bool() const noexcept { return bytes.has_value(); }
};

// files::read_file(path, limit, links) as a result. Never throws for what the file system holds;
// throws std::bad_alloc only when memory for `limit` bytes cannot be had.
BoundedFile read_bounded_file(const std::filesystem::path& path, std::uint64_t limit,
                              FileLinks links = FileLinks::follow);

}  // namespace vlk
