/*
 * Turns the cell under the mouse and the panel's choices into a preview or into editor commands
 * for one of two rail projects. Both paths first map the cell to a pick point; without one they
 * give an empty result, so a click there places nothing. The choices live in settings_, which the
 * panel writes and the other two paths read. The document is only read here: changes leave as
 * commands for the caller to run. Pick points and stored records hold the row minus 6, while
 * commands and shown text use the plain map row.
 */
#include <vlk/editor_ui/tools/super_project.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/editor/document.hpp>
#include <vlk/editor/super_project.hpp>
#include <vlk/editor/super_project_commands.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/fit.hpp>
#include <vlk/editor_ui/picture_list.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/super_projects.hpp>

namespace vlk::editor_ui {

namespace tt::super_project {

inline constexpr UiText kHint{
    "Linke Taste: das Projekt auf der Linie durch die Zelle setzen (Start am Rand des Dialog-Plans, wie im Spiel). "
    "Rechte Taste: das Projekt entfernen. Die Strecke entsteht mit dem Bauschritt des Spiels.",
    "Left button: set the project on the line through the cell (start on the edge of the dialog's plan, as in the "
    "game). Right button: remove the project. The line is built with the game's build step."};
inline constexpr UiText kProject{"Projekt", "Project"};
inline constexpr UiText kHighSpeed{"Hochgeschwindigkeitsbahn", "High-speed rail"};
inline constexpr UiText kMaglev{"Schwebebahn", "Maglev"};
inline constexpr UiText kDirection{"Richtung", "Direction"};
inline constexpr UiText kStageSlider{"Stand (0 geplant, 1 im Bau, 2 fertig)", "Stage (0 picked, 1 building, 2 finished)"};
inline constexpr UiText kProgress{"Fortschritt", "Progress"};
// The index is the stage number itself, so the order must stay: stage_radios writes 2 for the
// third entry, the same value the expert slider gives for finished.
inline constexpr std::array<UiText, 3> kStates{{{"geplant", "planned"}, {"im Bau", "building"}, {"fertig", "finished"}}};
inline constexpr UiText kCellsBuilt{"Gebaute Zellen", "Cells built"};
inline constexpr UiText kSet{"Auf dieser Karte gesetzt.", "Set on this map."};
inline constexpr UiText kNotSet{"Auf dieser Karte noch nicht gesetzt.", "Not set on this map yet."};
inline constexpr UiText kTotal{"GESAMT", "TOTAL"};
inline constexpr UiText kToEdge{"Zellen bis zum Rand", "cells to the edge"};
inline constexpr UiText kBlocked{" (blockiert)", " (blocked)"};
inline constexpr UiText kRemove{"Projekt entfernen", "Remove project"};

}  // namespace tt::super_project

namespace {

const char* pick(const UiText& text, Lang lang) noexcept { return lang == Lang::de ? text.de : text.en; }

// Writes the index of the clicked button into state. A value outside 0 to 2 lights no button and
// is kept until a click.
void stage_radios(Lang lang, std::int32_t& state) {
  using namespace tt::super_project;
  ImGui::TextWrapped("%s", pick(kProgress, lang));
  for (std::size_t i = 0; i < kStates.size(); ++i) {
    same_line_if_fits(radio_width(pick(kStates[i], lang)));
    if (ImGui::RadioButton(pick(kStates[i], lang), state == static_cast<std::int32_t>(i))) {
      state = static_cast<std::int32_t>(i);
    }
  }
}

// The pick point (column, row - 6) of the line through the cell, or nothing.
std::optional<sim::transport::Cell> anchor(const editor::Document& doc, int flag, render::Point cell) {
  return sim::transport::pick_through_cell(doc.network().tables, flag, cell.x, cell.y);
}

// The document's record of a project; nothing for a project number other than 0 and 1.
const sim::SuperProject* record(const editor::Document& doc, int project) {
  // The check has to come before the cast, because -1 as a size_t would be a huge index. Callers
  // treat null as "no record".
  if (project < 0 || project > 1) return nullptr;
  return &doc.av().state.super_projects[static_cast<std::size_t>(project)];
}

}  // namespace

SuperProjectPreview SuperProjectTool::preview(const editor::Document& doc, render::Point cell) const {
  SuperProjectPreview out;
  const auto pick = anchor(doc, settings_.flag, cell);
  if (!pick) return out;
  // The pick row goes in unchanged here, without the 6 that click_commands adds.
  const sim::transport::PickPreview p =
      sim::transport::project_preview(doc.network(), settings_.project, settings_.flag, pick->x, pick->y);
  out.level = p.level;
  out.track_level = p.cell_level + 1;
  for (const sim::transport::PreviewCell& c : p.cells) {
    const render::Point at{c.x, c.y};
    // Each cell lands in exactly one list. Blocked is tested first, so a cell that is both blocked
    // and a stall counts as blocked.
    if (c.blocked_l || c.blocked_l1) {
      out.blocked.push_back(at);
    } else if (c.stall) {
      out.stall.push_back(at);
    } else {
      out.free.push_back(at);
    }
  }
  return out;
}

// Returns the commands for one click in the order they must run: none, one or two.
std::vector<editor::Command> SuperProjectTool::click_commands(const editor::Document& doc, render::Point cell,
                                                              bool remove) const {
  std::vector<editor::Command> out;
  // Removal looks neither at the cell nor at the record. It clears the chosen project wherever the
  // click falls, even when nothing is set.
  if (remove) {
    out.emplace_back(editor::ClearSuperProject{settings_.project});
    return out;
  }
  const auto pick = anchor(doc, settings_.flag, cell);
  if (!pick) return out;
  const sim::SuperProject* existing = record(doc, settings_.project);
  // A project already on the map is cleared first, so moving it gives two commands. In the reverse
  // order the clear would take away the project just set.
  if (existing != nullptr && existing->state != 0) out.emplace_back(editor::ClearSuperProject{settings_.project});
  // The pick row gets its 6 back: a pick at y = 40 becomes row 46. The cell count goes along at
  // every stage, though the panel offers it only for stage 1.
  out.emplace_back(editor::SetSuperProject{settings_.project, settings_.flag, pick->x, pick->y + 6, settings_.state,
                                           settings_.cells});
  return out;
}

// Writes the user's choices straight into settings_ and returns a command only when the remove
// button is pressed. doc may be null: the choices still work, but the part about the record is
// left out.
std::optional<editor::Command> SuperProjectTool::ui_panel(Lang lang, const editor::Document* doc, bool expert,
                                                         ThumbnailCache* cache) {
  using namespace tt::super_project;
  ImGui::TextWrapped("%s", pick(kHint, lang));
  ImGui::TextWrapped("%s", pick(kProject, lang));

  // The picture list needs the document's tables, so without a document the plain radio buttons
  // appear outside expert mode too.
  if (expert || doc == nullptr) {
    ImGui::RadioButton(pick(kHighSpeed, lang), &settings_.project, 0);
    same_line_if_fits(radio_width(pick(kMaglev, lang)));
    ImGui::RadioButton(pick(kMaglev, lang), &settings_.project, 1);
    ImGui::TextWrapped("%s", pick(kDirection, lang));
    ImGui::RadioButton("d = 3", &settings_.flag, 0);
    same_line_if_fits(radio_width("d = 5"));
    ImGui::RadioButton("d = 5", &settings_.flag, 1);
    if (expert) {
      // The string from fit_label is a temporary that lives until the call ends, so its c_str()
      // may be used in place but not kept.
      ImGui::SliderInt(fit_label(pick(kStageSlider, lang)).c_str(), &settings_.state, 0, 2, "%d");
    } else {
      stage_radios(lang, settings_.state);
    }
  } else {
    std::vector<Choice> projects = super_project_choices(doc->network().tables, lang);
    hide_numbers(projects);
    // The list works with positions, not project numbers: find_choice turns the setting into a
    // position, and value turns a picked position back. A negative result leaves the setting
    // alone.
    const int p = picture_list("projects", projects, find_choice(projects, settings_.project), cache);
    if (p >= 0) settings_.project = projects[static_cast<std::size_t>(p)].value;
    ImGui::TextWrapped("%s", pick(kDirection, lang));
    std::vector<Choice> directions = super_direction_choices(lang);
    hide_numbers(directions);
    const int d = picture_list("directions", directions, find_choice(directions, settings_.flag), nullptr);
    if (d >= 0) settings_.flag = directions[static_cast<std::size_t>(d)].value;
    stage_radios(lang, settings_.state);
  }
  if (settings_.state == 1) ImGui::SliderInt(fit_label(pick(kCellsBuilt, lang)).c_str(), &settings_.cells, 0, 256);

  // Looked up after the controls, so a project switched in this frame shows its own record at
  // once.
  const sim::SuperProject* rec = doc != nullptr ? record(*doc, settings_.project) : nullptr;
  if (rec == nullptr) return std::nullopt;
  if (expert) {
    ImGui::TextWrapped("%s", fmt::format("state {}  L {}  S ({}, {})  H ({}, {})", rec->state, rec->level, rec->px,
                                         rec->py + 6, rec->hx, rec->hy)
                                 .c_str());
  } else {
    ImGui::TextWrapped("%s", pick(rec->state != 0 ? kSet : kNotSet, lang));
  }
  const std::int64_t total = sim::transport::project_total(settings_.project, *rec, false, sim::Currency::dm);
  ImGui::TextWrapped("%s", fmt::format("{} {}", pick(kTotal, lang), money_text(total, lang)).c_str());
  // The distance uses the direction and start stored in the record, not those in settings_, so it
  // describes the line on the map and not the one about to be placed.
  if (rec->level > 0) {
    const editor::ProjectLine line =
        editor::project_line_cells(doc->network(), settings_.project, rec->flag, rec->px, rec->py + 6);
    ImGui::TextWrapped(
        "%s",
        fmt::format("{} {}{}", line.cells, pick(kToEdge, lang), line.blocked ? pick(kBlocked, lang) : "").c_str());
  }
  if (ImGui::Button(pick(kRemove, lang))) return editor::Command{editor::ClearSuperProject{settings_.project}};
  return std::nullopt;
}

}  // namespace vlk::editor_ui
