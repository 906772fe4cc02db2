/*
 * These tests check the planner that turns a click on the map into a demolition plan: what was
 * hit, at which level, which cells go, which command would remove it and what the check says of
 * that command. A test builds a small map, plans a click with a recording or a real check
 * function, and compares the plan field by field. Many then run the planned command, either
 * directly with the track, slope or station tool or through `apply`, to show that it removes the
 * thing clicked. Planning works on a game it must not change, so several tests compare snapshots
 * taken before and after.
 */
#include <vlk/sim/commands/demolition_plan.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/goods.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport/slope_tool.hpp>
#include <vlk/sim/transport/station_tool.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>

#include "log_setting.hpp"

namespace vlk::sim::cmd {
namespace {

namespace fx = fixtures;
namespace sp = fx::sprite;
using city::BuildingRequest;
using transport::Cell;
using transport::Network;
using transport::TrackTool;
using Site = fx::BuildingSite;

// This is the highest view level. The planner treats it as the full view, which stops at the
// ground, while lower view levels also reach what lies beneath.
constexpr int kFullView = 15;

// A check function that records what it was asked and answers `answer` to everything.
struct Checker {
  // The default answer is an empty Result, which means the command is accepted.
  explicit Checker(Result a = {}) : answer(a) {}
  Result answer;
  std::vector<Command> seen;
  // The returned function holds a pointer to this Checker, so it must not outlive it. `seen` keeps
  // growing over several plans, and a test that compares it after more than one has to clear it in
  // between.
  CommandCheck fn() {
    return [this](const Command& c) {
      seen.push_back(c);
      return answer;
    };
  }
};

Result refusal(Reason reason, std::int32_t a, std::int32_t b) {
  Result r = refused(reason);
  r.message_a = a;
  r.message_b = b;
  return r;
}

// The planner gives this result when the check accepts the command it was shown but the plan still
// has no command to offer.
const Result kStartRefused = refusal(Reason::start_refused, 20, 40);

// A track sprite that no drag tool builds: a piece of a class the planner has no tool list for.
constexpr std::uint8_t kForeignPiece = 0x30;

// Open ground (grass) at level 0 on every cell, without city.
Network grass() {
  Network net = fx::make_network(world::fixtures::blank_map_files(), {});
  net.map.db[0] = fx::cell::kGrass;
  return net;
}

// Writing the class into the network's table lets a test try a track class on a sprite number of
// its choice, without affecting other networks.
void set_class(Network& net, std::uint8_t sprite, int cls) {
  net.tables.set_u8(transport::kTrackKinds + sprite, static_cast<std::uint8_t>(cls));
}

// Lays track with the drag tool (free) from `from` in direction d over `steps` more cells.
void lay(Network& net, GameState& state, TrackTool tool, Cell from, int d, int steps, int level = 0) {
  transport::DragRequest r;
  r.tool = tool;
  r.x = from.x;
  // The tool expects a screen row, so the map row is reduced by two per level; a cell in row 46 at
  // level 3 is asked for as row 40.
  r.ys = from.y - 2 * level;
  r.view_level = level;
  r.dir = d;
  r.steps = steps;
  // A failed ASSERT leaves only this helper and not the calling test, which then goes on with the
  // track missing.
  ASSERT_TRUE(transport::track_drag(net, state, r, true, true).ok());
}

// The command stores its flags as integers and the tool takes booleans. Translating here lets a
// planned record be tried on the tool itself, without the command layer in between.
transport::DragRequest drag_of(const TrackDrag& c) {
  transport::DragRequest r;
  r.tool = static_cast<TrackTool>(c.tool);
  r.remove = c.remove != 0;
  r.x = c.x;
  r.ys = c.ys;
  r.view_level = c.view_level;
  r.tunnel_level = c.tunnel_level;
  r.dir = c.dir;
  r.steps = c.steps;
  r.connect = c.connect != 0;
  r.height = c.height;
  return r;
}

// Runs a planned drag with the track tool on copies: the changed network.
Network dragged(const Network& net, const GameState& state, const TrackDrag& c, bool* ok = nullptr) {
  // Network and state are both copied because a drag changes them, and the caller wants to try
  // several drags from the same starting point.
  Network copy = net;
  GameState s = state;
  const transport::DragResult r = transport::track_drag(copy, s, drag_of(c), true, true);
  if (ok != nullptr) *ok = r.ok();
  return copy;
}

transport::StationRequest station_request(const StationTool& c) {
  transport::StationRequest r;
  r.bus = c.bus != 0;
  r.type = c.type;
  r.remove = c.remove != 0;
  r.x = c.x;
  r.ys = c.ys;
  r.view_level = c.view_level;
  r.rails = c.rails != 0;
  return r;
}

// ---- finding what the click means ----

TEST(DemolitionPlanFind, NegativeViewLevelFindsNothing) {
  Network net = grass();
  GameState state;
  lay(net, state, TrackTool::rail, {20, 20}, 3, 4);
  // The check answers with a refusal on purpose: for an empty click that answer has to show up
  // unchanged as the plan's result.
  Checker check{refusal(Reason::building_refused, 20, 40)};
  const DemolishPlan plan = plan_demolish(net, nullptr, state, 20, 20, -1, DemolishScope::everything, check.fn());
  EXPECT_EQ(plan.kind, DemolishKind::none);
  EXPECT_FALSE(plan.command);
  EXPECT_EQ(plan.level, -1);
  // An empty click reports what the building rules say of it.
  EXPECT_EQ(plan.result, check.answer);
  ASSERT_EQ(check.seen.size(), 1u);
  // The parentheses around the braced value keep the preprocessor from splitting the macro
  // argument at its commas.
  EXPECT_EQ(check.seen[0], Command{(BuildingDemolish{20, 20, -1})});
  // Removing a whole object has no fallback for an empty click, so it returns the plain default
  // plan instead of a refusal.
  EXPECT_EQ(plan_object_removal(net, state, 20, 20, -1, RemovalObject::ramp, check.fn()), DemolishPlan{});
}

TEST(DemolitionPlanFind, FullViewStopsAtTheGroundAndALevelViewReachesUnder) {
  // Ground at level 3 everywhere; a rail tunnel piece at level 1 and a rail piece above ground.
  Network net = fx::make_network(fx::flat_map_files(3), {});
  GameState state;
  constexpr std::uint8_t kTunnel = 0x31;
  // Class 5 makes the sprite a tunnel piece. It is placed at level 1, two rows below the click's
  // screen row, so that it lies in the column of the click.
  set_class(net, kTunnel, 5);
  const Cell screen{30, 30};
  ASSERT_TRUE(net.map.set_track_sprite(screen.x, screen.y + 2, 1, kTunnel));
  Checker check;

  const DemolishPlan full =
      plan_demolish(net, nullptr, state, screen.x, screen.y, kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(full.kind, DemolishKind::none);
  EXPECT_EQ(full.result, kStartRefused);  // the check accepted the empty click's demolish
  EXPECT_EQ(plan_object_removal(net, state, screen.x, screen.y, kFullView, RemovalObject::tunnel, check.fn()),
            DemolishPlan{});

  // The search goes down from the view level, so 1, 2 and 11 all reach the piece at level 1,
  // including view 11, which starts well above the ground at level 3.
  for (const int view : {1, 2, 11}) {
    const DemolishPlan under =
        plan_demolish(net, nullptr, state, screen.x, screen.y, view, DemolishScope::everything, check.fn());
    EXPECT_EQ(under.kind, DemolishKind::track) << view;
    EXPECT_EQ(under.level, 1);
    EXPECT_EQ(under.cells, (std::vector<Cell>{Cell{screen.x, screen.y + 2}}));
  }
  // The view level caps the walk: a view of level 0 looks below the tunnel.
  EXPECT_EQ(plan_demolish(net, nullptr, state, screen.x, screen.y, 0, DemolishScope::everything, check.fn()).kind,
            DemolishKind::none);

  // Above the ground the full view sees the track first.
  ASSERT_TRUE(net.map.set_track_sprite(screen.x, screen.y + 10, 5, sp::kRail));
  // The new piece lies at row 30 + 2 * 5 = 40 on level 5, in the column of the same click. It is
  // met before the ground, so the full view finds it.
  const DemolishPlan above =
      plan_demolish(net, nullptr, state, screen.x, screen.y, kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(above.kind, DemolishKind::track);
  EXPECT_EQ(above.level, 5);
}

TEST(DemolitionPlanFind, ClicksOffTheMapFindNothingAndDoNotOverflow) {
  Network net = grass();
  GameState state;
  // Track in the corner of the map gives a click that was wrongly clamped or wrapped into the map
  // something to find.
  lay(net, state, TrackTool::rail, {0, 0}, 3, 4);
  Checker check;
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Besides the cells next to the edge, the largest and smallest integers are tried. Adding two
  // rows per level to such a row would overflow if it were done before the range check.
  for (const Cell c :
       {Cell{-1, 0}, Cell{128, 0}, Cell{0, 128}, Cell{kMax, kMax}, Cell{kMin, kMin}, Cell{0, kMax}, Cell{0, kMin}}) {
    for (const int view : {0, 11, kFullView, kMax}) {
      const DemolishPlan plan =
          plan_demolish(net, nullptr, state, c.x, c.y, view, DemolishScope::everything, check.fn());
      EXPECT_EQ(plan.kind, DemolishKind::none) << c.x << "," << c.y << " " << view;
      EXPECT_FALSE(plan.command);
      for (const RemovalObject o : {RemovalObject::tunnel, RemovalObject::bridge, RemovalObject::ramp}) {
        EXPECT_EQ(plan_object_removal(net, state, c.x, c.y, view, o, check.fn()), DemolishPlan{});
      }
    }
  }
}

// A station built by the station tool on open ground, with a town over the same map.
struct StationTown {
  // The town is built from the site's map files, so `site` has to stay declared before `town`.
  fx::StationSite site{0};
  fx::Town town{site.files};

  StationTown() {
    town.state.cash = 100'000'000;
    transport::StationRequest req;
    req.x = site.cursor.x;
    req.ys = site.cursor.y;
    const transport::StationResult r = transport::station_tool(town.net, town.state, req, true, true);
    // A constructor cannot use the ASSERT macros because they return a value-less failure, so a
    // failed build is only recorded here.
    EXPECT_TRUE(r.ok()) << r.code;
  }
};

TEST(DemolitionPlanFind, StationOrBusStopBeatsTrackOnTheSameCell) {
  StationTown s;
  Network& net = s.town.net;
  // The station's track row holds track pieces under the platform.
  const Cell platform = s.site.track[1];
  // The cell must really hold track as well, otherwise finding the station would prove nothing
  // about which of the two wins.
  ASSERT_NE(net.map.track_sprite(platform.x, platform.y, 0), transport::kNoSprite);
  Checker check;
  const DemolishPlan station = plan_demolish(net, &s.town.city, s.town.state, platform.x, platform.y, kFullView,
                                             DemolishScope::everything, check.fn());
  EXPECT_EQ(station.kind, DemolishKind::station);
  EXPECT_TRUE(station.own);
  EXPECT_EQ(station.tool, kStationToolNumber);
  EXPECT_EQ(station.level, 0);

  // A bus stop beside a road, with a stray track piece on the stop's own cell.
  fx::StationSite road_site{2, {80, 40}};
  fx::Town bus{road_site.files};
  const Cell road = road_site.track[0];
  ASSERT_TRUE(bus.net.map.set_track_sprite(road.x, road.y, 0, sp::kRoadStraight));
  transport::StationRequest req;
  req.bus = true;
  req.type = 6;
  req.x = road_site.cursor.x;
  req.ys = road_site.cursor.y;
  ASSERT_TRUE(transport::station_tool(bus.net, bus.state, req, true, true).ok());
  // The stray rail is added only after the stop has been built, so it cannot get in the way of the
  // building tool.
  ASSERT_TRUE(bus.net.map.set_track_sprite(road_site.cursor.x, road_site.cursor.y, 0, sp::kRail));
  const DemolishPlan stop = plan_demolish(bus.net, &bus.city, bus.state, road_site.cursor.x, road_site.cursor.y,
                                          kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(stop.kind, DemolishKind::bus_stop);
  EXPECT_TRUE(stop.own);
  EXPECT_EQ(stop.tool, kBusStopToolNumber);
  // The command carries view level 0, the level at which the stop was found, and not the full view
  // of the click.
  const StationTool want{
      .bus = 1, .type = 6, .remove = 1, .x = road_site.cursor.x, .ys = road_site.cursor.y, .view_level = 0, .rails = 0};
  ASSERT_TRUE(stop.command);
  EXPECT_EQ(*stop.command, Command{want});
  EXPECT_EQ(stop.cells, std::vector<Cell>{road_site.cursor});

  // The planned record removes the bus stop with the station tool.
  const transport::StationResult removed =
      transport::station_tool(bus.net, bus.state, station_request(want), true, true);
  EXPECT_TRUE(removed.ok()) << removed.code;
  EXPECT_FALSE(bus.net.bus_stops.active(0));
}

// ---- stations ----

TEST(DemolitionPlanStation, ListsEveryPlatformCellOfTheStationAndTargetsTheToolsCursor) {
  StationTown s;
  Network& net = s.town.net;
  // A second station close by, whose cells are not part of the plan.
  fx::StationSite other{0, {44, 46}};
  // The second site's own map is not used. Its track row is laid by hand on the first network, so
  // that both stations share one map.
  for (const Cell c : other.track) ASSERT_TRUE(net.map.set_track_sprite(c.x, c.y, 0, fx::station::kRail[0]));
  transport::StationRequest second;
  second.x = other.cursor.x;
  second.ys = other.cursor.y;
  ASSERT_TRUE(transport::station_tool(net, s.town.state, second, true, true).ok());

  // Every platform cell of station 0 on the whole map, row by row.
  std::vector<Cell> mine;
  // The whole level is scanned row by row from the top, and the plan must list its cells in this
  // same order, since the two vectors are compared element by element.
  std::vector<Cell> theirs;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const int station = transport::platform_lookup(net, x, y, 0).station;
      if (station == 0) mine.push_back({x, y});
      if (station == 1) theirs.push_back({x, y});
    }
  }
  // These are conditions of the test itself: both stations must have cells, and the second must
  // lie within 12 rows, or leaving it out of the plan would be no achievement.
  ASSERT_GT(mine.size(), 5u);
  ASSERT_FALSE(theirs.empty());
  const Cell near_other = theirs.front();
  ASSERT_LE(std::abs(near_other.y - s.site.track[2].y), 12);

  // A refusal for lack of cash must not cost the plan its command, so the player can still be
  // shown what would be removed and why it fails.
  Checker check{refusal(Reason::cannot_afford, 0, 12)};
  // Four different cells of the station are clicked, including the first and last in row order.
  // The command must name the tool's cursor each time, not the clicked cell.
  for (const Cell click : {s.site.track[2], s.site.track[4], mine.front(), mine.back()}) {
    const DemolishPlan plan = plan_demolish(net, &s.town.city, s.town.state, click.x, click.y, kFullView,
                                            DemolishScope::everything, check.fn());
    ASSERT_EQ(plan.kind, DemolishKind::station) << click.x << "," << click.y;
    EXPECT_EQ(plan.cells, mine);
    const StationTool want{
        .bus = 0, .type = 0, .remove = 1, .x = s.site.cursor.x, .ys = s.site.cursor.y, .view_level = 0, .rails = 0};
    ASSERT_TRUE(plan.command);
    EXPECT_EQ(*plan.command, Command{want});
    EXPECT_EQ(plan.result, check.answer);  // a refused check stays with the command
    EXPECT_EQ(check.seen.back(), *plan.command);
  }

  // The planned record removes station 0 with the station tool; station 1 moves up.
  const transport::StationResult r = transport::station_tool(
      net, s.town.state,
      station_request(
          std::get<StationTool>(*plan_demolish(net, &s.town.city, s.town.state, s.site.track[2].x, s.site.track[2].y,
                                               kFullView, DemolishScope::everything, check.fn())
                                     .command)),
      true, true);
  EXPECT_TRUE(r.ok()) << r.code;
  // The tool reports record 0, the clicked station. The other station then takes over that slot,
  // which is why slot 0 is still active and slot 1 is not.
  EXPECT_EQ(r.record, 0);
  EXPECT_TRUE(net.stations.active(0));
  EXPECT_FALSE(net.stations.active(1));
  // Slot 0 is in use again, so only the lookup at the old cell shows that the clicked station
  // itself has gone.
  EXPECT_EQ(transport::platform_lookup(net, s.site.track[2].x, s.site.track[2].y, 0).station, -1);
}

TEST(DemolitionPlanStation, LargeTypesOfEveryOrientationTargetTheirCursor) {
  for (const int type : {1, 2, 3, 5, 6}) {
    // The low two bits of the type choose the site's orientation: type 5 gives 5 & 3 = 1 and type
    // 6 gives 2, the same as types 1 and 2.
    fx::StationSite site{type & 3};
    Network net = site.network();
    GameState state;
    transport::StationRequest req;
    req.type = type;
    req.x = site.cursor.x;
    req.ys = site.cursor.y;
    ASSERT_TRUE(transport::station_tool(net, state, req, true, true).ok()) << type;
    Checker check;
    const Cell click = site.track[2];
    const DemolishPlan plan =
        plan_demolish(net, nullptr, state, click.x, click.y, kFullView, DemolishScope::everything, check.fn());
    ASSERT_TRUE(plan.command) << type;
    const StationTool want{
        .bus = 0, .type = type, .remove = 1, .x = site.cursor.x, .ys = site.cursor.y, .view_level = 0, .rails = 0};
    EXPECT_EQ(*plan.command, Command{want}) << type;
    // Running the record is the real proof that type and cursor fit, because the tool has to find
    // the station again from these values.
    EXPECT_TRUE(transport::station_tool(net, state, station_request(want), true, true).ok()) << type;
    EXPECT_FALSE(net.stations.active(0)) << type;
  }
}

// ---- track, slopes and candidates ----

TEST(DemolitionPlanTrack, FirstDragThatTakesThePieceAwayIsTheCommand) {
  struct Case {
    const char* what;
    TrackTool build;
    int d;
    std::size_t clicked;  // the cell of the laid line
    TrackTool expected;
  };
  for (const Case k : {Case{"rail middle", TrackTool::rail, 3, 2, TrackTool::rail},
                       Case{"rail end", TrackTool::rail, 3, 0, TrackTool::rail},
                       Case{"rail diagonal", TrackTool::rail, 1, 2, TrackTool::rail},
                       Case{"road", TrackTool::road, 3, 2, TrackTool::road},
                       Case{"road end", TrackTool::road, 5, 4, TrackTool::road}}) {
    Network net = grass();
    GameState state;
    // Four further steps after the start make a line of five cells, which is why the run below has
    // length 5 and index 4 is its far end.
    lay(net, state, k.build, {30, 40}, k.d, 4);
    const Cell c = fx::run({30, 40}, k.d, 5)[k.clicked];
    const std::uint8_t piece = net.map.track_sprite(c.x, c.y, 0);
    ASSERT_NE(piece, transport::kNoSprite) << k.what;
    // The planner finds its command by trying drags, so the map is compared afterwards to show
    // that no trial touched it.
    const Network before = net;
    Checker check;
    const DemolishPlan plan =
        plan_demolish(net, nullptr, state, c.x, c.y, kFullView, DemolishScope::everything, check.fn());
    EXPECT_TRUE(fx::same_network(net, before)) << k.what;
    EXPECT_EQ(plan.kind, DemolishKind::track) << k.what;
    EXPECT_FALSE(plan.own);
    EXPECT_EQ(plan.tool, -1);
    EXPECT_EQ(plan.cells, std::vector<Cell>{c});
    ASSERT_TRUE(plan.command) << k.what;
    const auto& drag = std::get<TrackDrag>(*plan.command);
    EXPECT_EQ(drag.tool, static_cast<int>(k.expected)) << k.what;
    // The expected record takes over the tool and direction from the plan, so this compares the
    // remaining fields: one cell only, no connection to neighbours, level 0 and no height. The
    // loop below deals with the direction.
    EXPECT_EQ((TrackDrag{.tool = drag.tool,
                         .remove = 1,
                         .x = c.x,
                         .ys = c.y,
                         .view_level = 0,
                         .tunnel_level = 0,
                         .dir = drag.dir,
                         .steps = 0,
                         .connect = 0,
                         .height = -1}),
              drag);
    // Trial drags do not go through the check function; only the chosen command does, and just
    // once.
    ASSERT_EQ(check.seen, std::vector<Command>{*plan.command});

    // The command takes the piece away; every earlier direction of the tool leaves it.
    bool ok = false;
    // The piece may turn into another one instead of vanishing, for instance where track crosses,
    // so the test asks for a different sprite and not for an empty cell.
    EXPECT_NE(dragged(net, state, drag, &ok).map.track_sprite(c.x, c.y, 0), piece) << k.what;
    EXPECT_TRUE(ok);
    // Road drags are tried only in the odd directions, rail in all from 0. With a road plan in
    // direction 5 the loop replays 1 and 3, and each must either fail or leave the piece
    // unchanged.
    const bool odd = k.expected == TrackTool::road;
    for (int d = odd ? 1 : 0; d < drag.dir; d += odd ? 2 : 1) {
      TrackDrag earlier = drag;
      earlier.dir = d;
      const Network after = dragged(net, state, earlier, &ok);
      EXPECT_TRUE(!ok || after.map.track_sprite(c.x, c.y, 0) == piece) << k.what << " dir " << d;
    }
  }
}

TEST(DemolitionPlanTrack, SlopesAreRemovedByTheSlopeToolOfTheirKind) {
  Network net = grass();
  GameState state;
  constexpr std::uint8_t kRoadSlope = 0x78;
  // Class 8 makes this sprite a road slope, so the planner has to set the road flag; the rail
  // slope beside it must come out with the flag at 0.
  set_class(net, kRoadSlope, 8);
  ASSERT_TRUE(net.map.set_track_sprite(40, 40, 0, sp::kRailSlope));
  ASSERT_TRUE(net.map.set_track_sprite(50, 40, 0, kRoadSlope));
  Checker check;
  for (const auto& [x, road] : {std::pair{40, 0}, std::pair{50, 1}}) {
    const DemolishPlan plan =
        plan_demolish(net, nullptr, state, x, 40, kFullView, DemolishScope::everything, check.fn());
    EXPECT_EQ(plan.kind, DemolishKind::slope);
    ASSERT_TRUE(plan.command);
    EXPECT_EQ(*plan.command,
              Command{(TrackSlope{
                  .road = road, .variant = 1, .remove = 1, .x = x, .ys = 40, .view_level = 0, .connect = 0})});
    // The ramp removal of the same click is the same plan.
    EXPECT_EQ(plan_object_removal(net, state, x, 40, kFullView, RemovalObject::ramp, check.fn()), plan);
  }
  // The rail slope's planned record takes it away with the slope tool.
  transport::SlopeRequest req;
  // The request is filled in by hand with the values of the planned record, to run the slope tool
  // without the command layer.
  req.remove = true;
  req.x = 40;
  req.ys = 40;
  req.view_level = 0;
  const transport::SlopeResult r = transport::slope_tool(net, state, req, true, true);
  EXPECT_TRUE(r.refusal.none());
  // The test asks only that the slope is gone, not what the cell holds afterwards.
  EXPECT_NE(net.map.track_sprite(40, 40, 0), sp::kRailSlope);
}

TEST(DemolitionPlanTrack, NoCandidateRemovesThePiece) {
  // The number of candidates appears only in a debug message, so that level has to be switched on
  // before the planner runs.
  vlk::sim::testing::LogSetting logging("cmd=debug", log::Level::debug);
  Network net = grass();
  GameState state;
  ASSERT_TRUE(net.map.set_track_sprite(40, 40, 0, kForeignPiece));
  // This is the first candidate in the planner's order: tool 0 in direction 0 on the single
  // clicked cell.
  const TrackDrag first{.tool = 0,
                        .remove = 1,
                        .x = 40,
                        .ys = 40,
                        .view_level = 0,
                        .tunnel_level = 0,
                        .dir = 0,
                        .steps = 0,
                        .connect = 0,
                        .height = -1};
  struct Case {
    Result answer;
    Result expected;
  };
  const Result no_cash = refusal(Reason::cannot_afford, 0, 12);
  // When no candidate works, a refusal from the check is passed on as it is. An acceptance would
  // be misleading without a command, so it is replaced by start_refused.
  for (const Case k : {Case{no_cash, no_cash}, Case{Result{}, kStartRefused}}) {
    vlk::testing::LogCapture log;
    Checker check{k.answer};
    const DemolishPlan plan =
        plan_demolish(net, nullptr, state, 40, 40, kFullView, DemolishScope::everything, check.fn());
    EXPECT_EQ(plan.kind, DemolishKind::track);
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.level, 0);
    EXPECT_EQ(plan.result, k.expected);
    // Only the first candidate is checked, for its refusal.
    EXPECT_EQ(check.seen, std::vector<Command>{first});
    EXPECT_TRUE(fx::saw(log, "demolish plan at (40, 40) L0: 36 candidates, none removes anything"));
  }
}

TEST(DemolitionPlanTrack, PieceClassChoosesTheToolsTried) {
  vlk::sim::testing::LogSetting logging("cmd=debug", log::Level::debug);
  // The class picks the list of tools, but sprites 121 and 123 are told apart as road tunnels:
  // class 7 gives them 2 candidates, while sprite 0x32 of the same class gets 8 road candidates.
  // Classes 0 and 10 have no list of their own and fall back to all 36.
  struct Case {
    int cls;
    std::uint8_t sprite;
    TrackTool first;
    int candidates;
  };
  // A train stands on the piece, so no drag takes it away and every candidate is tried.
  for (const Case k :
       {Case{1, 0x32, TrackTool::rail, 16}, Case{9, 0x32, TrackTool::rail, 16}, Case{12, 0x32, TrackTool::rail, 12},
        Case{13, 0x32, TrackTool::rail, 12}, Case{6, 0x32, TrackTool::road, 8}, Case{7, 0x32, TrackTool::road, 8},
        Case{7, 121, TrackTool::tunnel_road, 2}, Case{7, 123, TrackTool::tunnel_road, 2},
        Case{2, 0x32, TrackTool::monorail, 8}, Case{3, 0x32, TrackTool::monorail, 8},
        Case{5, 0x32, TrackTool::tunnel_rail, 2}, Case{10, 0x32, TrackTool::rail, 36},
        Case{0, 0x32, TrackTool::rail, 36}}) {
    fx::Records records;
    // The train's cell is the clicked one. It has to be in the records before the network is made
    // from them.
    records.vehicle(0, fx::model::kTrain, {Cell{40, 40}}, 3);
    Network net = fx::make_network(world::fixtures::blank_map_files(), records);
    net.map.db[0] = fx::cell::kGrass;
    GameState state;
    set_class(net, k.sprite, k.cls);
    ASSERT_TRUE(net.map.set_track_sprite(40, 40, 0, k.sprite));
    vlk::testing::LogCapture log;
    Checker check{refusal(Reason::cannot_afford, 0, 12)};
    const DemolishPlan plan =
        plan_demolish(net, nullptr, state, 40, 40, kFullView, DemolishScope::everything, check.fn());
    EXPECT_EQ(plan.kind, DemolishKind::track);
    ASSERT_FALSE(plan.command) << k.cls;
    ASSERT_EQ(check.seen.size(), 1u);
    const auto& drag = std::get<TrackDrag>(check.seen[0]);
    EXPECT_EQ(drag.tool, static_cast<int>(k.first)) << k.cls << " " << int{k.sprite};
    // The first direction depends on the tool: rail and monorail start at 0, while road and the
    // tunnel tools start at 1.
    EXPECT_EQ(drag.dir, k.first == TrackTool::rail || k.first == TrackTool::monorail ? 0 : 1);
    // The count in the message is the only view of how long the list was, since the check function
    // sees just its first entry.
    EXPECT_TRUE(fx::saw(log, "L0: " + std::to_string(k.candidates) + " candidates, none removes anything"))
        << k.cls << " " << int{k.sprite};
  }
}

TEST(DemolitionPlanTrack, BusyNetworkClicksOfTheBenchmark) {
  vlk::sim::testing::LogSetting logging("cmd=debug", log::Level::debug);
  fx::Town town;
  town.net = fx::busy_network();
  // The busy network gets tables made from the city's content here, in place of the ones it came
  // with.
  town.net.tables = fx::transport_tables(fx::city_exe_content());
  const Cell gap = fx::busy_gap_cell();
  // The gap has to be empty before the pillar is placed, so that the pillar is the only piece at
  // the clicked cell.
  ASSERT_EQ(town.net.map.track_sprite(gap.x, gap.y, 0), transport::kNoSprite);
  ASSERT_TRUE(town.net.map.set_track_sprite(gap.x, gap.y, 0, sp::kPillar));
  const Network before = town.net;

  // The pillar: every one of the 36 candidates runs, none takes it away.
  vlk::testing::LogCapture log;
  Checker check;
  const DemolishPlan pillar =
      plan_demolish(town.net, &town.city, town.state, gap.x, gap.y, kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(pillar.kind, DemolishKind::track);
  EXPECT_FALSE(pillar.command);
  EXPECT_EQ(pillar.result, kStartRefused);
  EXPECT_TRUE(fx::saw(log, "36 candidates, none removes anything"));

  // A rail cell of a line: a drag of the rail tool takes it away.
  const Cell rail = fx::run({31, 4}, 3, 11).back();  // line 0's cell 10
  // This line was part of the busy network from the start, so the same map shows both outcomes: an
  // unsuccessful search through all candidates and one that ends with a command.
  const DemolishPlan line =
      plan_demolish(town.net, &town.city, town.state, rail.x, rail.y, kFullView, DemolishScope::everything, check.fn());
  ASSERT_TRUE(line.command);
  const auto& drag = std::get<TrackDrag>(*line.command);
  EXPECT_EQ(drag.tool, static_cast<int>(TrackTool::rail));
  EXPECT_NE(dragged(town.net, town.state, drag).map.track_sprite(rail.x, rail.y, 0), sp::kRail);
  // The comparison comes after both plans, so it covers the 36 failed trials as well as the
  // successful one.
  EXPECT_TRUE(fx::same_network(town.net, before));
}

// ---- buildings, sites and goods ----

constexpr int kLevel = 3;

// Like the tools, this takes a screen cell: a request for (40, 40) at level 3 puts the building's
// anchor at map cell (40, 46).
BuildingRequest request(int tool, int variant, Cell screen, int level = kLevel) {
  BuildingRequest r;
  r.tool = tool;
  r.variant = variant;
  r.x = screen.x;
  r.ys = screen.y;
  r.view_level = level;
  return r;
}

TEST(DemolitionPlanBuilding, OwnBuildingAboveTrackWinsAndTrackAboveTheBuildingWins) {
  Site s;
  const Cell screen{40, 40};  // the factory's anchor is (40, 46) at level 3
  ASSERT_TRUE(city::building_tool(s.city, s.state, request(10, 0, screen), false, true).ok());
  // The building rules are asked directly, so the plan's cells can be compared with their answer
  // instead of a list written by hand.
  const city::DemolishResult target = city::demolish_target(s.city, s.state, screen.x, screen.y, kLevel);
  ASSERT_EQ(target.target, city::DemolishTarget::own);
  // Track at level 2 under the click.
  s.track(screen.x, screen.y + 4, 2, sp::kRail);
  // The refusal shows that a building keeps its command even when the check turns it down.
  Checker check{refusal(Reason::cannot_afford, 0, 12)};
  const DemolishPlan building =
      plan_demolish(s.net, &s.city, s.state, screen.x, screen.y, kLevel, DemolishScope::everything, check.fn());
  EXPECT_EQ(building.kind, DemolishKind::building);
  EXPECT_EQ(building.level, kLevel);
  EXPECT_EQ(building.cells, target.cells);
  EXPECT_TRUE(building.own);
  EXPECT_EQ(building.tool, 10);
  ASSERT_TRUE(building.command);
  // The command repeats the click and its view level. The building is looked up again when the
  // command runs, so the plan does not have to name its anchor.
  EXPECT_EQ(*building.command, Command{(BuildingDemolish{screen.x, screen.y, kLevel})});
  EXPECT_EQ(building.result, check.answer);
  // The tools that remove only own buildings plan it the same way.
  EXPECT_EQ(
      plan_demolish(s.net, &s.city, s.state, screen.x, screen.y, kLevel, DemolishScope::own_buildings, check.fn()),
      building);

  // Track at level 4 above the building: the track is what the click means.
  s.track(screen.x, screen.y + 8, 4, sp::kRail);
  // The track at level 4 sits in map row 40 + 2 * 4 = 48, in the click's column. The full view
  // comes down from above and meets it before the building at level 3.
  const DemolishPlan track =
      plan_demolish(s.net, &s.city, s.state, screen.x, screen.y, kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(track.kind, DemolishKind::track);
  EXPECT_EQ(track.level, 4);
  ASSERT_TRUE(track.command);
  EXPECT_EQ(std::get<TrackDrag>(*track.command).tool, static_cast<int>(TrackTool::rail));

  // Checked by the frame itself, the planned command runs through the building row and removes
  // the building.
  Target frame;
  frame.state = &s.state;
  frame.rules = &s.net.rules;
  frame.net = &s.net;
  frame.city = &s.city;
  // Here the check is the real `validate` on the same game, where the other parts of the test use
  // a fixed answer.
  const CommandCheck checked = [&](const Command& c) { return validate(c, frame, false); };
  const DemolishPlan planned =
      plan_demolish(s.net, &s.city, s.state, screen.x, screen.y, kLevel, DemolishScope::everything, checked);
  ASSERT_TRUE(planned.command);
  EXPECT_EQ(*planned.command, *building.command);
  EXPECT_EQ(planned.result.reason, Reason::none);
  // The result promised by the plan must be exactly the one that `apply` then returns, amount
  // included.
  EXPECT_EQ(apply(*planned.command, frame, false), planned.result);
  for (const Cell c : target.cells) EXPECT_EQ(s.at(c), city::kOwnLand);
}

TEST(DemolitionPlanBuilding, ReservedSiteIsOwnEvenForOwnBuildingToolsAndUnderTrack) {
  Site s;
  const Cell screen{40, 40};
  // Only a reservation is made, so the site has cells set aside but no building on them.
  ASSERT_TRUE(city::reserve_building(s.city, s.state, request(10, 0, screen), true).ok());
  const city::Reservation site = s.city.state.reservations.at(0);
  ASSERT_EQ(site.cells.size(), 4u);
  // Track above one of the reserved cells, in the column of the click.
  const Cell on = site.cells[1];
  // The click is worked back from the second reserved cell, by two rows for each of the three
  // levels, so that it does not point at the anchor.
  const Cell click{on.x, on.y - 2 * kLevel};
  s.track(on.x, click.y + 2 * 5, 5, sp::kRail);
  // A reservation wins over the track above it, unlike a standing building, and it counts as the
  // player's own under both scopes.
  for (const DemolishScope scope : {DemolishScope::everything, DemolishScope::own_buildings}) {
    Checker check;
    const DemolishPlan plan = plan_demolish(s.net, &s.city, s.state, click.x, click.y, kFullView, scope, check.fn());
    EXPECT_EQ(plan.kind, DemolishKind::building);
    EXPECT_TRUE(plan.own);
    // No building stands there yet, so the plan names no tool, although the reservation was made
    // with tool 10.
    EXPECT_EQ(plan.tool, -1);
    EXPECT_EQ(plan.level, kLevel);
    EXPECT_EQ(plan.cells, site.cells);
    // The command keeps the full view of the click, while the plan's level is the level 3 of the
    // site that was found.
    const Command want{BuildingDemolish{click.x, click.y, kFullView}};
    ASSERT_TRUE(plan.command);
    EXPECT_EQ(*plan.command, want);
    EXPECT_EQ(check.seen, std::vector<Command>{want});
  }
}

TEST(DemolitionPlanBuilding, OwnBuildingScopePlansNothingButOwnBuildingsStationsAndStops) {
  Site s;
  constexpr std::uint8_t kHotelB = 241;  // a town hotel
  s.sprite(30, 36, kLevel, kHotelB);
  s.track(50, 36, kLevel, sp::kRail);
  s.track(54, 36, kLevel, sp::kRailSlope);
  const Cell pile = Site::kPile;
  struct Case {
    const char* what;
    Cell map_cell;
    DemolishKind everything;
  };
  // With the wide scope four of the cells give something to demolish, which shows that the narrow
  // scope is what empties the plan and not a click that missed.
  for (const Case k : {Case{"town building", {30, 36}, DemolishKind::building},
                       Case{"track", {50, 36}, DemolishKind::track}, Case{"slope", {54, 36}, DemolishKind::slope},
                       Case{"goods pile", pile, DemolishKind::goods}, Case{"own land", {60, 60}, DemolishKind::none}}) {
    const Cell click{k.map_cell.x, k.map_cell.y - 2 * kLevel};
    Checker check;
    EXPECT_EQ(
        plan_demolish(s.net, &s.city, s.state, click.x, click.y, kFullView, DemolishScope::everything, check.fn()).kind,
        k.everything)
        << k.what;
    // The first plan has left its commands in the list, and without clearing it the check below
    // for an untouched list would fail.
    check.seen.clear();
    EXPECT_EQ(
        plan_demolish(s.net, &s.city, s.state, click.x, click.y, kFullView, DemolishScope::own_buildings, check.fn()),
        DemolishPlan{})
        << k.what;
    // The narrow scope does not even ask the check function, so an empty plan here carries no
    // refusal to report.
    EXPECT_TRUE(check.seen.empty()) << k.what;
  }

  // The own station, found through the same scope.
  StationTown st;
  Checker check;
  const Cell platform = st.site.track[2];
  const DemolishPlan plan = plan_demolish(st.town.net, &st.town.city, st.town.state, platform.x, platform.y, kFullView,
                                          DemolishScope::own_buildings, check.fn());
  EXPECT_EQ(plan.kind, DemolishKind::station);
  EXPECT_EQ(plan.tool, kStationToolNumber);
  EXPECT_TRUE(plan.own);
  EXPECT_TRUE(plan.command);
}

TEST(DemolitionPlanBuilding, TownBuildingIsPlannedAsTheBuildingRulesDemolishIt) {
  Site s;
  constexpr std::uint8_t kHotelB = 241;
  const Cell at{30, 36};
  s.sprite(at.x, at.y, kLevel, kHotelB);
  const Cell click{at.x, at.y - 2 * kLevel};
  Checker check;
  const DemolishPlan plan =
      plan_demolish(s.net, &s.city, s.state, click.x, click.y, kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(plan.kind, DemolishKind::building);
  // A town building may be planned for demolition, but it is not the player's, so there is no
  // building tool to name with it.
  EXPECT_FALSE(plan.own);
  EXPECT_EQ(plan.tool, -1);
  EXPECT_EQ(plan.level, kLevel);
  EXPECT_EQ(plan.cells, std::vector<Cell>{at});
  ASSERT_TRUE(plan.command);
  // Own and town buildings use the same command; the building rules decide between them when it
  // runs.
  EXPECT_EQ(*plan.command, Command{(BuildingDemolish{click.x, click.y, kFullView})});
}

TEST(DemolitionPlanBuilding, BuildingOfferedForNoDemolitionHidesWhatLiesUnderIt) {
  Site s;
  const Cell screen{40, 40};  // anchor (40, 46) at level 3
  std::vector<int> news;
  // The factory is drawn on the map directly, without the booking that the building tool would do.
  // It therefore has no subsidiary entry, and the building rules offer it for no demolition.
  city::build_map(s.city, request(10, 0, screen), {168, city::BuildingClass::pieces}, {40, 46}, kLevel, -1, news);
  const city::DemolishResult target = city::demolish_target(s.city, s.state, screen.x, screen.y, kLevel);
  // This confirms the setup: the rules must see the building and refuse it for the missing entry,
  // not overlook it.
  ASSERT_EQ(target.target, city::DemolishTarget::none);
  ASSERT_EQ(target.code, city::kBuildNoSubsidiary);

  // Track under the building (level 2 at the click) stays hidden: the building plan without a
  // command, whose result is the building rules' refusal.
  s.track(screen.x, screen.y + 4, 2, sp::kRail);
  // The message pair 20 and 46 differs from the one for an empty click, so the plan's result can
  // be traced to this check.
  Checker check{refusal(Reason::building_refused, 20, 46)};
  const DemolishPlan hidden =
      plan_demolish(s.net, &s.city, s.state, screen.x, screen.y, kLevel, DemolishScope::everything, check.fn());
  EXPECT_EQ(hidden.kind, DemolishKind::building);
  // Although there is no command, the click still counts as hitting a building. Otherwise the
  // search would go on and offer the track that the building covers.
  EXPECT_FALSE(hidden.command);
  EXPECT_FALSE(hidden.own);
  EXPECT_EQ(hidden.level, kLevel);
  EXPECT_EQ(hidden.result, check.answer);
  EXPECT_EQ(check.seen, std::vector<Command>{(BuildingDemolish{screen.x, screen.y, kLevel})});
  EXPECT_EQ(
      plan_demolish(s.net, &s.city, s.state, screen.x, screen.y, kLevel, DemolishScope::own_buildings, check.fn()),
      DemolishPlan{});

  // Track above it is planned.
  s.track(screen.x, screen.y + 8, 4, sp::kRail);
  const DemolishPlan above =
      plan_demolish(s.net, &s.city, s.state, screen.x, screen.y, kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(above.kind, DemolishKind::track);
  EXPECT_EQ(above.level, 4);
}

TEST(DemolitionPlanGoods, PileMovesToAFreeCellOrOnlyOffersItsDeletion) {
  Site s;
  const Cell pile = Site::kPile;
  const Cell click{pile.x, pile.y - 2 * kLevel};
  Checker check;
  const DemolishPlan plan =
      plan_demolish(s.net, &s.city, s.state, click.x, click.y, kFullView, DemolishScope::everything, check.fn());
  EXPECT_EQ(plan.kind, DemolishKind::goods);
  EXPECT_EQ(plan.level, kLevel);
  EXPECT_EQ(plan.cells, std::vector<Cell>{pile});
  // The deletion is offered next to the move and repeats the same click with the remove flag set.
  const Command remove{DemolishGoods{.x = click.x, .ys = click.y, .view_level = kFullView, .remove = 1}};
  EXPECT_EQ(plan.goods_delete, remove);
  ASSERT_TRUE(plan.command);
  EXPECT_EQ(*plan.command, Command{(DemolishGoods{.x = click.x, .ys = click.y, .view_level = kFullView, .remove = 0})});
  // Only the move is checked while planning. The deletion is handed over unchecked, so the caller
  // has to check it before relying on it.
  EXPECT_EQ(check.seen, std::vector<Command>{*plan.command});
  ASSERT_TRUE(plan.goods_target);
  // The planned target is where the goods rules move the pile.
  const auto found = city::find_goods(s.net, click.x, click.y, kFullView);
  ASSERT_TRUE(found);
  EXPECT_EQ(city::goods_target(s.net, &s.city, *found), plan.goods_target);
  // Plan and goods rules name the same target, so carrying out the move shows that the rules
  // accept the cell as well.
  ASSERT_TRUE(city::goods_move(s.net, *found, *plan.goods_target));
  EXPECT_EQ(s.net.map.track_sprite(plan.goods_target->x, plan.goods_target->y, kLevel), 254);

  // Every cell within reach holds track: no room, but the pile may still be deleted.
  Site full;
  // Track fills 25 rows by 15 columns around the pile and spares only the pile's own cell, so the
  // search for a free place must come up empty.
  for (int y = pile.y - 12; y <= pile.y + 12; ++y)
    for (int x = pile.x - 7; x <= pile.x + 7; ++x)
      if (Cell{x, y} != pile) full.track(x, y, kLevel, sp::kRail);
  check.seen.clear();
  const DemolishPlan stuck = plan_demolish(full.net, &full.city, full.state, click.x, click.y, kFullView,
                                           DemolishScope::everything, check.fn());
  EXPECT_EQ(stuck.kind, DemolishKind::goods);
  EXPECT_FALSE(stuck.command);
  EXPECT_FALSE(stuck.goods_target);
  // This refusal comes from the planner itself, because without a target there is no move command
  // to check; the list of checked commands stays empty.
  EXPECT_EQ(stuck.result, refused(Reason::no_goods_room));
  EXPECT_EQ(stuck.goods_delete, remove);
  EXPECT_TRUE(check.seen.empty());
}

TEST(DemolitionPlanBuilding, EmptyClickReportsTheBuildingRulesRefusal) {
  Site s;
  // The map cell (60, 60) at level 3 is seen at screen row 60 - 6 = 54.
  const Cell click{60, 60 - 2 * kLevel};
  const Result rules = refusal(Reason::building_refused, 20, 40);
  for (const Result answer : {rules, Result{}}) {
    Checker check{answer};
    const DemolishPlan plan =
        plan_demolish(s.net, &s.city, s.state, click.x, click.y, kFullView, DemolishScope::everything, check.fn());
    DemolishPlan want;
    // A refusal by the building rules is passed on, but an acceptance cannot stand in a plan that
    // has nothing to remove, so start_refused takes its place.
    want.result = answer == rules ? rules : kStartRefused;
    EXPECT_EQ(plan, want);
    EXPECT_EQ(check.seen, std::vector<Command>{(BuildingDemolish{click.x, click.y, kFullView})});
  }
}

// ---- whole objects ----

TEST(ObjectRemovalPlan, BridgeTunnelAndRampTakeOnlyTheirOwnPieces) {
  constexpr std::uint8_t kTunnelRail = 0x33;
  constexpr std::uint8_t kBridgeRoad = 0x34;
  struct Case {
    const char* what;
    RemovalObject object;
    std::uint8_t sprite;
    int cls;
    int level;
    int tool;  // the one tool tried; -1: the empty plan
  };
  // The level matters as much as the class: above ground at level 0 the rail sprite counts as a
  // bridge at level 4 but not at level 3. Class 7 is split by sprite, so 121 and 123 are tunnels
  // and not bridges, and other sprites of that class are the reverse. A tool of -1 stands for
  // pieces that are not the requested kind of object.
  for (const Case k : {Case{"rail bridge", RemovalObject::bridge, sp::kBridgeRail, 1, 4, 4},
                       Case{"rail bridge low", RemovalObject::bridge, sp::kBridgeRail, 1, 3, -1},
                       Case{"class 9 bridge", RemovalObject::bridge, 0x35, 9, 6, 4},
                       Case{"road bridge", RemovalObject::bridge, kBridgeRoad, 7, 5, 5},
                       Case{"class 6 bridge", RemovalObject::bridge, 0x36, 6, 5, 5},
                       Case{"tunnel road as bridge", RemovalObject::bridge, 121, 7, 5, -1},
                       Case{"monorail as bridge", RemovalObject::bridge, sp::kMonorail, 2, 5, -1},
                       Case{"rail tunnel", RemovalObject::tunnel, kTunnelRail, 5, 2, 2},
                       Case{"road tunnel", RemovalObject::tunnel, 123, 7, 2, 3},
                       Case{"road bridge as tunnel", RemovalObject::tunnel, kBridgeRoad, 7, 2, -1},
                       Case{"rail as tunnel", RemovalObject::tunnel, sp::kRail, 1, 2, -1},
                       Case{"flat rail as ramp", RemovalObject::ramp, sp::kRail, 1, 2, -1},
                       Case{"slope as bridge", RemovalObject::bridge, sp::kRailSlope, 4, 5, -1},
                       Case{"slope as tunnel", RemovalObject::tunnel, sp::kRailSlope, 4, 2, -1},
                       Case{"goods as ramp", RemovalObject::ramp, 254, 0, 2, -1}}) {
    Network net = grass();
    GameState state;
    if (k.cls != 0) set_class(net, k.sprite, k.cls);
    const Cell screen{40, 40};
    // The piece lies in the column of the click at its own level, for example in map row 40 + 2 *
    // 4 = 48 for level 4.
    ASSERT_TRUE(net.map.set_track_sprite(screen.x, screen.y + 2 * k.level, k.level, k.sprite));
    Checker check{refusal(Reason::cannot_afford, 0, 12)};
    const DemolishPlan plan = plan_object_removal(net, state, screen.x, screen.y, kFullView, k.object, check.fn());
    // A piece of another kind ends the search with the default plan, and the check function is not
    // asked at all.
    if (k.tool < 0) {
      EXPECT_EQ(plan, DemolishPlan{}) << k.what;
      EXPECT_TRUE(check.seen.empty()) << k.what;
      continue;
    }
    EXPECT_EQ(plan.kind, DemolishKind::track) << k.what;
    EXPECT_EQ(plan.level, k.level) << k.what;
    ASSERT_EQ(check.seen.size(), 1u) << k.what;
    // A lone piece may or may not yield to one of the drags. Without a command the plan still had
    // its first candidate checked, so the tool can be read from there in that case.
    const TrackDrag& tried = plan.command ? std::get<TrackDrag>(*plan.command) : std::get<TrackDrag>(check.seen[0]);
    EXPECT_EQ(tried.tool, k.tool) << k.what;
    EXPECT_EQ(tried.tunnel_level, k.level) << k.what;
  }
}

// ---- the planner leaves the game alone ----

TEST(DemolitionPlan, ClicksAllOverTheFixtureGameChangeNothingAndEveryCommandIsChecked) {
  const auto game = fx::make_fixture_game(7);
  // The game runs for a while first, so the planner meets a state with things in motion and not
  // only a freshly built map.
  game->run(2000);
  // Hotels in the town that may be bought out, and the rule that lets fields and houses go too.
  game->net.rules.modern_construction = true;
  game->net.rules.tweak.demolish_town = true;
  constexpr std::uint8_t kHotelB = 241;
  for (int y = 1; y < 68; y += 5) {
    for (int x = 0; x < 76; x += 3) {
      // Only cells at level 3 that have a sprite and no track become hotels, so the existing track
      // is not covered up.
      if (game->net.map.cell_sprite(x, y, 3) != 0 && game->net.map.track_sprite(x, y, 3) == transport::kNoSprite) {
        ASSERT_TRUE(game->net.map.set_cell_sprite(x, y, 3, kHotelB));
      }
    }
  }
  // Copies of all parts are taken after the setup and before the first plan, so any later
  // difference comes from planning or checking.
  const Network net_before = game->net;
  const GameState state_before = game->state;
  const city::CityState city_before = game->city.state;
  // After a run the city draws from the driver's generator.
  const std::uint32_t rng_before = game->simulation().rng().state();
  Target target;
  target.state = &game->state;
  target.rules = &game->net.rules;
  target.net = &game->net;
  target.city = &game->city;
  std::vector<Command> seen;
  // The check records a command and then asks the real `validate`, so the test covers the side
  // effects of both.
  const CommandCheck check = [&](const Command& c) {
    seen.push_back(c);
    return validate(c, target, false);
  };

  // Every third column of every fifth row from above the map's top and the first bus stops, in the
  // full view and at the level below the town, where its goods piles lie.
  std::vector<Cell> clicks;
  // Screen rows start at -20 because higher levels are shifted: row -20 still shows map row 10 at
  // level 15.
  for (int y = -20; y < 128; y += 5)
    for (int x = 0; x < 128; x += 3) clicks.push_back({x, y});
  // The bus stops get clicks of their own, since the coarse grid could miss them. The row is
  // reduced by 6, which is two rows for each of three levels.
  for (std::size_t i = 0; i < 4; ++i) clicks.push_back({game->net.bus_stops.x(i), game->net.bus_stops.y(i) - 6});
  // One slot per DemolishKind, indexed by the enum value, counts how often a kind was found.
  std::array<int, 7> kinds{};
  int own = 0;
  for (const Cell click : clicks) {
    for (const int view : {kFullView, 2}) {
      for (const DemolishScope scope : {DemolishScope::everything, DemolishScope::own_buildings}) {
        seen.clear();
        const DemolishPlan plan =
            plan_demolish(game->net, &game->city, game->state, click.x, click.y, view, scope, check);
        ++kinds[static_cast<std::size_t>(plan.kind)];
        if (plan.own) ++own;
        if (plan.command) {
          // Asking again must give the same result, so the plan's answer belongs to this very
          // command and the earlier check changed nothing that affects it.
          EXPECT_EQ(plan.result, validate(*plan.command, target, false));
          EXPECT_NE(std::find(seen.begin(), seen.end(), *plan.command), seen.end());
          EXPECT_NE(plan.kind, DemolishKind::none);
          EXPECT_FALSE(plan.cells.empty());
        }
        if (plan.kind == DemolishKind::none) {
          EXPECT_FALSE(plan.command);
        }
        // Under the narrow scope anything found has to be the player's, whatever its kind.
        if (scope == DemolishScope::own_buildings && plan.kind != DemolishKind::none) {
          EXPECT_TRUE(plan.own);
        }
      }
    }
  }
  // These counts guard against an empty success: if the clicks had missed a kind altogether, the
  // checks in the loop would say nothing about it. Slopes are not required here.
  for (const DemolishKind k : {DemolishKind::building, DemolishKind::station, DemolishKind::bus_stop,
                               DemolishKind::track, DemolishKind::goods}) {
    EXPECT_GT(kinds[static_cast<std::size_t>(k)], 0) << static_cast<int>(k);
  }
  EXPECT_GT(own, 0);
  EXPECT_TRUE(fx::same_network(game->net, net_before));
  EXPECT_EQ(game->net.map, net_before.map);
  EXPECT_EQ(game->state, state_before);
  EXPECT_EQ(game->city.state, city_before);
  // Snapshots of network, state and city do not cover the generator, so a stray random draw during
  // planning is caught separately.
  EXPECT_EQ(game->simulation().rng().state(), rng_before);
}

TEST(DemolitionPlan, PlannedCommandsRunThroughTheFrameAndRemoveWhatWasClicked) {
  StationTown s;
  Network& net = s.town.net;
  GameState& state = s.town.state;
  net.rules.modern_construction = true;  // goods piles are moved in Modern construction only
  for (const Cell c : fx::run({20, 80}, 3, 5)) s.town.track(c.x, c.y, 0, sp::kRailStraight);
  const Cell rail = fx::run({20, 80}, 3, 5)[2];
  const Cell slope{60, 90};
  ASSERT_TRUE(net.map.set_track_sprite(slope.x, slope.y, 0, sp::kRailSlope));
  // A patch of plain ground around the pile gives the goods rules free cells of the same ground to
  // choose from.
  s.town.flat(0, fx::city_sprite::kPlain, {80, 80}, {95, 105});
  const Cell pile{86, 92};
  s.town.track(pile.x, pile.y, 0, 254);

  Target target;
  target.state = &state;
  target.rules = &net.rules;
  target.net = &net;
  target.city = &s.town.city;
  const CommandCheck check = [&](const Command& c) { return validate(c, target, false); };
  // The plan is made anew for each click, because the commands run in between change the network
  // that the next plan has to describe.
  const auto plan_at = [&](Cell c) {
    return plan_demolish(net, &s.town.city, state, c.x, c.y, kFullView, DemolishScope::everything, check);
  };
  // The helper stops early if there is no command, since reading the empty optional afterwards
  // would be undefined.
  const auto run = [&](const DemolishPlan& plan) {
    EXPECT_TRUE(plan.command);
    if (!plan.command) return;
    EXPECT_EQ(plan.result.reason, Reason::none) << to_string(*plan.command);
    // The amount and the other fields of the planned result must match too, so what the plan
    // announces is what the player is charged.
    EXPECT_EQ(apply(*plan.command, target, false), plan.result) << to_string(*plan.command);
  };

  const DemolishPlan station = plan_at(s.site.track[2]);
  EXPECT_EQ(station.kind, DemolishKind::station);
  run(station);
  EXPECT_FALSE(net.stations.active(0));

  const DemolishPlan track = plan_at(rail);
  EXPECT_EQ(track.kind, DemolishKind::track);
  run(track);
  EXPECT_EQ(net.map.track_sprite(rail.x, rail.y, 0), transport::kNoSprite);

  const DemolishPlan ramp = plan_at(slope);
  EXPECT_EQ(ramp.kind, DemolishKind::slope);
  run(ramp);
  EXPECT_NE(net.map.track_sprite(slope.x, slope.y, 0), sp::kRailSlope);

  const DemolishPlan goods = plan_at(pile);
  EXPECT_EQ(goods.kind, DemolishKind::goods);
  ASSERT_TRUE(goods.goods_target);
  run(goods);
  EXPECT_EQ(net.map.track_sprite(pile.x, pile.y, 0), transport::kNoSprite);
  // The pile is looked for at the target named in the plan, which shows that planning and moving
  // choose the same cell.
  EXPECT_EQ(net.map.track_sprite(goods.goods_target->x, goods.goods_target->y, 0), 254);
}

TEST(DemolitionPlan, EmptyCheckFunctionRefusesInsteadOfThrowing) {
  Network net = grass();
  GameState state;
  lay(net, state, TrackTool::rail, {20, 20}, 3, 4);
  const Cell rail = fx::step({20, 20}, 3);
  const DemolishPlan plan =
      plan_demolish(net, nullptr, state, rail.x, rail.y, kFullView, DemolishScope::everything, {});
  // Finding the piece and choosing the drag do not depend on the check function. Only the result
  // does, and without a function it becomes unavailable.
  EXPECT_EQ(plan.kind, DemolishKind::track);
  EXPECT_TRUE(plan.command);
  EXPECT_EQ(plan.result, refused(Reason::unavailable));
}

}  // namespace
}  // namespace vlk::sim::cmd
