#include <vlk/editor/autosave.hpp>

#include <algorithm>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/formats/game_text.hpp>

namespace vlk::editor {

namespace {

namespace fs = std::filesystem;

bool ascii_alnum(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How many names beside a refused autosave folder are tried.
constexpr int kFreeNameTries = 100;

// Why no autosave may lie in `folder`; empty when one may: nothing is there yet, or a folder
// that the editor wrote with no link among its files. The autosave folder is the editor's own:
// a link there could lead to any folder of the player's and is never written through.
std::string refusal(const fs::path& folder) {
  const files::Result<files::PathInfo> there = files::try_look_at(folder);
  if (!there) return fmt::format("cannot be looked at: {}", there.error().reason());
  if (there->kind == files::Kind::missing) return {};
  if (there->kind == files::Kind::link) return "is a symbolic link";
  if (there->kind != files::Kind::folder) return "is not a folder";
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(folder);
  if (!listed) return fmt::format("cannot be listed: {}", listed.error().reason());
  const auto link = std::find_if(listed->begin(), listed->end(), [](const files::Entry& e) { return e.link; });
  if (link != listed->end()) return fmt::format("holds the symbolic link {}", log::untrusted(link->name, 256));
  return {};
}

}  // namespace

EditorDirs editor_dirs(const fs::path& root) {
  const fs::path editor = root / "editor";
  return EditorDirs{editor / "maps", editor / "autosave"};
}

void sweep_editor_leftovers(const EditorDirs& dirs) {
  for (const fs::path& folder : {dirs.maps, dirs.autosave}) {
    // Either folder may be a link to a folder elsewhere (the player moved it): swept there.
    const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
    if (!there || there->kind != files::Kind::folder) continue;
    const files::Result<std::size_t> swept = files::try_sweep_staging_in(folder);
    if (!swept) VLK_LOG_WARN("editor.io", "the leftovers of interrupted writes in {} stay: {}", log::path_str(folder),
                             swept.error().what());
  }
}

std::string folder_name(std::string_view name) {
  std::string out;
  for (const char c : formats::ascii_spelling(name, formats::LetterCase::lower)) {
    if (ascii_alnum(static_cast<unsigned char>(c))) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? std::string("map") : out;
}

fs::path Autosaver::named_folder(const Document& doc) const {
  return dir_ / folder_name(formats::game_name_to_utf8(doc.name()));
}

fs::path Autosaver::folder_for(const Document& doc) const {
  const fs::path named = named_folder(doc);
  fs::path folder = named;
  // "_" is never part of a folder name that folder_name makes: no other map's autosave lies there.
  for (int n = 2; n <= kFreeNameTries && !refusal(folder).empty(); ++n) {
    folder = named;
    folder += fmt::format("_{}", n);
  }
  return folder;
}

std::optional<fs::path> Autosaver::find(const Document& doc) const {
  std::vector<fs::path> folders{named_folder(doc)};
  if (fs::path chosen = folder_for(doc); chosen != folders.front()) folders.push_back(chosen);
  // The earlier release's name, unless a name without umlauts gave both the same folder.
  if (fs::path earlier = dir_ / folder_name(doc.name()); earlier != folders.front()) folders.push_back(earlier);
  for (const fs::path& folder : folders) {
    // (Asked in every frame of the Open dialog: the refusals are debug lines.)
    if (const std::string why = refusal(folder); !why.empty()) {
      VLK_LOG_DEBUG("editor.io", "{} {}: not offered as an autosave", log::path_str(folder), why);
      continue;
    }
    const files::Result<files::PathInfo> av = files::try_look_at(folder / "AV.DAT");
    if (av && av->kind == files::Kind::regular) return folder;
  }
  return std::nullopt;
}

bool Autosaver::save_now(Document& doc) {
  if (doc.state_hash() == last_hash_) return true;
  const fs::path folder = folder_for(doc);
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("Autosaver::save_now", "folder={} hash={}", folder_text, doc.state_hash());
  const std::string name = log::untrusted(formats::game_name_to_utf8(doc.name()), 64);
  if (const fs::path named = named_folder(doc); folder != named) {
    VLK_LOG_WARN("editor.io", "{} {}: the autosave of '{}' goes to {} beside it", log::path_str(named),
                 refusal(named), name, folder_text);
  }
  // The map's files and the journal replace the earlier autosave together: a failed write keeps
  // the earlier one whole, and never pairs its files with a newer journal.
  save::FolderWrite how;
  how.extra = [&doc](const fs::path& staging) {
    files::write_file(staging / std::string(kJournalFileName), doc.journal().to_jsonl(), files::Links::refuse);
  };
  const save::IoReport report = doc.write_copy(folder, how);
  if (!report.ok()) {
    VLK_LOG_WARN("editor.io", "autosave to {} failed: {}", folder_text, log::untrusted(report.summary(), 512));
    return false;
  }
  last_hash_ = doc.state_hash();
  VLK_LOG_INFO("editor.io", "autosaved '{}' to {}", name, folder_text);
  return true;
}

bool Autosaver::maybe_save(Document& doc, Clock::time_point now) {
  if (!started_) {
    started_ = true;
    last_ = now;
    return false;
  }
  if (now - last_ < interval_) return false;
  if (!doc.dirty() || doc.state_hash() == last_hash_ || doc.in_transaction()) return false;
  last_ = now;
  return save_now(doc);
}

}  // namespace vlk::editor
