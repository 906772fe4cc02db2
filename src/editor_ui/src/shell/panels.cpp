// The editor shell's dock windows beside the map: the Tools window with its undo/redo toolbar,
// tool list, working level, brush and the active tool's panel; the Catalogue window; the
// Validation window over the shell's findings; the export dialog and the export operations; and
// the map picture kept up to date behind the windows.
#include <vlk/editor_ui/shell/shell.hpp>

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/core/log.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/fit.hpp>

namespace vlk::editor_ui {

// ---- validation ----

ValidationContext EditorShell::validation_context() {
  // The marker lines are rebuilt from markers_ on every call, so a context shows the markers as
  // they stood when it was made; after set_markers a new context is needed.
  marker_lines_.clear();
  for (const Marker& m : markers_) marker_lines_.push_back(MarkerLine{m.cell, m.text});
  ValidationContext ctx;
  // The document, findings, their hash, the fix cursor, selection, view and status go in by
  // address, so a context works on the shell's own state and must not outlive the shell. The
  // stroke flag and the language are values taken now, which is why callers build a fresh context
  // for each use instead of keeping one.
  ctx.doc = doc_.get();
  ctx.stroke_open = stroke_open_;
  ctx.lang = lang_;
  ctx.findings = &findings_;
  ctx.findings_hash = &findings_hash_;
  ctx.fix_cursor = &fix_cursor_;
  ctx.blocking = blocking_;
  ctx.markers = marker_lines_;
  ctx.selection = &selection_;
  ctx.view = &view_;
  ctx.status = &status_;
  return ctx;
}

// Refreshes the findings through a context that points at findings_ and findings_hash_, then
// compares the hash with the copy taken beforehand. The copy has to be a string of its own,
// because the refresh can overwrite findings_hash_ through the pointer. Only a changed hash leads
// to pruning the blocking list, so frames without a change skip that search.
const std::vector<editor::Finding>& EditorShell::findings() {
  ValidationContext ctx = validation_context();
  const std::string before = findings_hash_;
  const std::vector<editor::Finding>& out = refresh_findings(ctx);
  if (findings_hash_ != before) follow_blocking();
  return out;
}

void EditorShell::follow_blocking() {
  // The findings that refused the last export, as far as the map still has them: an edit that
  // mends one takes it off the count. Rules the live check does not run stay as they were.
  std::erase_if(blocking_, [this](const editor::Finding& b) {
    // A rule that find_rule does not know passes this test and is compared like the live ones, so
    // its entry stays only while an equal finding exists.
    const editor::RuleInfo* rule = editor::find_rule(b.rule);
    if (rule != nullptr && rule->needs_tables) return false;
    // Rule, cell and message must all agree. With three blocking entries of which one has no equal
    // in findings_, two remain; a finding whose message changed counts as gone too.
    return std::none_of(findings_.begin(), findings_.end(), [&b](const editor::Finding& f) {
      return f.rule == b.rule && f.x == b.x && f.y == b.y && f.message == b.message;
    });
  });
}

bool EditorShell::fix_next() {
  // This has to run before the context is built: it may erase entries from blocking_, and the
  // context takes blocking_ as it is at that moment.
  findings();
  ValidationContext ctx = validation_context();
  return fix_next_finding(ctx);
}

void EditorShell::ui_validation() {
  findings();
  ValidationContext ctx = validation_context();
  draw_validation_panel(ctx);
}

// ---- exports ----

ExportHost EditorShell::export_host() {
  // Builds the link between the shell and the free export functions. The callbacks capture this
  // and the document is a raw pointer, so a host is made for one export and dropped afterwards;
  // that also gives every export the current language, expert flag and folders.
  ExportHost host;
  host.doc = doc_.get();
  host.lang = lang_;
  host.expert = expert_;
  host.user_root = config_.user_root;
  host.dosbox_drive_c = config_.dosbox_drive_c;
  host.end_stroke = [this] { end_stroke(); };
  host.originals = [this]() -> const mods::OriginalFiles& { return originals(); };
  host.set_dosbox_drive_c = [this](const std::filesystem::path& folder) { set_dosbox_drive_c(folder); };
  host.set_status = [this](Str id, std::string_view detail) { set_status(id, detail); };
  // The export side has its own marker type; the texts are moved out of the list, which the
  // callback owns because it takes it by value.
  host.set_markers = [this](std::vector<ExportMarker> found) {
    std::vector<Marker> markers;
    markers.reserve(found.size());
    for (ExportMarker& m : found) markers.push_back(Marker{m.cell, std::move(m.text)});
    set_markers(std::move(markers));
  };
  // Passed by address so that an export can leave its refusing findings in the shell, where
  // follow_blocking later takes the mended ones off.
  host.blocking = &blocking_;
  return host;
}

bool EditorShell::export_map(const std::filesystem::path& target, bool overwrite) {
  ExportHost host = export_host();
  return export_map_folder(host, target, overwrite);
}

bool EditorShell::export_scenario_save(const std::filesystem::path& target, bool overwrite) {
  ExportHost host = export_host();
  // The namespace is needed: inside the class the plain name finds this member first, and the call
  // would not reach the free function.
  return editor_ui::export_scenario_save(host, target, overwrite);
}

bool EditorShell::export_package(const std::filesystem::path& target, const editor::PackageSettings& settings,
                                 bool overwrite) {
  ExportHost host = export_host();
  return export_mod_package(host, target, settings, overwrite);
}

bool EditorShell::copy_to_dosbox(std::uint32_t slot, bool overwrite) {
  ExportHost host = export_host();
  return copy_map_to_dosbox(host, slot, overwrite);
}

// ---- Tools window ----

void EditorShell::ui_toolbar() {
  // Asked afresh after each button: a click moves the history's position within this frame, and
  // the tooltip drawn after it names the step that the button would act on now.
  const auto idle = [this] { return doc_ != nullptr && !doc_->in_transaction() && !stroke_open_; };
  // The cursor counts the steps in effect: those before it can be undone, the one at it is the
  // next to redo. With 5 steps and the cursor at 3, undo names steps()[2], redo names steps()[3]
  // and the counter reads "3 / 5". The idle test comes first and so also guards against a missing
  // document.
  const auto can_undo = [&] { return idle() && doc_->history().cursor() > 0; };
  const auto can_redo = [&] { return idle() && doc_->history().cursor() < doc_->history().steps().size(); };

  const std::string undo_label = title(t(Str::edit_undo), "###tb_undo");
  ImGui::BeginDisabled(!can_undo());
  if (ImGui::Button(undo_label.c_str())) undo();
  ImGui::EndDisabled();
  // The flag lets a greyed button show its tooltip as well, which then says that there is nothing
  // to undo.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const std::string key = key_text(app::KeyAction::editor_undo);
    if (can_undo()) {
      const editor::History& history = doc_->history();
      const std::string step = step_label(history.steps()[history.cursor() - 1].label, lang_);
      ImGui::SetTooltip("%s: %s (%s)", t(Str::tip_undo), step.c_str(), key.c_str());
    } else {
      ImGui::SetTooltip("%s (%s)", t(Str::tip_undo_none), key.c_str());
    }
  }
  ImGui::SameLine();
  const std::string redo_label = title(t(Str::edit_redo), "###tb_redo");
  // Evaluated after the undo button has been handled, so a step undone in this frame can be redone
  // without waiting for the next one.
  ImGui::BeginDisabled(!can_redo());
  if (ImGui::Button(redo_label.c_str())) redo();
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const std::string key = key_text(app::KeyAction::editor_redo);
    if (can_redo()) {
      const editor::History& history = doc_->history();
      const std::string step = step_label(history.steps()[history.cursor()].label, lang_);
      ImGui::SetTooltip("%s: %s (%s)", t(Str::tip_redo), step.c_str(), key.c_str());
    } else {
      ImGui::SetTooltip("%s (%s)", t(Str::tip_redo_none), key.c_str());
    }
  }
  if (doc_ != nullptr) {
    const editor::History& history = doc_->history();
    ImGui::TextDisabled("%zu / %zu %s", history.cursor(), history.steps().size(), t(Str::history_count));
  }
  ImGui::Separator();
}

