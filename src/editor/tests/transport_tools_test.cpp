#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

using sim::transport::TrackTool;
using testkit::game_tables;

const sim::transport::Tables& tables() { return game_tables().transport; }

std::unique_ptr<Document> blank() { return Document::create_blank(game_tables(), 1, "TOOLS"); }

// Lays a rail line of `steps` steps from `start` in direction `dir` on level 3.
void lay_rail(Document& doc, MapCell start, int dir, int steps) {
  sim::cmd::TrackDrag drag;
  drag.x = start.x;
  drag.ys = start.y - 6;
  drag.tunnel_level = 3;
  drag.dir = dir;
  drag.steps = steps;
  const Result result = doc.execute(SimCommand{drag});
  ASSERT_TRUE(result.ok()) << result.message;
}

TEST(TransportToolsDragLine, ClosestScreenPositionOnTheGrid) {
  struct Case {
    MapCell start;
    MapCell target;
    bool axis_only;
    DragLine line;
  };
  const std::vector<Case> cases = {
      {{40, 40}, {40, 40}, false, {-1, 0, {40, 40}}},
      // Straight right on screen is direction 6.
      {{40, 40}, {45, 40}, false, {6, 5, {45, 40}}},
      // A road toward a target straight right on screen: the down-right axis (5) ends closest.
      {{40, 40}, {45, 41}, true, {5, 9, {44, 49}}},
      // Symmetric axes tie (down-right 5 and up-right 7 end equally far): the earlier direction wins.
      {{40, 40}, {45, 40}, true, {5, 8, {44, 48}}},
      {{40, 40}, {40, 30}, false, {0, 5, {40, 30}}},
      // The map's edge ends the walk; down-right and up-right tie again, three steps each.
      {{126, 40}, {300, 40}, false, {5, 3, {127, 43}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drag_line(tables(), c.start, c.target, c.axis_only), c.line)
        << c.start.x << "," << c.start.y << " -> " << c.target.x << "," << c.target.y;
  }
}

TEST(TransportToolsCommands, BuildTheGamesCommands) {
  EXPECT_TRUE(axis_only(TrackTool::road));
  EXPECT_TRUE(axis_only(TrackTool::tunnel_rail));
  EXPECT_TRUE(axis_only(TrackTool::bridge_road));
  EXPECT_FALSE(axis_only(TrackTool::rail));
  EXPECT_FALSE(axis_only(TrackTool::bridge_rail));
  EXPECT_FALSE(axis_only(TrackTool::monorail));

  EXPECT_EQ(track_drag_command(tables(), TrackTool::road, true, {40, 40}, {45, 41}, 13),
            (sim::cmd::TrackDrag{1, 1, 40, 14, 13, 11, 5, 9, 0, -1}));
  EXPECT_EQ(track_drag_command(tables(), TrackTool::rail, false, {40, 40}, {40, 40}, 3),
            (sim::cmd::TrackDrag{0, 0, 40, 34, 3, 3, -1, 0, 0, -1}));
  EXPECT_EQ(slope_command(true, 2, false, {10, 20}, 4, true), (sim::cmd::TrackSlope{1, 2, 0, 10, 12, 4, 1}));
  EXPECT_EQ(slope_command(false, 1, true, {10, 20}, 4, true), (sim::cmd::TrackSlope{0, 1, 1, 10, 12, 4, 0}));
  EXPECT_EQ(station_command(true, 5, false, {10, 20}, 3), (sim::cmd::StationTool{1, 5, 0, 10, 14, 3, 0}));
}

TEST(TransportToolsFootprint, BusStopOneCellStationTwoRowsOfFive) {
  EXPECT_EQ(station_footprint(tables(), station_command(true, 0, false, {40, 40}, 3)), (std::vector<MapCell>{{40, 40}}));
  EXPECT_EQ(station_footprint(tables(), station_command(false, 4, false, {40, 40}, 3)),
            (std::vector<MapCell>{{40, 40}, {39, 41}, {39, 42}, {38, 43}, {38, 44},
                                  {39, 39}, {39, 40}, {38, 41}, {38, 42}, {37, 43}}));
  // Orientation 2 runs down-right; at the right edge the cells outside the map are left out.
  EXPECT_EQ(station_footprint(tables(), station_command(false, 2, false, {127, 40}, 3)),
            (std::vector<MapCell>{{127, 40}, {127, 41}, {126, 41}, {127, 42}, {127, 43}}));
}

TEST(TransportToolsStation, AutoStationRetriesTheOrientationsKeepingTheSize) {
  const std::unique_ptr<Document> doc = blank();
  lay_rail(*doc, {40, 40}, 3, 10);
  const std::string hash = doc->state_hash();
  // Pointing at the track: the station cannot stand there, it is moved beside the track.
  const MapCell track{38, 44};
  EXPECT_FALSE(doc->try_command(SimCommand{station_command(false, 1, false, track, 3)}).result.ok());
  EXPECT_EQ(auto_station_command(*doc, false, 1, track, 3, false), (sim::cmd::StationTool{0, 3, 0, 38, 35, 3, 0}));
  EXPECT_EQ(auto_station_command(*doc, false, 0, track, 3, false), (sim::cmd::StationTool{0, 0, 0, 39, 37, 3, 0}));
  EXPECT_EQ(auto_station_command(*doc, false, 5, track, 3, false), (sim::cmd::StationTool{0, 7, 0, 38, 35, 3, 0}));
  // A pointer where the station fits is taken as it is.
  EXPECT_EQ(auto_station_command(*doc, false, 0, {39, 43}, 3, false), (sim::cmd::StationTool{0, 0, 0, 39, 37, 3, 0}));
  // Off the track nothing fits; at the corner the orientations off the map are skipped.
  EXPECT_EQ(auto_station_command(*doc, false, 0, {90, 90}, 3, false), std::nullopt);
  EXPECT_EQ(auto_station_command(*doc, false, 6, {0, 0}, 3, false), std::nullopt);
  EXPECT_EQ(auto_station_command(*doc, false, 0, track, 3, true), std::nullopt);
  EXPECT_EQ(doc->state_hash(), hash) << "dry runs change nothing";

  ASSERT_TRUE(doc->execute(SimCommand{*auto_station_command(*doc, false, 1, track, 3, false)}).ok());
  const std::optional<int> station = station_at(doc->network(), track, 3);
  ASSERT_TRUE(station.has_value());
  EXPECT_EQ(station_cursor(doc->network(), *station), (MapCell{38, 41}));
  EXPECT_EQ(stage_command(doc->network(), track, 3, true), (sim::cmd::StationStage{*station, 1, 3}));
  EXPECT_EQ(stage_command(doc->network(), {90, 90}, 3, true), std::nullopt);
  EXPECT_EQ(stage_command(doc->network(), {-1, 5}, 3, true), std::nullopt);
  const std::optional<sim::cmd::StationTool> removal = auto_station_command(*doc, false, 0, track, 3, true);
  ASSERT_EQ(removal, (sim::cmd::StationTool{0, 3, 1, 38, 35, 3, 0}));
  ASSERT_TRUE(doc->execute(SimCommand{*removal}).ok());
  EXPECT_EQ(station_at(doc->network(), track, 3), std::nullopt);
}

// A station of each orientation beside a rail that runs along its row direction, one step from the
// cursor in its track direction as the editor lays stations out: the simulation builds it, so its
// track row lies where the editor shows it.
TEST(TransportToolsStation, EveryOrientationStandsBesideTheRailWhereTheEditorShowsItsTrack) {
  for (int v = 0; v < 4; ++v) {
    const std::unique_ptr<Document> doc = blank();
    const MapCell cursor{60, 60};
    const sim::transport::Cell first =
        sim::transport::neighbour(tables(), cursor.x, cursor.y, kTrackDirection[static_cast<std::size_t>(v)]);
    lay_rail(*doc, {first.x, first.y}, kRowDirection[static_cast<std::size_t>(v)], 4);
    const Result built = doc->execute(SimCommand{station_command(false, v, false, cursor, 3)});
    EXPECT_TRUE(built.ok()) << "orientation " << v << ": " << built.message;
  }
}

TEST(TransportToolsStation, BusStopsAreFoundByTheirRecord) {
  const std::unique_ptr<Document> doc = blank();
  sim::cmd::TrackDrag road;
  road.tool = 1;
  road.x = 60;
  road.ys = 60 - 6;
  road.tunnel_level = 3;
  road.dir = 3;
  road.steps = 8;
  ASSERT_TRUE(doc->execute(SimCommand{road}).ok());
  const std::optional<sim::cmd::StationTool> stop = auto_station_command(*doc, true, 0, {59, 62}, 3, false);
  ASSERT_TRUE(stop.has_value());
  ASSERT_TRUE(doc->execute(SimCommand{*stop}).ok());
  const MapCell cell{stop->x, stop->ys + 6};
  EXPECT_EQ(bus_stop_at(doc->network(), cell, 3), 0);
  EXPECT_EQ(bus_stop_at(doc->network(), cell, 4), std::nullopt);
  const std::optional<sim::cmd::StationTool> removal = auto_station_command(*doc, true, 0, cell, 3, true);
  ASSERT_EQ(removal, station_command(true, stop->type, true, cell, 3));
  const std::vector<Command> candidates = demolish_candidates(*doc, cell, 3, Strictness::game_rules);
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), (Command{SimCommand{*removal}}));
}

