/*
 * Stacks layers and resolves paths without regard to ASCII case, the layer mounted last coming
 * first. mount indexes a layer's file list once under folded keys, and lookups search those
 * indexes, skipping a layer whose mask does not cover the key's content class. A found file
 * carries the layer's own spelling, which read hands back to that layer.
 */
#include <vlk/content/vfs.hpp>

#include <vlk/content/edition.hpp>
#include <vlk/core/log.hpp>

namespace vlk::content {

namespace {

// The strict size test keeps the index in range and excludes the folder itself: "MAPS/A" lies
// below "MAPS", but "MAPS" and "MAPSX/A" do not.
bool lies_below(std::string_view key, std::string_view folder) {
  return key.size() > folder.size() && key.substr(0, folder.size()) == folder && key[folder.size()] == '/';
}

// "cosmetic", "cosmetic + game", "game" or nothing, as the mount line shows a mask.
std::string mask_text(std::uint8_t classes) {
  std::string text = (classes & kCosmeticContent) != 0 ? "cosmetic" : "";
  if ((classes & kGameContent) != 0) text += (classes & kCosmeticContent) != 0 ? " + game" : "game";
  return text;
}

}  // namespace

std::uint8_t content_class_of(std::string_view path) {
  const std::string key = vfs_key(path);
  for (const std::string_view folder : {"MAPS", "RULES", "SCRIPTS"}) {
    if (lies_below(key, folder)) return kGameContent;
  }
  return kCosmeticContent;
}

// Folds only a to z, whatever the locale; other bytes stay as they are, and folding a key twice
// changes nothing.
std::string vfs_key(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void Vfs::mount(std::shared_ptr<const Layer> layer, std::uint8_t classes) {
  if (!layer) throw ContentError("Vfs::mount: no layer");
  // The parameter is empty after this move, so the code below reaches the layer through mounted.
  Mounted mounted{std::move(layer), classes, {}};
  // Two spellings of one key in a layer: the one listed first wins, the other is never seen.
  for (const std::string& path : mounted.layer->files()) mounted.by_key.try_emplace(vfs_key(path), path);
  VLK_LOG_INFO("content", "VFS layer {}: {} ({} files, {})", layers_.size(), log::untrusted(mounted.layer->label(), 512),
               mounted.by_key.size(), mask_text(classes));
  layers_.push_back(std::move(mounted));
}

std::optional<VfsFile> Vfs::find(std::string_view path) const {
  auto all = find_all(path);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

std::vector<VfsFile> Vfs::find_all(std::string_view path) const {
  const std::string key = vfs_key(path);
  const std::uint8_t cls = content_class_of(key);
  std::vector<VfsFile> found;
  // Counts down without the unsigned index wrapping: three layers give 2, 1, 0, and none gives no
  // pass.
  for (std::size_t i = layers_.size(); i-- > 0;) {
    const Mounted& m = layers_[i];
    if ((m.classes & cls) == 0) continue;
    const auto it = m.by_key.find(key);
    if (it != m.by_key.end()) found.push_back(VfsFile{m.layer.get(), i, it->second});
  }
  return found;
}

std::vector<VfsFile> Vfs::list(std::string_view folder) const {
  // An empty folder, or one of slashes only, lists everything.
  std::string prefix = vfs_key(folder);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::map<std::string, VfsFile> result;
  for (std::size_t i = layers_.size(); i-- > 0;) {
    const Mounted& m = layers_[i];
    for (const auto& [key, path] : m.by_key) {
      if ((m.classes & content_class_of(key)) == 0) continue;
      if (!prefix.empty() && !lies_below(key, prefix)) continue;
      // Upper layers come first, so a key already present keeps the upper layer's file; the map
      // also sorts the result by key.
      result.try_emplace(key, VfsFile{m.layer.get(), i, path});
    }
  }
  std::vector<VfsFile> files;
  files.reserve(result.size());
  for (auto& [key, file] : result) files.push_back(std::move(file));
  return files;
}

// file.layer is a plain pointer that does not keep the layer alive, so use the file while the
// layer is still owned.
std::optional<std::string> Vfs::read(const VfsFile& file, std::vector<std::uint8_t>& out) const {
  if (file.layer == nullptr) return std::string("no layer");
  return file.layer->read(file.path, out);
}

}  // namespace vlk::content
