#pragma once
// The map editor application inside the game program's window: it owns the open map document,
// the map renderer and the 8-bit canvas of the map view, the planned-change preview, one object
// of every tool, the dialogs' state, the dock layout and the autosaver, and draws one Dear ImGui
// frame at a time. Keys, menus and mouse input become actions, strokes and clicks; every change
// goes through the document, one undo step per stroke, click or panel action.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/editor/autosave.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/editor_ui/ghost.hpp>
#include <vlk/editor_ui/known_map.hpp>
#include <vlk/editor_ui/panels/catalogue.hpp>
#include <vlk/editor_ui/panels/export_dialog.hpp>
#include <vlk/editor_ui/panels/validation.hpp>
#include <vlk/editor_ui/picture_list.hpp>
#include <vlk/editor_ui/shell/input.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/editor_ui/tools/scenario.hpp>
#include <vlk/editor_ui/tools/super_project.hpp>
#include <vlk/editor_ui/tools/terrain.hpp>
#include <vlk/editor_ui/tools/tool_command.hpp>
#include <vlk/editor_ui/tools/tower.hpp>
#include <vlk/editor_ui/tools/transport.hpp>
#include <vlk/editor_ui/tools/vehicle.hpp>
#include <vlk/editor_ui/ui_scale.hpp>
#include <vlk/editor_ui/view.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/presentation.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::mods {
class OriginalFiles;
}