TEST(TransportToolsDemolish, CandidatesInTheToolsOrder) {
  const std::unique_ptr<Document> doc = blank();
  lay_rail(*doc, {40, 40}, 3, 10);
  ASSERT_TRUE(doc->execute(SetPortal{1, 80, 3, 0}).ok());

  EXPECT_TRUE(demolish_candidates(*doc, {128, 5}, 3, Strictness::format_only).empty());
  EXPECT_TRUE(demolish_candidates(*doc, {5, 5}, 16, Strictness::format_only).empty());
  const Command empty_cell = SimCommand{sim::cmd::Demolish{100, 100, 3}};
  EXPECT_EQ(demolish_candidates(*doc, {100, 100}, 3, Strictness::format_only), std::vector<Command>{empty_cell});

  // A plain rail piece: the rail tool and the rail bridge in all eight directions, then demolition.
  const std::vector<Command> rail = demolish_candidates(*doc, {38, 44}, 3, Strictness::game_rules);
  ASSERT_EQ(rail.size(), 17u);
  EXPECT_EQ(rail[0], (Command{SimCommand{sim::cmd::TrackDrag{0, 1, 38, 38, 3, 3, 0, 0, 0, -1}}}));
  EXPECT_EQ(rail[15], (Command{SimCommand{sim::cmd::TrackDrag{4, 1, 38, 38, 3, 3, 7, 0, 0, -1}}}));
  EXPECT_EQ(rail[16], (Command{SimCommand{sim::cmd::Demolish{38, 44, 3}}}));

  // A portal: its removal first under format_only, not offered under game_rules.
  const std::vector<Command> strict = demolish_candidates(*doc, {1, 80}, 3, Strictness::game_rules);
  const std::vector<Command> loose = demolish_candidates(*doc, {1, 80}, 3, Strictness::format_only);
  ASSERT_EQ(loose.size(), strict.size() + 1);
  EXPECT_EQ(loose[0], (Command{SetPortal{1, 80, 3, 1}}));
  EXPECT_EQ(std::vector<Command>(loose.begin() + 1, loose.end()), strict);
  for (const Command& c : strict) EXPECT_FALSE(std::holds_alternative<SetPortal>(c));
}

