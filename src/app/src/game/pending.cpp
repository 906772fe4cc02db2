// Calls from the game's frame into the parts of the application that are still to come. Each
// does nothing yet (or the least that keeps a game running) and is replaced by its part.
#include <vlk/app/game_app.hpp>
#include <vlk/core/log.hpp>

#include <string>

namespace vlk::app {

void GameApp::settings_changed() { ++seam_calls_.settings_changed; }
std::vector<render::Size> GameApp::resolutions(const DisplaySettings& display) const {
  return resolution_choices(window_sizes({0, 0}), display.format);
}
void GameApp::apply_display(const DisplaySettings& display) {
  settings_.fullscreen = display.fullscreen;
  settings_.display_format = display.format;
  settings_.resolution = display.resolution;
  settings_changed();
}
void GameApp::confirm_display(bool) {}
void GameApp::close_last_submenu() {}

}  // namespace vlk::app
