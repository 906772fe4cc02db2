#pragma once
// What the tests of the System-menu windows share: a window table with the speed, pause-program,
// quit, banner and options windows; system services that follow the game application's rules
// (speed clamp, display change with its ten-second question, the settings file written on every
// change); and a context over a desktop of any canvas size that may stand over a running game.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_manager.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>

#include <gtest/gtest.h>

#include "test_context.hpp"

namespace vlk::app::test {

// Geometry of the kit's windows: speed 10 (240 x 64, buttons slower 1000 and faster 1001 in the
// top row), pause program 11 (200 x 120, buttons off, on, left, right, up, down: 1000 to 1005),
// quit 13 (192 x 64, one button 1000 at the top), the banner 15 (448 x 40, a text).
inline constexpr render::Rect kSlowerButton{4, 4, 30, 18};
inline constexpr render::Rect kQuitButton{8, 6, 176, 30};

// The window table of the System-menu windows; the windows without a use here are empty 40 x 30
// windows. `options` adds window 93 with the records given (type, numbers, text).
inline ui::fixtures::FmtText system_fmt_text(const std::vector<formats::FmtRecord>& options = {}) {
  ui::fixtures::FmtText t;
  for (unsigned id = 0; id < 100; ++id) {
    if (id == 10) {
      t.window(id, 240, 64).record('D', {4, 2, 232, 14}, "SPEED");
      t.record('B', {kSlowerButton.x, 48, kSlowerButton.w, 14}, "-").record('B', {206, 48, 30, 14}, "+");
    } else if (id == 11) {
      t.window(id, 200, 120).record('D', {4, 2, 192, 14}, "PAUSE");
      t.record('B', {8, 24, 88, 18}, "OFF").record('B', {104, 24, 88, 18}, "ON");
      t.record('B', {8, 50, 40, 18}, "<").record('B', {52, 50, 40, 18}, ">");
      t.record('B', {130, 50, 30, 18}, "+").record('B', {162, 50, 30, 18}, "-");
    } else if (id == 13) {
      t.window(id, 192, 64).record('B', {kQuitButton.x, kQuitButton.y, kQuitButton.w, kQuitButton.h}, "QUIT");
    } else if (id == 15) {
      t.window(id, 448, 40).record('6', {16, 12}, "PAUSE");
    } else if (id == 93 && !options.empty()) {
      t.window(id, 408, 200);
      for (const formats::FmtRecord& r : options) t.record(r.type, r.numbers, r.text);
    } else {
      t.window(id, 40, 30);
    }
  }
  return t;
}

// System services as the game application implements them: the speed clamped to 0..80 and
// stored, the settings written to `settings_file` (when set) on every change, the display change
// kept pending for ten seconds (counted down by `tick_display_confirm`), and counts of what the
// windows asked for.
class AppServices : public SystemServices {
 public:
  static constexpr std::int64_t kConfirmMicros = 10'000'000;

  Settings& settings() override { return settings_record; }
  void settings_changed() override {
    ++changes;
    if (settings_file.empty()) return;
    Settings stored = settings_record;
    if (previous_display) {
      stored.fullscreen = previous_display->fullscreen;
      stored.display_format = previous_display->format;
      stored.resolution = previous_display->resolution;
    }
    ASSERT_TRUE(save_settings(settings_file, stored));
  }
  void set_speed(int speed) override {
    settings_record.speed = std::clamp(speed, 0, 80);
    speeds.push_back(speed);
  }
  SystemUiState& ui_state() override { return state; }
  render::Point menu_window_position(std::uint16_t code, render::Size size) override {
    return app::menu_window_position(code, size, area, subwindow);
  }
  void cover_system_menu() override { ++covers; }
  void request_quit() override { ++quits; }
  void return_to_main_menu() override { ++main_menus; }
  bool game_unsaved() override { return unsaved; }
  void open_keybindings() override { ++keybindings; }
  void open_message_log() override {}
  std::vector<LanguagePackInfo> language_packs() override { return packs; }
  std::vector<render::Size> resolutions(const DisplaySettings& display) override {
    if (offered) return *offered;
    return SystemServices::resolutions(display);
  }

