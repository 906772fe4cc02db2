// The maps of a mod package: recognising a package path, listing its maps and opening one of
// them as a new document. The package is always read whole through the mods' package reader,
// with its limits and its refusal of copies of the game's files.
#include <vlk/core/files.hpp>
#include <vlk/editor/package.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/save/save_set.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

// Written in lower case because both constants are compared with lowered paths.
constexpr std::string_view kMapsPrefix = "maps/";
constexpr std::string_view kMapJson = "map.json";
constexpr std::size_t kNameText = 200;

// The package's problems make it unusable, and so does a missing manifest.
mods::Package read_checked(const fs::path& path, const mods::OriginalFiles& originals) {
  // Shared by listing and import, so both accept and reject the same packages. A package that is
  // not ok ends in an EditorError with the reader's reasons joined into one line.
  mods::Package package = mods::read_package(path, detail::package_options(originals));
  if (!package.ok()) {
    throw EditorError(
        fmt::format("{} is not a usable mod package: {}", log::path_str(path), detail::package_errors(package)));
  }
  return package;
}

// Folder name (as stored) -> the path of its map.json, for every maps/FOLDER/map.json in any
// case; the first of the package's file order wins for a folder.
std::map<std::string, std::string> map_folders(const mods::Package& package) {
  // Sorted by folder name, so lists made from it follow byte order and not the order of files in
  // the package.
  std::map<std::string, std::string> out;
  for (const mods::PackageFile& file : package.files) {
    // Positions found in the lowered path are used below to cut the stored one, so lowering must
    // not change the length.
    const std::string lowered = detail::lower(file.path);
    if (lowered.size() <= kMapsPrefix.size() || !lowered.starts_with(kMapsPrefix)) continue;
    const std::size_t slash = lowered.find('/', kMapsPrefix.size());
    // Takes map.json directly inside a folder and nothing deeper. For "maps/Foo/map.json" the
    // slash is at 8, so the folder is the 3 characters from position 5, "Foo";
    // "maps/Foo/old/map.json" is skipped.
    if (slash == std::string::npos || std::string_view(lowered).substr(slash + 1) != kMapJson) continue;
    // The key keeps the stored spelling for display, and try_emplace leaves an existing entry as
    // it is.
    out.try_emplace(file.path.substr(kMapsPrefix.size(), slash - kMapsPrefix.size()), file.path);
  }
  return out;
}

std::string joined(const std::map<std::string, std::string>& folders) {
  std::string out;
  for (const auto& [folder, path] : folders) {
    if (!out.empty()) out += ", ";
    out += log::untrusted(folder, kNameText);
  }
  return out.empty() ? std::string("none") : out;
}

}  // namespace

// A quick test by name and file kind: neither the archive nor the manifest is opened, so a true
// answer does not mean that the package can be read.
bool looks_like_package(const fs::path& path) {
  const auto regular = [](const fs::path& file) {
    // A path that cannot be looked at counts as not regular, so a missing file gives false and not
    // an error. Links are followed to their target.
    const files::Result<files::PathInfo> info = files::try_look_at(file, files::Links::follow);
    return info && info->kind == files::Kind::regular;
  };
  if (regular(path) && detail::lower(path.extension().string()) == ".zip") return true;
  // Also reached for a regular file with another extension, and for a directory whose name ends in
  // .zip.
  return regular(path / "mod.json");
}

// Lists the maps for a choice. An unusable package throws, but a single bad map.json does not:
// that map stays in the list.
std::vector<PackageMap> package_maps(const fs::path& path, const mods::OriginalFiles& originals) {
  VLK_LOG_SCOPE("editor::package_maps", "package={}", log::path_str(path));
  const mods::Package package = read_checked(path, originals);
  std::vector<PackageMap> maps;
  std::vector<std::uint8_t> bytes;
  for (const auto& [folder, json_path] : map_folders(package)) {
    // The folder serves as the display name as well, until a readable map.json supplies a better
    // one.
    PackageMap map{folder, folder};
    mods::ModMap parsed;
    // Both calls return an error or nothing, so the negations mean success. The order matters:
    // bytes is reused from map to map and may be parsed only after this map's file has been read
    // into it.
    if (!mods::read_package_file(package, json_path, bytes, mods::PackageLimits{}) &&
        !mods::read_map_json(bytes, parsed)) {
      map.name = formats::game_text_to_utf8(parsed.name_in("en"));
    }
    maps.push_back(std::move(map));
  }
  return maps;
}

