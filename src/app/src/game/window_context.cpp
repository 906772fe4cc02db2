// The application's side of the window context: how the game windows and map tools issue and
// check player commands on the running game, raise messages, open windows, read the map screen's
// geometry and move the map views.
#include <vlk/app/game_app.hpp>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/map_panel.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {

namespace {
// The map view of the Classic screen, answered off the map screen.
constexpr render::Rect kClassicMapView{32, 16, 448, 432};
constexpr std::int32_t kClassicRightEdge = 640;
}  // namespace

// The vertical place is given relative to y 448: a bar at y 448 yields 0, one at y 1032 yields
// 584. Off the map screen there is no shift.
render::Point AppWindowContext::bottom_bar_origin() {
  if (!app_.on_map()) return {0, 0};
  return {app_.layout_.bottom_bar.at.x, app_.layout_.bottom_bar.at.y - 448};
}

render::Point AppWindowContext::dialog_origin() {
  if (!app_.on_map()) return {0, 0};
  return {app_.layout_.dialog_area.x, app_.layout_.dialog_area.y};
}

unsigned AppWindowContext::scenario() { return app_.session_ ? app_.session_->scenario() : 0; }

// Carries out a command on the running game at once, without waiting for the next tick. Events are
// drained and the windows told even when the command was refused; only the overview refresh
// depends on its success. Without a game the caller gets a refusal, not a failure to handle.
sim::cmd::Result AppWindowContext::issue(const sim::cmd::Command& command) {
  if (!app_.session_) {
    VLK_LOG_WARN("app", "command {} without a game; refused", sim::cmd::to_string(command));
    return refusal_result();
  }
  const sim::cmd::Result result = app_.session_->simulation().execute_now(command, false);
  app_.drain_events();
  // What the command built shows on the overview map at once, also while its tool stays open.
  if (result.reason == sim::cmd::Reason::none) app_.refresh_satellites();
  // The figures that windows show (the sales bar's cash) follow the command at once, not the next
  // repaint of the map under them.
  app_.game_windows_.command_done(*this);
  return result;
}

// Without a game this answers with the same refusal as issue, but logs nothing.
sim::cmd::Result AppWindowContext::check(const sim::cmd::Command& command) {
  if (!app_.session_) return refusal_result();
  return app_.session_->simulation().check(command, false);
}

// A site given through note_site has to be set before this call. It is cleared once the message is
// queued, so it cannot stick to a later, unrelated message.
void AppWindowContext::message(int speaker, int dialog) {
  app_.queue_message(speaker, dialog, {}, false, std::nullopt);
  app_.pending_site_.reset();
}

void AppWindowContext::note_site(int x, int y, int level) { app_.pending_site_ = LogSite{x, y, level}; }

void AppWindowContext::tool_chosen(int tool) { app_.tool_chosen(tool); }

void AppWindowContext::own_message(std::string text) { own_message_as(GameApp::kAdvisor, std::move(text)); }

// Queues ready text in place of a numbered dialog, so the dialog is 0 and the speaker is shifted
// by 1000: speaker 2 is queued as 1002.
void AppWindowContext::own_message_as(int speaker, std::string text) {
  app_.queue_message(speaker + 1000, 0, std::move(text), true, std::nullopt);
}

std::string AppWindowContext::exe_text(std::uint32_t ds) { return app_.exe_text(ds); }

// Returns false for a name that is not in the registry, and otherwise whatever opening the window
// returned.
bool AppWindowContext::open_window(std::string_view name) {
  const WindowEntry* row = find_window(name);
  if (row == nullptr) {
    VLK_LOG_ERROR("app", "window '{}' is not registered", name);
    return false;
  }
  return app_.open_registered(*row);
}

void AppWindowContext::open_legacy(LegacyWindow window) { app_.open_legacy_window(window); }

render::Rect AppWindowContext::map_view_rect() { return app_.on_map() ? app_.layout_.map_view : kClassicMapView; }

// The bars, panels and windows the program lays over the map, which tool ghosts and repaints keep
// clear of.
std::vector<render::Rect> AppWindowContext::ui_overlay_rects() { return app_.map_ui_overlay_rects(); }

audio::AudioService* AppWindowContext::audio() { return app_.audio_.get(); }

// Empty off the map screen, so callers must be ready for having no viewport.
std::optional<render::MapViewport> AppWindowContext::map_viewport() {
  if (!app_.on_map()) return std::nullopt;
  return app_.pick_viewport();
}

