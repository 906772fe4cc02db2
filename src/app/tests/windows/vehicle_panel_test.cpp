#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/registry.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/map_screen.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

using sim::transport::Vehicle;

// A context with a network, a satellite stage, split panels and a record of the views moved.
class PanelContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  int satellite_stage() override { return stage; }
  const sim::transport::Network* network() override { return has_net ? &net : nullptr; }
  std::optional<PanelPlace> split_panel(int panel) override { return places[static_cast<std::size_t>(panel)]; }
  bool modern_ui() override { return modern; }
  unsigned scenario() override { return scen; }
  void follow_vehicle_in(int window, int x, int y, int level) override { follows.push_back({window, x, y, level}); }

  int stage = 3;
  bool has_net = true;
  sim::transport::Network net;
  std::array<std::optional<PanelPlace>, 3> places{};
  bool modern = false;
  unsigned scen = 0;
  std::vector<std::array<int, 4>> follows;
};

struct Rig {
  test::Screen screen;
  PanelContext ctx{&screen.desktop};
  std::unique_ptr<GameWindow> panel;
  Rig() {
    // Every vehicle on the map; its first car's x names its index.
    for (std::size_t i = 0; i < ctx.net.vehicles.size(); ++i) {
      Vehicle& v = ctx.net.vehicles[i];
      v.flags = Vehicle::kOnMap;
      v.model = static_cast<std::uint8_t>(i < 30 ? 1 : 43);
      v.cars[0] = {static_cast<std::uint8_t>(i), 7, 0x23};
    }
    const WindowEntry* row = find_window("vehicle_panel");
    EXPECT_NE(row, nullptr);
    panel = row->make(*row);
  }
  std::int32_t panel_x() { return ui::compute_map_screen_layout({640, 480}, 3).satellite_x; }
  // The code a click at p gives over the panel's hit tables.
  std::optional<std::int32_t> code_at(render::Point p) {
    std::vector<const ui::HitTable*> tables;
    for (const ui::HitTable& t : panel->hit_tables()) tables.push_back(&t);
    const std::optional<ui::HitResult> hit = ui::hit_test(tables, p, {0, 0});
    if (!hit) return std::nullopt;
    return hit->id;
  }
  // The grid kinds of every hit table, in order.
  std::vector<std::int32_t> grid_kinds() {
    std::vector<std::int32_t> kinds;
    for (const ui::HitTable& t : panel->hit_tables())
      for (const ui::HitEntry& e : t)
        if (e.kind >= 10) kinds.push_back(e.kind);
    return kinds;
  }
};

