// The editor shell's command layer: key presses, the actions they and the menus run, the main
// menu bar with the status area, keyboard polling and the key-help window.
#include <vlk/editor_ui/shell/shell.hpp>

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/core/log.hpp>

namespace vlk::editor_ui {
namespace {

// The editor key of an ImGui key; 0 for the keys the editor does not report.
std::uint16_t chord_key(ImGuiKey key) {
  // The range tests rely on consecutive key values on both sides: F7 becomes Chord::f5 + 2. Digits
  // and letters get their ASCII codes, letters in upper case whether or not Shift is down. F3 and
  // F4 fall through to 0, as do the arrow keys, which ui_shortcuts handles on its own.
  if (key == ImGuiKey_PageUp) return Chord::page_up;
  if (key == ImGuiKey_PageDown) return Chord::page_down;
  if (key == ImGuiKey_Escape) return Chord::escape;
  if (key >= ImGuiKey_0 && key <= ImGuiKey_9) return static_cast<std::uint16_t>('0' + (key - ImGuiKey_0));
  if (key >= ImGuiKey_A && key <= ImGuiKey_Z) return static_cast<std::uint16_t>('A' + (key - ImGuiKey_A));
  if (key == ImGuiKey_F1) return Chord::f1;
  if (key == ImGuiKey_F2) return Chord::f2;
  if (key >= ImGuiKey_F5 && key <= ImGuiKey_F9) return static_cast<std::uint16_t>(Chord::f5 + (key - ImGuiKey_F5));
  if (key == ImGuiKey_LeftBracket) return Chord::left_bracket;
  if (key == ImGuiKey_RightBracket) return Chord::right_bracket;
  return 0;
}

}  // namespace

// The lookup gets the current tool, so one chord can mean different things under different tools.
// True means that a shortcut was found, not that it changed anything: rotate is still reported as
// handled when the station tool is not active.
bool EditorShell::key_press(const Chord& chord) {
  const std::optional<Shortcut> s = shortcut(chord, tool_);
  if (!s) return false;
  if (s->legacy)
    VLK_LOG_DEBUG("editor.ui", "old editor key used (code {:#x}); the game's keys are E / Q for the level", chord.key);
  apply(*s);
  return true;
}

// Tool changes are settled here because run_action does nothing for select_tool; all other actions
// go through request and its check for unsaved changes.
void EditorShell::apply(const Shortcut& s) {
  if (s.action != Action::select_tool) {
    request(s.action);
    return;
  }
  // Choosing rail while rail is already active tries to turn the slope instead. If rotate_slope
  // returns false, the key falls through to an ordinary set_tool.
  if (s.tool == Tool::rail && tool_ == Tool::rail && transport_.rotate_slope(Tool::rail, 1)) return;
  set_tool(s.tool);
}

// Only opening and starting a blank map are held back, and only while the document has unsaved
// changes. The action then waits in pending_ until the dialog in ui_dialogs is answered. There is
// one slot, so a later held request replaces an earlier one.
void EditorShell::request(Action action) {
  if ((action == Action::open || action == Action::new_blank) && doc_ != nullptr && doc_->dirty()) {
    pending_ = action;
    return;
  }
  run_action(action);
}

// Runs the action at once, without asking about unsaved changes. Code that may replace a changed
// document must go through request first; the unsaved-changes dialog calls this directly because
// the user has already answered.
void EditorShell::run_action(Action action) {
  switch (action) {
    case Action::none:
    case Action::select_tool: break;
    case Action::undo: undo(); break;
    case Action::redo: redo(); break;
    case Action::save: save(); break;
    // This only raises a flag; ui_dialogs lowers it and opens the popup there, at the same place
    // in the ImGui ID stack where the modal is drawn. Without a document the flag stays down.
    case Action::save_as: save_dialog_ = doc_ != nullptr; break;
    case Action::open: open_dialog_ = true; break;
    case Action::new_blank: new_blank(1); break;
    case Action::toggle_half_size: view_.set_zoom(view_.zoom() == 1 ? 2 : 1); break;
    case Action::toggle_rotated: view_.set_rotated(!view_.rotated()); break;
    case Action::toggle_mesh:
      // The mesh value is written straight into view_state_, not through a setter of view_, so the
      // picture has to be marked dirty here.
      view_state_.mesh = view_state_.mesh == 0 ? 4 : 0;
      picture_dirty_ = true;
      break;
    // The limit stops at both ends: at 0 a further cut_down leaves 0, at 15 a further cut_up
    // leaves 15.
    case Action::cut_down: view_.set_deepest_level(std::clamp(view_.deepest_level() - 1, 0, 15)); break;
    case Action::cut_up: view_.set_deepest_level(std::clamp(view_.deepest_level() + 1, 0, 15)); break;
    case Action::toggle_overlays: overlays_.enabled = !overlays_.enabled; break;
    case Action::toggle_grid: overlays_.grid = !overlays_.grid; break;
    case Action::level_up:
      // From the surface the first step is level 0, whatever the ground under the pointer; every
      // further step one level up.
      working_level_ = working_level_ ? std::clamp(*working_level_ + 1, 0, 15) : 0;
      break;
    // The steps mirror level_up: 2 goes to 1, 1 to 0, and 0 to an empty value, which stands for
    // the surface. On the surface a further step down changes nothing.
    case Action::level_down:
      if (working_level_ && *working_level_ > 0)
        working_level_ = *working_level_ - 1;
      else
        working_level_.reset();
      break;
    case Action::brush_smaller: brush_ = std::clamp(brush_ - 1, 1, 9); break;
    case Action::brush_larger: brush_ = std::clamp(brush_ + 1, 1, 9); break;
    // An open stroke is rolled back as a whole, and its collected cells and the terrain tool's
    // state are dropped with it, so nothing of it carries into the next stroke. The drag start and
    // the selection are cleared even when no stroke is open.
    case Action::cancel:
      if (stroke_open_ && doc_ != nullptr) {
        stroke_open_ = false;
        doc_->rollback();
        stroke_cells_.clear();
        terrain_.finish();
        VLK_LOG_DEBUG("editor.ui", "stroke cancelled");
      }
      drag_start_.reset();
      selection_.reset();
      break;
    case Action::rotate:
    case Action::rotate_back:
      // With any other tool both rotate actions are silently ignored.
      if (tool_ == Tool::station) transport_.rotate(action == Action::rotate ? 1 : -1);
      break;
    case Action::toggle_expert: set_expert(!expert_); break;
    case Action::toggle_help: help_open_ = !help_open_; break;
  }
}

// Returns a temporary string. The menu code may pass its c_str() straight to ImGui because the
// temporary lives until the end of that full expression; a pointer kept beyond it would dangle.
std::string EditorShell::key_text(app::KeyAction action) const {
  return app::key_label(action, lang_ == Lang::de ? app::Language::de : app::Language::en);
}

namespace {

// The Ctrl chords that a text field edits with itself (select all, copy, cut, paste, undo, redo):
// while the player types they stay with the field, so that Ctrl+Z undoes the typing, not the map.
bool text_field_chord(ImGuiKey key) {
  switch (key) {
    case ImGuiKey_A:
    case ImGuiKey_C:
    case ImGuiKey_V:
    case ImGuiKey_X:
    case ImGuiKey_Y:
    case ImGuiKey_Z: return true;
    default: return false;
  }
}

}  // namespace

// Turns this frame's key presses into commands. Any open popup, menus and modal dialogs included,
// stops all of it, so a key meant for a dialog does not also change the map.
void EditorShell::ui_shortcuts() {
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
  // While a text field or a slider is in use only Ctrl chords pass, so letters typed into a field
  // switch no tool while Ctrl+S still saves.
  const bool item_active = ImGui::IsAnyItemActive();
  const bool typing = io.WantTextInput;
  for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
    const auto key = static_cast<ImGuiKey>(k);
    // Key repeat is off here, so holding a key runs its action once; with repeat, a held toggle
    // would flip back and forth.
    if (!ImGui::IsKeyPressed(key, false)) continue;
    const std::uint16_t code = chord_key(key);
    if (code == 0) continue;
    if ((item_active || typing) && !io.KeyCtrl) continue;
    // This applies only to text input. While a slider is merely being dragged, Ctrl+Z still
    // reaches the editor.
    if (typing && text_field_chord(key)) continue;
    key_press(Chord{code, io.KeyCtrl, io.KeyShift, io.KeyAlt});
  }
  // When ImGui shows its keyboard navigation highlight, the arrows move that highlight and must
  // not scroll the map as well.
  if (!item_active && !typing && !io.NavVisible) {
    static constexpr std::pair<ImGuiKey, render::ScrollDir> kArrows[] = {
        {ImGuiKey_UpArrow, render::ScrollDir::up},
        {ImGuiKey_DownArrow, render::ScrollDir::down},
        {ImGuiKey_LeftArrow, render::ScrollDir::left},
        {ImGuiKey_RightArrow, render::ScrollDir::right},
    };
    for (const auto& [key, dir] : kArrows)
      if (ImGui::IsKeyPressed(key, true)) view_.scroll_cells(dir, 1);
  }
}

