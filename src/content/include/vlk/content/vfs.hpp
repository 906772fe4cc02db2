#pragma once
// The virtual file system: one view of the imported game data and of the mods, as a stack of
// layers where a layer mounted later hides the files of the layers below it. Paths are compared
// without regard to the case of ASCII letters, and every file belongs to a content class (game
// content that changes the simulation, or cosmetic content) that each mounted layer may or may
// not serve.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlk::content {

class EditionDb;

// Content classes, as bits of a layer's mask.
inline constexpr std::uint8_t kCosmeticContent = 1;
inline constexpr std::uint8_t kGameContent = 2;

// 2 (game) when the path's first component is MAPS, RULES or SCRIPTS in any case and a "/"
// follows it; 1 (cosmetic) for every other path.
std::uint8_t content_class_of(std::string_view path);
// The lookup key of a path: ASCII letters in upper case, every other byte as it is.
std::string vfs_key(std::string_view path);

// Anything that lists files and reads them: the game data, a folder, a mod package.
class Layer {
 public:
  virtual ~Layer() = default;
  // A short identifier ("base" for the game data).
  virtual const std::string& id() const = 0;
  // A readable name for log lines and error texts.
  virtual const std::string& label() const = 0;
  // Every file as a relative "/"-separated path in the layer's own spelling; fixed for the
  // layer's life.
  virtual const std::vector<std::string>& files() const = 0;
  // Fills `out` with the file named exactly as in `files`; nothing on success, else the reason.
  virtual std::optional<std::string> read(std::string_view path, std::vector<std::uint8_t>& out) const = 0;
};

// One file found in a virtual file system. Valid as long as the Vfs that found it.
struct VfsFile {
  const Layer* layer = nullptr;
  std::size_t layer_index = 0;  // mount position of the layer (0 = mounted first)
  std::string path;             // the layer's spelling, which its read accepts
};

class Vfs {
 public:
  // Puts the layer on top; it serves the content classes of `classes` (a mask of the bits
  // above). Throws ContentError for an empty pointer.
  void mount(std::shared_ptr<const Layer> layer, std::uint8_t classes);

  std::size_t size() const { return layers_.size(); }
  const Layer& layer(std::size_t position) const { return *layers_.at(position).layer; }

  // The top layer's file of that path, if any layer serves it.
  std::optional<VfsFile> find(std::string_view path) const;
  // Every layer's file of that path, top layer first.
  std::vector<VfsFile> find_all(std::string_view path) const;
  // Every file below the folder (at any depth) that a layer serves, the highest layer's for each
  // key, sorted by key. An empty folder lists everything.
  std::vector<VfsFile> list(std::string_view folder) const;
  // Reads a found file through its layer: nothing on success, else the reason.
  std::optional<std::string> read(const VfsFile& file, std::vector<std::uint8_t>& out) const;

  struct Mounted {
    std::shared_ptr<const Layer> layer;
    std::uint8_t classes = 0;
    std::map<std::string, std::string> by_key;  // upper-case key -> the layer's spelling
  };

 private:
  std::vector<Mounted> layers_;
};

// Throws ContentError "{} is not a folder" unless the path is a folder (links followed).
void require_folder(const std::filesystem::path& folder);

// The regular files below `root` (symbolic links neither listed nor followed, folders without
// permission skipped) as pairs of "/"-separated relative path and full path, sorted by relative
// path. Throws ContentError when the walk cannot start or a step of it fails.
std::vector<std::pair<std::string, std::filesystem::path>> walk(const std::filesystem::path& root);

// Reads the file `relative` below the folder `base` into `out` without following a symbolic link
// at any component below `base`, and only when it is a regular file (a pipe or device is neither
// read nor waited on). Nothing on success, else "cannot open {}: {}" or "cannot read {}: {}" with
// the full path and the reason ("missing", "a FIFO, not a regular file", "a symbolic link", the
// system's text).
std::optional<std::string> read_file(const std::filesystem::path& base, std::string_view relative,
                                     std::vector<std::uint8_t>& out);

// A plain folder as a layer.
class FolderLayer : public Layer {
 public:
  // Walks the folder once; throws ContentError when it is no folder or cannot be walked.
  FolderLayer(std::string id, std::string label, std::filesystem::path root);

  const std::string& id() const override { return id_; }
  const std::string& label() const override { return label_; }
  const std::vector<std::string>& files() const override { return files_; }
  std::optional<std::string> read(std::string_view path, std::vector<std::uint8_t>& out) const override;

 private:
  std::string id_;
  std::string label_;
  std::filesystem::path root_;
  std::vector<std::string> files_;  // sorted by byte value
};

// True for a folder name that is MAP and two digits in any case (MAP00 .. MAP99).
bool is_map_folder_name(std::string_view name);

// The player's imported game data as the bottom layer: the files of every edition below
// editions/<id>/files merged under their upper-case names, map folders moved below maps/; a data
// folder without imported editions is taken as a plain folder of the game's files.
class DataLayer : public Layer {
 public:
  // `db` ranks the editions (by priority, then id); without it, or for an edition it does not
  // know, the priority is 1000000. Throws ContentError for an unusable root.
  DataLayer(const std::filesystem::path& root, const EditionDb* db);

  const std::string& id() const override { return id_; }
  const std::string& label() const override { return label_; }
  const std::vector<std::string>& files() const override { return files_; }
  std::optional<std::string> read(std::string_view key, std::vector<std::uint8_t>& out) const override;

  // The file on disk behind exactly this key, or nothing.
  std::optional<std::filesystem::path> disk_path(std::string_view key) const;

 private:
  struct Place {
    std::filesystem::path folder;  // the scanned folder
    std::string relative;          // the file below it, "/"-separated
  };
  std::string id_;
  std::string label_;
  std::map<std::string, Place> paths_;
  std::vector<std::string> files_;
};

}  // namespace vlk::content
