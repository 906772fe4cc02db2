/*
 * Keeps a live list of the map's findings and draws it in a panel grouped by severity.
 * refresh_findings validates again only when the document's hash differs from the stored one; the
 * title, the panel and the jump to the next finding all go through it and so share one list.
 * Clicking a row or stepping with the button selects the finding's cell and centres the view on
 * it. The list, its hash and the step cursor live outside and are reached through
 * ValidationContext.
 */
#include <vlk/editor_ui/panels/validation.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/editor_ui/fit.hpp>

namespace vlk::editor_ui {
namespace {

// The order matters twice: it ranks the jumps in fix_next_finding, and draw_validation_panel
// indexes this array and the names below with the number of the severity. All three must stay in
// step.
constexpr std::array<editor::Severity, 3> kSeverities{editor::Severity::error, editor::Severity::warning,
                                                      editor::Severity::info};
constexpr std::array<Str, 3> kSeverityNames{Str::validation_error, Str::validation_warning, Str::validation_info};

const char* t(const ValidationContext& ctx, Str id) { return tr(id, ctx.lang); }

// True while the shown list belongs to an earlier state, as happens during an open stroke. Without
// a document nothing counts as stale.
bool stale(const ValidationContext& ctx) {
  return ctx.doc != nullptr && *ctx.findings_hash != ctx.doc->state_hash();
}

void select_cell(ValidationContext& ctx, render::Point cell) {
  *ctx.selection = cell;
  ctx.view->centre_on(cell);
}

}  // namespace

ImVec4 severity_colour(editor::Severity severity) noexcept {
  switch (severity) {
    case editor::Severity::error: return {1.0f, 0.35f, 0.3f, 1.0f};
    case editor::Severity::warning: return {1.0f, 0.8f, 0.3f, 1.0f};
    default: return {0.6f, 0.75f, 1.0f, 1.0f};
  }
}

const std::vector<editor::Finding>& refresh_findings(ValidationContext& ctx) {
  std::vector<editor::Finding>& findings = *ctx.findings;
  std::string& hash = *ctx.findings_hash;
  if (ctx.doc == nullptr) {
    findings.clear();
    hash.clear();
    return findings;
  }
  const std::string& now = ctx.doc->state_hash();
  // During a stroke the hash can change constantly, so the old list is kept until the stroke ends.
  // An empty hash means nothing has been checked yet, and then the check runs even during a
  // stroke.
  if (hash != now && (!ctx.stroke_open || hash.empty())) {
    findings = editor::validate(*ctx.doc, editor::ValidateOptions{.track_kinds = false});
    hash = now;
    // A cursor past the end of the new list starts again at the first jump; a smaller one keeps
    // its place.
    if (*ctx.fix_cursor >= findings.size()) *ctx.fix_cursor = 0;
    VLK_LOG_DEBUG("editor.validate", "live check: {} finding(s)", findings.size());
  }
  return findings;
}

bool fix_next_finding(ValidationContext& ctx) {
  const std::vector<editor::Finding>& findings = refresh_findings(ctx);
  std::vector<std::size_t> jumps;
  // One pass per severity puts errors before warnings and infos, keeping the list's order within
  // each. Findings without a cell are left out because there is nowhere to jump.
  for (const editor::Severity severity : kSeverities) {
    for (std::size_t i = 0; i < findings.size(); ++i) {
      if (findings[i].severity == severity && findings[i].has_cell()) jumps.push_back(i);
    }
  }
  if (jumps.empty()) return false;
  std::size_t& cursor = *ctx.fix_cursor;
  // The cursor counts jumps, and there may be fewer of those than findings, so it is wrapped
  // before use: with 3 jumps a cursor of 5 reads jump 2, and the next one is 0.
  const editor::Finding& f = findings[jumps[cursor % jumps.size()]];
  cursor = (cursor + 1) % jumps.size();
  select_cell(ctx, {f.x, f.y});
  *ctx.status = fmt::format("[{}] {}", f.rule, f.message);
  return true;
}

std::string validation_title(ValidationContext& ctx) {
  std::string title = t(ctx, Str::panel_validation);
  if (ctx.doc != nullptr) {
    const std::vector<editor::Finding>& findings = refresh_findings(ctx);
    title += fmt::format(" ({}|{}|{})", editor::count_severity(findings, editor::Severity::error),
                         editor::count_severity(findings, editor::Severity::warning),
                         editor::count_severity(findings, editor::Severity::info));
  }
  // The counts change while the user edits. The fixed identity after ### lets ImGui keep treating
  // it as the same window.
  return title + "###validation";
}

void draw_validation_panel(ValidationContext& ctx) {
  const std::string title = validation_title(ctx);
  if (!ImGui::Begin(title.c_str(), nullptr, 0)) {
    // ImGui requires End even when Begin reports a collapsed window.
    ImGui::End();
    return;
  }
  if (!ctx.blocking.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.35f, 0.3f, 1.0f));
    ImGui::TextWrapped("%s %zu", t(ctx, Str::validation_blocking),
                       editor::count_severity(ctx.blocking, editor::Severity::error));
    ImGui::PopStyleColor();
  }
  const std::vector<editor::Finding>& findings = refresh_findings(ctx);
  // Holds positions in findings, not copies, so they are valid only while the list is not rebuilt.
  // The refresh inside fix_next_finding leaves the list alone as long as the hash is the same.
  std::array<std::vector<std::size_t>, 3> groups;
  bool any_cell = false;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const auto s = static_cast<std::size_t>(findings[i].severity);
    if (s < groups.size()) groups[s].push_back(i);
    any_cell = any_cell || findings[i].has_cell();
  }

  // The counts and the button share a line as far as the panel is wide.
  for (std::size_t s = 0; s < groups.size(); ++s) {
    const std::string count = fmt::format("{} {}", t(ctx, kSeverityNames[s]), groups[s].size());
    if (s > 0) same_line_if_fits(ImGui::CalcTextSize(count.c_str()).x);
    ImGui::TextColored(severity_colour(kSeverities[s]), "%s", count.c_str());
  }
  ImGui::BeginDisabled(!any_cell);
  const std::string fix_label = std::string(t(ctx, Str::validation_fix_next)) + "###fixnext";
  same_line_if_fits(button_width(fix_label.c_str()));
  if (ImGui::Button(fix_label.c_str())) fix_next_finding(ctx);
  ImGui::EndDisabled();
  // A disabled button normally reports no hover; the flag lets the tip explain it even when there
  // is no cell to jump to.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", t(ctx, Str::validation_fix_next_tip));
  }

  // Staleness is tested first, because an empty list from an earlier state does not show that the
  // map has no findings now.
  const Str line = stale(ctx) ? Str::validation_stale
                   : findings.empty() ? Str::validation_none
                                      : Str::validation_group_tip;
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", t(ctx, line));
  ImGui::PopStyleColor();

  ImGui::BeginChild("##findings", ImVec2(0.0f, 0.0f), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
  // A copy, so a click on one row does not change which rows are highlighted further down in the
  // same frame.
  const std::optional<render::Point> selected = *ctx.selection;
  for (std::size_t s = 0; s < groups.size(); ++s) {
    if (groups[s].empty()) continue;
    const ImVec4 colour = severity_colour(kSeverities[s]);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The count is outside the identity, so a group stays open or closed when its number of
    // findings changes.
    const std::string header = fmt::format("{} ({})###sev{}", t(ctx, kSeverityNames[s]), groups[s].size(), s);
    const bool open = ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    if (open) {
      for (const std::size_t i : groups[s]) {
        const editor::Finding& f = findings[i];
        const std::string prefix = f.has_cell() ? fmt::format("({}, {})  ", f.x, f.y) : std::string();
        // The index makes rows with the same text distinct for ImGui.
        const std::string label = fmt::format("{}[{}] {}##f{}", prefix, f.rule, f.message, i);
        const bool is_selected = selected.has_value() && f.has_cell() && selected->x == f.x && selected->y == f.y;
        // A finding without a cell can be clicked but selects nothing; the tooltip below tells
        // why.
        if (ImGui::Selectable(label.c_str(), is_selected) && f.has_cell()) select_cell(ctx, {f.x, f.y});
        if (!f.has_cell() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(ctx, Str::validation_no_cell));
      }
    }
    ImGui::PopStyleColor();
  }
  // The markers are listed only while no blocking findings are present.
  if (ctx.blocking.empty()) {
    for (std::size_t m = 0; m < ctx.markers.size(); ++m) {
      const MarkerLine& marker = ctx.markers[m];
      const std::string label = fmt::format("({}, {})  {}##m{}", marker.cell.x, marker.cell.y, marker.text, m);
      const bool is_selected = selected.has_value() && *selected == marker.cell;
      if (ImGui::Selectable(label.c_str(), is_selected)) select_cell(ctx, marker.cell);
    }
  }
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace vlk::editor_ui
