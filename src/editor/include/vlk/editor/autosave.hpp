#pragma once
// The map editor's own folders below the user's editor root (maps it saves, automatic saves), the
// rule that turns a map name into a folder name, and the autosaver, which writes a copy of the
// open document with its edit journal into the autosave folder at a fixed interval while the
// document has unsaved changes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vlk::editor {

class Document;

// The journal file written next to every autosave.
inline constexpr std::string_view kJournalFileName = "JOURNAL.JSONL";

struct EditorDirs {
  std::filesystem::path maps;      // <root>/editor/maps
  std::filesystem::path autosave;  // <root>/editor/autosave
};

// Composes the folders of a user root; creates nothing.
EditorDirs editor_dirs(const std::filesystem::path& root);
// What writes that a kill or a crash stopped left in both folders (files::sweep_staging_in): run
// when the editor starts, so that nothing waits until the same map is written again.
void sweep_editor_leftovers(const EditorDirs& dirs);
// The folder name of a map name in UTF-8 (not the game text of its AV.DAT):
// lower-case ASCII letters and digits of the name, Ä, Ö, Ü and ß (either case) spelled ae, oe, ue
// and ss, every run of other bytes one hyphen, no hyphen at either end; "map" when nothing is
// left. Names that fold alike share a folder.
std::string folder_name(std::string_view name);

class Autosaver {
 public:
  using Clock = std::chrono::steady_clock;

  Autosaver(std::filesystem::path dir, std::int64_t interval_seconds)
      : dir_(std::move(dir)), interval_(interval_seconds) {}

  // The autosave folder joined with the folder name of the document's map name.
  std::filesystem::path named_folder(const Document& doc) const;
  // Where the document's autosave is written: `named_folder`, unless a link (never written
  // through), anything else than a folder or a folder with a link among its files is in its
  // place; then the first free name beside it, "<name>_2", "<name>_3" and so on.
  std::filesystem::path folder_for(const Document& doc) const;
  // The folder that holds an autosave of the document's map (its AV.DAT) and is the editor's own
  // (no link, none among its files): the one `named_folder` names, the one `folder_for` chose
  // beside it, else the one earlier releases wrote, whose name was made from the name's bytes in
  // the game's code page (Ä, Ö, Ü and ß lie on the codes of f, g, h and i, so MÜNCHEN was
  // "mhnchen"); none when none holds one.
  std::optional<std::filesystem::path> find(const Document& doc) const;
  // Writes the document's files and journal unless this state is autosaved already; whether the
  // folder holds the current state afterwards. Failures are logged, never thrown, and retried.
  bool save_now(Document& doc);
  // The first call starts the interval and writes nothing. Later calls write once the interval
  // has passed, the document is dirty, its state not yet autosaved and no transaction open.
  bool maybe_save(Document& doc, Clock::time_point now);

  const std::filesystem::path& dir() const noexcept { return dir_; }
  std::chrono::seconds interval() const noexcept { return interval_; }
  bool started() const noexcept { return started_; }
  Clock::time_point last() const noexcept { return last_; }
  const std::string& last_hash() const noexcept { return last_hash_; }

 private:
  std::filesystem::path dir_;
  std::chrono::seconds interval_;
  Clock::time_point last_{};
  bool started_ = false;
  std::string last_hash_;
};

}  // namespace vlk::editor
