#pragma once
// The validation panel: the map validator's findings on the open document, kept up to date while
// the user edits (the validator runs again only after the document changed, and not while a
// stroke is open), the counts by severity, a button that steps through the findings that have a
// cell, the findings grouped by severity, the findings that refused the last export and the map
// markers. The panel owns none of this state: the editor shell hands in its fields.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include <vlk/editor/document.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/editor_ui/view.hpp>
#include <vlk/render/picking.hpp>

namespace vlk::editor_ui {

// The text colour of a finding: red errors, amber warnings, blue notes.
ImVec4 severity_colour(editor::Severity severity) noexcept;

// A map marker as the panel lists it.
struct MarkerLine {
  render::Point cell{};
  std::string_view text;
};

// What the panel reads and changes; the pointers are never null and outlive the call.
struct ValidationContext {
  const editor::Document* doc = nullptr;  // null: no document open
  bool stroke_open = false;
  Lang lang = Lang::en;
  std::vector<editor::Finding>* findings = nullptr;  // the last validator run
  std::string* findings_hash = nullptr;              // the document hash of that run
  std::size_t* fix_cursor = nullptr;                 // where the next jump continues
  std::span<const editor::Finding> blocking;         // the findings that refused the last export
  std::span<const MarkerLine> markers;
  std::optional<render::Point>* selection = nullptr;
  MapView* view = nullptr;
  std::string* status = nullptr;
};

// Runs the validator when the document changed since its last run, unless a stroke is open and
// findings of an earlier state exist; without a document the findings and their hash are emptied.
const std::vector<editor::Finding>& refresh_findings(ValidationContext& ctx);

// Selects the cell of the next finding that has one (errors first, then warnings, then notes),
// centres the map on it and puts "[rule] message" on the status line. False, changing nothing,
// when no finding has a cell.
bool fix_next_finding(ValidationContext& ctx);

// The title of the window: the panel's name, with a document " (errors|warnings|notes)", and the
// fixed id "###validation". Brings the findings up to date.
std::string validation_title(ValidationContext& ctx);

// The Validation window, drawn once per frame.
void draw_validation_panel(ValidationContext& ctx);

}  // namespace vlk::editor_ui
