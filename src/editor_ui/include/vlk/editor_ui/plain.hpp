#pragma once
// Plain German or English sentences for what the editor's model says in technical terms: ground
// surfaces, cell kinds, refusals of edit commands and one-line cell descriptions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/editor/ground.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/editor_ui/texts.hpp>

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
// Why the scenario tool's remake-only options cannot be applied (a start cash out of range, a
// start date the game refuses), with the technical reason in expert mode; nothing when they can.
std::optional<std::string> scenario_options_refusal(const editor::ScenarioOptions& options, Lang lang, bool expert);
// The plain text, followed by " [technical]" in expert mode when that adds something.
std::string with_detail(std::string_view plain, std::string_view technical, bool expert);
// One line: kind, forest stage, level, slope, owner and track levels of the cell.
std::string describe_cell_text(const editor::CellInfo& cell, bool owned_by_player, Lang lang);

}  // namespace vlk::editor_ui