// The rectangles of a split map in window order, two or three of them. An empty list stands for an
// undivided map, for Classic and for any screen other than the map.
std::vector<render::Rect> AppWindowContext::map_pick_rects() {
  std::vector<render::Rect> out;
  if (!app_.dual_ || !app_.on_map() || app_.classic()) return out;
  out.push_back(app_.window_rect(0));
  out.push_back(app_.window_rect(1));
  if (app_.triple_) out.push_back(app_.window_rect(2));
  return out;
}

render::Magnifier AppWindowContext::map_magnifier() {
  return render::Magnifier{app_.layout_.map_view, app_.zoom_level_.magnify};
}

// Null while no game runs.
const sim::city::City* AppWindowContext::city_model() { return app_.session_ ? app_.session_->city() : nullptr; }

bool AppWindowContext::build_over_held() { return app_.settings_.extras.build_over && app_.shift_held_; }

bool AppWindowContext::reserve_held() {
  return app_.settings_.extras.reserve_buildings && !app_.classic() && app_.alt_held_;
}

bool AppWindowContext::build_over_enabled() { return app_.settings_.extras.build_over; }

bool AppWindowContext::boerse_refresh() { return app_.session_ && app_.session_->rules().fix.boerse_refresh; }

bool AppWindowContext::full_edge_hits() { return !app_.classic(); }
bool AppWindowContext::demolish_tool() { return !app_.classic(); }
bool AppWindowContext::modern_rules() { return !app_.classic(); }
bool AppWindowContext::better_menus() { return app_.settings_.extras.better_menus && !app_.classic() && app_.on_map(); }
bool AppWindowContext::modern_ui() { return !app_.classic(); }

// An empty text means that there is no multiplier to show: fast forward is off, or the game runs
// as Classic.
std::string AppWindowContext::fast_forward_label() {
  if (!app_.fast_forward_ || app_.classic()) return {};
  return turbo_label(app_.turbo_step_);
}

// The list holds pointers, so the table is kept in the application rather than in a local variable
// that would be gone on return. The next call rebuilds that same table, and pointers handed out
// earlier then see the new content.
void AppWindowContext::menu_tables(TableList& tables) {
  const bool modern = !app_.classic();
  app_.left_menu_hits_ = ui::left_panel_hits(app_.layout_, app_.settings_.quick_menu, modern, modern);
  tables.push_back(&app_.left_menu_hits_);
}

void AppWindowContext::menu_click(std::uint16_t code) { app_.handle_code(code); }

std::int32_t AppWindowContext::menu_right() { return app_.left_menu_right(); }

// Adds the panel tables of the map screen, which begin at index 3: one for a single map, two for a
// split one, also when it has three windows. The pointers lead into map_hits_ and must not be kept
// across a rebuild of it, such as apply_quick_menu makes.
void AppWindowContext::panel_tables(TableList& tables) {
  constexpr std::size_t kFirstPanel = 3;
  const std::size_t count = app_.dual_ ? 2 : 1;
  for (std::size_t i = kFirstPanel; i < kFirstPanel + count && i < app_.map_hits_.size(); ++i) {
    tables.push_back(&app_.map_hits_[i]);
  }
}

// Carries out a pending full redraw now, for a caller that cannot wait for the frame to do it.
void AppWindowContext::flush_screen_redraw() {
  if (app_.on_map() && app_.full_redraw_) app_.draw_full_map_screen();
}

bool AppWindowContext::remove_key_held() { return !app_.classic() && app_.ctrl_held_; }
bool AppWindowContext::hover_removal() { return !app_.classic(); }

// Null when no palette source is set.
const formats::Palette* AppWindowContext::screen_palette() {
  if (!app_.res_.palettes) return nullptr;
  const PaletteChoice c = app_.palette();
  return app_.res_.palettes(c.file, c.bank);
}

std::filesystem::path AppWindowContext::export_dir() { return app_.config_.dirs.root / "export"; }

