#pragma once
// The map editor's own folders below the user's editor root (maps it saves, automatic saves), the
// rule that turns a map name into a folder name, and the autosaver, which writes a copy of the
// open document with its edit journal and the record of the map it belongs to into the autosave
// folder at a fixed interval while the document has unsaved changes.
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
// The file in every autosave that names the map the autosave belongs to (AutosaveOwner).
inline constexpr std::string_view kAutosaveRecordFileName = "AUTOSAVE.JSON";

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

// The map an autosave belongs to. A map with a folder (opened from it, or saved into it last)
// is that folder; a map without one (a new blank map, a package's map, a cleared copy) is an id
// made when the map is made, which no other map of this run or any other run has.
struct AutosaveOwner {
  std::filesystem::path folder;  // absolute; empty for a map without a folder
  std::string blank_id;          // for a map without a folder: "<process stamp>-<count>"

  static AutosaveOwner of_folder(const std::filesystem::path& folder);
  // A fresh id: this process's stamp (files::ProcessStamp) and a count within the process.
  static AutosaveOwner new_blank();
  bool operator==(const AutosaveOwner&) const = default;
};

// What an autosave's record says: the map the autosave belongs to and, for a map with a folder,
// the state that folder held when the autosave continued from it (empty when the autosave is
// newer than the map's last save: a new map's autosave followed it into its first save).
struct AutosaveRecord {
  AutosaveOwner owner;
  std::string saved_sha256;
};

// The record of the autosave in `folder`; none when the folder holds no autosave with a record
// that names a map (an earlier release's, one that cannot be read).
std::optional<AutosaveRecord> read_autosave_record(const std::filesystem::path& folder);

class Autosaver {
 public:
  using Clock = std::chrono::steady_clock;

  Autosaver(std::filesystem::path dir, std::int64_t interval_seconds)
      : dir_(std::move(dir)), interval_(interval_seconds) {}

  // The autosave folder joined with the folder name of the document's map name.
  std::filesystem::path named_folder(const Document& doc) const;
  // Where the autosave of the owner's map is written: the first of `named_folder`, "<name>_2",
  // "<name>_3" and so on that holds the owner's autosave (its record names the owner, or it is
  // the owner's own folder: an autosave without a record, opened as a map of its own). Else, for
  // a map with a folder, the first one that holds an autosave of an earlier release (no record:
  // it was that name's); else the first one that holds no autosave, or one that can never be
  // offered again (of a blank map whose process has ended). A link (never written through),
  // anything else than a folder and a folder with a link among its files are passed by, and so
  // is the autosave of any other map.
  std::filesystem::path folder_for(const Document& doc, const AutosaveOwner& owner) const;
  // The folder whose autosave the owner's map is offered: among the editor's own folders of the
  // name (no link, none among its files) the one holding the owner's autosave, when it is newer
  // than the map's last save: for a map with a folder, the autosave continued from the state
  // that the document was last opened or saved in (Document::saved_hash), so a later save of
  // the map makes it old. For a map with a folder an autosave of an earlier release counts too,
  // when its AV.DAT is not older than the map folder's: the one under the name, else the one
  // under the name earlier releases made from the name's bytes in the game's code page (Ä, Ö,
  // Ü and ß lie on the codes of f, g, h and i, so MÜNCHEN was "mhnchen"). None otherwise.
  std::optional<std::filesystem::path> find(const Document& doc, const AutosaveOwner& owner) const;
  // Writes the document's files, journal and record for the owner unless this state of this
  // owner's map is autosaved already; whether the folder holds the current state afterwards.
  // Failures are logged, never thrown, and retried. It never waits for another program writing
  // into the folder: that round is skipped, with a log line.
  bool save_now(Document& doc, const AutosaveOwner& owner);
  // A map without a folder (`blank`) saved into the folder of `saved` for the first time: its
  // autosave, where `folder_for` finds it, becomes that map folder's. Its record names the folder
  // from now on, with no saved state (the autosave is older than the save, so it is not offered),
  // and the map's next autosave goes into the same folder. Failures are logged, never thrown.
  void hand_over(const Document& doc, const AutosaveOwner& blank, const AutosaveOwner& saved);
  // The first call starts the interval and writes nothing. Later calls write once the interval
  // has passed, the document is dirty, its state not yet autosaved and no transaction open.
  bool maybe_save(Document& doc, const AutosaveOwner& owner, Clock::time_point now);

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
  AutosaveOwner last_owner_;
};

}  // namespace vlk::editor
