#pragma once
// Pieces for the tests of the track and station tools: a window table with the tools' windows, a
// context that records what the tools ask of the game and answers `check` from a function, the
// sim kit's network or not at all, and a small game on open ground whose commands really run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/ui/fixtures.hpp>

#include "../windows/test_context.hpp"

namespace vlk::app::tools::track_kit {

// Icons of each tool window: the build and remove buttons, then `icons` variant buttons in a row
// from (8, 48), 20 pixels wide and 24 apart.
inline void tool_window(ui::fixtures::FmtText& t, unsigned id, int icons) {
  t.pad_to(id);
  t.window(id, 200, 100).record('C', {8, 20, 40, 20}, "B").record('C', {52, 20, 40, 20}, "R");
  for (int k = 0; k < icons; ++k) t.record('C', {8 + 24 * k, 48, 20, 20}, "V");
}

// The screen kit's table with the windows of the track tools (30, 35, 50, 51, 54) and the station
// tools (33, 38).
inline formats::T6Fmt tool_fmt() {
  ui::fixtures::FmtText t = ui::fixtures::default_fmt_text();
  tool_window(t, 30, 5);
  tool_window(t, 33, 8);
  tool_window(t, 35, 5);
  tool_window(t, 38, 8);
  tool_window(t, 50, 2);
  tool_window(t, 51, 2);
  tool_window(t, 54, 1);
  return t.read();
}

// A network on open ground with its state and rules; commands run on it for real.
struct Game {
  Game() : net(sim::fixtures::make_network(world::fixtures::blank_map_files(), sim::fixtures::Records{})) {
    net.map.db[0] = sim::fixtures::cell::kGrass;
    state.cash = 100'000'000;
  }
  sim::cmd::Target target() { return sim::cmd::Target{&state, &net.rules, &net}; }
  sim::transport::Network net;
  sim::GameState state;
};

class ToolContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;

  std::optional<render::MapViewport> map_viewport() override {
    render::MapViewport v{.cell_x = 0, .cell_y = 0, .origin = {0, 0}, .redraw = {0, 0, 640, 480}};
    v.deepest_level = settings ? settings->level : 15;
    return v;
  }
  bool modern_ui() override { return modern; }
  bool modern_rules() override { return modern; }
  bool ghost_preview() override { return ghosts; }
  bool remove_key_held() override { return remove_key; }
  bool hover_removal() override { return hover; }
  bool station_rails() override { return rails; }
  void paint_map(render::Rect) override {}
  void note_site(int x, int y, int level) override { sites.push_back({x, y, level}); }
  std::optional<MapViewSettings> map_view_settings(int) override { return settings; }
  void set_map_view_settings(int, MapViewSettings s) override { settings = s; }
  void own_message_as(int speaker, std::string text) override { spoken.emplace_back(speaker, std::move(text)); }
  bool open_window(std::string_view name) override {
    opened.emplace_back(name);
    return open_ok;
  }
  const sim::transport::Network* network() override { return game ? &game->net : nullptr; }
  const sim::GameState* game_state() override { return game ? &game->state : nullptr; }
  sim::cmd::Result check(const sim::cmd::Command& command) override {
    checked.push_back(command);
    if (answer) return answer(command);
    if (game) return sim::cmd::validate(command, game->target(), false);
    return refusal_result();
  }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    if (game && run_issued) return sim::cmd::apply(command, game->target(), false);
    return issue_result;
  }
  std::optional<MapPreview> preview_map(const sim::cmd::Command& command, bool, render::Rect) override {
    ghosted.push_back(command);
    return std::nullopt;
  }

  std::optional<MapViewSettings> settings = MapViewSettings{1, false, 15};
  bool modern = false;
  bool ghosts = true;
  bool remove_key = false;
  bool hover = false;
  bool rails = false;
  bool open_ok = true;
  Game* game = nullptr;
  bool run_issued = true;  // false: issued commands answer `issue_result` also with a game
  std::function<sim::cmd::Result(const sim::cmd::Command&)> answer;
  std::vector<sim::cmd::Command> checked;
  std::vector<sim::cmd::Command> ghosted;
  std::vector<std::array<int, 3>> sites;
  std::vector<std::pair<int, std::string>> spoken;
};

// A screen with the tools' windows and a context over it.
struct Rig {
  test::Screen screen;
  ToolContext ctx{&screen.desktop};
  test::FakeServices services;
  Rig() {
    screen.kit.fmt = tool_fmt();
    ctx.services = &services;
    screen.desktop.input().set_position({400, 300});
  }
  ui::InputRouter& input() { return screen.desktop.input(); }
  // The tool of a registry row, opened.
  std::unique_ptr<GameWindow> open(std::string_view row) {
    const WindowEntry* entry = find_window(row);
    if (entry == nullptr || entry->make == nullptr) return nullptr;
    std::unique_ptr<GameWindow> w = entry->make(*entry);
    if (w && w->open(ctx) != Step::keep) return nullptr;
    return w;
  }
};

inline MapToolWindow& as_tool(const std::unique_ptr<GameWindow>& w) { return dynamic_cast<MapToolWindow&>(*w); }

// A check or issue answer.
inline sim::cmd::Result result(sim::cmd::Reason reason, std::int32_t index = -1, std::int32_t price = 0,
                               std::int32_t amount = 0) {
  sim::cmd::Result r;
  r.reason = reason;
  r.index = index;
  r.price = price;
  r.amount = amount;
  return r;
}

// The canvas point at the centre of a screen cell's diamond.
inline render::Point cell_point(WindowContext& ctx, ScreenCell c) {
  const std::optional<render::Point> top = cell_screen(ctx, c);
  return top ? render::Point{top->x + 16, top->y + 8} : render::Point{-1, -1};
}

template <class T>
std::vector<T> of_kind(const std::vector<sim::cmd::Command>& commands) {
  std::vector<T> out;
  for (const sim::cmd::Command& c : commands) {
    if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
  }
  return out;
}

}  // namespace vlk::app::tools::track_kit
