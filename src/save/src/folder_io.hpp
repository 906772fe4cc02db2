#pragma once
// How the save code finds and reads the files of a map or save folder, shared by the save set and
// the quick checks that read one file of a folder without the set.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>

namespace vlk::save::detail {

// The file named `wanted` in the folder: the exact name first, then the first entry whose name
// matches when ASCII letters are lowered. Only regular files count (links followed).
std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder, std::string_view wanted);

// What the folder holds under a name, in any letter case, as the set reader takes it.
struct Lookup {
  // The regular file taken (with Links::follow a link that ends at one), as find_file finds it.
  std::optional<std::filesystem::path> path;
  // When nothing can be taken although the name is there: why the first entry under it (the
  // exact name first) is no regular file, as "{entry}: {reason}" ("mr.dat: a FIFO, not a regular
  // file"; the table's own spelling is left out: "a FIFO, not a regular file").
  std::string problem;
};
Lookup look_up(const std::filesystem::path& folder, std::string_view wanted, files::Links links);
// At most `limit` bytes from the start of a regular file; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path, std::size_t limit,
                                                    std::string* why = nullptr);

}  // namespace vlk::save::detail
