// The copy of a map folder into a slot MAP01..MAP10 of the game installed on a DOSBox drive C.
#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReasonText = 1000;
constexpr std::string_view kWhat = "copy to DOSBox";

// The most bytes a listed file may have: a map file its own size, the marker and the sidecar
// their readers' limits.
std::uint64_t file_limit(std::string_view name) {
  for (std::size_t i = 0; i < save::kMapFileCount; ++i)
    if (save::kSpecs[i].name == name) return save::kSpecs[i].size;
  return name == save::kSidecarFileName ? save::kSidecarSizeLimit : save::kMarkerSizeLimit;
}

// The first of the folders below drive C on the way to the slot that is a symbolic link: the copy
// never writes through one, wherever it would lead.
std::optional<fs::path> link_below_drive(const fs::path& drive_c, const fs::path& slot_folder) {
  for (const fs::path& path : {drive_c / "KALOMBRA", drive_c / "KALOMBRA" / "T6", slot_folder}) {
    // One that cannot be looked at is no known link: writing into it fails with its reason.
    const files::Result<files::PathInfo> info = files::try_look_at(path);
    if (info && info->link) return path;
  }
  return std::nullopt;
}

// The entries of the game's folder that DOSBox takes for the slot folder: it reads names without
// case, so "map03" is MAP03 as much as "MAP03" is.
std::vector<std::string> slot_spellings(const fs::path& slot_folder) {
  std::vector<std::string> out;
  const std::string want = slot_folder.filename().string();
  for (const vlk::files::Entry& entry : vlk::files::list_folder(slot_folder.parent_path())) {
    if (vlk::files::same_ignoring_case(entry.name, want)) out.push_back(entry.name);
  }
  return out;
}

}  // namespace

fs::path dosbox_slot_folder(const fs::path& drive_c, unsigned slot) {
  return drive_c / "KALOMBRA" / "T6" / fmt::format("MAP{:02}", slot);
}

