// Floppy sets over several sources, the plan of an edition's files, the CD image for the music,
// and the JSON events of the importer and its probe.
#include "importer_support.hpp"

#include <algorithm>
#include <map>

#include <vlk/formats/disc_image.hpp>

#include <vlk/core/format.hpp>

#include "import_record.hpp"

namespace vlk::content::detail {

namespace fs = std::filesystem;

namespace {

// floppy_images_of, with errors of the file system taken as "no images".
std::vector<fs::path> images_of(const fs::path& path) {
  try {
    return floppy_images_of(path);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// The flags run parallel to `sources`, and the images of all sources are joined in source order.
// With a CD folder at 0 and floppy folders at 1 and 2, the leader is 1, 2 is a follower, and
// disks_ holds the images of 1 and then those of 2. A source whose listing fails counts as
// neither, so open_slot() opens it by itself.
FloppySets::FloppySets(const std::vector<fs::path>& sources) : holds_images_(sources.size(), false) {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::vector<fs::path> images = images_of(sources[i]);
    if (images.empty()) continue;
    holds_images_[i] = true;
    if (!leader_) leader_ = i;
    disks_.insert(disks_.end(), images.begin(), images.end());
  }
}

bool FloppySets::is_follower(std::size_t index) const noexcept {
  return leader_ && index != *leader_ && index < holds_images_.size() && holds_images_[index];
}

// `sources` must be the list the constructor saw, because the leader is kept as a position in it.
// A position past the end throws std::out_of_range from at().
std::unique_ptr<Source> FloppySets::open_slot(const std::vector<fs::path>& sources, std::size_t index) const {
  if (leader_ && index == *leader_) return open_floppy_source(disks_);
  return open_source(sources.at(index));
}

std::vector<PickedFile> pick_sources(const Edition& edition, const std::vector<const Identification*>& ids) {
  // The first check of each path, per identification.
  std::vector<std::map<std::string_view, CheckStatus>> first(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (const FileCheck& check : ids[i]->files) {
      // try_emplace keeps the status already stored, so a later `ok` for the same path can't
      // replace an earlier bad one.
      if (check.file != nullptr) first[i].try_emplace(check.file->path, check.status);
    }
  }
  std::vector<PickedFile> picked;
  for (const ManifestFile& file : edition.files) {
    if (file.kind == FileKind::extra) continue;
    // A file that no identification holds intact stays in the plan with an empty source, so the
    // caller can tell what is missing.
    PickedFile p{&file, std::nullopt};
    for (std::size_t i = 0; i < ids.size() && !p.source; ++i) {
      const auto it = first[i].find(file.path);
      if (it != first[i].end() && it->second == CheckStatus::ok) p.source = i;
    }
    picked.push_back(p);
  }
  return picked;
}

std::optional<std::size_t> pick_audio_image(const std::vector<const Identification*>& ids) {
  std::optional<std::size_t> chosen;
  // Starts below the lowest rank, 0, so that a disc with neither audio nor a matching program file
  // can still be chosen.
  int best = -1;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i]->source == nullptr || ids[i]->source->disc() == nullptr) continue;
    const auto& tracks = ids[i]->source->disc()->tracks();
    const bool audio = std::any_of(tracks.begin(), tracks.end(), [](const formats::Track& t) { return t.is_audio(); });
    // Audio outweighs the program file: audio alone gives 2, a match alone 1, both 3. The strict
    // comparison below leaves a tie with the earlier source.
    const int rank = (audio ? 2 : 0) + (ids[i]->exe_match ? 1 : 0);
    if (rank > best) {
      best = rank;
      chosen = i;
    }
  }
  return chosen;
}

std::string list_paths(const std::vector<std::string>& paths) { return list_paths(paths, paths.size()); }

std::string list_paths(const std::vector<std::string>& paths, std::size_t total) {
  std::string text;
  for (std::size_t i = 0; i < paths.size() && i < 10; ++i) {
    if (i > 0) text += ", ";
    text += paths[i];
  }
  // A total smaller than the list is raised to its length: 12 paths with total 0 still end in "
  // and 2 more".
  total = std::max(total, paths.size());
  if (total > 10) text += fmt::format(" and {} more", total - 10);
  return text;
}

std::string_view map_folder(std::string_view path) { return path.substr(0, path.find('/')); }

bool lies_below(const fs::path& path, const fs::path& folder) {
  // Compares text only, so neither path has to exist yet. The result is empty when one can't be
  // expressed from the other, such as an absolute path against a relative folder.
  const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (rel.empty()) return false;
  // The first component decides: for folder "out", "out/MAP01/x" gives "MAP01" and passes,
  // "out/../x" gives ".." and "out" itself gives ".", which both fail.
  const std::string first = rel.begin()->string();
  return first != ".." && first != "." && !first.empty();
}

EventWriter::EventWriter(std::string_view type) {
  w_.begin_object();
  w_.key("time").value(utc_now());
  w_.key("type").value(type);
}

// Closes the object the constructor opened, so call it once, after closing whatever was opened
// inside it.
std::string EventWriter::text() {
  w_.end_object();
  return w_.str();
}

}  // namespace vlk::content::detail
