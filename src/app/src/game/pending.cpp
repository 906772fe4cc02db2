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
bool GameApp::right_click_on_picture_button() { return false; }
void GameApp::cycle_picture_mode() {}
// The picture labels come with the screen picture export; the whole-map job's percent is kept.
void GameApp::draw_picture_label(bool, int) {
  if (picture_job_) picture_percent_ = picture_job_->percent();
}
void GameApp::close_last_submenu() {}
// The screen picture comes with the picture export; the picture button's window is the main one.
void GameApp::export_screen_bmp(int window) { VLK_LOG_DEBUG("app", "screen picture of map window {}: not available yet", window); }
int GameApp::bmp_window() const { return 0; }

}  // namespace vlk::app
