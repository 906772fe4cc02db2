#include <vlk/editor/autosave.hpp>

#include <system_error>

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

// The letters of the game's character set beyond ASCII that spell in ASCII as German writes
// them without them (Ä and ä as "ae", ß as "ss"), when `text` starts with one in UTF-8; else empty.
std::string_view umlaut_spelled(std::string_view text) noexcept {
  if (text.size() < 2 || static_cast<unsigned char>(text[0]) != 0xC3) return {};
  switch (static_cast<unsigned char>(text[1])) {
    case 0x84:
    case 0xA4: return "ae";
    case 0x96:
    case 0xB6: return "oe";
    case 0x9C:
    case 0xBC: return "ue";
    case 0x9F: return "ss";
    default: return {};
  }
}

}  // namespace

EditorDirs editor_dirs(const fs::path& root) {
  const fs::path editor = root / "editor";
  return EditorDirs{editor / "maps", editor / "autosave"};
}

void sweep_editor_leftovers(const EditorDirs& dirs) {
  for (const fs::path& folder : {dirs.maps, dirs.autosave}) {
    if (files::kind_at(folder) == files::Kind::folder) (void)files::sweep_staging_in(folder);
  }
}

std::string folder_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (ascii_alnum(c)) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
      continue;
    }
    if (const std::string_view spelled = umlaut_spelled(name.substr(i)); !spelled.empty()) {
      out += spelled;
      ++i;  // both bytes of the letter
      continue;
    }
    if (!out.empty() && out.back() != '-') out.push_back('-');
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? std::string("map") : out;
}

fs::path Autosaver::folder_for(const Document& doc) const {
  return dir_ / folder_name(formats::game_name_to_utf8(doc.name()));
}

std::optional<fs::path> Autosaver::find(const Document& doc) const {
  for (const fs::path& folder : {folder_for(doc), dir_ / folder_name(doc.name())}) {
    std::error_code ec;
    if (fs::is_regular_file(folder / "AV.DAT", ec) && !ec) return folder;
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