void AppWindowContext::centre_map(int x, int y, int level) {
  const render::Rect v = app_.layout_.map_view;
  render::Camera cam;
  // The site is put in the middle by going back half a view, and each level shifts the row by 2
  // more. For a view of 448x432 that is 7 columns and 27 rows, so site (50, 60) at level 1 gives
  // camera (43, 31) before clamping.
  cam.cell_x = x - v.w / 64;
  cam.cell_y = y - v.h / 16 - 2 * level;
  app_.camera_ = render::clamp_camera(cam, app_.bounds());
  app_.map_dirty_ = app_.on_map();
  // The marker moves only with the map on screen; elsewhere the new camera simply waits for the
  // map's return.
  if (app_.desk_ && app_.on_map()) app_.move_marker(0);
  VLK_LOG_INFO("app", "map view moved to the site ({}, {}) level {}: camera ({}, {})", x, y, level,
               app_.camera_.cell_x, app_.camera_.cell_y);
}

void AppWindowContext::follow_vehicle(int x, int y, int level) { follow_vehicle_in(0, x, y, level); }

// Keeps a vehicle in view in one map window. Windows are numbered from 0, and a number beyond
// those now open is ignored, not clamped: with two windows, 2 does nothing.
void AppWindowContext::follow_vehicle_in(int window, int x, int y, int level) {
  const int views = app_.dual_ ? (app_.triple_ ? 3 : 2) : 1;
  if (!app_.on_map() || window < 0 || window >= views) return;
  const render::Rect view = app_.window_rect(window);
  // Any stored zoom other than 2 counts as 1.
  const int zoom = app_.views_[static_cast<std::size_t>(window)].zoom == 2 ? 2 : 1;
  const std::int32_t h0 = app_.window_rect(0).h;
  const render::Point cell = follow_cell(view, h0, zoom, x, y, level);
  render::Camera cam;
  cam.cell_x = cell.x;
  cam.cell_y = cell.y;
  // The main window has its own bounds; the side windows are limited by theirs.
  cam = render::clamp_camera(cam, window == 0 ? app_.bounds() : app_.window_bounds(window));
  render::Camera& current = app_.window_camera(window);
  // Compared after clamping, so a vehicle moving beyond the point where the camera stops at the
  // map's edge causes no repaint and no log line.
  if (cam == current) return;
  // current is a reference, so this moves the window's own camera.
  current = cam;
  app_.map_dirty_ = true;
  if (app_.desk_) app_.move_marker(window);
  VLK_LOG_INFO("app", "map window {} follows the vehicle at ({}, {}) level {}: camera ({}, {})", window, x, y, level,
               cam.cell_x, cam.cell_y);
}

// Only the extra windows of a split map have such a panel: window 0 gives nothing, and window 2
// needs the three-way split.
std::optional<WindowContext::PanelPlace> AppWindowContext::split_panel(int window) {
  if (!app_.on_map() || !app_.dual_) return std::nullopt;
  const int limit = app_.triple_ ? 3 : 2;
  if (window < 1 || window >= limit) return std::nullopt;
  return PanelPlace{app_.panel_geometry(window).x_sat, app_.views_[static_cast<std::size_t>(window)].stage};
}

int AppWindowContext::panel_window() { return app_.panel_window_; }

bool AppWindowContext::tool_panel_accepts(std::uint16_t code) { return app_.tool_panel_accepts(code); }

void AppWindowContext::tool_panel_event(std::uint16_t code) { app_.tool_panel_event(code); }

void AppWindowContext::set_map_view_settings(int window, MapViewSettings settings) {
  // Here the number is clamped, unlike in follow_vehicle_in: -1 sets window 0 and 5 sets window 2.
  if (app_.on_map() && app_.desk_) app_.set_view_settings(std::clamp(window, 0, 2), settings);
}

int AppWindowContext::pick_window() { return app_.pick_window(); }

std::int32_t AppWindowContext::panel_right_edge(int window) {
  return app_.on_map() ? app_.window_right_edge(std::clamp(window, 0, 2)) : kClassicRightEdge;
}

std::optional<WindowContext::MapViewSettings> AppWindowContext::map_view_settings(int window) {
  if (!app_.on_map()) return std::nullopt;
  // The clamp allows 0 to 2 whatever the split, so views_ must hold three entries even while one
  // window is shown.
  const MapWindowView& v = app_.views_[static_cast<std::size_t>(std::clamp(window, 0, 2))];
  return MapViewSettings{v.zoom, v.rotated, v.level};
}

bool AppWindowContext::ghost_preview() { return app_.settings_.extras.ghost_preview; }
bool AppWindowContext::super_project_map() { return app_.settings_.extras.project_map; }
bool AppWindowContext::super_project_build_over() { return app_.settings_.extras.sp_build_over; }
bool AppWindowContext::station_rails() { return app_.settings_.extras.station_rails; }

}  // namespace vlk::app
