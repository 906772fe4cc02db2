#pragma once
// How the save code finds and reads the files of a map or save folder, shared by the save set and
// the quick checks that read one file of a folder without the set. Every file is found and opened
// through one read of the folder (files::FolderRead), never by its path, so that all of them are
// of one set.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>

namespace vlk::save::detail {

// The file named `wanted` in the read folder: the exact name first, then the first entry whose
// name matches when ASCII letters are lowered. Only regular files count (links followed).
std::optional<std::string> find_file(const files::FolderRead& read, std::string_view wanted);

// What the folder holds under a name, in any letter case, as the set reader takes it.
struct Lookup {
  // The name of the regular file taken (with Links::follow a link that ends at one), as
  // find_file finds it.
  std::optional<std::string> name;
  // When nothing can be taken although the name is there: why the first entry under it (the
  // exact name first) is no regular file, as "{entry}: {reason}" ("mr.dat: a FIFO, not a regular
  // file"; the table's own spelling is left out: "a FIFO, not a regular file").
  std::string problem;
};
Lookup look_up(const files::FolderRead& read, std::string_view wanted, files::Links links);

// At most `limit` bytes from the start of the regular file `name` of the read folder (its last
// component taken with `links`); none when it cannot be read, with the reason in `why`. `size`
// gets the file's size as it was opened.
std::optional<std::vector<std::uint8_t>> read_bytes(const files::FolderRead& read, const std::string& name,
                                                    std::size_t limit, files::Links links, std::string* why = nullptr,
                                                    std::uint64_t* size = nullptr);
// At most `limit` bytes from the start of a file open already (`path` for messages). Throws
// files::FileError.
std::vector<std::uint8_t> read_open(const files::ReadableFile& file, std::size_t limit,
                                    const std::filesystem::path& path);
// The same as read_bytes for a file by its path.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path, std::size_t limit,
                                                    std::string* why = nullptr);

}  // namespace vlk::save::detail
