// A click on a station or bus stop that the player built on the synthetic edition's playable map
// (MAP01 with the synthetic program file's tables) opens its window: the buildings the station and
// bus-stop tools put down read as station cells through the program file's occupancy bytes.
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/content/synthetic_map.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../playable_kit.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace cf = content::fixtures;
namespace playable = cf::playable;
using sim::transport::Cell;

using playable_kit::drag;
using playable_kit::kGround;
using playable_kit::synthetic_tables;

struct Case {
  const char* what;
  bool bus;
  // The click lands on the building's roof, which reaches into the view cell behind it.
  bool roof = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class PlayableStationClick : public ::testing::TestWithParam<Case> {};

TEST_P(PlayableStationClick, OnTheBuiltBuildingOpensItsWindow) {
  const Case& c = GetParam();
  testing::TempDir dir;
  const MapEntry map = playable_kit::write_playable_entry(dir / "MAP01");
  game_kit::GameDriver g(game_kit::quiet_settings(), game_kit::with_maps({map}, &synthetic_tables()));
  ASSERT_TRUE(g.started);
  sim::Simulation& sim = g.session().simulation();

  const std::vector<Cell> line = c.bus ? cf::playable_road() : cf::playable_line();
  const int cells = c.bus ? playable::kRoadCells : playable::kLineCells;
  ASSERT_EQ(sim.execute_now(drag(c.bus ? 1 : 0, line.front(), cells), false).reason, sim::cmd::Reason::none);
  const Cell building = sim::fixtures::step(line[c.bus ? 2 : playable::kStationA], 5);
  const sim::cmd::Result built = sim.execute_now(playable_kit::station_at(building, c.bus), false);
  ASSERT_EQ(built.reason, sim::cmd::Reason::none) << built.code;

  // The building stands on the ground level; the program file makes it a station (or bus-stop) cell.
  const sim::transport::Network& net = *g.session().network();
  EXPECT_EQ(sim::transport::occupancy(net, building.x, building.y, kGround), c.bus ? 0xF1 : 0xF0);

  // The map click picks over the flat plane: the building at level 3 is the picked cell's row. The
  // view lies a little above the building, so that its roof is inside the map view too.
  g.app().window_context().centre_map(building.x - 2, building.y - 6, kGround);
  g.d.frame();
  const std::optional<render::MapViewport> view = g.app().window_context().map_viewport();
  ASSERT_TRUE(view);
  const render::Point screen_cell{building.x, building.y + 6 - 2 * kGround};
  const render::Point at = game_kit::diamond_middle(render::cell_diamond(
      *view, tools::flat_heights(), screen_cell, c.roof ? tools::kPlaneLevel + 1 : tools::kPlaneLevel));
  ASSERT_TRUE(g.app().layout().map_view.contains(at)) << at.x << "," << at.y;
  if (c.roof) {
    // One level above the building's middle lies the roof, over the cell behind it: the track's
    // first cell, which belongs to no station's platform area.
    const std::optional<render::Pick> behind = render::pick_cell(*view, tools::flat_heights(), at, tools::kPlaneLevel);
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->cell, (render::Point{screen_cell.x, screen_cell.y - 2}));
    EXPECT_EQ(sim::transport::platform_lookup(net, building.x, building.y - 2, kGround).station, -1);
  }
  const WindowManager& windows = GameAppAccess::game_windows(g.app());
  // The map area's click opens the station window, which shows the bus-stop figures for a stop.
  EXPECT_FALSE(windows.contains("station_window"));
  g.d.click(static_cast<float>(at.x), static_cast<float>(at.y));
  g.d.frame();
  EXPECT_TRUE(windows.contains("station_window")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Buildings, PlayableStationClick,
                         ::testing::Values(Case{"station", false}, Case{"bus stop", true},
                                           Case{"station roof", false, true}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.bus ? "BusStop" : p.param.roof ? "StationRoof" : "Station");
                         });

}  // namespace
}  // namespace vlk::app
