#include <vlk/editor/autosave.hpp>

#include <fstream>

#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>

namespace vlk::editor {

namespace {

namespace fs = std::filesystem;

bool ascii_alnum(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Writes the whole text in binary mode over any earlier file; false when that fails.
bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

EditorDirs editor_dirs(const fs::path& root) {
  const fs::path editor = root / "editor";
  return EditorDirs{editor / "maps", editor / "autosave"};
}

std::string folder_name(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (ascii_alnum(c)) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? std::string("map") : out;
}

fs::path Autosaver::folder_for(const Document& doc) const { return dir_ / folder_name(doc.name()); }

bool Autosaver::save_now(Document& doc) {
  if (doc.state_hash() == last_hash_) return true;
  const fs::path folder = folder_for(doc);
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("Autosaver::save_now", "folder={} hash={}", folder_text, doc.state_hash());
  const save::IoReport report = doc.write_copy(folder);
  if (!report.ok()) {
    VLK_LOG_WARN("editor.io", "autosave to {} failed: {}", folder_text, log::untrusted(report.summary(), 512));
    return false;
  }
  const fs::path journal = folder / std::string(kJournalFileName);
  if (!write_text(journal, doc.journal().to_jsonl())) {
    VLK_LOG_WARN("editor.io", "autosave: cannot write {}", log::path_str(journal));
    return false;
  }
  last_hash_ = doc.state_hash();
  VLK_LOG_INFO("editor.io", "autosaved '{}' to {}", log::untrusted(doc.name(), 64), folder_text);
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
