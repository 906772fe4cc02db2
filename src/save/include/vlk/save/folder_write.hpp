#pragma once
// A save set written into a folder that the user chose (an export, the editor's save), among
// whatever else the folder holds: the set's own files take their names, the few files that would
// make the folder read as another set go, and everything else stays as it is. Through the file
// layer's write_entries: a write stopped before its files take their names leaves the old set
// byte for byte; one stopped later is read as finished by every reader (files::FolderRead) and
// made so by the next write into the folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/save/save_set.hpp>

namespace vlk::save {

// What writing a set into a folder does with an entry at the top of the folder, by its name.
enum class EntryRole : std::uint8_t {
  written,  // one of the set's files under this very name: replaced
  removed,  // a file that would make the folder read as the other kind of set (CI.DAT, CE.DAT,
            // CJ.DAT and SAV beside a map; MAP beside a save), or a sidecar beside a set that has
            // none, in any letter case: removed when it is a regular file, kept as anything else
  kept,     // the user's: every other name, a name of the set in another letter case among them
};

// What a set puts into its folder besides its table files (13 for a map, 16 for a save).
struct SetNames {
  WriteKind kind = WriteKind::map_folder;
  bool marker = false;   // the kind's marker: SAV for a save, MAP for a map
  bool sidecar = false;  // VELKOR.JSON
};

// What writing `set` as `kind` puts into a folder: a save always gets SAV, a map MAP only when
// the set has it.
SetNames names_of(const SaveSet& set, WriteKind kind);

// The one rule of what a writer of map and save folders owns, for an entry of the folder's top.
EntryRole entry_role(std::string_view name, const SetNames& names);

// Whether `name`, in any letter case, is one that some set writes: a table file, SAV, MAP or
// VELKOR.JSON.
bool set_name(std::string_view name);

// Whether `name` is `wanted` (a name of the file table, a marker or the sidecar) as the reader of
// sets finds its files: ASCII letters compared without case.
bool names_file(std::string_view name, std::string_view wanted);

// A file to write, by its name at the folder's top.
struct NamedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// How a write into a folder goes beyond its files.
struct WriteOptions {
  // The writer's own look at the folder, made under the folder's lock once stopped writes are
  // finished (an export's guard): a refusal leaves the folder as it was.
  std::function<std::optional<std::string>(const files::EntriesLook&)> guard;
  // How long the write waits while another program writes into the folder.
  std::chrono::milliseconds wait = std::chrono::seconds(10);
  // Called once every file is in place, still under the folder's lock, with a read of the folder
  // the write went into (through its open folder, wherever its path now leads), or why it cannot
  // be read: an export's check of what it wrote (files::EntriesOptions::check).
  std::function<void(const files::Result<files::FolderRead>&)> check;
};

// Writes `files` into `folder` (made with its parents when missing) and removes the entries that
// entry_role gives as removed for `names` (regular files only), as the folder holds them under
// its lock. Refused with the folder as it was: a folder that is a link or no folder, a folder
// under a file's name, a name that cannot take the new file, the guard's refusal, another
// program writing into the folder past the wait (those two set `report.refused`). Failures go
// into `report` (each issue names the file and the system's reason, and says what is on disk:
// nothing changed, part of the new set in place, or all of it); nothing throws for I/O. True when
// every file took its name and the folder was synced.
bool write_set_files(const std::filesystem::path& folder, std::span<const NamedFile> files, const SetNames& names,
                     IoReport& report, const WriteOptions& options = {});

// The set written as `kind` into `folder`, with `extra` files beside its own (an autosave's
// journal), as write_set_files. A buffer whose size a caller changed refuses the write, with
// nothing written.
bool write_into_folder(const SaveSet& set, const std::filesystem::path& folder, WriteKind kind, IoReport& report,
                       std::span<const NamedFile> extra = {}, const WriteOptions& options = {});

}  // namespace vlk::save
