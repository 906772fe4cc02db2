// The editor shell as a whole: construction, settings, one frame, the dock layout, the autosave
// tick and the crash-report entries.
#include <vlk/editor_ui/shell/shell.hpp>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/mods/package.hpp>

namespace vlk::editor_ui {

// Dear ImGui derives a window's identity only from the part starting at "###". With such an id the
// visible text can change with the language while the window keeps its place.
std::string title(const char* text, const char* id) { return std::string(text) + id; }

// An auto-sized dialog follows its content, so the minimum width is taken from the title text plus
// its padding to keep a long title readable above a short message. As with any ImGui popup,
// EndPopup must be called only when this returns true.
bool begin_modal(const char* text, const char* id) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float min_w = ImGui::CalcTextSize(text).x + 2.0f * style.WindowPadding.x + 2.0f * style.FramePadding.x;
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_w, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  const std::string label = title(text, id);
  return ImGui::BeginPopupModal(label.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void dialog_message(const char* text) {
  // Short texts keep their own width and long ones wrap at 32 font sizes, which is 512 for a font
  // size of 16. The extra 1 keeps rounding from wrapping a text that just fits.
  const float width = std::min(32.0f * ImGui::GetFontSize(), ImGui::CalcTextSize(text).x + 1.0f);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
}

// Shortens by whole UTF-8 characters until the text and its dots fit. With a measure of 1 per
// character and a width of 6, "Saved map" becomes "Sav...". The two bytes of an umlaut go
// together, so no broken character is left before the dots.
std::string fit_status(std::string_view status, float width, const std::function<float(std::string_view)>& measure) {
  if (measure(status) <= width) return std::string(status);
  std::string text(status);
  while (!text.empty()) {
    // Drop the last character: its continuation bytes and its lead byte.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
    if (measure(text + "...") <= width) break;
  }
  // If even the dots are wider than the space, the loop runs until the text is empty and the
  // result is "..." alone.
  return text + "...";
}

// The later members read config_ and not the parameter, which has already been moved from. Members
// are initialised in the order the class declares them, so config_ has to stay declared before
// lang_, ui_scale_ and expert_.
EditorShell::EditorShell(const EditorResources& res, EditorConfig config)
    : res_(res),
      config_(std::move(config)),
      lang_(config_.lang),
      ui_scale_(clamp_ui_scale(config_.ui_scale)),
      expert_(config_.expert) {
  view_state_.mesh = 4;
  view_.set_area(render::Rect{0, 0, 640, 480});
  // Has to come before the renderer is built, because the next line dereferences the pointer.
  if (res_.graphics == nullptr) throw editor::EditorError("editor shell: no map graphics");
  renderer_ = std::make_unique<render::MapRenderer>(*res_.graphics, res_.view_tables);
  // The cache receives a plain pointer to the renderer, so the renderer must be created first and
  // must not be replaced while the cache still uses it.
  thumbs_ = std::make_unique<ThumbnailCache>(res_.tables, renderer_.get(), res_.palette);
  ghost_.emplace(&res_.palette);
  view_state_.mesh = res_.view_tables.view.season_shift;
  if (!config_.user_root.empty()) editor::sweep_editor_leftovers(editor::editor_dirs(config_.user_root));
  // autosaver_ stays null when autosave is off or there is no user folder, which is why the
  // autosave methods test it before use.
  if (config_.autosave && !config_.user_root.empty())
    autosaver_ = std::make_unique<editor::Autosaver>(editor::editor_dirs(config_.user_root).autosave, 180);
  VLK_LOG_INFO("editor.ui", "editor shell ready (language {}, {} graphics, user folder '{}', {} mode)",
               lang_ == Lang::de ? "de" : "en", res_.preview ? "preview" : "game", log::path_str(config_.user_root),
               expert_ ? "expert" : "simple");
}

EditorShell::~EditorShell() = default;

// Called on every frame, so an unchanged size must return early. Otherwise the canvas would be
// resized and the picture marked dirty each time.
void EditorShell::set_canvas(render::Size size) {
  if (size == canvas_.size()) return;
  canvas_.resize(size, 0);
  view_.set_area(render::Rect{0, 0, size.w, size.h});
  picture_dirty_ = true;
}

// ui_scale_ is the setting, and this is the percentage that results from it for the current
// display. Layout code needs this value, not the setting.
std::int32_t EditorShell::ui_scale_percent() const noexcept {
  return resolve_ui_scale(ui_scale_, display_scale_, display_height_);
}

// The callback runs only when the clamped value differs, so asking twice for an out-of-range scale
// reports one change at most.
void EditorShell::set_ui_scale(std::int32_t setting) {
  const std::int32_t value = clamp_ui_scale(setting);
  if (value == ui_scale_) return;
  VLK_LOG_INFO("editor.ui", "UI scale {} -> {} (applied {} %)", ui_scale_, value,
               resolve_ui_scale(value, display_scale_, display_height_));
  ui_scale_ = value;
  if (config_.on_ui_scale_changed) config_.on_ui_scale_changed(value);
}

void EditorShell::step_ui_scale(std::int32_t direction) {
  // Steps from the applied percentage, not from the stored setting. The namespace is spelled out
  // because the plain name would find this member function instead of the free one.
  set_ui_scale(editor_ui::step_ui_scale(ui_scale_percent(), direction));
}

void EditorShell::set_expert(bool on) {
  if (on == expert_) return;
  expert_ = on;
  // Leaving expert mode puts back the settings that simple mode does not offer, so none of them
  // stays active unseen: strictness, the portal and piece modes of rail and road, and raw ground.
  // Switching expert mode on again does not restore them.
  if (!on) {
    TransportSettings& s = transport_.settings();
    s.strictness = editor::Strictness::game_rules;
    for (TrackMode* mode : {&s.rail, &s.road})
      if (*mode == TrackMode::portal || *mode == TrackMode::piece) *mode = TrackMode::track;
    catalogue_.set_raw_ground(false);
  }
  VLK_LOG_INFO("editor.ui", "{} mode", on ? "expert" : "simple");
  if (config_.on_expert_changed) config_.on_expert_changed(on);
}

void EditorShell::set_dosbox_drive_c(const std::filesystem::path& folder) {
  if (folder == config_.dosbox_drive_c) return;
  VLK_LOG_INFO("editor.ui", "DOSBox drive C: {}", log::path_str(folder));
  config_.dosbox_drive_c = folder;
  if (config_.on_dosbox_drive_c_changed) config_.on_dosbox_drive_c_changed(folder);
}

// Only remembers the id, and the next frame() applies it. The stored pointer stays valid because
// the ids are string literals.
bool EditorShell::focus_panel(std::string_view name) {
  static constexpr std::pair<std::string_view, const char*> kPanels[] = {
      {"tools", "###tools"},           {"inspector", "###inspector"}, {"catalogue", "###catalogue"},
      {"validation", "###validation"}, {"history", "###history"},
  };
  for (const auto& [panel, id] : kPanels) {
    if (panel == name) {
      focus_panel_ = id;
      return true;
    }
  }
  return false;
}

// Measures text with the current font, so it needs a running ImGui frame. Each side takes the
// larger of what its text needs and a fixed size scaled with the UI: at 150 % the left side is at
// least 495 wide.
DockMinimum EditorShell::dock_minimum() const {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = static_cast<float>(std::clamp(ui_scale_percent(), kUiScaleMin, kUiScaleMax)) / 100.0f;
  const float pad = 2.0f * style.WindowPadding.x + style.ScrollbarSize;
  float tool = 0.0f;
  for (const ToolInfo& info : tools()) {
    const std::string text = fmt::format("{} ({})", t(info.name), info.key);
    tool = std::max(tool, ImGui::CalcTextSize(text.c_str()).x);
  }
  // Two buttons side by side: four frame paddings for their left and right edges and one gap
  // between them.
  const float undo_redo = ImGui::CalcTextSize(t(Str::edit_undo)).x + ImGui::CalcTextSize(t(Str::edit_redo)).x +
                          4.0f * style.FramePadding.x + style.ItemSpacing.x;
  DockMinimum m;
  m.left = std::max(std::max(undo_redo, tool) + pad, 330.0f * s);
  m.right = std::max(48.0f * ImGui::CalcTextSize("n").x + pad, 500.0f * s);
  m.bottom = std::max(2.0f * style.WindowPadding.y + 7.0f * ImGui::GetFrameHeightWithSpacing(), 230.0f * s);
  return m;
}

void EditorShell::autosave_tick(std::chrono::steady_clock::time_point now) {
  // An open stroke postpones the autosave to a later tick, so a half-finished stroke is not
  // written.
  if (autosaver_ == nullptr || doc_ == nullptr || stroke_open_) return;
  autosaver_->maybe_save(*doc_, autosave_owner_, now);
}

std::optional<std::filesystem::path> EditorShell::offered_autosave() const {
  if (autosaver_ == nullptr || doc_ == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> found = autosaver_->find(*doc_, autosave_owner_);
  // Not the autosave the open map was read from.
  if (found && !doc_->source().empty()) {
    const files::Result<bool> same = files::try_same_entry(*found, doc_->source(), files::Links::follow);
    // Hidden only when the comparison succeeds and says the two are the same. If it fails, the
    // autosave is still offered.
    if (same && *same) return std::nullopt;
  }
  return found;
}

std::optional<std::filesystem::path> EditorShell::autosave_now() {
  if (autosaver_ == nullptr || doc_ == nullptr) return std::nullopt;
  // Unlike the tick, this closes an open stroke and saves, because the caller wants the present
  // state now.
  end_stroke();
  if (!autosaver_->save_now(*doc_, autosave_owner_)) return std::nullopt;
  return autosaver_->folder_for(*doc_, autosave_owner_);
}

std::vector<std::pair<std::string, std::string>> EditorShell::crash_info() const {
  std::vector<std::pair<std::string, std::string>> out;
  // Written in English whatever the UI language is, so that reports can be compared.
  out.emplace_back("editor.tool", tr(tool_info(tool_).name, Lang::en));
  out.emplace_back("editor.mode", expert_ ? "expert" : "simple");
  out.emplace_back("editor.strictness", std::string(editor::strictness_name(transport_.settings().strictness)));
  out.emplace_back("editor.folder", folder_.empty() ? std::string("(new)") : folder_.string());
  out.emplace_back("editor.read_only", read_only_ ? "yes" : "no");
  const render::Camera& cam = view_.camera();
  out.emplace_back("editor.view",
                   fmt::format("camera ({}, {}) zoom {} D {} rotated {} level {}", cam.cell_x, cam.cell_y,
                               view_.zoom(), view_.deepest_level(), view_.rotated() ? "true" : "false",
                               working_level_ ? std::to_string(*working_level_) : std::string("surface")));
  if (doc_ != nullptr)
    for (auto& entry : doc_->crash_info()) out.push_back(std::move(entry));
  return out;
}

std::chrono::steady_clock::time_point EditorShell::now() const {
  return config_.clock ? config_.clock() : std::chrono::steady_clock::now();
}

void EditorShell::set_status(Str id, std::string_view detail) {
  status_ = detail.empty() ? std::string(t(id)) : fmt::format("{}: {}", t(id), detail);
}

// The order is part of the behaviour. Pending opens and saves are handled first, with one common
// time. The canvas gets its size before anything draws, map input comes before render_map so the
// picture shows this frame's input, and the overlays follow the map.
void EditorShell::frame(const render::Presentation& p) {
  const auto time = now();
  open_tick(time);
  save_tick(time);
  ImGui::GetStyle().DisabledAlpha = 0.3f;
  set_canvas(p.logical);
  thumbs_->new_frame();
  ui_menu();
  ui_dockspace();
  // Applied after the dockspace, whose layout may just have been rebuilt, and then cleared so that
  // the panel takes the focus only once.
  if (focus_panel_ != nullptr) {
    ImGui::SetWindowFocus(focus_panel_);
    focus_panel_ = nullptr;
  }
  ui_tools();
  ui_inspector();
  ui_catalogue();
  ui_validation();
  ui_history();
  ui_dialogs();
  ui_help();
  ui_shortcuts();
  ui_map_input(p);
  render_map();
  ui_overlays(p);
}

void EditorShell::ui_dockspace() {
  dock_id_ = ImGui::GetID("vlk-editor-dock");
  const std::int32_t scale = ui_scale_percent();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float w = vp->WorkSize.x;
  const float h = vp->WorkSize.y;
  if (scale != layout_scale_)
    reset_layout_ = true;
  else if (dock_size_changed(layout_w_, layout_h_, w, h))
    reset_layout_ = true;
  // Rebuilds on the first frame, after a scale or relevant size change, on request, or when the
  // node is gone. A rebuild discards the user's own arrangement of the panels. The size stored
  // here is the one later frames compare against.
  if (!layout_built_ || reset_layout_ || ImGui::DockBuilderGetNode(dock_id_) == nullptr) {
    layout_scale_ = scale;
    layout_w_ = w;
    layout_h_ = h;
    layout_built_ = true;
    reset_layout_ = false;
    ImGui::DockBuilderRemoveNode(dock_id_);
    ImGui::DockBuilderAddNode(dock_id_, ImGuiDockNodeFlags_DockSpace);
    ImGui::DockBuilderSetNodePos(dock_id_, vp->WorkPos);
    ImGui::DockBuilderSetNodeSize(dock_id_, vp->WorkSize);
    const DockFractions f = dock_fractions_px(w, h, dock_minimum());
    ImGuiID rest = dock_id_;
    // Each split takes its share from what the previous one left in rest. With a width of 1600 and
    // a left share of 0.25, the right share applies to the remaining 1200.
    const ImGuiID left = ImGui::DockBuilderSplitNode(rest, ImGuiDir_Left, f.left, nullptr, &rest);
    const ImGuiID right = ImGui::DockBuilderSplitNode(rest, ImGuiDir_Right, f.right, nullptr, &rest);
    const ImGuiID bottom = ImGui::DockBuilderSplitNode(rest, ImGuiDir_Down, f.bottom, nullptr, &rest);
    ImGuiID inspector = right;
    // Once split, right is only a parent node, so the windows must be docked into the two ids this
    // call yields. Of a column 600 high, about 270 goes to the catalogue below and 330 to the
    // inspector.
    const ImGuiID catalogue = ImGui::DockBuilderSplitNode(right, ImGuiDir_Down, 0.45f, nullptr, &inspector);
    ImGuiID validation = bottom;
    const ImGuiID history = ImGui::DockBuilderSplitNode(bottom, ImGuiDir_Right, 0.40f, nullptr, &validation);
    // These ids must equal those the panels use for their windows, or a panel would open undocked.
    ImGui::DockBuilderDockWindow("###tools", left);
    ImGui::DockBuilderDockWindow("###inspector", inspector);
    ImGui::DockBuilderDockWindow("###catalogue", catalogue);
    ImGui::DockBuilderDockWindow("###validation", validation);
    ImGui::DockBuilderDockWindow("###history", history);
    ImGui::DockBuilderFinish(dock_id_);
    VLK_LOG_DEBUG("editor.ui", "dock layout built ({:.0f} x {:.0f} points)", w, h);
  }
  // Must be submitted on every frame, not just after a rebuild, or the docked windows lose their
  // host. The central node stays see-through, so the map behind it remains visible and can receive
  // the mouse.
  ImGui::DockSpaceOverViewport(dock_id_, vp, ImGuiDockNodeFlags_PassthruCentralNode);
}

}  // namespace vlk::editor_ui