ExportResult copy_to_dosbox(const fs::path& source, const fs::path& drive_c, unsigned slot, bool overwrite,
                            std::chrono::milliseconds wait) {
  const std::string source_text = log::path_str(source);
  VLK_LOG_SCOPE("editor::copy_to_dosbox", "source={} drive_c={} slot={} overwrite={}", source_text,
                log::path_str(drive_c), slot, overwrite);
  if (slot < 1 || slot > save::kScenarioCount) {
    return detail::refused(
        fmt::format("copy to DOSBox refused: slot {} outside 1..10 (the original lists MAP01..MAP10)", slot));
  }
  // One read of the source for all that the copy reads of it (the folder check, the catalogue
  // extension, the map, the files copied): no write into it runs meanwhile, and one stopped in it
  // is read as finished, so that the copy takes one whole set.
  std::optional<files::FolderRead> read;
  if (files::Result<files::FolderRead> opened = files::FolderRead::try_open(source)) {
    read.emplace(std::move(*opened));
  } else if (!opened.missing() && opened.error().code() != ENOTDIR && opened.error().code() != ELOOP) {
    return detail::refused(
        fmt::format("copy to DOSBox refused: {}", log::untrusted(opened.error().what(), kReasonText)));
  }
  const files::Result<files::PathInfo> game = files::try_look_at(drive_c / "KALOMBRA" / "T6", files::Links::follow);
  if (!game || game->kind != files::Kind::folder) {
    return detail::refused(fmt::format(
        "copy to DOSBox refused: {} is not a DOSBox drive C with the installed game (KALOMBRA\\T6 is missing)",
        log::path_str(drive_c)));
  }
  if (read) {
    if (const std::optional<save::CatalogueExtensionInfo> extension = save::catalogue_extension(*read)) {
      return detail::refused(fmt::format(
          "copy to DOSBox refused: {} uses the remake-only unlimited cell catalogue ({} DB rows; the original holds "
          "512): the original would list it as an empty slot",
          source_text, extension->rows));
    }
  }
  std::vector<Finding> findings = read ? detail::validate_source_folder(*read) : validate_folder(source);
  if (count_severity(findings, Severity::error) > 0) {
    ExportResult result = detail::refused(fmt::format("copy to DOSBox refused: {} is not a complete map folder: {}",
                                                      source_text, findings.front().message));
    result.blocking = std::move(findings);
    return result;
  }
  // The map in the folder is judged as the exports judge the editor's document: refused while
  // the validator reports errors (what `map validate` lists for the folder).
  try {
    save::IoReport report;
    const std::unique_ptr<Document> doc = Document::open(*read, Tables{}, report);
    std::vector<Finding> blocking = detail::blocking_findings(*doc, ValidateOptions{});
    if (!blocking.empty()) return detail::refused_by_validator(*doc, std::move(blocking), kWhat);
  } catch (const std::exception& e) {
    return detail::refused(fmt::format("copy to DOSBox refused: {} cannot be opened: {}", source_text,
                                       log::untrusted(e.what(), kReasonText)));
  }
  // A slot folder in another spelling is the slot: it is refused or replaced as MAPnn would be,
  // and never gets a MAPnn beside it. With two spellings the game's choice is undefined.
  fs::path target = dosbox_slot_folder(drive_c, slot);
  const std::vector<std::string> spellings = slot_spellings(target);
  if (spellings.size() > 1) {
    return detail::refused(fmt::format(
        "copy to DOSBox refused: {} holds {} and {}, which DOSBox does not tell apart (names without case): keep "
        "one of them",
        log::path_str(target.parent_path()), log::untrusted(spellings[0], kReasonText),
        log::untrusted(spellings[1], kReasonText)));
  }
  if (spellings.size() == 1) target = target.parent_path() / spellings[0];
  const std::string target_text = log::path_str(target);
  if (const std::optional<fs::path> link = link_below_drive(drive_c, target)) {
    return detail::refused(
        fmt::format("copy to DOSBox refused: {} is a symbolic link; nothing is written through a link below drive C",
                    log::path_str(*link)));
  }
  if (const std::optional<std::string> refusal = detail::check_target_place(target, overwrite))
    return detail::refused("copy to DOSBox refused: " + *refusal);

  // The list: the 13 map files, then MAP and VELKOR.JSON when they are regular files in the
  // source, each found as the reader of sets finds it (in any letter case, the exact name first)
  // and read whole before anything is written; the slot gets them under their own names.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < save::kMapFileCount; ++i) names.emplace_back(save::kSpecs[i].name);
  save::SetNames kinds;
  kinds.kind = save::WriteKind::map_folder;
  // The source's own files, found in any letter case (a map copied from a CD or a slot often has
  // lower-case names): the copy gives them the names the game reads.
  std::vector<files::Entry> source_entries = read->entries();
  std::erase_if(source_entries, [](const files::Entry& entry) { return entry.kind != files::Kind::regular; });
  const auto source_name = [&](std::string_view name) -> std::optional<std::string> {
    const files::Entry* found = files::find_ignoring_case(source_entries, name);
    if (found == nullptr) return std::nullopt;
    return found->name;
  };
  for (const std::string_view optional : {save::kMapMarker, save::kSidecarFileName}) {
    if (!source_name(optional)) continue;
    names.emplace_back(optional);
    (optional == save::kMapMarker ? kinds.marker : kinds.sidecar) = true;
  }
  std::vector<save::NamedFile> files;
  for (const std::string& name : names) {
    const files::Result<std::vector<std::uint8_t>> bytes =
        read->try_read(source_name(name).value_or(name), file_limit(name));
    if (!bytes) {
      return detail::refused(
          fmt::format("copying {} to {} failed: {}; nothing was changed", name, target_text, bytes.error().reason()));
    }
    files.push_back(save::NamedFile{name, *bytes});
  }
  // Everything of the source is read: its folder is let go before the slot is written, which
  // may be the same folder.
  read.reset();
  // The files go into the slot among its other entries, which stay but for those that would make
  // the slot read as a save or as a map with a sidecar it does not have (save::entry_role). The
  // guard looks at the slot under the write's lock.
  save::IoReport written;
  save::WriteOptions write_options;
  write_options.guard = detail::target_guard(overwrite, false);
  write_options.wait = wait;
  // What is read back of the copy comes from the slot the write went into, under its lock.
  std::optional<save::SaveSet> copied;
  std::string unread;
  write_options.check = [&](const files::Result<files::FolderRead>& slot_read) {
    if (!slot_read) {
      unread = slot_read.error().what();
      return;
    }
    save::IoReport report;
    copied = save::SaveSet::read(*slot_read, save::SetKind::map, report);
  };
  if (!save::write_set_files(target, files, kinds, written, write_options)) {
    const save::FileIssue& issue = written.issues.front();
    if (written.refused == save::IoReport::Refusal::busy)
      return detail::refused(fmt::format("copy to DOSBox refused: {}: {}", target_text, issue.message));
    if (written.refused != save::IoReport::Refusal::none)
      return detail::refused("copy to DOSBox refused: " + issue.message);
    // An issue of the slot folder itself (it cannot be written into) names the map copied.
    const std::string copied_text =
        issue.file == files::shown_path(target).string() ? source_text : log::untrusted(issue.file, kReasonText);
    return detail::refused(fmt::format("copying {} to {} failed: {}", copied_text, target_text,
                                       log::untrusted(issue.message, kReasonText)));
  }

  ExportResult result;
  result.ok = true;
  result.written = target;
  try {
    if (!copied) throw files::FileError(target, "cannot read it back", unread);
    result.files_hash = Document::files_hash(*copied);
    const unsigned profile = copied->av().scenario();
    if (profile != slot) {
      result.notes.push_back(fmt::format("the original starts MAP{:02} with scenario profile {}, the map's profile is {}",
                                         slot, slot, profile));
    }
  } catch (const std::exception& e) {
    // The files are in place (the source passed the folder rules); only what is read back of
    // the copy is missing.
    VLK_LOG_WARN("editor.export", "{}: copied, but not read back: {}", target_text,
                 log::untrusted(e.what(), kReasonText));
  }
  result.message = fmt::format("copied {} into the DOSBox slot {} ({} files)", source_text, target_text, names.size());
  VLK_LOG_INFO("editor.export", "{}", result.message);
  return result;
}

}  // namespace vlk::editor
