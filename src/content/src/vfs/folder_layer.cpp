#include <algorithm>
#include <climits>
#include <system_error>

#include <vlk/content/edition.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::content {

namespace fs = std::filesystem;

namespace {

// The largest file a layer hands out: far above any of the game's files or a mod's art.
constexpr std::uint64_t kLayerFileLimit = std::uint64_t{1} << 31;

std::string path_text(const fs::path& path) { return path.string(); }

}  // namespace

void require_folder(const fs::path& folder) {
  const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
  if (!there) throw ContentError(path_text(folder) + ": " + there.error().reason());
  if (there->kind != files::Kind::folder) throw ContentError(path_text(folder) + " is not a folder");
}

std::vector<std::pair<std::string, fs::path>> walk(const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> found;
  // The entries' own kinds: a link is never listed nor entered; a folder that may not be read is
  // passed over.
  files::WalkOptions options;
  options.max_depth = INT_MAX;
  try {
    files::walk(root, options, [&](const files::Entry& entry) {
      if (entry.kind == files::Kind::regular) found.emplace_back(entry.path, root / fs::path(entry.path));
      return files::Visit::next;
    });
  } catch (const files::FileError& e) {
    const std::string reason = e.code() != 0 ? files::system_reason(e.code()) : e.reason();
    if (e.path() == root) throw ContentError("cannot read the folder " + path_text(root) + ": " + reason);
    throw ContentError("cannot read below " + path_text(root) + ": " + path_text(e.path()) + ": " + reason);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> read_file(const fs::path& base, std::string_view relative, std::vector<std::uint8_t>& out) {
  const fs::path full = base / fs::path(std::string(relative));
  // Component by component below the base, never through a link, so a file swapped for a link
  // after the walk is refused rather than followed; a pipe or device is refused, never waited on.
  files::ReadableFile file;
  try {
    file = files::open_below(base, relative);
  } catch (const files::FileError& e) {
    return "cannot open " + path_text(full) + ": " + e.reason();
  }
  try {
    out = files::read_all(file, kLayerFileLimit, full);
  } catch (const files::FileError& e) {
    return "cannot read " + path_text(full) + ": " + e.reason();
  }
  return std::nullopt;
}

FolderLayer::FolderLayer(std::string id, std::string label, fs::path root)
    : id_(std::move(id)), label_(std::move(label)), root_(std::move(root)) {
  require_folder(root_);
  for (auto& [relative, full] : walk(root_)) files_.push_back(std::move(relative));
}

std::optional<std::string> FolderLayer::read(std::string_view path, std::vector<std::uint8_t>& out) const {
  // Only what the walk listed can be read: no dot-dot, no absolute path, no other spelling.
  if (!std::binary_search(files_.begin(), files_.end(), path)) return label_ + " has no file " + std::string(path);
  return read_file(root_, path, out);
}

}  // namespace vlk::content
