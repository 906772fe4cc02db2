// The application's side of the window context and of the System menu's services: the answers of
// the screen and the data. The operations on the running game, the messages and the map views are
// in window_context.cpp; the window openers and the settings changes attach with the parts that
// bring them, and until then they do nothing.
#include <vlk/app/game_app.hpp>

#include <vlk/core/log.hpp>

namespace vlk::app {

ui::Desktop& AppWindowContext::desktop() { return *app_.desk_; }

GameSession* AppWindowContext::session() { return app_.session_.get(); }

Language AppWindowContext::language() { return app_.language(); }

int AppWindowContext::satellite_stage() { return app_.views_[0].stage; }

void AppWindowContext::redraw_map() { app_.map_dirty_ = app_.screen_ == Screen::map; }

void AppWindowContext::view_bounds_changed() {
  // A window that cuts the map view changes the layout with the dual and third views.
}

void AppWindowContext::play_sound(std::string_view clip) { (void)app_.audio_->play_clip(clip); }

void AppWindowContext::set_palette(std::optional<PaletteChoice> palette) { app_.palette_override_ = std::move(palette); }

const VehicleTexts& AppWindowContext::vehicle_texts() { return app_.res_.vehicle_texts; }

const world::GameTables* AppWindowContext::game_tables() { return app_.res_.tables; }

Settings& AppSystemServices::settings() { return app_.settings_; }

void AppSystemServices::settings_changed() {
  // Applying and saving changed settings comes with the display settings.
}

void AppSystemServices::set_speed(int speed) { app_.set_speed(speed); }

SystemUiState& AppSystemServices::ui_state() { return app_.system_state_; }

render::Point AppSystemServices::menu_window_position(std::uint16_t code, render::Size size) {
  const render::Rect area = app_.screen_ == Screen::map ? app_.layout_.dialog_area : kClassicScreen;
  return app::menu_window_position(code, size, area, app_.flow_.subwindow_position(code));
}

void AppSystemServices::cover_system_menu() { app_.flow_.cover(); }

void AppSystemServices::request_quit() {
  // The replay of a running game is recorded here once games are recorded. The application takes
  // the flow's quit flag over at its next frame.
  app_.flow_.request_quit();
}

void AppSystemServices::open_message_log() {
  // The message log window opens with the game's message log.
}

}  // namespace vlk::app
