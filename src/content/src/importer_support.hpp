#pragma once
// What the importer and its probe share: floppy sets spread over several sources, the plan of
// which source each needed file comes from, the choice of the CD image for the music, and the
// JSON events. Private to the content module.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/identify.hpp>
#include <vlk/content/importer.hpp>
#include <vlk/content/json_writer.hpp>
#include <vlk/content/source.hpp>

namespace vlk::content::detail {

// A source opened and identified.
struct Opened {
  std::unique_ptr<Source> source;
  Identification id;
};

// The floppy images of every source: all of them form one floppy set, opened at the place of
// the first source that holds any (the leader); the other sources that hold images (followers)
// are not opened on their own.
class FloppySets {
 public:
  explicit FloppySets(const std::vector<std::filesystem::path>& sources);

  const std::optional<std::size_t>& leader() const noexcept { return leader_; }
  const std::vector<std::filesystem::path>& disks() const noexcept { return disks_; }
  bool is_follower(std::size_t index) const noexcept;
  // The leader opens the whole set, any other index its own source.
  std::unique_ptr<Source> open_slot(const std::vector<std::filesystem::path>& sources, std::size_t index) const;

 private:
  std::vector<bool> holds_images_;
  std::optional<std::size_t> leader_;
  std::vector<std::filesystem::path> disks_;
};

// One needed file of an edition and the index of the identification to take it from.
struct PickedFile {
  const ManifestFile* file = nullptr;
  std::optional<std::size_t> source;
};

// Every file of the edition that is not `extra`, in manifest order, with the first
// identification that found it intact (only the first check of a file in each counts).
std::vector<PickedFile> pick_sources(const Edition& edition, const std::vector<const Identification*>& ids);

// The identification whose source is the CD image to read the music from: among the sources
// with a disc image, the first one whose disc holds audio tracks and whose program file matches;
// failing that the first with audio tracks, then the first whose program file matches, then the
// first disc image. (An ISO given before the CUE/BIN of the same CD holds no music.)
std::optional<std::size_t> pick_audio_image(const std::vector<const Identification*>& ids);

// The first ten paths joined by ", ", then " and {} more" for the rest; `total` counts paths
// beyond those listed when the list was cut before.
std::string list_paths(const std::vector<std::string>& paths);
std::string list_paths(const std::vector<std::string>& paths, std::size_t total);

// The map folder of a manifest path: the text before the first "/", or the whole path.
std::string_view map_folder(std::string_view path);

// True when `path`, made lexically normal, lies strictly below `folder`: the importer writes a
// file of an edition only there, whatever its manifest path says.
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& folder);

// An event object that begins with "time" and "type"; the caller adds its keys and calls text().
class EventWriter {
 public:
  explicit EventWriter(std::string_view type);
  JsonWriter& w() noexcept { return w_; }
  std::string text();

 private:
  JsonWriter w_;
};

}  // namespace vlk::content::detail
