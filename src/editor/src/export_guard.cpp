// The export target guard: where an export may write. Pure checks over the file system; every
// query uses the error-code forms and a failing one counts as the safe answer for that step.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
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
// of one that cannot be walked; nothing when it holds none. Walked through the open folder; the
// writers' hidden files at its top are no part of it.
std::optional<std::string> link_below(const files::Folder& top, const std::string& shown) {
  std::optional<std::string> link;
  try {
    files::walk(top, files::WalkOptions{.max_depth = std::numeric_limits<int>::max()}, [&](const files::Entry& entry) {
      if (entry.depth == 1 && files::is_entries_leftover(entry.name)) return files::Visit::skip;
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
std::optional<std::string> no_package(const files::EntriesLook& look, const std::string& shown) {
  constexpr std::string_view kHow =
      "a package is written only into an empty folder or over a package; choose another folder";
  const auto manifest = std::find_if(look.entries.begin(), look.entries.end(),
                                     [](const files::Entry& e) { return e.name == "mod.json"; });
  if (manifest == look.entries.end()) {
    return fmt::format("{} holds {} and no mod.json: {}", shown, log::untrusted(look.entries.front().name, kEntryText),
                       kHow);
  }
  std::string why;
  const files::Result<std::string> text = look.read("mod.json", mods::kMaxManifestBytes);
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

// What the folder's sidecar says of who wrote its map.
struct Mark {
  bool editor = false;     // the editor's mark is there
  std::string unreadable;  // why the sidecar says nothing: it cannot be read (the read's reason) or is no sidecar
};

// The sidecar as the reader of sets finds it (its name in any letter case, the exact one first):
// the editor's mark is a "map" object with "provenance". Only a regular file of the sidecar's
// size limit is read; a FIFO or device in its place is refused without waiting on it, and a
// link is not the editor's own sidecar.
Mark editor_mark(const files::EntriesLook& look) {
  Mark mark;
  const files::Entry* found = files::find_ignoring_case(look.entries, save::kSidecarFileName);
  if (found == nullptr) return mark;
  if (found->kind != files::Kind::regular) {
    mark.unreadable = files::not_regular_reason(found->kind);
    return mark;
  }
  const files::Result<std::string> text = look.read(found->name, save::kSidecarSizeLimit);
  if (text.missing()) return mark;
  if (!text) {
    // A file that is there and cannot be read says nothing of the map: the folder is not the
    // editor's, and the read's reason goes with the warning.
    mark.unreadable = text.error().reason();
    return mark;
  }
  try {
    const save::Sidecar sidecar = save::Sidecar::from_json_text(*text);
    const save::Json* map = sidecar.unknown.find("map");
    mark.editor = map != nullptr && map->is_object() && map->find("provenance") != nullptr;
  } catch (const std::exception& e) {
    mark.unreadable = e.what();
  }
  return mark;
}

// Whether the mark says the editor wrote the map; why a sidecar that is there says nothing goes to
// `unreadable`, else to the log.
bool marked(const Mark& mark, const fs::path& folder, std::string* unreadable) {
  const std::string& why = mark.unreadable;
  if (!mark.editor && !why.empty()) {
    if (unreadable != nullptr) {
      *unreadable = why;
    } else {
      VLK_LOG_WARN("editor.export", "{}: VELKOR.JSON unreadable ({}); treated as not written by the editor",
                   log::path_str(folder), log::untrusted(why, 200));
    }
  }
  return mark.editor;
}

// Whether the folder's top holds a map, found as the reader of sets finds its files.
bool holds_map(std::span<const files::Entry> entries) {
  return std::any_of(entries.begin(), entries.end(), [](const files::Entry& entry) {
    return save::names_file(entry.name, save::kSpecs[static_cast<std::size_t>(save::SaveFile::av)].name);
  });
}

// The guard's look at an open folder: nothing when it may be written.
std::optional<std::string> judge(const files::EntriesLook& look, bool overwrite, bool package) {
  const std::string shown = log::path_str(look.folder);
  if (holds_map(look.entries)) {
    if (!marked(editor_mark(look), look.folder, nullptr)) {
      return fmt::format(
          "{} holds a map the editor did not write (an original map?); it is never overwritten: choose another folder",
          shown);
    }
  }
  if (look.entries.empty()) return std::nullopt;
  // A package ships whatever its folder holds: only an earlier package (a mod.json that reads
  // as a manifest) is written over, never a folder of the user's.
  if (package) {
    if (std::optional<std::string> refusal = no_package(look, shown)) return refusal;
    if (std::optional<std::string> refusal = link_below(look.open, shown)) return refusal;
  }
  if (!overwrite) return fmt::format("{} exists and is not empty; confirm overwriting (CLI: --force)", shown);
  return std::nullopt;
}

// The guard of the place before it is opened: the game media, a link, a file in its place.
std::optional<std::string> check_place(const fs::path& target, bool overwrite, files::Kind* kind) {
  const std::string shown = log::path_str(target);
  if (detail::below_game_media(target))
    return fmt::format("{} is below original/cd or original/floppy: the game media are never written", shown);
  // The target itself: a link is refused, never looked through.
  const files::Result<files::PathInfo> there = files::try_look_at(target);
  if (!there) return fmt::format("{}: {}", shown, there.error().reason());
  if (there->link)
    return fmt::format("{} is a symbolic link; an export never writes through a link: name the folder or file itself",
                       shown);
  *kind = there->kind;
  if (there->kind == files::Kind::missing || there->kind == files::Kind::folder) return std::nullopt;
  if (overwrite && target.extension() == ".zip") return std::nullopt;
  return fmt::format("{} exists{}", shown, overwrite ? " and is not a folder" : "; confirm overwriting (CLI: --force)");
}

// The folder's top as it is now (no lock: for the pure checks), without the writers' hidden files.
struct TopNow {
  files::Folder open;
  std::vector<files::Entry> entries;
};
files::Result<TopNow> top_now(const fs::path& folder, files::Links links) {
  try {
    files::Folder open = files::Folder::open(folder, links);
    std::vector<files::Entry> entries = open.entries();
    std::erase_if(entries, [](const files::Entry& entry) { return files::is_entries_leftover(entry.name); });
    return TopNow{std::move(open), std::move(entries)};
  } catch (const files::FileError& e) {
    return e;
  }
}

std::optional<std::string> check_target(const fs::path& target, bool overwrite, bool package) {
  files::Kind kind = files::Kind::missing;
  if (std::optional<std::string> refusal = check_place(target, overwrite, &kind)) return refusal;
  if (kind != files::Kind::folder) return std::nullopt;
  const files::Result<TopNow> now = top_now(target, files::Links::refuse);
  if (!now) return fmt::format("{}: {}", log::path_str(target), now.error().reason());
  return judge(files::EntriesLook{target, now->open, now->entries}, overwrite, package);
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
  const files::Result<TopNow> now = top_now(folder, files::Links::follow);
  return now && marked(editor_mark(files::EntriesLook{folder, now->open, now->entries}), folder, unreadable);
}

std::optional<std::string> check_package_target(const fs::path& target, bool overwrite) {
  return check_target(target, overwrite, true);
}

std::optional<std::string> check_target_place(const fs::path& target, bool overwrite) {
  files::Kind kind = files::Kind::missing;
  return check_place(target, overwrite, &kind);
}

std::function<std::optional<std::string>(const files::EntriesLook&)> target_guard(bool overwrite, bool package) {
  return [overwrite, package](const files::EntriesLook& look) { return judge(look, overwrite, package); };
}

}  // namespace detail

bool holds_foreign_map(const fs::path& folder, std::string* unreadable) {
  // A map is found in any letter case, as the reader of sets finds its files: a map folder copied
  // from a CD or a DOSBox slot often has lower-case names. A folder that cannot be listed counts
  // as holding one.
  // Where no folder is (nothing, or a file in its place) there is no map.
  const files::Result<TopNow> now = top_now(folder, files::Links::follow);
  if (!now) return !now.error().missing() && now.error().code() != ENOTDIR;
  if (!holds_map(now->entries)) return false;
  return !marked(editor_mark(files::EntriesLook{folder, now->open, now->entries}), folder, unreadable);
}

std::optional<std::string> check_export_target(const fs::path& target, bool overwrite) {
  return check_target(target, overwrite, false);
}

}  // namespace vlk::editor
