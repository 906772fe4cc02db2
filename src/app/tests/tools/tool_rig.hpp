#pragma once
// What the map tool tests share: a context with a full-screen map view and the switches a tool
// reads, and the same context over a game on the sim fixtures' building site, whose simulation
// checks and runs the commands the tools issue.
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <vlk/app/tools/building_tools.hpp>
#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/world.hpp>

#include <gtest/gtest.h>

#include "../windows/test_context.hpp"

namespace vlk::app::tools {

using render::Rect;

// A context with a full-screen map view and the switches a tool reads.
class ToolContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  std::optional<render::MapViewport> map_viewport() override { return view; }
  render::Magnifier map_magnifier() override { return magnifier; }
  bool modern_ui() override { return modern; }
  bool ghost_preview() override { return ghosts; }
  bool better_menus() override { return better; }
  std::int32_t menu_right() override { return menu_edge; }
  std::vector<Rect> ui_overlay_rects() override { return overlays; }
  bool remove_key_held() override { return remove_key; }
  bool hover_removal() override { return true; }
  void paint_map(Rect clip) override { painted.push_back(clip); }
  void flush_screen_redraw() override { ++flushes; }
  void note_site(int x, int y, int level) override { sites.push_back({x, y, level}); }
  std::optional<MapViewSettings> map_view_settings(int) override { return settings; }
  void set_map_view_settings(int, MapViewSettings s) override {
    settings = s;
    // The map is repainted over the whole screen.
    auto px = desktop().canvas().framebuffer().pixels();
    std::fill(px.begin(), px.end(), std::uint8_t{77});
  }

  std::optional<render::MapViewport> view =
      render::MapViewport{.cell_x = 0, .cell_y = 0, .origin = {0, 0}, .redraw = {0, 0, 640, 480}};
  render::Magnifier magnifier{};
  bool modern = false;
  bool ghosts = false;
  bool better = false;
  std::int32_t menu_edge = 0;
  std::vector<Rect> overlays;
  bool remove_key = false;
  std::vector<Rect> painted;
  int flushes = 0;
  std::vector<std::array<int, 3>> sites;
  std::optional<MapViewSettings> settings = MapViewSettings{};
};

// The sim fixtures' building site (own flat land at level 3 on the map cells (20, 20) to (70, 70),
// building material, plenty of cash) driven by a simulation of its own, mods off.
struct SiteGame {
  sim::fixtures::BuildingSite site;
  sim::RuleOptions rules;
  sim::Simulation sim{site.state, sim::null_world(), site.rng, rules};
  SiteGame() {
    sim.attach(&site.net, &site.city);
    site.city.rng = &sim.rng();
  }
};

// The tool context over that game: network, state and city are the game's, and `check` and
// `issue` go through its simulation (issued commands are recorded as well). The view shows the
// site at level 3.
class GameToolContext : public ToolContext {
 public:
  explicit GameToolContext(ui::Desktop* desktop) : ToolContext(desktop), game(std::make_unique<SiteGame>()) {
    view->cell_x = 30;
    view->cell_y = 20;
    view->deepest_level = 3;
  }
  const sim::transport::Network* network() override { return &game->site.net; }
  const sim::GameState* game_state() override { return &game->sim.state(); }
  const sim::city::City* city_model() override { return &game->site.city; }
  sim::cmd::Result check(const sim::cmd::Command& command) override {
    checked.push_back(command);
    return game->sim.check(command, false);
  }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    return game->sim.execute_now(command, false);
  }
  bool build_over_held() override { return build_over; }
  bool reserve_held() override { return reserve; }
  std::optional<MapPreview> preview_map(const sim::cmd::Command& command, bool, Rect) override {
    previewed.push_back(command);
    return picture;
  }

  std::unique_ptr<SiteGame> game;
  std::vector<sim::cmd::Command> checked;
  std::vector<sim::cmd::Command> previewed;
  std::optional<MapPreview> picture;  // the map preview of every command
  bool build_over = false;
  bool reserve = false;
};

// A map preview of `area` whose picture after the change is all `ink`.
inline MapPreview canned_preview(Rect area, std::uint8_t ink) {
  MapPreview p;
  p.area = area;
  p.before = render::Framebuffer8({area.w, area.h}, 1);
  p.after = render::Framebuffer8({area.w, area.h}, ink);
  p.result.index = 0;
  return p;
}

// The canvas point at the centre of a screen cell's diamond.
inline std::optional<render::Point> cell_centre(WindowContext& ctx, ScreenCell c) {
  const std::optional<render::Point> top = cell_screen(ctx, c);
  if (!top) return std::nullopt;
  return render::Point{top->x + 16, top->y + 8};
}

