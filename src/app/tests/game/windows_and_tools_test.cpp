#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/ui/hit.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// The bottom bar's six boxes (137 to 142, 30 x 20 from (40, 455) on, 40 apart) and the first
// tool button (256) at (100, 100)..(130, 130), as the map screen's hit tables report them.
constexpr int kBoxY = 455;
int box_x(int i) { return 40 + 40 * i; }

ui::HitTable screen_table() {
  ui::HitTable t;
  for (int i = 0; i < 6; ++i) {
    t.push_back(ui::make_box(1, static_cast<std::uint16_t>(137 + i), box_x(i), kBoxY, box_x(i) + 29, kBoxY + 19, 0));
  }
  t.push_back(ui::make_box(1, 256, 100, 100, 130, 130, 0));
  t.push_back(ui::HitEntry{});
  return t;
}

// The game's map on the map screen with its windows laid out, open ground at level 3 around
// (100, 100) in the middle of the main view, money to build, business hours and the screen's hit
// tables.
struct ScreenDriver : GameDriver {
  ScreenDriver() {
    // The screen is drawn first (which builds its tables); these boxes come before them.
    d.frame();
    put_boxes_first();
    sim::transport::Network& net = *session().network();
    net.tables.set_u8(sim::fixtures::kOccupancyTable + sim::fixtures::cell::kGrass, 128);
    for (int y = 70; y <= 130; ++y) {
      for (int x = 70; x <= 130; ++x) (void)net.map.set_cell_sprite(x, y, 3, sim::fixtures::cell::kGrass);
    }
    session().state().cash = 80'000'000;
    // Business hours on a working day: the bank and the stock exchange are open.
    session().state().office_hours = 0;
    session().state().day_type = 0;
    app().window_context().centre_map(100, 100, 3);
    d.frame();
  }
  WindowManager& windows() { return GameAppAccess::game_windows(app()); }
  // The test's boxes before the screen's tables; a window that cuts the map view lays the screen
  // out anew, which builds the tables afresh.
  void put_boxes_first() {
    std::vector<ui::HitTable>& hits = GameAppAccess::map_hits(app());
    if (hits.empty() || hits.front() != screen_table()) hits.insert(hits.begin(), screen_table());
  }
};

TEST(GameAppBottomBar, EachBoxOpensItsRegistryWindow) {
  ScreenDriver g;
  ASSERT_TRUE(g.started);
  const std::vector<std::string> names = {"sales_bar", "report", "subsidiaries", "growth", "stock_market", "bank"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[static_cast<std::size_t>(i)]);
    g.windows().close_all(g.app().window_context());
    g.put_boxes_first();
    g.d.click(static_cast<float>(box_x(i) + 10), static_cast<float>(kBoxY + 10));
    g.d.frame();
    EXPECT_TRUE(g.windows().contains(names[static_cast<std::size_t>(i)]));
  }
}

TEST(GameAppToolRail, OpensOnReleaseAndBuildsTrackAtTheCurrentTick) {
  ScreenDriver g;
  ASSERT_TRUE(g.started);
  g.d.move(110, 110);
  g.d.button(ui::Button::left, true);
  g.d.frame();
  g.d.button(ui::Button::left, false);
  g.d.frame();
  ASSERT_TRUE(g.windows().contains("tool_rail"));
  ASSERT_TRUE(g.session().simulation().journal().empty());

  const render::Rect view = g.app().layout().map_view;
  const float cx = static_cast<float>(view.x + view.w / 2);
  const float cy = static_cast<float>(view.y + view.h / 2);
  g.d.move(cx, cy);
  g.d.frame();
  const std::uint64_t before = g.session().ticks();
  g.d.button(ui::Button::left, true);
  g.d.frame();
  g.d.move(cx + 64, cy + 32);
  g.d.frame();
  g.d.button(ui::Button::left, false);
  g.d.frame();
  const std::vector<sim::cmd::Issued>& journal = g.session().simulation().journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(sim::cmd::name(journal.back().command), "track_drag");
  EXPECT_GE(journal.back().tick, before);
  EXPECT_LE(journal.back().tick, g.session().ticks());
}

TEST(GameAppMapClick, OnAStationOpensItsWindowElsewhereNothing) {
  GameDriver g(game_kit::quiet_settings(), game_kit::with_maps({game_kit::station_site_map()}));
  ASSERT_TRUE(g.started);
  const std::optional<render::Point> cell = game_kit::build_site_station(g.session());
  ASSERT_TRUE(cell);
  g.app().window_context().centre_map(cell->x, cell->y, 0);
  g.d.frame();
  const std::optional<render::Point> station = game_kit::ground_cell_point(g.app(), *cell);
  ASSERT_TRUE(station);
  const render::Point at = *station;
  ASSERT_TRUE(g.app().layout().map_view.contains(at));
  const WindowManager& windows = GameAppAccess::game_windows(g.app());

  // Far from the station the click opens nothing.
  const render::Rect& map = g.app().layout().map_view;
  g.d.click(static_cast<float>(map.x + 40), static_cast<float>(map.y + 40));
  g.d.frame();
  EXPECT_FALSE(windows.contains("station_window"));

  g.d.click(static_cast<float>(at.x), static_cast<float>(at.y));
  g.d.frame();
  EXPECT_TRUE(windows.contains("station_window"));
}

}  // namespace
}  // namespace vlk::app