void EditorShell::ui_tools() {
  const std::string label = title(t(Str::panel_tools), "###tools");
  // Begin returns false for a collapsed or fully hidden window, and ImGui still requires the
  // matching End.
  if (!ImGui::Begin(label.c_str(), nullptr, 0)) {
    ImGui::End();
    return;
  }
  ui_toolbar();

  for (const ToolInfo& info : tools()) {
    const std::string line = fmt::format("{} ({})##tool{}", t(info.name), info.key, static_cast<int>(info.tool));
    if (ImGui::Selectable(line.c_str(), tool_ == info.tool, info.available ? 0 : ImGuiSelectableFlags_Disabled))
      set_tool(info.tool);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", tool_tooltip(info.tool).c_str());
  }
  ImGui::Separator();

  if (uses_working_level(tool_)) {
    bool surface = !working_level_.has_value();
    // An empty working level means the surface. Unticking the box needs some level to start from
    // and takes 3; ticking it drops the level, and the slider below goes with it.
    if (fit_checkbox(t(Str::level_surface), &surface)) set_working_level(surface ? std::nullopt : std::optional(3));
    if (working_level_) {
      int level = *working_level_;
      if (ImGui::SliderInt(fit_label(t(Str::working_level)).c_str(), &level, 0, 15, "%d")) set_working_level(level);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", level_tooltip().c_str());
    }
  }
  if (uses_brush()) {
    int size = brush_;
    if (ImGui::SliderInt(fit_label(t(Str::brush_size)).c_str(), &size, 1, 9, "%d")) set_brush(size);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", brush_tooltip().c_str());
  }

  // The strictness is kept in the transport panel's settings, yet the building and tower panels
  // follow it too.
  const editor::Strictness strictness = transport_.settings().strictness;
  switch (tool_) {
    case Tool::building:
      if (doc_ != nullptr) {
        ImGui::Separator();
        catalogue_.draw_buildings(*doc_, lang_, strictness, thumbs_.get(), expert_);
      }
      break;
    case Tool::ground:
      if (doc_ != nullptr) {
        ImGui::Separator();
        catalogue_.draw_ground(*doc_, lang_, thumbs_.get(), expert_);
      }
      break;
    case Tool::height:
      ImGui::TextWrapped("%s", t(Str::tool_height_hint));
      terrain_.ui_panel(lang_, expert_);
      break;
    case Tool::tower: {
      // Applied before the key is formed, so that a setting changed by the rules is already part
      // of the key and leads to a new preview.
      if (doc_ != nullptr) tower_.apply_rules(doc_->city(), strictness);
      // With no cell under the cursor the preview uses the fixed cell (10, 46), so the panel can
      // still show a tower.
      const render::Point cell = cursor_.value_or(render::Point{10, 46});
      const std::array<std::int32_t, 4> key{tower_.settings().sprite, tower_.ma(), cell.x, cell.y};
      if (key != tower_key_) {
        tower_key_ = key;
        // A preview that cannot be drawn shows no parts; the key keeps it from being tried again
        // before the tower or the cell changes.
        try {
          tower_parts_ = tower_draw_ ? preview_tower(*renderer_, tower_.settings().sprite, tower_.ma(), cell.x, cell.y,
                                                     tower_draw_)
                                     : preview_tower(*renderer_, tower_.settings().sprite, tower_.ma(), cell.x, cell.y);
        } catch (const std::exception& e) {
          tower_parts_.clear();
          VLK_LOG_ERROR("editor.ui", "tower preview failed: {}", log::untrusted(e.what(), 300));
        }
      }
      tower_.ui_panel(lang_, tower_parts_, thumbs_.get(), expert_);
      break;
    }
    case Tool::rail:
    case Tool::road:
    case Tool::station:
    case Tool::demolish:
      // The four tools share one panel, told apart by tool_. It returns a command only in some
      // frames; an empty result runs nothing.
      if (const auto command = transport_.ui_panel(tool_, lang_, doc_.get(), thumbs_.get(), expert_))
        run_panel_command(*command, std::string(editor::name(*command)));
      break;
    case Tool::vehicle:
      if (const auto command = vehicle_.ui_panel(lang_, doc_.get()))
        run_panel_command(*command, std::string(editor::name(*command)));
      break;
    case Tool::super_project:
      if (const auto command = super_project_.ui_panel(lang_, doc_.get(), expert_, thumbs_.get()))
        run_panel_command(*command, std::string(editor::name(*command)));
      break;
    case Tool::scenario: {
      const render::Camera& cam = view_.camera();
      if (const auto edit = scenario_.ui_panel(lang_, doc_.get(), render::Point{cam.cell_x, cam.cell_y}, expert_))
        apply_scenario(*edit);
      break;
    }
    default: break;
  }
  ImGui::End();
}