// Opens one map as a new document. The files are gathered into a set in memory first, so a missing
// or unreadable one throws before a document exists.
std::unique_ptr<Document> import_package_map(const fs::path& path, std::string_view name, const Tables& tables,
                                             const mods::OriginalFiles& originals) {
  const std::string path_text = log::path_str(path);
  VLK_LOG_SCOPE("editor::import_package_map", "package={} folder={}", path_text, log::untrusted(name, kNameText));
  const mods::Package package = read_checked(path, originals);
  const std::map<std::string, std::string> folders = map_folders(package);

  std::string folder;
  // A given name is matched in any case, and the stored spelling is kept from then on. Without a
  // name the package must hold exactly one map; otherwise the error lists the folders, or "none".
  if (!name.empty()) {
    const std::string wanted = detail::lower(name);
    bool found = false;
    for (const auto& [stored, json_path] : folders) {
      if (detail::lower(stored) == wanted) {
        folder = stored;
        found = true;
      }
    }
    if (!found || folder.empty())
      throw EditorError(fmt::format("{} has no map maps/{}", path_text, log::untrusted(name, kNameText)));
  } else if (folders.size() == 1) {
    folder = folders.begin()->first;
  } else {
    throw EditorError(
        fmt::format("{} has {} maps ({}); name the one to open", path_text, folders.size(), joined(folders)));
  }
  const std::string shown_folder = log::untrusted(folder, kNameText);

  // Member names are matched without regard to case.
  const auto read = [&](std::string_view file) {
    const std::string wanted = detail::lower(fmt::format("maps/{}/{}", folder, file));
    for (const mods::PackageFile& entry : package.files) {
      if (detail::lower(entry.path) != wanted) continue;
      std::vector<std::uint8_t> bytes;
      if (const std::optional<std::string> error =
              mods::read_package_file(package, entry.path, bytes, mods::PackageLimits{})) {
        throw EditorError(fmt::format("{}: {}: {}", path_text, mods::printable_path(entry.path), *error));
      }
      return bytes;
    }
    throw EditorError(fmt::format("{}: maps/{}/{} is missing", path_text, shown_folder, file));
  };

  mods::ModMap map;
  if (const std::optional<std::string> error = mods::read_map_json(read(kMapJson), map))
    throw EditorError(fmt::format("{}: maps/{}: {}", path_text, shown_folder, *error));

  // Marked as a map and not as a save, and given the map marker, since the package supplies only
  // the numbered map files and map.json.
  save::SaveSet set(save::SetKind::map);
  set.set_save(false);
  set.set_marker(std::string(save::kMapMarker), {});
  // Asks for the same names from kSpecs that the export writes, so an exported package provides
  // each slot.
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot)
    set.file(static_cast<save::SaveFile>(slot)) = read(save::kSpecs[slot].name);

  // Carries the start values and the German and English descriptions into the map info;
  // descriptions in other languages are not taken over.
  ScenarioOptions options;
  options.start_cash = map.start_cash;
  options.start_date = map.start_date;
  if (const auto de = map.description.find("de"); de != map.description.end()) options.description_de = de->second;
  if (const auto en = map.description.find("en"); en != map.description.end()) options.description_en = en->second;
  const std::string label = fmt::format("{} maps/{}", path_text, shown_folder);
  std::unique_ptr<Document> doc =
      Document::open_set(std::move(set), tables, label, scenario_options_to_json(save::Json::object(), options));

  // The profile stored in the map's own files wins. A different number in map.json is logged and
  // does not stop the import.
  const unsigned profile = doc->av().scenario();
  if (profile != map.scenario) {
    VLK_LOG_WARN("editor.io", "{}: map.json scenario {} differs from the map's profile {} (AV); the map keeps {}",
                 label, map.scenario, profile, profile);
  }
  return doc;
}

}  // namespace vlk::editor