TEST(TransportToolsDemolish, CommandIsTheFirstCandidateThatChangesCells) {
  const std::unique_ptr<Document> doc = blank();
  lay_rail(*doc, {40, 40}, 3, 10);
  ASSERT_TRUE(doc->execute(SetPortal{1, 80, 3, 0}).ok());
  const std::string hash = doc->state_hash();
  testing::LogCapture log;
  testing::LogSetting debug("editor.cmd=debug", log::Level::debug);
  const std::optional<Command> rail = demolish_command(*doc, {38, 44}, 3, Strictness::game_rules);
  ASSERT_TRUE(rail.has_value());
  // Directions that find no track next to the piece change nothing and are passed over.
  EXPECT_EQ(*rail, (Command{SimCommand{sim::cmd::TrackDrag{0, 1, 38, 38, 3, 3, 3, 0, 0, -1}}}));
  EXPECT_EQ(log.count("demolish (38, 44) L3: track_drag tool=0 remove=1 x=38 ys=38 view_level=3 tunnel_level=3 dir=3"),
            1u);
  EXPECT_EQ(demolish_command(*doc, {1, 80}, 3, Strictness::format_only), (Command{SetPortal{1, 80, 3, 1}}));
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_EQ(doc->journal().entries().size(), 2u) << "dry runs are not journaled";
  const sim::transport::MapLayers before = doc->map();
  ASSERT_TRUE(doc->execute(*rail).ok());
  EXPECT_FALSE(changed_cells(before, doc->map()).empty());
}

}  // namespace
}  // namespace vlk::editor