TEST(VehiclePanel, CodesOfTheThreePanelsChooseTheirVehicles) {
  Rig rig;
  rig.ctx.net.rules.tweak.more_buses = true;
  rig.ctx.places[1] = WindowContext::PanelPlace{100, 3};
  rig.ctx.places[2] = WindowContext::PanelPlace{300, 3};
  ASSERT_EQ(rig.panel->open(rig.ctx), Step::keep);
  ASSERT_EQ(rig.panel->hit_tables().size(), 3u);
  struct Case {
    int panel;
    std::uint16_t code;
    int vehicle;  // -1: the code belongs to no panel
  };
  const Case cases[] = {
      {0, 356, 0},   {0, 385, 29},  {0, 386, 30},  {0, 405, 49},  {0, 3046, 52}, {0, 3055, 61}, {1, 406, 0},
      {1, 435, 29},  {1, 436, 30},  {1, 455, 49},  {1, 3096, 52}, {2, 1856, 0},  {2, 1885, 29}, {2, 1886, 30},
      {2, 1905, 49}, {2, 4546, 52}, {0, 3056, -1}, {0, 220, -1},  {0, 223, -1},  {2, 2015, -1},
  };
  for (const Case& c : cases) {
    rig.ctx.follows.clear();
    EXPECT_EQ(rig.panel->on_event(rig.ctx, c.code), Step::keep);
    if (c.vehicle < 0) {
      EXPECT_TRUE(rig.ctx.follows.empty()) << c.code;
    } else {
      EXPECT_EQ(rig.ctx.follows, (std::vector<std::array<int, 4>>{{c.panel, c.vehicle, 7, 3}})) << c.code;
    }
  }
  // With buses shown, panel 0's grids give the bus cells: four rows of buses 1 to 20, then two
  // rows of buses 21 to 30.
  rig.panel->on_event(rig.ctx, 221);
  const std::int32_t x = rig.panel_x() + 8;
  EXPECT_EQ(rig.code_at({x, 188}), 386);
  EXPECT_EQ(rig.code_at({x + 20 * 4, 188 + 16 * 3}), 405);
  EXPECT_EQ(rig.code_at({x, 188 + 16 * 4}), 3046);
  EXPECT_EQ(rig.code_at({x + 20 * 4 + 18, 188 + 16 * 5 + 14}), 3055);
  EXPECT_EQ(rig.code_at({x, 188 + 16 * 6}), std::nullopt);
  EXPECT_EQ(rig.code_at({x + 50, 170}), 221);
  EXPECT_EQ(rig.code_at({x + 50, 290}), 223);
  rig.panel->on_event(rig.ctx, 220);
  EXPECT_EQ(rig.code_at({x, 188 + 16 * 5}), 356 + 25);
}

TEST(VehiclePanel, StageOnePanelIsNotShownButItsToggleFlips) {
  Rig rig;
  rig.ctx.stage = 1;
  const std::vector<std::uint8_t> clean = rig.screen.pixels();
  ASSERT_EQ(rig.panel->open(rig.ctx), Step::keep);
  EXPECT_TRUE(rig.panel->hit_tables().empty());
  EXPECT_EQ(rig.screen.pixels(), clean);
  rig.panel->on_event(rig.ctx, 220);
  EXPECT_TRUE(rig.panel->hit_tables().empty());
  EXPECT_EQ(rig.screen.pixels(), clean);
  rig.ctx.stage = 2;
  rig.panel->on_screen_redraw(rig.ctx);
  EXPECT_EQ(rig.grid_kinds(), (std::vector<std::int32_t>{140}));  // buses, and no second grid
  // At stage 2 the two columns reach bus 12.
  EXPECT_EQ(rig.panel->hit_tables().front()[1].rows, 6);
}

TEST(VehiclePanel, ToggleIsBlockedInClassicScenarioOne) {
  Rig rig;
  rig.ctx.stage = 2;
  rig.ctx.scen = 1;
  ASSERT_EQ(rig.panel->open(rig.ctx), Step::keep);
  const test::AppLogLevel level("debug");
  const testing::LogCapture log;
  rig.panel->on_event(rig.ctx, 220);
  EXPECT_EQ(rig.grid_kinds(), (std::vector<std::int32_t>{110}));
  EXPECT_EQ(log.count("vehicle panel 0: the toggle is blocked in scenario 1"), 1u);
  rig.ctx.modern = true;
  rig.panel->on_event(rig.ctx, 220);
  EXPECT_EQ(rig.grid_kinds(), (std::vector<std::int32_t>{140}));
}

TEST(VehiclePanel, VehicleWaitingOutsideTheMapMovesTheViewInClassicOnly) {
  Rig rig;
  rig.ctx.net.vehicles[4].flags = Vehicle::kOnMap | Vehicle::kInPortal;
  rig.ctx.net.vehicles[5].flags = 0;
  ASSERT_EQ(rig.panel->open(rig.ctx), Step::keep);
  rig.panel->on_event(rig.ctx, 356 + 4);
  EXPECT_EQ(rig.ctx.follows.size(), 1u);
  rig.ctx.modern = true;
  rig.panel->on_event(rig.ctx, 356 + 4);
  EXPECT_EQ(rig.ctx.follows.size(), 1u);
  rig.panel->on_event(rig.ctx, 356 + 5);  // not on the map
  rig.ctx.modern = false;
  rig.panel->on_event(rig.ctx, 356 + 5);
  EXPECT_EQ(rig.ctx.follows.size(), 1u);
}

