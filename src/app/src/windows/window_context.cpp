/*
 * Holds the fallback behaviour of the window context: queries answer with nothing, false or a
 * fixed value, and many actions do nothing. Some fallbacks lean on other methods of the context,
 * so supplying one of those changes them too: network and game_state go through session,
 * message_buffer through exe_text, and map_point through map_magnifier. Callers have to be ready
 * for null pointers and empty optionals.
 */
#include <vlk/app/windows/window_context.hpp>

#include <system_error>

#include <vlk/app/news/news_names.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

// The answer for a command that cannot be run: its reason differs from none, which is what
// WindowManager::open tests, and index -1 points at no element.
sim::cmd::Result refusal_result() noexcept {
  sim::cmd::Result r;
  r.reason = sim::cmd::Reason::unavailable;
  r.index = -1;
  return r;
}

WindowContext::~WindowContext() = default;

Language WindowContext::window_language(std::int64_t) { return language(); }
render::Point WindowContext::bottom_bar_origin() { return {0, 0}; }
render::Point WindowContext::dialog_origin() { return {0, 0}; }
unsigned WindowContext::scenario() { return 0; }
void WindowContext::note_site(int, int, int) {}
void WindowContext::tool_chosen(int) {}
void WindowContext::own_message_as(int, std::string text) { own_message(std::move(text)); }
std::string WindowContext::exe_text(std::uint32_t) { return {}; }
// Position and size, not two corners: the area spans x 32 to 479 and y 16 to 447.
render::Rect WindowContext::map_view_rect() { return {32, 16, 448, 432}; }
std::vector<render::Rect> WindowContext::ui_overlay_rects() { return {}; }
audio::AudioService* WindowContext::audio() { return nullptr; }
SystemServices* WindowContext::system() { return nullptr; }

const VehicleTexts& WindowContext::vehicle_texts() {
  // Static, because a reference is returned and has to stay valid after the call; all contexts
  // without texts of their own share this one object.
  static const VehicleTexts kEmpty;
  return kEmpty;
}

// Null while there is no session. VehiclePanel::open relies on this to refuse to open without a
// game.
const sim::transport::Network* WindowContext::network() {
  GameSession* s = session();
  return s != nullptr ? session_network(*s) : nullptr;
}

sim::cmd::Result WindowContext::check(const sim::cmd::Command&) { return refusal_result(); }
std::optional<render::MapViewport> WindowContext::map_viewport() { return std::nullopt; }
std::vector<render::Rect> WindowContext::map_pick_rects() { return {}; }
// Factor 1 means no magnification, so map_point hands its point back unchanged.
render::Magnifier WindowContext::map_magnifier() { return render::Magnifier{render::Rect{}, 1}; }
void WindowContext::paint_map(render::Rect) {}
const sim::city::City* WindowContext::city_model() { return nullptr; }
bool WindowContext::build_over_held() { return false; }
bool WindowContext::reserve_held() { return false; }
std::optional<MapPreview> WindowContext::reservation_preview(render::Rect) { return std::nullopt; }
bool WindowContext::build_over_enabled() { return false; }
bool WindowContext::boerse_refresh() { return false; }
bool WindowContext::full_edge_hits() { return false; }
bool WindowContext::demolish_tool() { return false; }
bool WindowContext::modern_rules() { return false; }
bool WindowContext::better_menus() { return false; }
bool WindowContext::modern_ui() { return false; }
std::string WindowContext::fast_forward_label() { return {}; }
std::int32_t WindowContext::menu_right() { return 0; }
void WindowContext::menu_tables(TableList&) {}
void WindowContext::menu_click(std::uint16_t) {}
void WindowContext::panel_tables(TableList&) {}
bool WindowContext::tool_panel_accepts(std::uint16_t) { return false; }
void WindowContext::tool_panel_event(std::uint16_t) {}
void WindowContext::flush_screen_redraw() {}
bool WindowContext::remove_key_held() { return false; }
bool WindowContext::hover_removal() { return false; }
const world::GameTables* WindowContext::game_tables() { return nullptr; }
const formats::Palette* WindowContext::screen_palette() { return nullptr; }
bool WindowContext::render_map(render::Framebuffer8&, const render::MapViewport&, const render::MapViewState&) {
  return false;
}

std::filesystem::path WindowContext::export_dir() {
  std::error_code ec;
  // The overload with an error code reports a failure in ec instead of throwing; the relative path
  // "." then stands in for the directory.
  std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : here;
}

void WindowContext::draw_map_preview(render::Rect, render::Point, render::Point) {}
void WindowContext::draw_overview(render::Rect, int) {}
void WindowContext::centre_map(int, int, int) {}
void WindowContext::follow_vehicle(int, int, int) {}

// Only window 0 has a view to move here. A choice in one of the chooser's further panels changes
// that panel but moves nothing.
void WindowContext::follow_vehicle_in(int window, int x, int y, int level) {
  if (window == 0) follow_vehicle(x, y, level);
}

// With no place for a split panel, VehiclePanel::geometry yields nothing for panels 1 and 2, and
// just the first panel is drawn.
std::optional<WindowContext::PanelPlace> WindowContext::split_panel(int) { return std::nullopt; }
int WindowContext::panel_window() { return 0; }
int WindowContext::pick_window() { return 0; }
std::int32_t WindowContext::panel_right_edge(int) { return 640; }
std::optional<WindowContext::MapViewSettings> WindowContext::map_view_settings(int) { return std::nullopt; }
void WindowContext::set_map_view_settings(int, MapViewSettings) {}
render::OverlayKind WindowContext::overlay_kind() { return render::OverlayKind::none; }
void WindowContext::set_overlay_kind(render::OverlayKind) {}
std::uint32_t WindowContext::drive_serial() { return kDriveSerial; }
bool WindowContext::ghost_preview() { return false; }
std::optional<MapPreview> WindowContext::preview_map(const sim::cmd::Command&, bool, render::Rect) {
  return std::nullopt;
}
std::optional<MapPreview> WindowContext::preview_network(const NetworkChange&, render::Rect) { return std::nullopt; }
bool WindowContext::super_project_map() { return false; }
bool WindowContext::super_project_build_over() { return false; }
bool WindowContext::station_rails() { return false; }

const sim::GameState* WindowContext::game_state() {
  GameSession* s = session();
  return s != nullptr ? session_game_state(*s) : nullptr;
}

// Fills the EXE's format text at ds with the argument and stores it in the session. Without a
// session, or when exe_text gives nothing, the call returns early and the session's earlier
// message text stays.
void WindowContext::message_buffer(std::uint32_t ds, std::string_view argument) {
  GameSession* s = session();
  if (s == nullptr) return;
  const std::string text = exe_text(ds);
  if (text.empty()) {
    VLK_LOG_DEBUG("app", "no EXE text at DS:{:#06x}: the message buffer is not written", ds);
    return;
  }
  session_message_text(*s, fill_exe_format(text, argument));
}

// Turns a canvas point into the map point under it. At factor 2 or more the magnifier converts it;
// below that both are the same.
render::Point WindowContext::map_point(render::Point canvas) {
  const render::Magnifier m = map_magnifier();
  return m.factor >= 2 ? m.to_source(canvas) : canvas;
}

}  // namespace vlk::app
