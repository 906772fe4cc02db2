// Saving a document: the unchanged check, the repairs of land class, catalogue size and catalogue
// counters, the set that every write uses, the set for starting a game, the hash of any file
// set, and the document's lines in a crash report.
#include <vlk/editor/document.hpp>

#include <filesystem>
#include <system_error>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/save/sidecar_sections.hpp>

namespace vlk::editor {

namespace {

namespace fs = std::filesystem;
using save::Json;
using save::SaveFile;

// Longest outside text (map names, summaries) that a log line carries.
constexpr std::size_t kLogText = 256;
// The journal lines a crash report carries.
constexpr std::size_t kCrashJournalLines = 20;

std::string shown(std::string_view text) { return log::untrusted(text, kLogText); }

// Whether two paths name the same folder; an error of the test counts as different folders.
bool same_folder(const fs::path& a, const fs::path& b) {
  const files::Result<bool> same = files::try_same_entry(a, b, files::Links::follow);
  return same && *same;
}

}  // namespace

save::IoReport Document::save(const fs::path& folder, const save::WriteOptions& options) {
  const bool was_edited = edited();
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("Document::save", "folder={} edited={}", folder_text, was_edited);
  if (inconsistent_) return write_copy(folder, {}, options);
  if (!was_edited && !info_dirty_ && !source_.empty() && same_folder(folder, source_)) {
    VLK_LOG_INFO("editor.io", "'{}' is unchanged: {} is not rewritten", shown(formats::game_name_to_utf8(name())),
                 folder_text);
    return save::IoReport{};
  }
  sim::transport::MapLayers& map = net_->map;
  if (was_edited && recompute_landclass()) {
    refresh_image();
    VLK_LOG_INFO("editor.io", "land class recomputed: hash {}", hash_);
  }
  if (map.extended()) {
    sim::transport::MapLayers compacted = map;
    compacted.trim_rows();
    if (compacted.compact_catalogue()) {
      compacted.unlimited_catalogue = map.unlimited_catalogue;
      map = std::move(compacted);
      refresh_image();
      VLK_LOG_INFO("editor.io", "catalogue compacted into 512 rows: the map is saved in the original's format");
    }
  }
  dc_repairs_.clear();
  if (edited()) {
    dc_repairs_ = repair_catalogue_counts(map);
    if (map.extended()) refresh_image();
    if (!dc_repairs_.empty()) {
      refresh_image();
      for (const DcRepair& repair : dc_repairs_) {
        VLK_LOG_WARN("editor.io", "DC[{}] was {}, the recount gives {}: repaired on save", repair.index,
                     repair.stored, repair.recount);
      }
      VLK_LOG_INFO("editor.io", "{} catalogue counters repaired: hash {}", dc_repairs_.size(), hash_);
    }
  }
  // The folder's other files stay, but not the files that would make a map folder a save or
  // a save folder a map (save::entry_role).
  save::IoReport report = write_copy(folder, {}, options);
  if (report.ok()) {
    saved_hash_ = hash_;
    info_dirty_ = false;
    VLK_LOG_INFO("editor.io", "saved '{}' to {}: hash {}", shown(formats::game_name_to_utf8(name())), folder_text,
                 hash_);
  }
  return report;
}

save::IoReport Document::write_copy(const fs::path& folder, std::span<const save::NamedFile> extra,
                                    const save::WriteOptions& options) {
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("Document::write_copy", "folder={} save={}", folder_text, set_.is_save());
  save::IoReport report;
  if (inconsistent_) {
    // The model matches no file image any more: writing it would put a broken map on disk.
    report.issues.push_back(save::FileIssue{folder_text, save::IssueKind::unreadable, 0, 0, std::string(kInconsistentText), {}});
    report.original_failed = true;
  } else {
    const save::SaveSet set = written_set();
    save::write_into_folder(set, folder, set.is_save() ? save::WriteKind::save_folder : save::WriteKind::map_folder,
                            report, extra, options);
  }
  if (report.refused != save::IoReport::Refusal::none) {
    // Not written rather than failed: the caller tells the refusal once (and may try again). Its
    // reason does not name the folder.
    VLK_LOG_DEBUG("editor.io", "'{}' is not written into {}: {}", shown(formats::game_name_to_utf8(name())),
                  folder_text, shown(report.issues.front().message));
  } else if (!report.ok()) {
    VLK_LOG_ERROR("editor.io", "writing '{}' to {} failed: {}", shown(formats::game_name_to_utf8(name())), folder_text,
                  shown(report.summary()));
  }
  return report;
}

save::SaveSet Document::written_set() {
  sync_set();
  save::SaveSet copy = set_;
  if (!edited()) return copy;
  // The copy gets the repairs; the document's own model stays as it is.
  const std::vector<std::uint16_t> mr = net_->map.mr;
  recompute_landclass();
  sim::transport::MapLayers layers = net_->map;
  net_->map.mr = mr;
  (void)repair_catalogue_counts(layers);
  save::store_map_layers(layers, copy);
  return copy;
}

save::SaveSet Document::to_save_set() const {
  save::SaveSet copy = set_;
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot) copy.file(static_cast<SaveFile>(slot)) = image_[slot];
  save::store_map_layers(net_->map, copy);
  store_extra_buses(copy, image_);
  return copy;
}

std::string Document::files_hash(const save::SaveSet& set) {
  FileImage image;
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot) image[slot] = set.file(static_cast<SaveFile>(slot));
  const Json* piece_layer = set.has_sidecar() ? set.sidecar_opt()->unknown.find(save::kPieceLayerKey) : nullptr;
  if (piece_layer != nullptr || save::catalogue_extension(set).has_value()) {
    sim::transport::MapLayers layers;
    if (const std::optional<std::string> problem = save::load_map_layers(set, layers, true)) {
      VLK_LOG_WARN("editor.io", "files_hash: the catalogue extension or piece layer cannot be read: {}", shown(*problem));
    }
    image[13] = layers.extension_bytes();
    image[14] = layers.piece_bytes();
  }
  const Json* extra = set.has_sidecar() ? set.sidecar_opt()->unknown.find(save::kExtraBusesKey) : nullptr;
  if (extra != nullptr) {
    const std::string text = extra->dump(false);
    image[15].assign(text.begin(), text.end());
  }
  return hash_of(image);
}

std::vector<std::pair<std::string, std::string>> Document::crash_info() const {
  std::vector<std::pair<std::string, std::string>> info;
  info.emplace_back("editor.map", name());
  info.emplace_back("editor.provenance", fmt::format("{} {} {}", origin_name(provenance_.origin), provenance_.base_name,
                                                     provenance_.base_sha256));
  info.emplace_back("editor.hash", hash_);
  info.emplace_back("editor.transaction", depth_ > 0 ? txn_.label : std::string("-"));
  info.emplace_back("editor.history",
                    fmt::format("{} of {} steps applied", history_.cursor(), history_.steps().size()));
  const std::vector<std::string> lines = journal_.tail(kCrashJournalLines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    info.emplace_back(fmt::format("editor.journal[-{}]", lines.size() - i), lines[i]);
  }
  return info;
}

}  // namespace vlk::editor