// ---- Catalogue window ----

void EditorShell::ui_catalogue() {
  if (!expert_) return;
  if (focus_catalogue_) {
    // Has to come before Begin, as it applies to the next window. Clearing the flag makes the
    // focus a single event; outside expert mode the request stays pending.
    ImGui::SetNextWindowFocus();
    focus_catalogue_ = false;
  }
  const std::string label = title(t(Str::panel_catalogue), "###catalogue");
  // Begin stands first in the condition so that it runs even without a document, matching the End
  // below, which is reached on both paths.
  if (ImGui::Begin(label.c_str(), nullptr, 0) && doc_ != nullptr) {
    const std::optional<std::vector<render::Point>> found = catalogue_.draw(*doc_, res_.maps, lang_);
    if (const std::optional<bool> on = catalogue_.take_unlimited_request()) {
      const editor::Result result = doc_->set_unlimited_catalogue(*on);
      if (!result.ok())
        set_status(Str::status_refused, refusal(result));
      else
        status_ = t(*on ? Str::unlimited_on : Str::unlimited_off);
    }
    // No value means no search result this frame and leaves the markers alone. An empty list is a
    // result: it reports 0 cells and replaces the old markers with none.
    if (found) {
      std::vector<Marker> markers;
      markers.reserve(found->size());
      for (const render::Point c : *found) markers.push_back(Marker{c, fmt::format("({}, {})", c.x, c.y)});
      status_ = fmt::format("{}: {}", t(Str::cells_found), found->size());
      set_markers(std::move(markers));
    }
  }
  ImGui::End();
}

