// The export target guard: where an export may write. Pure checks over the file system; every
// query uses the error-code forms and a failing one counts as the safe answer for that step.
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

std::string map_bytes(std::string_view text, int (*f)(int)) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(f(static_cast<unsigned char>(c)));
  return out;
}

constexpr std::string_view kManifest = "mod.json";
constexpr std::string_view kMapsFolder = "maps";
constexpr std::string_view kMapJson = "map.json";

bool table_file(std::string_view name, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (save::kSpecs[i].name == name) return true;
  return false;
}

// The files an export writes at the top of its folder: the game's files, the markers and the
// sidecar of a map or save folder, or a package's manifest.
bool export_file(std::string_view name) {
  return table_file(name, save::kSpecs.size()) || name == save::kMapMarker || name == save::kSaveMarker ||
         name == save::kSidecarFileName || name == kManifest;
}

// The first entry of the folder (its path below the folder) that no export writes: a file of
// another name, a link, a folder but the package's maps folder with its map folders of the map
// files and map.json. A folder that cannot be listed gives its own path's error.
std::optional<std::string> foreign_entry(const fs::path& folder, std::vector<files::Entry>& top) {
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(folder);
  if (!listed) return fmt::format("{} ({})", log::path_str(folder), listed.error().reason());
  top = *listed;
  const auto map_folder = [&](const files::Entry& map) -> std::optional<std::string> {
    const std::string prefix = fmt::format("{}/{}/", kMapsFolder, map.name);
    const files::Result<std::vector<files::Entry>> inner = files::try_list_folder(folder / kMapsFolder / map.name);
    if (!inner) return prefix + " (" + inner.error().reason() + ")";
    for (const files::Entry& e : *inner) {
      const bool ok =
          !e.link && e.kind == files::Kind::regular && (table_file(e.name, save::kMapFileCount) || e.name == kMapJson);
      if (!ok) return prefix + e.name;
    }
    return std::nullopt;
  };
  for (const files::Entry& entry : top) {
    if (entry.link) return entry.name;
    if (entry.kind == files::Kind::regular && export_file(entry.name)) continue;
    if (entry.kind != files::Kind::folder || entry.name != kMapsFolder) return entry.name;
    const files::Result<std::vector<files::Entry>> maps = files::try_list_folder(folder / kMapsFolder);
    if (!maps) return fmt::format("{}/ ({})", kMapsFolder, maps.error().reason());
    for (const files::Entry& map : *maps) {
      if (map.link || map.kind != files::Kind::folder) return fmt::format("{}/{}", kMapsFolder, map.name);
      if (std::optional<std::string> inner = map_folder(map)) return inner;
    }
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

std::string lower(std::string_view text) { return map_bytes(text, [](int c) { return std::tolower(c); }); }
std::string upper(std::string_view text) { return map_bytes(text, [](int c) { return std::toupper(c); }); }

bool below_game_media(const fs::path& target) {
  const files::Result<fs::path> real = files::try_resolved_path(target);
  const fs::path resolved = real ? *real : target;
  std::string previous;
  bool first = true;
  for (const fs::path& component : resolved) {
    const std::string text = lower(component.string());
    if (!first && previous == "original" && (text == "cd" || text == "floppy")) return true;
    previous = text;
    first = false;
  }
  return false;
}

bool editor_written(const fs::path& folder) {
  const fs::path path = folder / std::string(save::kSidecarFileName);
  // Only a regular file of the sidecar's size limit is read; a FIFO or device put in its place
  // is refused without waiting on it, and a link is not the editor's own sidecar.
  const files::Result<std::string> text = files::try_read_file(path, save::kSidecarSizeLimit, files::Links::refuse);
  if (text.missing()) return false;
  try {
    if (!text) throw std::runtime_error(text.error().reason());
    const save::Sidecar sidecar = save::Sidecar::from_json_text(*text);
    const save::Json* map = sidecar.unknown.find("map");
    return map != nullptr && map->is_object() && map->find("provenance") != nullptr;
  } catch (const std::exception& e) {
    VLK_LOG_WARN("editor.export", "{}: VELKOR.JSON unreadable ({}); treated as not written by the editor",
                 log::path_str(folder), log::untrusted(e.what(), 200));
    return false;
  }
}

}  // namespace detail

std::optional<std::string> check_export_target(const fs::path& target, bool overwrite) {
  const std::string shown = log::path_str(target);
  if (detail::below_game_media(target))
    return fmt::format("{} is below original/cd or original/floppy: the game media are never written", shown);
  // The target itself: a link is refused, never looked through.
  const files::Result<files::PathInfo> there = files::try_look_at(target);
  if (!there) return fmt::format("{}: {}", shown, there.error().reason());
  if (there->link)
    return fmt::format("{} is a symbolic link; an export never writes through a link: name the folder or file itself",
                       shown);
  if (there->kind == files::Kind::missing) return std::nullopt;
  if (there->kind == files::Kind::folder) {
    const files::Result<files::PathInfo> av = files::try_look_at(target / "AV.DAT");
    if (!av) return fmt::format("{}: {}", log::path_str(target / "AV.DAT"), av.error().reason());
    const bool editor_map = av->kind != files::Kind::missing && detail::editor_written(target);
    if (av->kind != files::Kind::missing && !editor_map) {
      return fmt::format(
          "{} holds a map the editor did not write (an original map?); it is never overwritten: choose another folder",
          shown);
    }
    // An export replaces its target whole: a folder is written only when it holds nothing but
    // an earlier export, a map or save folder with the editor's mark or a package (its manifest
    // and its maps).
    std::vector<files::Entry> entries;
    std::optional<std::string> foreign = foreign_entry(target, entries);
    if (entries.empty() && !foreign) return std::nullopt;
    const bool package =
        std::any_of(entries.begin(), entries.end(), [](const files::Entry& e) { return e.name == kManifest; });
    if (!foreign && !editor_map && !package) foreign = entries.front().name;
    if (foreign) {
      return fmt::format(
          "{} holds {}, which the editor did not write; an export replaces its folder whole and never writes into "
          "one it did not write: choose another folder",
          shown, log::untrusted(*foreign, 256));
    }
    if (!overwrite) return fmt::format("{} exists and is not empty; confirm overwriting (CLI: --force)", shown);
    return std::nullopt;
  }
  if (overwrite && target.extension() == ".zip") return std::nullopt;
  return fmt::format("{} exists{}", shown, overwrite ? " and is not a folder" : "; confirm overwriting (CLI: --force)");
}

}  // namespace vlk::editor
