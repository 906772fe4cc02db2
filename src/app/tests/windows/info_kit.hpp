#pragma once
// The information windows on a real desktop: a window table with the menu (5), the three pages
// (6 to 8), the name bar (9), the edit window (19), the export window (29) and the two error
// banners (59, 92) at their numbers, and a context over an optional game session whose map is
// drawn by the render kit's map renderer. Nothing here comes from the game.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_manager.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/ui/fixtures.hpp>

#include "test_context.hpp"

namespace vlk::app::test {

inline ui::fixtures::FmtText info_fmt_text() {
  ui::fixtures::FmtText t;
  t.window(0, 200, 100).record('B', {20, 60, 40, 20}, "OK");
  t.pad_to(5);
  t.window(5, 144, 96)
      .record('D', {8, 4, 128, 16}, "INFORMATION")
      .record('B', {16, 28, 112, 18}, "GESAMTPLAN")
      .record('B', {16, 50, 112, 18}, "LINIEN")
      .record('B', {16, 72, 112, 18}, "DIAGRAMM");
  for (const unsigned id : {6U, 7U}) {
    t.window(id, 560, 316)
        .record('B', {440, 8, 50, 18}, id == 6 ? "1:8" : "BAHN")
        .record('B', {496, 8, 50, 18}, id == 6 ? "1:4" : "BUS")
        .record('B', {300, 8, 60, 18}, "BMP");
  }
  t.window(8, 560, 352)
      .record('B', {300, 8, 60, 18}, "BMP")
      .record('B', {2, 44, 8, 10}, "U")
      .record('B', {2, 320, 8, 10}, "D");
  t.window(9, 560, 36).record('0', {8, 10}, "STADT");
  t.pad_to(19);
  t.window(19, 240, 136).record('B', {10, 110, 40, 20}, "OK");
  t.pad_to(24);
  t.window(24, ui::fixtures::kMessageWindowWidth, ui::fixtures::kMessageWindowHeight);
  t.pad_to(29);
  t.window(29, 153, 80)
      .record('B', {8, 50, 40, 20}, "NAME")
      .record('B', {56, 50, 40, 20}, "OK")
      .record('B', {104, 50, 40, 20}, "END");
  t.pad_to(59);
  t.window(59, 520, 40).record('0', {8, 10}, "DISK");
  t.pad_to(92);
  t.window(92, 432, 40).record('0', {8, 10}, "BMP");
  return t;
}

// A desktop over a canvas of `size` whose table is `info_fmt_text`.
struct InfoScreen {
  ui::fixtures::DesktopKit kit;
  bool table_set = (kit.fmt = info_fmt_text().read(), true);
  render::Framebuffer8 fb;
  ui::Desktop desktop;
  explicit InfoScreen(render::Size size = {640, 480})
      : fb(size, 0), desktop(fb, kit.resources(), ui::fixtures::cursor_image()) {}
};

// An audio service that records the music it is asked for.
class MusicLog : public audio::AudioService {
 public:
  bool play_clip(std::string_view) override { return true; }
  void play_music(int) override {}
  void interrupt_music(int number) override { calls.push_back("interrupt " + std::to_string(number)); }
  void restore_music() override { calls.push_back("restore"); }
  void speak_number(std::uint32_t) override {}
  void stop_clips() override {}
  bool clip_playing() override { return false; }
  std::vector<std::string> calls;
};

// System services that also record the information tools asked for.
class InfoServices : public FakeServices {
 public:
  void open_info_tool(int tool) override { tools.push_back(tool); }
  std::vector<int> tools;
};

class InfoContext : public ScreenContext {
 public:
  using ScreenContext::ScreenContext;

  GameSession* session() override { return game; }
  bool open_window(std::string_view name) override {
    opened.emplace_back(name);
    if (manager == nullptr) return true;
    const WindowEntry* row = find_window(name);
    return row != nullptr && manager->open(*this, *row);
  }
  bool modern_ui() override { return modern; }
  audio::AudioService* audio() override { return music; }
  const VehicleTexts& vehicle_texts() override { return texts; }
  Language window_language(std::int64_t) override { return lang; }
  const world::GameTables* game_tables() override { return tables; }
  const formats::Palette* screen_palette() override { return palette ? &*palette : nullptr; }
  std::filesystem::path export_dir() override { return folder; }
  bool render_map(render::Framebuffer8& fb, const render::MapViewport& viewport,
                  const render::MapViewState& state) override {
    views.push_back(viewport);
    if (renderer == nullptr || game == nullptr) return false;
    renderer->draw(fb, game->map_data(), viewport, state);
    return true;
  }
  // Draws the map with the render kit's map graphics and tables from now on.
  void use_render_kit() {
    graphics = std::make_unique<render::MapGraphics>(render::fixtures::map_graphics());
    renderer = std::make_unique<render::MapRenderer>(*graphics, render::fixtures::render_tables());
  }

  GameSession* game = nullptr;
  WindowManager* manager = nullptr;  // when set, windows open through it
  bool modern = false;
  MusicLog* music = nullptr;
  VehicleTexts texts;
  const world::GameTables* tables = nullptr;
  std::optional<formats::Palette> palette;
  std::filesystem::path folder = ".";
  std::unique_ptr<render::MapGraphics> graphics;  // the renderer keeps a reference to it
  std::unique_ptr<render::MapRenderer> renderer;
  std::vector<render::MapViewport> views;
};

}  // namespace vlk::app::test
