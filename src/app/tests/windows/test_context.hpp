#pragma once
// A window context for tests: the thirteen operations without a default, recording what windows
// ask of it, over an optional real desktop. No game runs behind it (`session` is null).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>

namespace vlk::app::test {

class BareContext : public WindowContext {
 public:
  explicit BareContext(ui::Desktop* desktop = nullptr) : desktop_(desktop) {}

  ui::Desktop& desktop() override {
    if (desktop_ == nullptr) throw std::logic_error("this test context has no desktop");
    return *desktop_;
  }
  GameSession* session() override { return nullptr; }
  Language language() override { return lang; }
  int satellite_stage() override { return 1; }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    return issue_result;
  }
  void message(int speaker, int dialog) override { messages.emplace_back(speaker, dialog); }
  void own_message(std::string text) override { own_messages.push_back(std::move(text)); }
  bool open_window(std::string_view name) override {
    opened.emplace_back(name);
    return true;
  }
  void open_legacy(LegacyWindow window) override { legacy.push_back(window); }
  void redraw_map() override { ++redraws; }
  void view_bounds_changed() override { ++bounds_changes; }
  void play_sound(std::string_view clip) override { sounds.emplace_back(clip); }
  void set_palette(std::optional<PaletteChoice> choice) override { palette = std::move(choice); }

  Language lang = Language::en;
  sim::cmd::Result issue_result{};
  std::vector<sim::cmd::Command> issued;
  std::vector<std::pair<int, int>> messages;
  std::vector<std::string> own_messages;
  std::vector<std::string> opened;
  std::vector<LegacyWindow> legacy;
  int redraws = 0;
  int bounds_changes = 0;
  std::vector<std::string> sounds;
  std::optional<PaletteChoice> palette;

 private:
  ui::Desktop* desktop_;
};

// System services that keep a settings record and count what is asked of them.
class FakeServices : public SystemServices {
 public:
  Settings& settings() override { return settings_record; }
  void settings_changed() override { ++changes; }
  void set_speed(int speed) override { speeds.push_back(speed); }
  SystemUiState& ui_state() override { return state; }
  render::Point menu_window_position(std::uint16_t code, render::Size size) override {
    return app::menu_window_position(code, size, kClassicScreen, {0, 0});
  }
  void cover_system_menu() override { ++covers; }
  void request_quit() override { ++quits; }
  void open_message_log() override { ++message_logs; }

  Settings settings_record;
  SystemUiState state;
  int changes = 0;
  std::vector<int> speeds;
  int covers = 0;
  int quits = 0;
  int message_logs = 0;
};

// A context over a desktop that also offers system services (`services` may stay null) and
// records the panel codes it is handed.
class ScreenContext : public BareContext {
 public:
  using BareContext::BareContext;
  SystemServices* system() override { return services; }
  void tool_panel_event(std::uint16_t code) override { panel_codes.push_back(code); }

  SystemServices* services = nullptr;
  std::vector<std::uint16_t> panel_codes;
};

// A real desktop over a 640 x 480 frame buffer with the screen kit's window table and fonts.
struct Screen {
  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb{{640, 480}, 0};
  ui::Desktop desktop{fb, kit.resources(), ui::fixtures::cursor_image()};
  Screen() {
    for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(i * 7 % 251);
  }
  std::vector<std::uint8_t> pixels() const { return {fb.pixels().begin(), fb.pixels().end()}; }
};

// The first hit entry of a window's own tables under a canvas point, with the window's offset.
inline std::optional<ui::HitResult> window_hit(const GameWindow& w, render::Point p) {
  std::vector<const ui::HitTable*> tables;
  for (const ui::HitTable& t : w.hit_tables()) tables.push_back(&t);
  return ui::hit_test(tables, p, w.hit_offset());
}

// Module "app" logs at `level` into the ring of recent lines for the test's lifetime; the default
// set-up comes back afterwards.
class AppLogLevel {
 public:
  explicit AppLogLevel(std::string_view level)
      : setting_(("app=" + std::string(level)).c_str(), log::parse_level(level).value_or(log::Level::trace)) {}

 private:
  testing::LogSetting setting_;
};

}  // namespace vlk::app::test
