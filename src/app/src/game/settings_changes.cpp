// The player's settings put in force on the running application: display changes with their
// ten-second confirmation, the fullscreen key, overlay colours and the language pack, the quick
// menu on the left of the map screen, and the one place that re-applies everything and hands the
// settings file to the save writer, telling the player when its write fails. Also the small
// services of the left menu and of the screen area.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/video_player.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/texts/language_pack.hpp>
#include <vlk/ui/map_screen.hpp>

namespace vlk::app {
namespace {

// How long a display change waits for the player's answer.
constexpr int kConfirmSeconds = 10;
constexpr std::int64_t kConfirmUs = std::int64_t{kConfirmSeconds} * 1'000'000;

// The left panel's sub-menus with the picture each is drawn from.
struct Submenu {
  std::string_view name;
  std::string_view picture;
};
constexpr std::array<Submenu, 3> kSubmenus{{
    {"submenu_trains", "MENUC1B.256"},
    {"submenu_build", "MENUC3B.256"},
    {"submenu_project", "MENUC4B.256"},
}};
constexpr std::string_view kSubmenuPrefix = "submenu_";
// The right edge of the left panel itself.
constexpr std::int32_t kLeftPanelRight = 32;

std::string_view mode_word(bool fullscreen) { return fullscreen ? "fullscreen" : "window"; }

DisplaySettings display_of(const Settings& s) { return {s.fullscreen, s.display_format, s.resolution}; }

void set_display(Settings& s, const DisplaySettings& d) {
  s.fullscreen = d.fullscreen;
  s.display_format = d.format;
  s.resolution = d.resolution;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Display

void GameApp::set_display_info(std::vector<render::Size> modes, render::Size usable) {
  display_modes_ = std::move(modes);
  display_usable_ = usable;
  VLK_LOG_INFO("app", "display: {} fullscreen modes, usable area {}x{}", display_modes_.size(), display_usable_.w,
               display_usable_.h);
}

std::vector<render::Size> GameApp::resolutions(const DisplaySettings& display) const {
  if (display.fullscreen && !display_modes_.empty()) return resolution_choices(display_modes_, display.format);
  return resolution_choices(window_sizes(display_usable_), display.format);
}

void GameApp::toggle_fullscreen() {
  settings_.fullscreen = !settings_.fullscreen;
  const std::vector<render::Size> offered = resolutions(display_of(settings_));
  settings_.resolution = listed_resolution(settings_.resolution, offered);
  // An undo of a pending change keeps what the key chose.
  if (display_confirm_) display_confirm_->previous.fullscreen = settings_.fullscreen;
  VLK_LOG_INFO("app", "F11: {}", mode_word(settings_.fullscreen));
  ++display_generation_;
  settings_changed();
}

void GameApp::follow_window_mode(bool fullscreen, render::Size window_size) {
  if (settings_.fullscreen == fullscreen) return;
  VLK_LOG_INFO("app", "display: the window is in {} mode, not {}; the settings follow it", mode_word(fullscreen),
               mode_word(settings_.fullscreen));
  settings_.fullscreen = fullscreen;
  if (!fullscreen && window_size.w > 0 && window_size.h > 0) {
    settings_.resolution = listed_resolution(window_size, resolutions(display_of(settings_)));
  }
  ++display_generation_;
}

void GameApp::apply_display(const DisplaySettings& display) {
  const DisplaySettings now = display_of(settings_);
  if (now == display) return;
  // A second change within the countdown keeps the settings from before the first one.
  if (!display_confirm_) display_confirm_ = DisplayConfirm{now, 0};
  display_confirm_->remaining_us = kConfirmUs;
  VLK_LOG_INFO("app", "graphics: {} {} {} -> {} {} {}; waiting {} s for BEHALTEN?", mode_word(now.fullscreen),
               resolution_key(now.resolution), format_key(now.format), mode_word(display.fullscreen),
               resolution_key(display.resolution), format_key(display.format), kConfirmSeconds);
  set_display(settings_, display);
  ++display_generation_;
  settings_changed();
}

void GameApp::confirm_display(bool keep) {
  if (!display_confirm_) return;
  const DisplaySettings previous = display_confirm_->previous;
  display_confirm_.reset();
  if (!keep) set_display(settings_, previous);
  VLK_LOG_INFO("app", "graphics: {} ({} {} {})", keep ? "kept" : "undone", mode_word(settings_.fullscreen),
               resolution_key(settings_.resolution), format_key(settings_.display_format));
  ++display_generation_;
  settings_changed();
}

void GameApp::tick_display_confirm(std::int64_t elapsed_us) {
  if (!display_confirm_) return;
  const std::int64_t before = display_confirm_->remaining_us;
  const std::int64_t after = before - std::max<std::int64_t>(elapsed_us, 0);
  display_confirm_->remaining_us = after;
  if (before > 0 && after > 0) {
    // The countdown shown in the display window changes once a second.
    if ((before + 999'999) / 1'000'000 != (after + 999'999) / 1'000'000) ++display_generation_;
    return;
  }
  VLK_LOG_WARN("app", "graphics: no answer to BEHALTEN? within {} s, the change is undone", kConfirmSeconds);
  confirm_display(false);
}

// ---------------------------------------------------------------------------------------------
// Settings changes

void GameApp::settings_changed() {
  apply_key_overrides();
  // A replay being watched plays the recorded day and night; the watcher's choice changes only
  // what is shown.
  if (session_ && !replay_) session_->set_day_night(settings_.day_night);
  apply_quick_menu();
  apply_scroll_options();
  audio_->set_volumes(settings_.music_volume, settings_.effects_volume);
  apply_accessibility();
  audio_->set_music_source(settings_.music_source, settings_.extras.classic_canvas);
  update_menu_items();
  drawn_hour_ = 0xFFFF;
  draw_picture_label(true, -1);
  sync_texts();
  announce_missing_texts();

  if (!config_.persist_settings) return;
  Settings copy = settings_;
  // A display mode that still waits for its answer is never stored.
  if (display_confirm_) set_display(copy, display_confirm_->previous);
  const std::filesystem::path file = config_.dirs.config_file();
  if (classic()) {
    // A Classic run overrides choices of the Modern game for this run only: the file keeps them.
    bool found = false;
    const Settings stored = load_settings(file, found);
    keep_stored_classic_choice(copy, stored);
  }
  // The text is made here; the writer writes it, off the frame. Changes made while it waits merge
  // into the newest text, and each write that ran reports once.
  saves_.store().write_settings(settings_text(copy), file, [this](const WriteResult& result) {
    if (result.ok) return;
    VLK_LOG_WARN("app", "settings not saved: {}", result.error);
    VLK_LOG_INFO("app", "shown: the settings could not be saved");
    // It tells of the player's settings, not of the game running: like every outcome, it outlasts
    // the game.
    notify_failure(Text::settings_not_saved, result.error);
  });
}

void GameApp::apply_accessibility() {
  const bool colour_blind = !classic() && settings_.extras.colour_blind;
  if (colour_blind != render::overlay_colour_blind()) {
    VLK_LOG_INFO("app", "overlay colours: {}", colour_blind ? "colour-blind set" : "standard");
    render::set_overlay_colour_blind(colour_blind);
    if (any_overlay_active() && overlay_allowed()) {
      map_dirty_ = true;
      for (int w = 0; w < map_views(); ++w) draw_overlay_button(false, w);
    }
  }
  if (classic() || !settings_.extras.auto_pause_messages) auto_pause_pending_ = false;
  const std::string wanted = classic() ? std::string{} : settings_.language_pack;
  if (wanted != applied_pack_) {
    applied_pack_ = wanted;
    // The pack's name is checked there: a name that is not a plain language code applies nothing.
    (void)apply_language_pack(config_.dirs.languages, wanted);
  }
}

void GameApp::apply_quick_menu() {
  if (!desk_ || !on_map() || full_redraw_) return;
  if (settings_.quick_menu == quick_drawn_) return;
  if (settings_.quick_menu) {
    for (const Submenu& s : kSubmenus) game_windows_.close_one(window_context(), s.name);
  }
  quick_drawn_ = settings_.quick_menu;
  VLK_LOG_INFO("app", "Symbolleiste {}: left panels redrawn", quick_drawn_ ? "on" : "off");
  {
    const ui::CursorPause pause(*desk_);
    const bool hover = desk_->hover().suspend(desk_->canvas());
    ui::draw_left_panels(*desk_, layout_, frame_state());
    desk_->hover().resume(desk_->canvas(), hover);
  }
  map_hits_ = map_tables();
}

// ---------------------------------------------------------------------------------------------
// Left menu

void GameApp::close_last_submenu() {
  const std::vector<std::string_view> names = game_windows_.names();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!it->starts_with(kSubmenuPrefix)) continue;
    const std::string name(*it);
    VLK_LOG_DEBUG("app", "right click closes the sub-menu '{}'", name);
    game_windows_.close_one(window_context(), name);
    return;
  }
}

void GameApp::note_left_panel_event(std::uint16_t code) {
  if (!settings_.quick_menu && (code == 130 || code == 131)) lower_project_ = code == 131;
}

std::int32_t GameApp::left_menu_right() const {
  if (!desk_ || settings_.quick_menu || desk_->resources().pictures == nullptr) return kLeftPanelRight;
  std::int32_t right = kLeftPanelRight;
  for (const Submenu& s : kSubmenus) {
    if (!game_windows_.contains(s.name)) continue;
    if (const formats::IndexedImage* picture = desk_->resources().pictures->picture(s.picture)) {
      right = std::max(right, static_cast<std::int32_t>(picture->width));
    }
  }
  return right;
}

// ---------------------------------------------------------------------------------------------
// Screen area

std::optional<render::FocusView> GameApp::focus_view() const {
  if (classic() || !desk_) return std::nullopt;
  const render::Size canvas = canvas_.size();
  if (video_) {
    const render::Size frame = video_->frame_size();
    const render::Size drawn = VideoPlayer::drawn_size(frame, VideoStretch::presentation);
    if (drawn.w <= 0 || drawn.h <= 0) return std::nullopt;
    const std::int32_t shown_h = drawn == frame ? frame.h : (drawn.w == 640 ? 480 : drawn.h);
    return render::FocusView{{(canvas.w - drawn.w) / 2, (canvas.h - drawn.h) / 2, drawn.w, drawn.h},
                             {drawn.w, shown_h}};
  }
  const render::Rect area = layout_.dialog_area;
  if (area.w <= 0 || area.h <= 0 || !on_map()) return std::nullopt;
  if (area.w >= canvas.w && area.h >= canvas.h) return std::nullopt;
  if (!picture_show_->is_open() && !game_windows_.contains("stock_market")) return std::nullopt;
  return render::FocusView{area, {area.w, area.h}};
}

void GameApp::update_screen_area() {
  if (!desk_) return;
  const std::optional<render::FocusView> focus = classic() ? std::nullopt : focus_view();
  desk_->set_screen_area(focus ? std::optional<render::Rect>(focus->area) : std::nullopt);
}

}  // namespace vlk::app
