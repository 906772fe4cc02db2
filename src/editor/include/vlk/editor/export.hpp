#pragma once
// The exports of an edited map: the target guard that every export asks before it writes, the
// result and option records all exports share, and the two exports in the game's own format, a
// MAPnn map folder and a scenario save (the start of a new game on the map).
//
// No export throws for a refusal: it returns an ExportResult with `ok` false and a one-line
// message that begins with the export's name, and logs it in "editor.export". A refusal before
// the write leaves the target untouched; the document is never changed.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::editor {

struct ExportOptions {
  ValidateOptions validate;  // handed to the validator
  bool overwrite = false;    // the user confirmed overwriting (the command line's --force)
  // How long the write waits while another program writes into the target (the editor's window
  // waits for none: it refuses at once and stays answering).
  std::chrono::milliseconds wait = std::chrono::seconds(10);
};

struct ExportResult {
  bool ok = false;                 // written, and the written target passed its check
  std::string message;             // the success line or the refusal
  std::vector<Finding> blocking;   // the findings that stopped the export
  std::vector<std::string> notes;  // advice that did not stop it, in the order produced
  std::filesystem::path written;   // the folder or file written; empty when nothing was
  std::string files_hash;          // the editor's hash of the written file set; empty likewise
};

// Whether an export may write `target`: nothing below the game media (a component "original"
// followed by "cd" or "floppy", links of the existing part resolved), never through a target
// that is itself a symbolic link, never a folder holding a map the editor did not write
// (holds_foreign_map), and an existing non-empty folder or a file only with `overwrite` (a file
// only when it is a .zip). The refusal text names the target as the caller passed it; nothing
// when it may be written. A pure check: it changes nothing and never throws.
std::optional<std::string> check_export_target(const std::filesystem::path& target, bool overwrite);

// Whether the folder holds a map that the editor did not write (one of the game's own, a map
// folder copied from a CD): an AV.DAT in any letter case, as the reader of sets finds it, without
// the editor's mark in its sidecar. Such a folder is never written, not even with overwrite. A
// sidecar that is there but cannot be read carries no mark: with `unreadable` given, why goes
// there for the caller's own warning, else the export guard's warning is logged.
bool holds_foreign_map(const std::filesystem::path& folder, std::string* unreadable = nullptr);

// Writes the map as a map folder: the 13 map files, the marker MAP and the sidecar. Refused while
// the validator reports errors, for a target the guard refuses and for a map using the unlimited
// catalogue. The files are written into the target among its other entries, which stay but for
// a save's CI.DAT, CE.DAT, CJ.DAT and SAV and a sidecar the map does not have (save::entry_role);
// a refusal, or a failure before the files take their names, leaves the target as it was. The
// folder on disk is then checked by the folder rules; one that fails them is reported as
// written. Notes tell when the folder name is no slot MAP01..MAP10 of the map's profile, and when
// extra buses were dropped.
ExportResult export_map(Document& doc, const std::filesystem::path& folder, const ExportOptions& options);

// Writes a save folder (all 16 files, marker SAV) holding the start of a new game on the map, its
// scenario the map's profile (1..10), under `rules` and with the remake-only start cash and date.
// The target's other files stay (but a map's marker MAP), as for the map folder.
ExportResult export_scenario_save(Document& doc, const std::filesystem::path& folder, const ExportOptions& options,
                                  const sim::RuleOptions& rules);

// The slot folder of the game installed on a DOSBox drive C: KALOMBRA/T6/MAPnn (spelled in upper
// case; built for any number).
std::filesystem::path dosbox_slot_folder(const std::filesystem::path& drive_c, unsigned slot);

// Copies a map folder on disk into the slot 1..10 of the game installed on the DOSBox drive C:
// the 13 map files, then MAP and VELKOR.JSON when the source has them. Refused for another slot,
// a drive without KALOMBRA/T6, a map using the unlimited catalogue, a source failing the folder
// rules, a map the validator reports errors for (the check of the exports, with the default
// options), a link on the way below drive C and a slot the guard refuses (a map there that the
// editor did not write, always) or holding a folder under the name of a copied file. The copied
// files replace those of the slot, whose other files stay but for those that would make it read
// as a save or give it a sidecar the source does not have (save::entry_role); a failure before
// the files take their names leaves the slot as it was. A note tells when the map's profile
// differs from the slot, with which the game starts it.
ExportResult copy_to_dosbox(const std::filesystem::path& source, const std::filesystem::path& drive_c, unsigned slot,
                            bool overwrite, std::chrono::milliseconds wait = std::chrono::seconds(10));

// Pieces the exports share (also the package export and the DOSBox copy).
namespace detail {

// Every byte through the C library's tolower / toupper.
std::string lower(std::string_view text);
std::string upper(std::string_view text);
// The target or a link of its existing part lies in original/cd or original/floppy (any case).
bool below_game_media(const std::filesystem::path& target);
// The folder's VELKOR.JSON carries the editor's mark: a "map" object with "provenance". A sidecar
// that cannot be read carries none; `unreadable` as for holds_foreign_map.
bool editor_written(const std::filesystem::path& folder, std::string* unreadable = nullptr);

// A refusal: logged at warn level, `ok` false, all else empty.
ExportResult refused(std::string message);
// The validator's findings of severity error, in its order.
std::vector<Finding> blocking_findings(const Document& doc, ValidateOptions options);
// "{what} of '{name}' refused: the validator reports {n} error(s); fix them first (first: ...)".
ExportResult refused_by_validator(const Document& doc, std::vector<Finding> blocking, std::string_view what);
// The refusal of a set whose sidecar holds the unlimited cell catalogue, else nothing.
std::optional<ExportResult> refuse_unlimited(const save::SaveSet& set, std::string_view what);
// A failed write's report for a line that names the folder already: an issue of the folder
// itself without its name, else the report's summary.
std::string failure_text(const std::filesystem::path& folder, const save::IoReport& report);
// The map name of the document's AV.DAT in UTF-8.
std::string name_utf8(const Document& doc);
// check_export_target for a package, which also refuses a non-empty folder whose mod.json is
// missing or reads as no manifest, and one holding a symbolic link: a package ships the other
// files of its folder, so it is written only over an earlier package, never into a folder of the
// user's.
std::optional<std::string> check_package_target(const std::filesystem::path& target, bool overwrite);
// The part of the guard that needs no look into the folder: the game media, a link or a file in
// the target's place. The rest (a map the editor did not write, a folder that is not empty, for
// a package one that holds no package or holds a link) is `target_guard`, which the write asks
// under the folder's lock once stopped writes into it are finished. A sidecar that cannot be read
// for an I/O error refuses with that error and the file.
std::optional<std::string> check_target_place(const std::filesystem::path& target, bool overwrite);
// validate_folder with each of the game's files found as the reader of sets finds it (the exact
// name first, then in any letter case): the DOSBox copy's check of its source, whose files it
// copies under the names the game reads.
std::vector<Finding> validate_source_folder(const files::FolderRead& read);
std::function<std::optional<std::string>(const files::EntriesLook&)> target_guard(bool overwrite, bool package);
// MAP00..MAP99 in any case: the folder names of the original maps.
bool reserved_map_folder(std::string_view name);
}  // namespace detail
}  // namespace vlk::editor
