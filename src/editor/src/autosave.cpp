#include <vlk/editor/autosave.hpp>

#include <algorithm>
#include <system_error>
#include <vector>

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

}  // namespace

EditorDirs editor_dirs(const fs::path& root) {
  const fs::path editor = root / "editor";
  return EditorDirs{editor / "maps", editor / "autosave"};
}

void sweep_editor_leftovers(const EditorDirs& dirs) {
  for (const fs::path& folder : {dirs.maps, dirs.autosave}) {
    // Either folder may be a link to a folder elsewhere (the player moved it): swept there.
    const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
    if (there && there->kind == files::Kind::folder) (void)files::sweep_staging_in(folder);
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

fs::path Autosaver::folder_for(const Document& doc) const {
  return dir_ / folder_name(formats::game_name_to_utf8(doc.name()));
}

std::optional<fs::path> Autosaver::find(const Document& doc) const {
  std::vector<fs::path> folders{folder_for(doc)};
  // The earlier release's name, unless a name without umlauts gave both the same folder.
  if (fs::path earlier = dir_ / folder_name(doc.name()); earlier != folders.front()) folders.push_back(earlier);
  for (const fs::path& folder : folders) {
    // The autosave folder is the editor's own: an autosave is a folder that it wrote, never a
    // link (which could lead to any folder of the player's), and nothing in it is a link. (Asked
    // in every frame of the Open dialog: the refusals are debug lines.)
    const files::Result<files::PathInfo> there = files::try_look_at(folder);
    if (!there || there->kind != files::Kind::folder) {
      if (!there) {
        VLK_LOG_DEBUG("editor.io", "not offered as an autosave: {}", there.error().what());
      } else if (there->kind == files::Kind::link) {
        VLK_LOG_DEBUG("editor.io", "{} is a symbolic link: not offered as an autosave", log::path_str(folder));
      }
      continue;
    }
    const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(folder);
    if (!listed) {
      VLK_LOG_DEBUG("editor.io", "not offered as an autosave: {}", listed.error().what());
      continue;
    }
    const std::vector<files::Entry>& entries = *listed;
    const auto link = std::find_if(entries.begin(), entries.end(), [](const files::Entry& e) { return e.link; });
    if (link != entries.end()) {
      VLK_LOG_DEBUG("editor.io", "{}: {} is a symbolic link: not offered as an autosave", log::path_str(folder),
                   log::untrusted(link->name, 256));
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
  VLK_LOG_INFO("editor.io", "autosaved '{}' to {}", log::untrusted(formats::game_name_to_utf8(doc.name()), 64),
               folder_text);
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
