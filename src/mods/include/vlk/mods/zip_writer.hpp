#pragma once
// Writes mod packages as zip files: every entry deflated at level 9, in the order given.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlk::mods {

struct ZipFile {
  std::string path;                // name inside the archive, "/" between folders
  std::vector<std::uint8_t> data;  // uncompressed content
};

// The archive's bytes, or nothing with `error` set. Every name must pass the package path and
// file type rules; the entries' bytes must stay unchanged during the call.
std::optional<std::vector<std::uint8_t>> build_zip(const std::vector<ZipFile>& entries, std::string& error);
// Builds the archive and writes it to `path` through a temporary file that is then renamed over
// it, so a failure never leaves a half-written zip; the error text on failure.
std::optional<std::string> write_zip(const std::filesystem::path& path, const std::vector<ZipFile>& entries);

}  // namespace vlk::mods
