// The export target guard: where an export may write. Pure checks over the file system; every
// query uses the error-code forms and a failing one counts as the safe answer for that step.
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/mods/manifest.hpp>
#include <vlk/save/folder_write.hpp>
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

constexpr std::size_t kEntryText = 256;

// The refusal of a folder holding a symbolic link at any depth (links are never followed), or
// of one that cannot be walked; nothing when it holds none.
std::optional<std::string> link_below(const fs::path& folder, const std::string& shown) {
  std::optional<std::string> link;
  try {
    files::walk(folder, files::WalkOptions{.max_depth = std::numeric_limits<int>::max()},
                [&](const files::Entry& entry) {
                  if (!entry.link) return files::Visit::next;
                  link = entry.path;
                  return files::Visit::stop;
                });
  } catch (const files::FileError& e) {
    return fmt::format("{}: {}", shown, e.reason());
  }
  if (!link) return std::nullopt;
  return fmt::format(
      "{} holds the symbolic link {}; an export never writes into a folder holding a link: remove it or choose "
      "another folder",
      shown, log::untrusted(*link, kEntryText));
}

// The refusal of a non-empty folder that holds no package: one without mod.json, or one whose
// mod.json is no manifest (not a regular file, unreadable or not a valid manifest).
std::optional<std::string> no_package(const fs::path& target, const std::vector<files::Entry>& entries,
                                      const std::string& shown) {
  constexpr std::string_view kHow =
      "a package is written only into an empty folder or over a package; choose another folder";
  const auto manifest =
      std::find_if(entries.begin(), entries.end(), [](const files::Entry& e) { return e.name == "mod.json"; });
  if (manifest == entries.end()) {
    return fmt::format("{} holds {} and no mod.json: {}", shown, log::untrusted(entries.front().name, kEntryText),
                       kHow);
  }
  std::string why;
  const files::Result<std::string> text =
      files::try_read_file(target / "mod.json", mods::kMaxManifestBytes, files::Links::refuse);
  if (!text) {
    why = text.error().reason();
  } else if (const mods::ManifestResult parsed = mods::parse_manifest(*text); !parsed.ok()) {
    why = parsed.errors.empty() ? std::string("not a manifest") : parsed.errors.front().to_string();
  } else {
    return std::nullopt;
  }
  return fmt::format("{} holds a mod.json that is no package manifest ({}): {}", shown, log::untrusted(why, kEntryText),
                     kHow);
}

// holds_foreign_map for the folder's entries as listed.
bool foreign_map_among(const fs::path& folder, const std::vector<files::Entry>& entries, std::string* unreadable) {
  const bool holds_map = std::any_of(entries.begin(), entries.end(), [](const files::Entry& entry) {
    return save::names_file(entry.name, save::kSpecs[static_cast<std::size_t>(save::SaveFile::av)].name);
  });
  return holds_map && !detail::editor_written(folder, unreadable);
}

// The guard; for a package also the refusal of a non-empty folder that holds no package.
std::optional<std::string> check_target(const fs::path& target, bool overwrite, bool package) {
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
    const files::Result<std::vector<files::Entry>> entries = files::try_list_folder(target);
    if (!entries) return fmt::format("{}: {}", shown, entries.error().reason());
    if (foreign_map_among(target, *entries, nullptr)) {
      return fmt::format(
          "{} holds a map the editor did not write (an original map?); it is never overwritten: choose another folder",
          shown);
    }
    if (entries->empty()) return std::nullopt;
    // A package ships whatever its folder holds: only an earlier package (a mod.json that reads
    // as a manifest) is written over, never a folder of the user's.
    if (package) {
      if (std::optional<std::string> refusal = no_package(target, *entries, shown)) return refusal;
      if (std::optional<std::string> refusal = link_below(target, shown)) return refusal;
    }
    if (!overwrite) return fmt::format("{} exists and is not empty; confirm overwriting (CLI: --force)", shown);
    return std::nullopt;
  }
  if (overwrite && target.extension() == ".zip") return std::nullopt;
  return fmt::format("{} exists{}", shown, overwrite ? " and is not a folder" : "; confirm overwriting (CLI: --force)");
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

bool editor_written(const fs::path& folder, std::string* unreadable) {
  const auto no_mark = [&](const std::string& why) {
    if (unreadable != nullptr) {
      *unreadable = why;
    } else {
      VLK_LOG_WARN("editor.export", "{}: VELKOR.JSON unreadable ({}); treated as not written by the editor",
                   log::path_str(folder), log::untrusted(why, 200));
    }
    return false;
  };
  // The sidecar as the reader of sets finds it: its name in any letter case, the exact one first.
  std::optional<std::string> name;
  try {
    name = files::find_ignoring_case(folder, save::kSidecarFileName, files::Kind::regular, files::Links::refuse);
  } catch (const files::FileError& e) {
    return no_mark(e.what());
  }
  if (!name) return false;
  const fs::path path = folder / *name;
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
    return no_mark(e.what());
  }
}

}  // namespace detail

bool holds_foreign_map(const fs::path& folder, std::string* unreadable) {
  // A map is found in any letter case, as the reader of sets finds its files: a map folder copied
  // from a CD or a DOSBox slot often has lower-case names. A folder that cannot be listed counts
  // as holding one.
  const files::Result<std::vector<files::Entry>> entries = files::try_list_folder(folder);
  return !entries || foreign_map_among(folder, *entries, unreadable);
}

std::optional<std::string> check_export_target(const fs::path& target, bool overwrite) {
  return check_target(target, overwrite, false);
}

namespace detail {

std::optional<std::string> check_package_target(const fs::path& target, bool overwrite) {
  return check_target(target, overwrite, true);
}

}  // namespace detail

}  // namespace vlk::editor
