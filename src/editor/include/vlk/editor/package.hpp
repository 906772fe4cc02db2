#pragma once
// Edited maps as mod packages: the export that writes a map as a package (a folder or one .zip
// with mod.json and maps/FOLDER/ holding the 13 map files and map.json) and reads it back through
// the mods' package reader, and the reading side: whether a path is a package, the maps it
// carries, and one of them opened as a new document.
//
// Two rules keep the game's own material out of shared packages: a map derived from one of
// the game's maps is never packaged, and no packaged file may equal a file of a known edition.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/mods/package.hpp>

namespace vlk::editor {

// What the caller chooses of a package; empty texts are filled in by the export.
struct PackageSettings {
  std::string mod_id;   // empty: "map_" and the folder name, cut to 48 characters
  std::string version;  // written into mod.json as it is
  std::string author;   // empty: the map info's "author"
  std::string license;  // empty: the map info's "license"
  std::string folder;   // the folder below maps/; empty: made from the map name
  bool zip = false;     // one .zip at the output path, else a package folder there
};

// Writes the map as a mod package at `out`. Refused (in this order) for a map derived from an
// original map, validator errors, a missing author or license, an unusable or reserved folder
// name, a scenario profile outside 1..10, a target the guard refuses, the unlimited catalogue and
// a map file equal to a file of `originals`. The package's entries are checked with the mods'
// package reader in memory before anything is written: one that would not read back as a usable
// mod is refused with `out` as it was. A zip replaces `out` whole; a folder's entries are written
// into it among its other files, which stay, and the folder is read back once they are there (one
// that fails then is reported as written).
ExportResult export_package(Document& doc, const std::filesystem::path& out, const PackageSettings& settings,
                            const mods::OriginalFiles& originals, const ExportOptions& options);

// One map of a package: its folder below maps/ as stored, and its English name in UTF-8 (the
// folder when its map.json cannot be read).
struct PackageMap {
  std::string folder;
  std::string name;
  bool operator==(const PackageMap&) const = default;
};

// A regular file ending in .zip (any case), or a folder holding a regular file mod.json. Opens
// and reads nothing.
bool looks_like_package(const std::filesystem::path& path);

// The maps of a package (maps/FOLDER/map.json in any case), sorted by folder name. Throws
// EditorError when the package is not usable.
std::vector<PackageMap> package_maps(const std::filesystem::path& package, const mods::OriginalFiles& originals);

// Opens the map in maps/FOLDER of a package (the folder matched in any case; empty: the package's
// only map) as a new blank document whose map info holds the map.json's remake-only options.
// Throws EditorError.
std::unique_ptr<Document> import_package_map(const std::filesystem::path& package, std::string_view folder,
                                             const Tables& tables, const mods::OriginalFiles& originals);

namespace detail {

// The package's problems joined by "; ", or "mod.json is missing or invalid" when it has none.
std::string package_errors(const mods::Package& package);
// How the exports and the package maps read a package: the default limits and `originals`.
mods::PackageOptions package_options(const mods::OriginalFiles& originals);

}  // namespace detail

}  // namespace vlk::editor
