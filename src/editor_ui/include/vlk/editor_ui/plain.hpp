#pragma once
// Plain German or English sentences for what the editor's model says in technical terms: ground
// surfaces, cell kinds, refusals of edit commands and one-line cell descriptions.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/editor/ground.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/save/save_set.hpp>

namespace vlk::editor_ui {

std::string surface_label(editor::Surface surface, Lang lang);
std::string surface_hint(editor::Surface surface, Lang lang);
// The stage is clamped to 0..3.
std::string forest_stage_label(std::int32_t stage, Lang lang);
std::string cell_kind_label(editor::CellKind kind, Lang lang);

// Why an edit command was refused; empty for a command that ran.
std::string plain_refusal(const editor::Result& result, Lang lang);
// Why ground cannot be painted on a cell; empty for no refusal.
std::string surface_refusal_text(editor::SurfaceRefusal refusal, const editor::CellInfo& cell,
                                 Lang lang);
// An amount of the game's money as the game shows it: the stored value counts tens of DM, so it is
// shown times ten, in DM, with thousands separators ("125,000,000 DM", "125.000.000 DM").
std::string money_text(std::int64_t units, Lang lang);
// Why the scenario tool's remake-only options cannot be applied (a start cash out of range, a
// start date the game refuses), with the technical reason in expert mode; nothing when they can.
std::optional<std::string> scenario_options_refusal(const editor::ScenarioOptions& options, Lang lang, bool expert);
// A note of an export (advice that did not stop it) in the editor's language; a note this does
// not know is shown as the model wrote it.
std::string export_note_text(std::string_view note, Lang lang);
// The plain text, followed by " [technical]" in expert mode when that adds something.
std::string with_detail(std::string_view plain, std::string_view technical, bool expert);
// Why a map could not be opened or saved, as the editor says it. The folder, the file and the
// system's reason are data shown as they are; the reader's or writer's own (English) text is only
// shown in expert mode.
enum class FileFailure : std::uint8_t {
  not_found = 0,       // nothing under the path
  not_a_map = 1,       // a folder without the file that makes a map or save, or no folder at all
  unreadable = 2,      // the file that makes the map cannot be read
  no_package_map = 3,  // a mod package without a map
  write_failed = 4,
  other = 5,  // anything else the reader refused (a damaged package, say)
};
struct FileProblem {
  FileFailure kind = FileFailure::other;
  std::string path;       // the folder or package
  std::string file;       // the file concerned; empty for the folder itself
  std::string reason;     // the system's reason; empty when it gave none
  std::string technical;  // the reader's or writer's text
  std::string on_disk;    // after a failed write: what the folder holds (the writer's words)
};
// "{path}: {sentence}[: {file}][: {reason}][; {on_disk}]", the technical text in brackets in
// expert mode.
std::string file_problem_text(const FileProblem& problem, Lang lang, bool expert);
// What went wrong opening the folder `path` (not a package), from the report the reading left
// behind and the text of the error it threw.
FileProblem open_problem(const std::filesystem::path& path, const save::IoReport& report, std::string technical);
// What went wrong writing into `path`, from the writer's report (its first issue).
FileProblem save_problem(const std::filesystem::path& path, const save::IoReport& report);

// One line: kind, forest stage, level, slope, owner and track levels of the cell.
std::string describe_cell_text(const editor::CellInfo& cell, bool owned_by_player, Lang lang);

}  // namespace vlk::editor_ui
