#pragma once
// The data set: the catalogue of the game's files that the program works from. Built once from
// the data folder (the importer's layout with one folder per edition below `editions`, or any
// plain folder), it names every regular file's kind and edition and sorts the list so that
// lookups are deterministic. It reads no file contents except two manifest lines per edition
// and the 19-byte signature of sound clips.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::viewer {

enum class AssetKind : std::uint8_t {
  image_256 = 0,
  image_lbm = 1,
  palette_col = 2,
  palette_pal = 3,
  sprite_sheet = 4,
  tile_directory = 5,
  font_m16 = 6,
  font_m08 = 7,
  layout_fmt = 8,
  messages_dial = 9,
  messages_pname = 10,
  sound_voc = 11,
  sound_flac = 12,
  other = 13,
};

struct AssetFile {
  std::filesystem::path path;  // folder path joined with the path below it
  std::string name;            // as spelled on disk
  std::string key;             // `name` in ASCII upper case; lookups and kinds use it
  std::string edition;         // the edition folder's name; empty in a plain folder
  AssetKind kind = AssetKind::other;
  std::uint64_t size = 0;      // all ones when the size cannot be read

  // `name`, with " [edition]" in the imported layout; used in messages about the file.
  std::string label() const;
  // `key` without its last extension.
  std::string stem() const;
};

class DataSet {
 public:
  // Throws std::runtime_error "data folder '<root>' is not a folder" (with ": <reason>" when the
  // status query failed) when `root` is not a folder.
  static DataSet scan(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  bool imported() const { return imported_; }
  const std::vector<AssetFile>& files() const { return files_; }
  // Edition ids, best-ranked first.
  const std::vector<std::string>& editions() const { return editions_; }

  // The edition's position among the editions; their number for an unlisted one.
  std::size_t edition_rank(std::string_view edition) const;
  // The language the edition's manifest names; empty when none or unlisted.
  std::string_view edition_language(std::string_view edition) const;
  // The first file whose key is the name in upper case: the best-ranked edition's copy.
  const AssetFile* find(std::string_view name) const;
  // The same within one edition (the edition compared exactly).
  const AssetFile* find(std::string_view name, std::string_view edition) const;
  std::size_t count(AssetKind kind) const;
  // The listings of the scan that failed, each with its reason ("... cannot list: Too many open
  // files"): what those folders hold is missing from `files`.
  const std::vector<std::string>& listing_errors() const { return listing_errors_; }

 private:
  std::filesystem::path root_;
  bool imported_ = false;
  std::vector<std::string> editions_;
  std::vector<std::string> languages_;  // parallel to editions_
  std::vector<AssetFile> files_;
  std::vector<std::string> listing_errors_;
};

// The kind by an upper-case file name (the test is case-sensitive).
AssetKind classify_name(std::string_view name);
std::string_view to_string(AssetKind kind);
std::string_view group_title(AssetKind kind);
std::string to_upper(std::string_view text);

}  // namespace vlk::viewer