  void apply_display(const DisplaySettings& display) override {
    if (display == current_display()) return;
    if (!previous_display) previous_display.emplace(current_display());
    remaining = kConfirmMicros;
    settings_record.fullscreen = display.fullscreen;
    settings_record.display_format = display.format;
    settings_record.resolution = display.resolution;
    ++generation;
    settings_changed();
  }
  std::optional<int> display_confirm_seconds() override {
    if (!previous_display) return std::nullopt;
    return static_cast<int>(std::max<std::int64_t>(remaining, 0) + 999'999) / 1'000'000;
  }
  void confirm_display(bool keep) override {
    if (!previous_display) return;
    const DisplaySettings before = *std::exchange(previous_display, std::nullopt);
    if (!keep) {
      settings_record.fullscreen = before.fullscreen;
      settings_record.display_format = before.format;
      settings_record.resolution = before.resolution;
    }
    answers.push_back(keep);
    ++generation;
    settings_changed();
  }
  std::uint64_t display_generation() override { return generation; }
  DisplaySettings current_display() const {
    return {settings_record.fullscreen, settings_record.display_format, settings_record.resolution};
  }
  // The application's count-down, once a frame.
  void tick_display_confirm(std::int64_t micros) {
    if (!previous_display) return;
    const std::optional<int> before = display_confirm_seconds();
    remaining -= micros;
    if (display_confirm_seconds() != before) ++generation;
    if (remaining <= 0) {
      VLK_LOG_WARN("app", "graphics: no answer to BEHALTEN? within {} s, the change is undone", 10);
      confirm_display(false);
    }
  }

  Settings settings_record;
  SystemUiState state;
  std::filesystem::path settings_file;
  render::Rect area = kClassicScreen;
  render::Point subwindow{200, 100};
  bool unsaved = false;
  std::vector<LanguagePackInfo> packs;
  std::optional<std::vector<render::Size>> offered;
  std::optional<DisplaySettings> previous_display;
  std::int64_t remaining = 0;
  std::uint64_t generation = 0;
  std::vector<bool> answers;
  int changes = 0;
  std::vector<int> speeds;
  int covers = 0;
  int quits = 0;
  int main_menus = 0;
  int keybindings = 0;
};

// A desktop over a canvas of any size with the System-menu window table; the pointer may go
// anywhere on the canvas.
struct SystemScreen {
  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb;
  ui::Desktop desktop;
  explicit SystemScreen(render::Size size = {640, 480}, const std::vector<formats::FmtRecord>& options = {})
      : fb(size, 0), desktop(fb, kit.resources(), ui::fixtures::cursor_image()) {
    kit.fmt = system_fmt_text(options).read();
    for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(i * 7 % 251);
    desktop.input().set_range({0, 0, size.w - 1, size.h - 1});
  }
  std::vector<std::uint8_t> pixels() const { return {fb.pixels().begin(), fb.pixels().end()}; }
  std::uint8_t at(std::int32_t x, std::int32_t y) const { return fb.at({x, y}); }
};

// An audio service that offers the music sources given and records the music asked for.
class FakeAudio : public audio::AudioService {
 public:
  bool play_clip(std::string_view) override { return true; }
  void play_music(int number) override { music.push_back(number); }
  void interrupt_music(int) override {}
  void restore_music() override {}
  void speak_number(std::uint32_t) override {}
  void stop_clips() override {}
  bool clip_playing() override { return false; }
  bool source_available(audio::MusicSource source) override {
    return source == audio::MusicSource::automatic ||
           std::find(sources.begin(), sources.end(), source) != sources.end();
  }

  std::vector<audio::MusicSource> sources;
  std::vector<int> music;
};

// A context with the services, an optional running game and an optional audio service.
class SystemContext : public ScreenContext {
 public:
  explicit SystemContext(ui::Desktop* desktop, AppServices* app) : ScreenContext(desktop) { services = app; }
  GameSession* session() override { return game; }
  Language window_language(std::int64_t) override { return window_lang.value_or(lang); }
  audio::AudioService* audio() override { return sound; }

  GameSession* game = nullptr;
  std::optional<Language> window_lang;
  audio::AudioService* sound = nullptr;
};

// Clicks at a canvas point: the pointer moves there, the left button goes down and up, and the
// window manager polls once.
inline void click_at(ui::Desktop& desktop, WindowManager& wm, WindowContext& ctx, render::Point p) {
  desktop.input().mouse_move(p);
  desktop.input().mouse_button(ui::Button::left, true);
  desktop.input().mouse_button(ui::Button::left, false);
  wm.update(ctx);
}

inline void key_in(ui::Desktop& desktop, WindowManager& wm, WindowContext& ctx, ui::KeyInput key) {
  desktop.input().key(key);
  wm.update(ctx);
}

inline ui::KeyInput char_key(char c) { return ui::KeyInput{ui::Key::character, static_cast<std::uint8_t>(c)}; }

// Whether the canvas shows `text` in the 16-pixel font at (x, y) in `ink` over `ground`: the
// same text drawn over the ground colour gives the same pixels in the top `rows` rows.
inline ::testing::AssertionResult shows_text(const render::Framebuffer8& fb, const formats::BitmapFont& font,
                                             std::string_view text, render::Point at, std::uint8_t ink,
                                             std::uint8_t ground, std::int32_t rows = 16) {
  const auto w = static_cast<std::int32_t>(8 * text.size());
  render::Framebuffer8 expected({w, 16}, ground);
  ui::Canvas canvas(expected);
  ui::draw_text16(canvas, font, text, 0, 0, ink, false);
  for (std::int32_t y = 0; y < rows; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      if (fb.at({at.x + x, at.y + y}) != expected.at({x, y})) {
        return ::testing::AssertionFailure() << "'" << text << "' differs at (" << at.x + x << ", " << at.y + y << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vlk::app::test
