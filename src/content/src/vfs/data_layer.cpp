/*
 * Turns a game folder into a layer with one flat table of keys. The constructor picks the folders
 * to scan, walks them in edition order and keeps, for each key, the folder and relative path of
 * the first file that claims it. Lookups by disk_path and read use only that table, so a file
 * added after construction stays unknown to the layer.
 */
#include <algorithm>
#include <system_error>
#include <tuple>

#include <vlk/content/edition.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::content {

namespace fs = std::filesystem;

namespace {

// Shared by editions missing from the database, and by all of them when there is no database: they
// tie on it and fall back to id order.
constexpr std::int64_t kUnknownEditionPriority = 1000000;

bool is_folder(const fs::path& path) {
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  return there && there->kind == files::Kind::folder;
}

// The folders to scan: editions/<id>/files of each edition in order of (priority, id), or the
// root itself when it holds no imported edition.
std::vector<fs::path> folders_to_scan(const fs::path& root, const EditionDb* db) {
  std::vector<std::tuple<std::int64_t, std::string, fs::path>> editions;
  const fs::path editions_dir = root / "editions";
  if (is_folder(editions_dir)) {
    for (const files::Entry& entry : files::list_folder(editions_dir, files::Links::follow)) {
      const fs::path edition_files = editions_dir / entry.name / "files";
      if (entry.kind != files::Kind::folder || !is_folder(edition_files)) continue;
      std::string id = entry.name;
      const Edition* known = db != nullptr ? db->find(id) : nullptr;
      const std::int64_t priority = known != nullptr ? known->priority : kUnknownEditionPriority;
      editions.emplace_back(priority, std::move(id), edition_files);
    }
  }
  // Tuples compare by priority, then id: (10, "de-cd") comes before (15, "de-floppy-v106"), and
  // both before (1000000, "aa"). This order decides whose file wins in the constructor.
  std::sort(editions.begin(), editions.end());
  std::vector<fs::path> folders;
  for (auto& [priority, id, files] : editions) folders.push_back(std::move(files));
  if (folders.empty()) folders.push_back(root);
  return folders;
}

}  // namespace

bool is_map_folder_name(std::string_view name) {
  // The size test comes first because it guards name[3] and name[4]. "map07" passes; "MAP7" and
  // "MAP123" do not.
  if (name.size() != 5 || vfs_key(name.substr(0, 3)) != "MAP") return false;
  return name[3] >= '0' && name[3] <= '9' && name[4] >= '0' && name[4] <= '9';
}

DataLayer::DataLayer(const fs::path& root, const EditionDb* db)
    : id_("base"), label_("game data (" + root.string() + ")") {
  VLK_LOG_SCOPE("DataLayer", "root={}", log::path_str(root));
  require_folder(root);
  const std::vector<fs::path> folders = folders_to_scan(root, db);
  for (const fs::path& folder : folders) {
    for (auto& [relative, full] : walk(folder)) {
      const std::string name = vfs_key(full.filename().string());
      const std::size_t slash = relative.rfind('/');
      // A file directly in the scanned folder has no slash, so that folder's own name serves as
      // the parent.
      const std::string parent = slash == std::string::npos
                                     ? vfs_key(folder.filename().string())
                                     : vfs_key(fs::path(relative.substr(0, slash)).filename().string());
      // "HD/MAPS/map03/a.dat" becomes "maps/MAP03/A.DAT", while "HD/_.EXE" becomes "_.EXE".
      // Keeping the map folder stops equal names in different maps from displacing each other.
      std::string key = is_map_folder_name(parent) ? "maps/" + parent + "/" + name : name;
      // The first file of a key wins: earlier editions, then the relative path that sorts first.
      paths_.try_emplace(std::move(key), Place{folder, relative});
    }
  }
  files_.reserve(paths_.size());
  for (const auto& [key, place] : paths_) files_.push_back(key);
  VLK_LOG_DEBUG("content", "base layer: {} files from {} folder(s) below {}", files_.size(), folders.size(),
                log::path_str(root));
}

std::optional<fs::path> DataLayer::disk_path(std::string_view key) const {
  const auto it = paths_.find(std::string(key));
  if (it == paths_.end()) return std::nullopt;
  return it->second.folder / it->second.relative;
}

// Returns the error text, or nothing on success. The key is not folded here, so it must be spelled
// as files_ lists it.
std::optional<std::string> DataLayer::read(std::string_view key, std::vector<std::uint8_t>& out) const {
  const auto it = paths_.find(std::string(key));
  if (it == paths_.end()) return label_ + " has no file " + std::string(key);
  return read_file(it->second.folder, it->second.relative, out);
}

}  // namespace vlk::content
