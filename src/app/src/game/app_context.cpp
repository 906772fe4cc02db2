// The application's side of the window context and of the System menu's services: the answers of
// the screen and the data. The operations on the running game, the messages and the map views are
// in window_context.cpp, the map previews in map_previews.cpp.
#include <vlk/app/game_app.hpp>

#include <vlk/core/log.hpp>
#include <vlk/texts/language_pack.hpp>

namespace vlk::app {

ui::Desktop& AppWindowContext::desktop() { return *app_.desk_; }

GameSession* AppWindowContext::session() { return app_.session_.get(); }

Language AppWindowContext::language() { return app_.language(); }

// The language a window of the DOS game's table is drawn in, which the texts in use decide (the
// data's own language where the chosen one has no translation of that window).
Language AppWindowContext::window_language(std::int64_t window_id) { return app_.window_language(window_id); }

int AppWindowContext::satellite_stage() { return app_.views_[0].stage; }

void AppWindowContext::redraw_map() { app_.map_dirty_ = app_.screen_ == Screen::map; }

void AppWindowContext::view_bounds_changed() { app_.view_bounds_changed(); }

void AppWindowContext::play_sound(std::string_view clip) { (void)app_.audio_->play_clip(clip); }

void AppWindowContext::set_palette(std::optional<PaletteChoice> palette) { app_.palette_override_ = std::move(palette); }

const VehicleTexts& AppWindowContext::vehicle_texts() { return app_.res_.vehicle_texts; }

const world::GameTables* AppWindowContext::game_tables() { return app_.res_.tables; }

Settings& AppSystemServices::settings() { return app_.settings_; }

void AppSystemServices::settings_changed() { app_.settings_changed(); }

void AppSystemServices::set_speed(int speed) { app_.set_speed(speed); }

SystemUiState& AppSystemServices::ui_state() { return app_.system_state_; }

render::Point AppSystemServices::menu_window_position(std::uint16_t code, render::Size size) {
  const render::Rect area = app_.screen_ == Screen::map ? app_.layout_.dialog_area : kClassicScreen;
  return app::menu_window_position(code, size, area, app_.flow_.subwindow_position(code));
}

void AppSystemServices::cover_system_menu() { app_.flow_.cover(); }

void AppSystemServices::request_quit() {
  // The game is kept before anything of it goes: in Modern an unsaved game in the next autosave
  // (which records the replay too), otherwise its replay. The application takes the flow's quit
  // flag over at its next frame.
  app_.end_run(true);
  app_.flow_.request_quit();
}

void AppSystemServices::open_keybindings() { (void)app_.open_keybindings(); }

void AppSystemServices::open_message_log() { (void)app_.open_message_log(); }

void AppSystemServices::open_info_tool(int tool) { app_.pending_info_tool_ = tool; }

std::vector<LanguagePackInfo> AppSystemServices::language_packs() {
  return list_language_packs(app_.config_.dirs.languages);
}

void AppSystemServices::return_to_main_menu() { app_.end_to_main_menu(); }

bool AppSystemServices::game_unsaved() { return app_.game_unsaved(); }

std::vector<render::Size> AppSystemServices::resolutions(const DisplaySettings& display) {
  return app_.resolutions(display);
}

void AppSystemServices::apply_display(const DisplaySettings& display) { app_.apply_display(display); }

std::optional<int> AppSystemServices::display_confirm_seconds() { return app_.display_confirm_seconds(); }

void AppSystemServices::confirm_display(bool keep) { app_.confirm_display(keep); }

std::uint64_t AppSystemServices::display_generation() { return app_.display_generation_; }

std::optional<int> GameApp::display_confirm_seconds() const {
  if (!display_confirm_) return std::nullopt;
  const std::int64_t left = display_confirm_->remaining_us;
  if (left < 1) return 0;
  return static_cast<int>((left + 999'999) / 1'000'000);
}

}  // namespace vlk::app