TEST(VehiclePanel, WithoutANetworkThePanelDoesNotOpen) {
  Rig rig;
  rig.ctx.has_net = false;
  EXPECT_EQ(rig.panel->open(rig.ctx), Step::close);
}

TEST(VehiclePanel, CellsShowNumbersModelBarsAndTheChosenSlot) {
  Rig rig;
  rig.ctx.net.vehicles[31].flags = 0;  // bus 2 stands off the map
  const std::int32_t x0 = rig.panel_x() + 8;
  // The panel picture's two buttons.
  for (std::int32_t y = 167; y < 185; ++y)
    for (std::int32_t x = x0; x < x0 + 99; ++x) rig.screen.fb.put({x, y}, 11);
  ASSERT_EQ(rig.panel->open(rig.ctx), Step::keep);
  EXPECT_EQ(rig.screen.fb.at({x0 + 1, 168}), 203);
  EXPECT_EQ(rig.screen.fb.at({x0 + 51, 168}), 11);
  rig.panel->on_event(rig.ctx, 221);
  const auto cell = [&](int n) { return render::Rect{x0 + 20 * ((n - 1) % 5), 188 + 16 * ((n - 1) / 5), 19, 15}; };
  const auto count = [&](render::Rect r, std::uint8_t colour) {
    int n = 0;
    for (std::int32_t y = r.y; y < r.y + r.h; ++y)
      for (std::int32_t x = r.x; x < r.x + r.w; ++x) n += rig.screen.fb.at({x, y}) == colour;
    return n;
  };
  // Bus 1 is chosen: its background is highlighted and its number too.
  EXPECT_GT(count(cell(1), 203), 0);
  EXPECT_EQ(count(cell(1), 11), 0);
  EXPECT_GT(count(cell(3), 187), 0);  // on the map
  EXPECT_GT(count(cell(2), 15), 0);   // off the map
  EXPECT_EQ(count(cell(2), 187), 0);
  // The model's colour in the bottom three rows (no texts loaded: colour 0).
  const render::Rect c3 = cell(3);
  for (std::int32_t x = c3.x; x < c3.x + c3.w; ++x) EXPECT_EQ(rig.screen.fb.at({x, c3.y + 14}), 0);
  // With 20 bus slots the cells 21 to 30 show "-".
  EXPECT_GT(count(cell(21), 13), 0);
  EXPECT_EQ(count(cell(20), 13), 0);
  // The buses button is marked now, the trains button no longer.
  EXPECT_EQ(rig.screen.fb.at({x0 + 51, 168}), 203);
  EXPECT_EQ(rig.screen.fb.at({x0 + 1, 168}), 11);
}

// A vehicle placed on the map while the panel is open shows in the panel when the map is drawn
// next, as a panel opened afresh shows it; an unchanged game paints nothing.
TEST(VehiclePanel, PlacedVehicleShowsWhenTheMapIsDrawnNext) {
  Rig rig;
  rig.ctx.net.vehicles[2].flags = 0;  // train 3 is bought but not placed
  ASSERT_EQ(rig.panel->open(rig.ctx), Step::keep);
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  rig.panel->on_map_redrawn(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), before);
  rig.ctx.net.vehicles[2].flags = Vehicle::kOnMap;
  rig.panel->on_map_redrawn(rig.ctx);
  const std::vector<std::uint8_t> after = rig.screen.pixels();
  EXPECT_NE(after, before);
  Rig fresh;
  ASSERT_EQ(fresh.panel->open(fresh.ctx), Step::keep);
  EXPECT_EQ(fresh.screen.pixels(), after);
}

}  // namespace
}  // namespace vlk::app
