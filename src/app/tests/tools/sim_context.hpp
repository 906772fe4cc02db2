#pragma once
// A window context over a real desktop and a fixture game of the simulation kit: `issue` runs the
// command with `cmd::apply` on the game (so tests see both the command and its effect), `check`
// validates it on a copy, and `preview_network` runs the change on a copy of the network and
// counts the calls. The switches that tools and vehicle windows read are plain fields.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/ui/fixtures.hpp>

#include "../windows/test_context.hpp"

namespace vlk::app::test {

// The T6.FMT table of the screen kit with the vehicle windows (31, 32, 36, 37) and the super
// project windows (55, 56) added at their numbers.
inline ui::fixtures::FmtText vehicle_fmt_text() {
  ui::fixtures::FmtText t = ui::fixtures::default_fmt_text();
  t.pad_to(31);
  const auto placement = [&t](unsigned id) {
    t.window(id, 130, 410)
        .record('B', {8, 8, 50, 18}, "BAU")
        .record('B', {64, 8, 50, 18}, "WEG")
        .record('P', {6, 170, 6})
        .record('P', {6, 230, 7});
  };
  placement(31);
  t.window(32, 600, 400)
      .record('B', {425, 220, 50, 18}, "KAUF")
      .record('B', {480, 220, 50, 18}, "VERK")
      .record('B', {425, 250, 28, 18}, "2")
      .record('B', {455, 250, 28, 18}, "3")
      .record('B', {485, 250, 28, 18}, "4")
      .record('B', {515, 250, 28, 18}, "5")
      .record('B', {425, 290, 100, 20}, "OK")
      .record('P', {300, 10, 10})
      .record('P', {340, 10, 13});
  t.pad_to(36);
  placement(36);
  t.window(37, 330, 360)
      .record('B', {230, 40, 40, 18}, "KAUF")
      .record('B', {275, 40, 40, 18}, "VERK")
      .record('B', {230, 80, 80, 20}, "OK")
      .record('P', {230, 110, 11});
  t.pad_to(55);
  for (const unsigned id : {55U, 56U}) {  // the window number is its place in the table
    t.window(id, 380, 370)
        .record('B', {290, 80, 60, 18}, "L")
        .record('B', {290, 110, 60, 18}, "R")
        .record('B', {290, 300, 60, 20}, "OK");
  }
  return t;
}

// The parts of a game that commands work on; any may be missing.
struct GameParts {
  sim::transport::Network* net = nullptr;
  sim::GameState* state = nullptr;
  sim::city::City* city = nullptr;
};

class SimContext : public ScreenContext {
 public:
  SimContext(ui::Desktop* desktop, GameParts game) : ScreenContext(desktop), game_(game) {}

  sim::cmd::Target target() {
    return {game_.state, game_.net != nullptr ? &game_.net->rules : nullptr, game_.net, game_.city};
  }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    if (game_.state == nullptr || game_.net == nullptr) return refusal_result();
    return sim::cmd::apply(command, target(), false);
  }
  sim::cmd::Result check(const sim::cmd::Command& command) override {
    ++checks;
    if (game_.state == nullptr || game_.net == nullptr) return refusal_result();
    return sim::cmd::validate(command, target(), false);
  }
  std::optional<MapPreview> preview_network(const NetworkChange& change, render::Rect clip) override {
    ++network_previews;
    if (game_.net == nullptr) return std::nullopt;
    sim::transport::Network copy = *game_.net;
    change(copy);
    previewed = std::move(copy);
    if (!network_picture) return std::nullopt;
    // A picture whose after pixels (100) differ from the before pixels (40) everywhere, placed
    // 10 pixels further right with every call so that the ghosts of several calls stay apart.
    MapPreview p;
    p.area = *network_picture;
    p.area.x += 10 * (network_previews - 1);
    p.area = {p.area.x, p.area.y, std::min(p.area.w, clip.x + clip.w - p.area.x), p.area.h};
    p.before = render::Framebuffer8({p.area.w, p.area.h}, 40);
    p.after = render::Framebuffer8({p.area.w, p.area.h}, 100);
    return p;
  }
  std::optional<MapPreview> preview_map(const sim::cmd::Command& command, bool, render::Rect) override {
    map_previews.push_back(command);
    return preview_picture;
  }
  GameSession* session() override { return game_session; }
  const world::GameTables* game_tables() override { return tables; }
  const sim::transport::Network* network() override { return game_.net; }
  const sim::GameState* game_state() override { return game_.state; }
  const sim::city::City* city_model() override { return game_.city; }
  const VehicleTexts& vehicle_texts() override { return texts; }
  Language window_language(std::int64_t) override { return lang; }
  bool modern_ui() override { return modern; }
  bool remove_key_held() override { return remove_key; }
  bool ghost_preview() override { return ghosts; }
  bool super_project_map() override { return project_map; }
  bool super_project_build_over() override { return project_build_over; }
  std::optional<render::MapViewport> map_viewport() override { return view; }
  void paint_map(render::Rect clip) override { painted.push_back(clip); }

  // A game session and tables for what is drawn from the session's map (the route map); the
  // commands still run on the game parts.
  GameSession* game_session = nullptr;
  const world::GameTables* tables = nullptr;
  VehicleTexts texts;
  bool modern = false;
  bool remove_key = false;
  bool ghosts = false;
  bool project_map = false;
  bool project_build_over = false;
  std::optional<render::MapViewport> view;
  std::optional<MapPreview> preview_picture;
  std::optional<render::Rect> network_picture;
  std::vector<sim::cmd::Command> map_previews;
  std::optional<sim::transport::Network> previewed;
  std::vector<render::Rect> painted;
  int checks = 0;
  int network_previews = 0;

 private:
  GameParts game_;
};

}  // namespace vlk::app::test