// ---- map picture ----

void EditorShell::draw_picture() {
  if (doc_ == nullptr) {
    // Without a document the canvas is cleared once, and later calls leave it as it is until
    // something marks the picture dirty again.
    if (picture_dirty_) {
      canvas_.fill(0);
      picture_dirty_ = false;
    }
    return;
  }
  // The map data is rebuilt only when the document's state hash differs from the one last drawn.
  // Moving the camera keeps the data and redraws through the viewport comparison below.
  if (!map_ || drawn_hash_ != doc_->state_hash()) {
    map_ = map_data(*doc_);
    drawn_hash_ = doc_->state_hash();
    picture_dirty_ = true;
  }
  const render::MapViewport vp = view_.viewport();
  if (!picture_dirty_ && vp == drawn_view_) return;
  const render::Camera& cam = view_.camera();
  VLK_LOG_SCOPE("EditorShell::render_map", "camera=({}, {}) zoom={} D={} rotated={}", cam.cell_x, cam.cell_y,
                view_.zoom(), view_.deepest_level(), view_.rotated());
  canvas_.fill(0);
  draw_map_picture(*renderer_, canvas_, *map_, vp, view_state_);
  picture_dirty_ = false;
  drawn_view_ = vp;
  ++pictures_drawn_;
}

void EditorShell::render_map() {
  // The order matters: draw_picture may return early and keep last frame's canvas, so the ghost is
  // lifted off first and painted again only after the picture and the ghost itself are up to date.
  ghost_->lift(canvas_);
  draw_picture();
  update_ghost();
  ghost_->paint(canvas_);
}

}  // namespace vlk::editor_ui