inline constexpr std::int32_t kBuildingPriceY = 200;
inline constexpr std::int32_t kOfficePriceY = 395;
inline constexpr std::int32_t kLandPriceY = 120;

// The window table of the tools: the default table, then windows 40 to 53. A building window has
// its two mode buttons (1000, 1001), nine icon buttons (1002..1010) and a price box; the office
// window its mode buttons, five rows (1002..1006), five storey buttons (1007..1011), three groups
// (1012..1014) and a price box; the land window its mode buttons and a price box. Window 50 has
// no price box.
inline formats::T6Fmt tool_fmt() {
  ui::fixtures::FmtText t = ui::fixtures::default_fmt_text();
  t.pad_to(40);
  for (unsigned id = 40; id <= 53; ++id) {
    if (id == 48) {
      t.window(id, 230, 420).record('D', {4, 2, 200, 14}, "OFFICE");
      t.record('B', {4, 20, 60, 16}, "B").record('B', {70, 20, 60, 16}, "R");
      for (int r = 0; r < 5; ++r) t.record('B', {130, 100 + 47 * r, 40, 16});
      for (int r = 0; r < 5; ++r) t.record('B', {175, 100 + 47 * r, 40, 16});
      for (int g = 0; g < 3; ++g) t.record('B', {4 + 40 * g, 50, 36, 16});
      t.record('D', {4, kOfficePriceY, 200, 20});
    } else if (id == 49) {
      t.window(id, 160, 160).record('B', {4, 4, 60, 16}, "B").record('B', {70, 4, 60, 16}, "R");
      t.record('D', {4, kLandPriceY, 150, 18});
    } else if (id == 50) {
      t.window(id, 160, 100).record('B', {4, 4, 60, 16}, "B");
    } else {
      t.window(id, 160, 230).record('D', {4, 2, 150, 14}, "TOOL");
      t.record('B', {4, 20, 70, 16}, "B").record('B', {80, 20, 70, 16}, "R");
      for (int k = 0; k < 9; ++k) t.record('B', {4 + 50 * (k % 3), 60 + 20 * (k / 3), 46, 18});
      t.record('D', {4, kBuildingPriceY, 150, 20});
    }
  }
  return t.read();
}

inline WindowEntry row_of(std::uint16_t event) {
  const WindowEntry* row = find_window(Trigger::tool, event);
  EXPECT_NE(row, nullptr) << event;
  return row != nullptr ? *row : WindowEntry{};
}

inline std::unique_ptr<BuildToolWindow> make_tool(std::uint16_t event) {
  std::unique_ptr<GameWindow> w = factory::building_tools(row_of(event));
  auto* tool = dynamic_cast<BuildToolWindow*>(w.get());
  EXPECT_NE(tool, nullptr) << event;
  if (tool == nullptr) return nullptr;
  w.release();
  return std::unique_ptr<BuildToolWindow>(tool);
}

// A screen with the tools' window table and a context over the building site's game.
struct BuildRig {
  test::Screen screen;
  GameToolContext ctx{&screen.desktop};
  explicit BuildRig(ScreenCell at = {40, 40}) {
    screen.kit.fmt = tool_fmt();
    reset_building_tool_memory();
    reset_tool_modes();
    point_at(at);
  }
  ~BuildRig() {
    reset_building_tool_memory();
    reset_tool_modes();
  }
  BuildRig(const BuildRig&) = delete;
  BuildRig& operator=(const BuildRig&) = delete;
  void point_at(ScreenCell c) {
    const std::optional<render::Point> p = cell_centre(ctx, c);
    ASSERT_TRUE(p);
    ASSERT_TRUE((render::Rect{0, 0, 640, 480}.contains(*p))) << c.x << "," << c.ys;
    screen.desktop.input().set_position(*p);
  }
  // A click on the map: the press, then the release at the next poll.
  void click(MapToolWindow& tool) {
    tool.on_event(ctx, 160);
    tool.on_poll(ctx);
  }
  const sim::city::City& city() { return ctx.game->site.city; }
  sim::city::City& city_tables() { return ctx.game->site.city; }
};

// Whether `draw` leaves the screen as it is: what a tool showed equals what the direct call shows.
template <typename Draw>
bool shows_as(test::Screen& screen, Draw draw) {
  const std::vector<std::uint8_t> before = screen.pixels();
  draw();
  return screen.pixels() == before;
}

}  // namespace vlk::app::tools