// Draws the menus and, in the same bar, the status area. ImGui wants EndMenu and EndMainMenuBar
// only after a Begin that returned true, hence the early return and the nested ifs.
void EditorShell::ui_menu() {
  if (!ImGui::BeginMainMenuBar()) return;
  const bool has_doc = doc_ != nullptr;
  // ImGui builds the ID from the part starting at "###" alone, so the menu keeps its identity when
  // the language changes its visible title.
  if (ImGui::BeginMenu(title(t(Str::menu_file), "###file").c_str())) {
    if (ImGui::MenuItem(t(Str::file_new_blank), key_text(app::KeyAction::editor_new).c_str()))
      request(Action::new_blank);
    if (ImGui::MenuItem(t(Str::file_new_cleared), nullptr, false, has_doc)) new_cleared_copy();
    if (ImGui::MenuItem(t(Str::file_open), key_text(app::KeyAction::editor_open).c_str())) request(Action::open);
    ImGui::Separator();
    if (ImGui::MenuItem(t(Str::file_save), key_text(app::KeyAction::editor_save).c_str(), false, has_doc)) save();
    if (ImGui::MenuItem(t(Str::file_save_as), key_text(app::KeyAction::editor_save_as).c_str(), false, has_doc))
      save_dialog_ = true;
    // The submenu is disabled without a document, and a disabled BeginMenu returns false; the body
    // can therefore use doc_ without a test of its own.
    if (ImGui::BeginMenu(title(t(Str::menu_export), "###export_menu").c_str(), has_doc)) {
      if (ImGui::MenuItem(t(Str::export_map))) request_export(ExportKind::map_folder);
      if (ImGui::MenuItem(t(Str::export_save))) request_export(ExportKind::scenario_save);
      // A map derived from one of the DOS game's maps stays local: no package of it.
      const bool local_only = doc_->provenance().origin != editor::Origin::blank;
      if (ImGui::MenuItem(t(Str::export_package), nullptr, false, !local_only))
        request_export(ExportKind::package);
      // IsItemHovered normally reports false for a disabled item. The flag keeps the explanation
      // available for the maps whose package entry is greyed out.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", t(Str::export_local_only));
      if (ImGui::MenuItem(t(Str::export_dosbox))) request_export(ExportKind::dosbox);
      ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::MenuItem(t(Str::file_quit))) request_exit();
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(title(t(Str::menu_edit), "###edit").c_str())) {
    // Undo and redo stay greyed while a transaction is open, so the history does not move under a
    // half-finished edit. `idle` also guards the history() calls below: without a document the &&
    // stops before doc_ is used.
    const bool idle = has_doc && !doc_->in_transaction();
    if (ImGui::MenuItem(t(Str::edit_undo), key_text(app::KeyAction::editor_undo).c_str(), false,
                        idle && doc_->history().can_undo()))
      undo();
    if (ImGui::MenuItem(t(Str::edit_redo), key_text(app::KeyAction::editor_redo).c_str(), false,
                        idle && doc_->history().can_redo()))
      redo();
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(title(t(Str::menu_view), "###view").c_str())) {
    // The check mark stands for zoom 2, the value toggle_half_size sets when the zoom is 1.
    if (ImGui::MenuItem(t(Str::view_half_size), key_text(app::KeyAction::editor_half_size).c_str(), view_.zoom() == 2))
      run_action(Action::toggle_half_size);
    if (ImGui::MenuItem(t(Str::view_rotated), key_text(app::KeyAction::editor_rotated).c_str(), view_.rotated()))
      run_action(Action::toggle_rotated);
    if (ImGui::MenuItem(t(Str::view_mesh), key_text(app::KeyAction::editor_mesh).c_str(), view_state_.mesh != 0))
      run_action(Action::toggle_mesh);
    // The slider edits a copy; the view is told only when SliderInt reports a change.
    int deepest = view_.deepest_level();
    if (ImGui::SliderInt(t(Str::view_cut_level), &deepest, 0, 15, "%d")) view_.set_deepest_level(deepest);
    ImGui::Separator();
    // Given a pointer, MenuItem flips the flag itself, so no action is run. The entries below are
    // greyed while overlays are off but keep their own settings for when they return.
    ImGui::MenuItem(t(Str::view_overlays), key_text(app::KeyAction::editor_overlays).c_str(), &overlays_.enabled);
    ImGui::MenuItem(t(Str::view_grid), key_text(app::KeyAction::editor_grid).c_str(), &overlays_.grid,
                    overlays_.enabled);
    ImGui::MenuItem(t(Str::view_cursor), nullptr, &overlays_.cursor, overlays_.enabled);
    ImGui::MenuItem(t(Str::view_brush), nullptr, &overlays_.brush, overlays_.enabled);
    ImGui::MenuItem(t(Str::view_markers), nullptr, &overlays_.markers, overlays_.enabled);
    ImGui::Separator();
    if (ImGui::MenuItem(t(Str::view_expert), key_text(app::KeyAction::editor_expert).c_str(), expert_))
      set_expert(!expert_);
    ImGui::Separator();
    if (ImGui::MenuItem(t(Str::view_reset_layout))) reset_layout_ = true;
    if (ImGui::BeginMenu(t(Str::view_ui_scale))) {
      if (ImGui::MenuItem(t(Str::view_ui_scale_auto), "Ctrl+0", ui_scale_ == kUiScaleAuto)) set_ui_scale(kUiScaleAuto);
      for (const std::int32_t preset : kUiScalePresets) {
        const std::string label = fmt::format("{} %", preset);
        if (ImGui::MenuItem(label.c_str(), nullptr, ui_scale_ == preset)) set_ui_scale(preset);
      }
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(t(Str::language))) {
      // Both language names are fixed text, not looked up through t(), so each reads the same
      // under either setting.
      if (ImGui::MenuItem("Deutsch", nullptr, lang_ == Lang::de)) lang_ = Lang::de;
      if (ImGui::MenuItem("English", nullptr, lang_ == Lang::en)) lang_ = Lang::en;
      ImGui::EndMenu();
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(title(t(Str::menu_help), "###help").c_str())) {
    if (ImGui::MenuItem(t(Str::help_keys_item), key_text(app::KeyAction::editor_help).c_str(), help_open_))
      help_open_ = !help_open_;
    ImGui::EndMenu();
  }
  // Must stay before EndMainMenuBar, as it adds its items to the bar that is still open.
  ui_status_area();
  ImGui::EndMainMenuBar();
}

// Items are laid out from left to right, and the status message comes last because it takes the
// width the others leave. All the parts before it are optional.
void EditorShell::ui_status_area() {
  ImGui::Separator();
  if (doc_ != nullptr) {
    ImGui::TextUnformatted(doc_->display_name().c_str());
    if (doc_->dirty()) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "* %s", t(Str::unsaved));
  }
  // Read-only takes precedence: the local-only note appears only for a writable document whose
  // origin is not blank.
  if (read_only_) {
    ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.4f, 1.0f), "[%s]", t(Str::read_only));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(Str::read_only_hint));
  } else if (doc_ != nullptr && doc_->provenance().origin != editor::Origin::blank) {
    ImGui::TextDisabled("[%s]", t(Str::local_only));
  }
  if (!config_.unlocked.empty()) {
    ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.4f, 1.0f), "[%s]", t(Str::user_folder_unlocked));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", config_.unlocked.c_str());
  }
  if (res_.preview) ImGui::TextDisabled("[%s]", t(Str::preview_graphics));
  if (expert_) ImGui::TextColored(ImVec4(0.55f, 0.8f, 1.0f, 1.0f), "[%s]", t(Str::expert_badge));
  if (cursor_) ImGui::Text("(%d, %d)", cursor_->x, cursor_->y);
  // Expert mode shows the level at all times, with the surface spelled out when none is set.
  // Otherwise it appears only if the tool uses a working level and one has been chosen.
  if (expert_) {
    const std::string level = working_level_ ? std::to_string(*working_level_) : std::string(t(Str::level_surface));
    ImGui::TextDisabled("%s %s  D=%d  zoom %d%s", t(Str::working_level), level.c_str(), view_.deepest_level(),
                        view_.zoom(), view_.rotated() ? "  180°" : "");
  } else if (uses_working_level(tool_) && working_level_) {
    ImGui::TextDisabled("%s %d", t(Str::working_level), *working_level_);
  }
  if (!status_.empty()) {
    // With a window 1000 wide, the cursor at 700 and a spacing of 8, the message gets 292 pixels.
    const float room = ImGui::GetWindowWidth() - ImGui::GetCursorPosX() - ImGui::GetStyle().ItemSpacing.x;
    const std::string shown = fit_status(status_, room, [](std::string_view s) {
      // The view need not end in a null character, so its end is passed explicitly.
      return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
    });
    ImGui::TextUnformatted(shown.c_str());
    // The tooltip gives the full message, and only when the bar shows a shortened one.
    if (shown != status_ && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", status_.c_str());
  }
}

