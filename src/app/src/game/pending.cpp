// Calls from the game's frame into the parts of the application that are still to come. Each
// does nothing yet (or the least that keeps a game running) and is replaced by its part.
#include <vlk/app/game_app.hpp>
#include <vlk/core/log.hpp>

#include <algorithm>
#include <string>

namespace vlk::app {

void GameApp::clear_satellite_hover() {}
void GameApp::update_pick_view() {}
void GameApp::open_info_tool(int) {}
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
void GameApp::split_drag(const WindowContext::TableList&) {}
// The least of the dual view: window 1 shows what window 0 shows, unmagnified.
void GameApp::set_dual(bool on) {
  dual_ = on;
  triple_ = false;
  pick_ = 1;
  if (on) {
    views_[1].camera = camera_;
    views_[1].zoom = views_[0].zoom;
    views_[1].level = views_[0].level;
    views_[1].rotated = false;
    zoom_level_.magnify = 1;
    scroller_.set_magnify(1);
  }
  relayout_map_windows();
  map_dirty_ = true;
}
// The least of a window's view settings: zoom, rotation and level (0..15), the camera kept inside.
void GameApp::set_view_settings(int window, WindowContext::MapViewSettings s) {
  MapWindowView& v = view(window);
  const int zoom = s.zoom == 2 ? 2 : 1;
  if (v.zoom == zoom && v.rotated == s.rotated && v.level == s.level) return;
  v.zoom = zoom;
  v.rotated = s.rotated;
  v.level = std::clamp(s.level, 0, 15);
  if (window == 0) {
    zoom_level_ = {zoom, 1};
    scroller_.set_magnify(1);
    camera_ = render::clamp_camera(camera_, bounds());
  } else {
    v.camera = render::clamp_camera(v.camera, window_bounds(window));
  }
  map_dirty_ = true;
}
bool GameApp::right_click_on_picture_button() { return false; }
void GameApp::cycle_picture_mode() {}
// The picture labels come with the screen picture export; the whole-map job's percent is kept.
void GameApp::draw_picture_label(bool, int) {
  if (picture_job_) picture_percent_ = picture_job_->percent();
}
void GameApp::update_bar_drag() {}
void GameApp::update_satellite_hover() {}
bool GameApp::panel_event(std::uint16_t) { return false; }
void GameApp::close_last_submenu() {}
bool GameApp::open_rules(RuleMode mode) {
  seam_calls_.follow_ups.emplace_back(mode == RuleMode::tweaks ? "rules tweaks" : "rules fixes");
  return false;
}
void GameApp::pin_rules_window() {}
// The help window opens without the redraw of the map screen that comes with the window openers;
// never over a video, the identification form or a picture show, which take the keys themselves.
bool GameApp::open_help() {
  const bool video = video_ || form_;
  if (!desk_ || classic() || video || picture_show_->is_open()) {
    VLK_LOG_DEBUG("app", "help not opened (classic {}, video {}, picture show {})", classic(), video,
                  picture_show_->is_open());
    return false;
  }
  return help_.open(*desk_, language());
}
bool GameApp::open_keybindings() { return false; }
bool GameApp::open_message_log() { return false; }
bool GameApp::open_insight(InsightKind) { return false; }
bool GameApp::open_info_menu() { return false; }
void GameApp::open_bank() {}
void GameApp::open_report() {}
void GameApp::open_info() {}
void GameApp::reopen_rules_window() {}
// What the map painting draws over and beside the map views: the panels, the legend and the replay
// text are noted with what they were asked to draw.
void GameApp::draw_panel(int window, bool pictures, bool satellite) {
  map_extras_.push_back({"panel", {pictures ? 1 : 0, satellite ? 1 : 0, 0, 0}, window});
}
void GameApp::sync_view_level() {}

}  // namespace vlk::app
