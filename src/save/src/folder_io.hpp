#pragma once
// How the save code finds and reads the files of a map or save folder, shared by the save set and
// the quick checks that read one file of a folder without the set.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vlk::save::detail {

// The file named `wanted` in the folder: the exact name first, then the first entry whose name
// matches when ASCII letters are lowered. Only regular files count (links followed).
std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder, std::string_view wanted);
// At most `limit` bytes from the start of a regular file; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path, std::size_t limit);

}  // namespace vlk::save::detail