// Draws the key list from app::key_bindings(), one table per context, so its rows follow the
// binding table. ImGui::End must be called whatever Begin returns, while EndTable belongs only to
// a BeginTable that returned true.
void EditorShell::ui_help() {
  if (!help_open_) return;
  const float font = ImGui::GetFontSize();
  // The size scales with the font: at 13 pixels it is 494 by 390. It applies only when ImGui has
  // no stored size for this window, so a size set by the user is kept.
  ImGui::SetNextWindowSize(ImVec2(38.0f * font, 30.0f * font), ImGuiCond_FirstUseEver);
  const std::string label = title(t(Str::help_title), "###keyhelp");
  bool open = true;
  if (ImGui::Begin(label.c_str(), &open)) {
    ImGui::TextWrapped("%s", t(Str::help_intro));
    ImGui::TextWrapped("%s", t(Str::help_rebind));
    const bool de = lang_ == Lang::de;
    const std::pair<const char*, app::KeyContext> sections[] = {
        {de ? "Karteneditor" : "Map editor", app::KeyContext::editor},
        {de ? "Karteneditor: Bahnhof-Werkzeug" : "Map editor: Station tool", app::KeyContext::editor_station},
    };
    for (const auto& [heading, context] : sections) {
      if (!ImGui::CollapsingHeader(heading, ImGuiTreeNodeFlags_DefaultOpen)) continue;
      if (!ImGui::BeginTable(heading, 2, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) continue;
      ImGui::TableSetupColumn("keys", ImGuiTableColumnFlags_WidthStretch, 1.0f);
      ImGui::TableSetupColumn("what", ImGuiTableColumnFlags_WidthStretch, 2.2f);
      for (const app::KeyBinding& row : app::key_bindings()) {
        if (row.context != context) continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextWrapped("%s", key_text(row.action).c_str());
        ImGui::TableNextColumn();
        const std::string_view what = de ? row.text_de : row.text_en;
        // TextUnformatted does not wrap by itself; a wrap position of 0 makes it break at the
        // right edge of the column. The push needs its pop in every row.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(what.data(), what.data() + what.size());
        ImGui::PopTextWrapPos();
      }
      ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader(t(Str::help_diff_title), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (const Str s : {Str::help_diff_secondary, Str::help_diff_over, Str::help_diff_wheel})
        ImGui::BulletText("%s", t(s));
    }
    if (ImGui::CollapsingHeader(t(Str::help_legacy_title), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (const Str s : {Str::help_legacy_right, Str::help_legacy_pages, Str::help_legacy_wheel})
        ImGui::BulletText("%s", t(s));
    }
  }
  ImGui::End();
  // The title bar's close button clears the local `open`; it is copied back here, so the window is
  // not drawn in the next frame.
  if (!open) help_open_ = false;
}

}  // namespace vlk::editor_ui