namespace vlk::editor_ui {

// What the game program hands the editor; read only, it outlives the editor.
struct EditorResources {
  const render::MapGraphics* graphics = nullptr;  // not owned
  world::GameTables view_tables;
  editor::Tables tables;
  formats::Palette palette;
  std::vector<KnownMap> maps;
  bool preview = false;  // graphics and palette are the stand-ins for a run without game data
};

// The editor's settings, with the callbacks that store a changed value in the program's settings.
struct EditorConfig {
  std::filesystem::path user_root;
  Lang lang = Lang::en;
  bool autosave = true;
  std::int32_t ui_scale = 0;
  std::function<void(std::int32_t)> on_ui_scale_changed;
  std::filesystem::path dosbox_drive_c;
  std::function<void(const std::filesystem::path&)> on_dosbox_drive_c_changed;
  bool expert = false;
  std::function<void(bool)> on_expert_changed;
  bool can_return_to_title = false;
  // Why the user folder runs without its lock (a file system without locks): a badge of the
  // status area says so for the whole run; empty when it is locked.
  std::string unlocked;
  // The clock that the waits of opens and saves for another program go by; none: the steady
  // clock. Tests drive their own.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

struct Marker {
  render::Point cell{};
  std::string text;
};

// The ImGui label of a window or popup: the text followed by its fixed id ("###history").
std::string title(const char* text, const char* id);
// Opens a modal popup at least as wide as its title; the caller ends it when true.
bool begin_modal(const char* text, const char* id);
// Wrapped message text of a dialog.
void dialog_message(const char* text);
// The first N-1 bytes of the text and a terminating zero.
template <std::size_t N>
void to_buffer(std::array<char, N>& buffer, std::string_view text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (std::size_t i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = '\0';
}
// False when the folder's VELKOR.JSON carries the record the editor writes with every map.
bool is_original_folder(const std::filesystem::path& folder);
// The known maps grouped by edition, in the order the editions first appear.
std::vector<const KnownMap*> grouped_maps(const std::vector<KnownMap>& maps);
// The status text cut at a UTF-8 boundary so that it and "..." are at most `width` wide by
// `measure`; the whole text when it fits.
std::string fit_status(std::string_view status, float width, const std::function<float(std::string_view)>& measure);

class EditorShell {
 public:
  enum class ExitStage : std::uint8_t { none = 0, save = 1, target = 2 };

  struct BuildPreview {
    std::string key;
    std::optional<editor::Command> command;
    bool ok = false;
    std::string reason;
  };

  // Throws editor::EditorError without map graphics.
  EditorShell(const EditorResources& res, EditorConfig config);
  EditorShell(const EditorShell&) = delete;
  EditorShell& operator=(const EditorShell&) = delete;
  EditorShell(EditorShell&&) = delete;
  EditorShell& operator=(EditorShell&&) = delete;
  ~EditorShell();

  // One editor frame between the caller's ImGui NewFrame and Render.
  void frame(const render::Presentation& p);
  void set_canvas(render::Size size);
  void set_display_scale(float scale) noexcept { display_scale_ = scale; }
  void set_display_height(std::int32_t height) noexcept { display_height_ = height; }

  std::int32_t ui_scale_setting() const noexcept { return ui_scale_; }
  std::int32_t ui_scale_percent() const noexcept;
  void set_ui_scale(std::int32_t setting);
  void step_ui_scale(std::int32_t direction);
  bool expert() const noexcept { return expert_; }
  void set_expert(bool on);
  const std::filesystem::path& dosbox_drive_c() const noexcept { return config_.dosbox_drive_c; }
  void set_dosbox_drive_c(const std::filesystem::path& folder);
  Lang language() const noexcept { return lang_; }
  void set_language(Lang lang) noexcept { lang_ = lang; }
  // "tools", "inspector", "catalogue", "validation" or "history"; false for any other name.
  bool focus_panel(std::string_view name);
  const char* focused_panel() const noexcept { return focus_panel_; }
  DockMinimum dock_minimum() const;
  void autosave_tick(std::chrono::steady_clock::time_point now);
  // Writes the autosave of the open document at once (an open stroke is ended first); the
  // autosave folder when it holds the current state, none without an autosaver, a document or
  // when writing failed.
  std::optional<std::filesystem::path> autosave_now();
  // The autosave of the open map that the Open dialog offers (also one an earlier release wrote
  // under the map's old folder name); none without an autosaver, a document or an autosave, and
  // none when the open document is that autosave.
  std::optional<std::filesystem::path> offered_autosave() const;
  std::vector<std::pair<std::string, std::string>> crash_info() const;
  const std::string& status() const noexcept { return status_; }
  // How many saves failed since the shell was made (a refused target included), however they
  // were asked for: the menu, a key, the dialog or a script step. A script compares it around
  // each step, so that a save that fails behind a key fails the script.
  std::uint64_t failed_saves() const noexcept { return failed_saves_; }
  // How many saves saved nothing for want of a folder since the shell was made: a new map, or an
  // original one that is read-only, which the Save-as dialog asks a name for instead (and a save
  // without a document). A script, which answers no dialog, counts them as failed saves.
  std::uint64_t unnamed_saves() const noexcept { return unnamed_saves_; }

  // Documents. An autosave opened (a folder whose AUTOSAVE.JSON names its map) is that map: Save
  // writes into the map's folder, or asks as Save as does for a map without one. An open of a
  // folder or a save into one that another program is writing into waits without holding the
  // window: the status says so, `open_tick` or `save_tick` tries again, and after kSaveWait it
  // fails with the refusal. True only for an open or a save done at once; an open or a save asked
  // for while one waits starts nothing.
  bool open(const std::filesystem::path& folder);
  bool save();
  bool save_as(const std::filesystem::path& target);
  // The waiting save tried again, at most every kSaveRetry; run by every frame.
  void save_tick(std::chrono::steady_clock::time_point now);
  bool save_pending() const noexcept { return pending_save_.has_value(); }
  // The waiting open tried again, at most every kSaveRetry; run by every frame.
  void open_tick(std::chrono::steady_clock::time_point now);
  bool open_pending() const noexcept { return pending_open_.has_value(); }
  // Ends a waiting open or save before its time (the program is asked to end): it fails with the
  // line that the wait was ended and nothing was read or written, in the status and the log.
  void end_waits();
  static constexpr std::chrono::milliseconds kSaveWait{10'000};
  static constexpr std::chrono::milliseconds kSaveRetry{200};
  std::filesystem::path default_save_folder() const;
  void new_blank(std::uint32_t profile);
  bool new_cleared_copy();
  bool undo();
  bool redo();
  bool apply_scenario(const ScenarioEdit& edit);
  void request_exit();
  void exit_save(bool save_first);
  void exit_to(bool title);
  void cancel_exit() noexcept { exit_stage_ = ExitStage::none; }

  // Validation: the findings brought up to date (not while a stroke is open), and a jump to the
  // next finding that has a cell (errors first); false when none has one.
  const std::vector<editor::Finding>& findings();
  bool fix_next();
  std::size_t fix_cursor() const noexcept { return fix_cursor_; }

  // Exports of the open document; false without one. The outcome shows in the status line, the
  // blocking findings and the markers.
  bool export_map(const std::filesystem::path& target, bool overwrite);
  bool export_scenario_save(const std::filesystem::path& target, bool overwrite);
  bool export_package(const std::filesystem::path& target, const editor::PackageSettings& settings, bool overwrite);
  bool copy_to_dosbox(std::uint32_t slot, bool overwrite);
  // Asks for the export dialog of a kind; it opens in the next frame with a document.
  void request_export(ExportKind kind) noexcept { export_.request(kind); }
  const ExportDialog& export_dialog() const noexcept { return export_; }

  // The map half of a frame without any window: the ghost lifts its last paint, the picture is
  // brought up to date, the preview is planned and painted.
  void render_map();
  // How often the map picture was drawn; a frame without a change draws nothing.
  std::uint64_t pictures_drawn() const noexcept { return pictures_drawn_; }
  const std::vector<TowerPart>& tower_parts() const noexcept { return tower_parts_; }
  // The map draw of the tower preview; empty for the renderer's own. A draw that throws leaves
  // the preview empty and the editor running.
  void set_tower_draw(TowerDraw draw) { tower_draw_ = std::move(draw); }

  // Keys, actions and the wheel.
  bool key_press(const Chord& chord);
  void apply(const Shortcut& s);
  void request(Action action);
  std::string key_text(app::KeyAction action) const;
  void wheel(std::int32_t steps, Modifiers mods);

  // Tools and strokes.
  void set_tool(Tool tool);
  void set_working_level(std::optional<std::int32_t> level);
  void set_brush(std::int32_t size);
  bool uses_brush() const;
  std::optional<editor::Surface> painted_surface() const;
  bool is_transport_tool() const noexcept;
  std::int32_t transport_level(render::Point cell) const;
  std::int32_t vehicle_level(render::Point cell) const;
  // The level at which the pointer picks its cell and the cell's outlines are drawn: the
  // working level for the tools that build on it, none (the ground) for the others.
  std::optional<std::int32_t> pick_level() const noexcept;
  void begin_stroke(const char* label);
  void end_stroke();
  bool stroke_open() const noexcept { return stroke_open_; }
  void stroke_terrain(render::Point cell, bool lower);
  void paint(render::Point cell, bool over);
  bool paint_surface(render::Point cell, editor::Surface surface);
  editor::SurfacePlan surface_plan(render::Point cell, editor::Surface surface) const;
  void stroke_height(render::Point cell, std::int32_t delta);
  void clear_town(render::Point cell);
  void demolish(render::Point cell);
  void pick_ground(render::Point cell);
  bool transport_click(render::Point cell, bool remove);
  bool transport_drag(render::Point start, render::Point end, bool remove);
  bool vehicle_click(render::Point cell, bool remove);
  bool tower_click(render::Point cell, bool remove);
  bool super_project_click(render::Point cell, bool remove);
  bool run_panel_command(const editor::Command& command, std::string label);
  std::string tower_refusal(render::Point cell, bool remove) const;

  // Overlays, previews and texts.
  std::vector<OverlayShape> overlay_shapes() const;
  const BuildPreview& building_preview(render::Point cell) const;
  void set_markers(std::vector<Marker> markers);
  std::string pointer_reason() const;
  std::string refusal(const editor::Result& result) const;
  std::string surface_reason(const editor::SurfacePlan& plan, render::Point cell) const;
  std::string cell_text(render::Point cell) const;
  std::string tool_tooltip(Tool tool) const;
  std::string level_tooltip() const;
  std::string brush_tooltip() const;

  // Point conversions between ImGui points and canvas pixels.
  static render::Point to_canvas(const render::Presentation& p, float x, float y);
  static std::pair<float, float> to_points(const render::Presentation& p, render::Point canvas);

  // Accessors.
  const editor::Document* document() const noexcept { return doc_.get(); }
  const std::filesystem::path& folder() const noexcept { return folder_; }
  bool read_only() const noexcept { return read_only_; }
  const MapView& view() const noexcept { return view_; }
  MapView& view() noexcept { return view_; }
  const OverlayOptions& overlays() const noexcept { return overlays_; }
  OverlayOptions& overlays() noexcept { return overlays_; }
  const render::MapViewState& view_state() const noexcept { return view_state_; }
  const render::Framebuffer8& framebuffer() const noexcept { return canvas_; }
  ThumbnailCache& thumbnails() noexcept { return *thumbs_; }
  Tool tool() const noexcept { return tool_; }
  std::optional<std::int32_t> working_level() const noexcept { return working_level_; }
  std::int32_t brush() const noexcept { return brush_; }
  bool help_open() const noexcept { return help_open_; }
  void set_help_open(bool open) noexcept { help_open_ = open; }
  std::optional<render::Point> cursor() const noexcept { return cursor_; }
  void set_cursor(std::optional<render::Point> cell) noexcept { cursor_ = cell; }
  std::optional<render::Point> selection() const noexcept { return selection_; }
  const std::vector<editor::Finding>& blocking() const noexcept { return blocking_; }
  const std::vector<Marker>& markers() const noexcept { return markers_; }
  bool quit_requested() const noexcept { return quit_; }
  bool to_title() const noexcept { return to_title_; }
  ExitStage exit_stage() const noexcept { return exit_stage_; }
  std::optional<Action> pending() const noexcept { return pending_; }
  bool open_dialog_requested() const noexcept { return open_dialog_; }
  bool save_dialog_requested() const noexcept { return save_dialog_; }
  bool layout_built() const noexcept { return layout_built_; }
  std::optional<render::Point> drag_start() const noexcept { return drag_start_; }
  bool picture_dirty() const noexcept { return picture_dirty_; }
  TerrainTool& terrain_tool() noexcept { return terrain_; }
  CataloguePanel& catalogue() noexcept { return catalogue_; }
  TowerTool& tower_tool() noexcept { return tower_; }
  VehicleTool& vehicle_tool() noexcept { return vehicle_; }
  SuperProjectTool& super_project_tool() noexcept { return super_project_; }
  ScenarioTool& scenario_tool() noexcept { return scenario_; }
  TransportTool& transport_tool() noexcept { return transport_; }

 private:
  void set_status(Str id, std::string_view detail);
  std::chrono::steady_clock::time_point now() const;
  // One try of a save into `target` (as the caller named it), which waits until `deadline` while
  // another program writes into the folder.
  bool try_save(const std::filesystem::path& target, std::chrono::steady_clock::time_point now,
                std::chrono::steady_clock::time_point deadline);
  // One try of an open of `folder`, which waits until `deadline` while another program writes
  // into it; the open itself once nobody does.
  bool try_open(const std::filesystem::path& folder, std::chrono::steady_clock::time_point now,
                std::chrono::steady_clock::time_point deadline);
  // The open of `folder`, a map folder through `read` (the read that holds it) when there is one.
  bool open_now(const std::filesystem::path& folder, const files::FolderRead* read);
  const char* t(Str id) const noexcept { return tr(id, lang_); }
  void ui_dockspace();
  void ui_menu();
  void ui_status_area();
  void ui_help();
  void ui_shortcuts();
  void ui_dialogs();
  void ui_tools();
  void ui_toolbar();
  void ui_catalogue();
  void ui_validation();
  ValidationContext validation_context();
  void follow_blocking();
  ExportHost export_host();
  void ui_history();
  void ui_inspector();
  void ui_map_input(const render::Presentation& p);
  void ui_overlays(const render::Presentation& p);
  void draw_picture();
  void update_ghost();
  void run_action(Action action);
  bool run_tool_command(const ToolCommand& tc);
  bool transport_drag_preview_inputs(render::Point& start, render::Point& end, bool& remove) const;
  // The transport tool's dry run of the drag under way, or of the cursor's cell; `start` and
  // `remove` receive its inputs.
  const TransportPreview& transport_drag_preview(render::Point& start, bool& remove) const;
  void replace_document(std::unique_ptr<editor::Document> doc, std::filesystem::path folder, bool read_only);
  const mods::OriginalFiles& originals();
  void open_chosen(const std::filesystem::path& folder);

  mutable BuildPreview build_preview_;
  mutable std::string tower_reason_key_;
  mutable std::string tower_reason_;
  const EditorResources& res_;
  EditorConfig config_;
  Lang lang_;
  std::int32_t ui_scale_;
  bool expert_;
  float display_scale_ = 1.0f;
  std::int32_t display_height_ = 0;
  std::unique_ptr<render::MapRenderer> renderer_;
  std::unique_ptr<ThumbnailCache> thumbs_;
  std::optional<EditorGhost> ghost_;
  const char* focus_panel_ = nullptr;
  bool focus_catalogue_ = false;
  render::MapViewState view_state_{};
  render::Framebuffer8 canvas_;
  MapView view_;
  OverlayOptions overlays_{};
  std::unique_ptr<editor::Document> doc_;
  std::optional<world::MapData> map_;
  std::string drawn_hash_;
  render::MapViewport drawn_view_{};
  bool picture_dirty_ = true;
  std::filesystem::path folder_;
  bool read_only_ = false;
  std::unique_ptr<editor::Autosaver> autosaver_;
  // The map the open document's autosaves belong to: its folder, or the id of a map without one.
  editor::AutosaveOwner autosave_owner_;
  Tool tool_ = Tool::select;
  std::optional<std::int32_t> working_level_;
  std::int32_t brush_ = 1;
  std::optional<render::Point> cursor_;
  std::optional<render::Point> selection_;
  std::vector<Marker> markers_;
  std::vector<render::Point> marker_cells_;
  std::vector<render::Point> stroke_cells_;
  std::int32_t stroke_delta_ = 0;
  mutable TerrainTool terrain_;
  bool stroke_open_ = false;
  CataloguePanel catalogue_;
  mutable TransportTool transport_;
  TowerTool tower_;
  mutable VehicleTool vehicle_;
  mutable SuperProjectTool super_project_;
  ScenarioTool scenario_;
  std::vector<TowerPart> tower_parts_;
  std::array<std::int32_t, 4> tower_key_{-1, -1, -1, -1};
  TowerDraw tower_draw_;
  std::optional<render::Point> drag_start_;
  bool drag_remove_ = false;
  std::int32_t drag_button_ = 0;
  bool help_open_ = false;
  std::uint32_t dock_id_ = 0;
  bool layout_built_ = false;
  bool reset_layout_ = false;
  std::int32_t layout_scale_ = 0;
  std::optional<Action> pending_;
  bool open_dialog_ = false;
  // The maps the Open dialog lists: read when it opens, so that its frames touch no file.
  struct OpenRow {
    std::string label;    // with its ImGui id
    std::string tooltip;  // shown while the pointer is on the row
    std::filesystem::path folder;
  };
  std::vector<OpenRow> open_rows_;
  std::vector<OpenRow> list_open_rows() const;
  bool save_dialog_ = false;
  std::array<char, 1024> path_buf_{};
  std::array<char, 64> name_buf_{};
  ExportDialog export_;
  std::vector<editor::Finding> blocking_;
  std::vector<editor::Finding> findings_;
  std::string findings_hash_;
  std::size_t fix_cursor_ = 0;
  std::vector<MarkerLine> marker_lines_;
  std::uint64_t pictures_drawn_ = 0;
  float layout_w_ = 0.0f;
  float layout_h_ = 0.0f;
  std::unique_ptr<mods::OriginalFiles> originals_;
  std::string status_;
  // The save that waits for another program to finish writing into its folder.
  struct PendingSave {
    std::filesystem::path target;
    std::filesystem::path folder;  // where the target leads
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point next_try;
  };
  std::optional<PendingSave> pending_save_;
  // The open that waits for another program to finish writing into its folder.
  struct PendingOpen {
    std::filesystem::path folder;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point next_try;
  };
  std::optional<PendingOpen> pending_open_;
  std::uint64_t failed_saves_ = 0;
  std::uint64_t unnamed_saves_ = 0;
  bool quit_ = false;
  bool to_title_ = false;
  ExitStage exit_stage_ = ExitStage::none;
};

}  // namespace vlk::editor_ui
