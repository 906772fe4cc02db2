/*
 * Takes the two super projects from pick to finished line and checks the geometry, survey, level
 * and cost functions this rests on. project_set_direction and project_pick fill a SuperProject
 * record in GameState; once its state is 1 the plan is fixed, and project_tick moves the head (hx,
 * hy) along by one cell per working moment until state 2, when portals and a train appear. A line
 * begins six rows below its pick point, so (40, 0) leads to a first cell of (40, 6). The helpers
 * accepted, work_time and build_out drive that sequence, so a test can look at the map at a chosen
 * point.
 */
#include <vlk/sim/transport/super_projects.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include <vlk/sim/city/ships.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/project_lines.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;
using fx::saw;

// A flat map: every cell open ground (terrain class 1) at height 0.
Network flat() { return fx::make_network(world::fixtures::blank_map_files(), fx::Records{}); }

// Sets the clock to a project's working moment on a working day.
void work_time(GameState& state, int project, std::uint16_t weekday = 1) {
  state.weekday = weekday;
  state.hour = project == 0 ? 16 : 15;
  state.sub_tick = project == 0 ? 55 : 21;
}

// An accepted project 0 picked at (40, 0) with flag 0 (the line runs in direction 3).
SuperProject& accepted(Network& net, GameState& state, int project = 0, int px = 40) {
  EXPECT_TRUE(project_set_direction(state, project, 0));
  EXPECT_EQ(project_pick(net, state, project, px, 0), (PickResult{true, true, Message{}}));
  SuperProject& record = state.super_projects[static_cast<std::size_t>(project)];
  // State is set last because a record in state 1 refuses both calls above. The returned reference
  // points into state, so tests follow the head through it while ticks move it.
  record.state = 1;
  return record;
}

// Runs the project's daily step until it finishes (or `days` days pass); the tick that finished it.
int build_out(Network& net, GameState& state, int project, int days = 300) {
  // Each pass sets the same working moment again, and one call builds at most one cell. The line
  // goes down one row per step from row 6 and the map ends at row 127, so 300 passes outlast it; a
  // line that stays blocked gives -1.
  for (int day = 0; day < days; ++day) {
    work_time(state, project);
    const int r = project_tick(net, state);
    if (r >= 0) return r;
  }
  return -1;
}

TEST(SuperProjectGeometry, PickPointsLieOnTheTopRowOrTheEdgeColumn) {
  struct Case {
    int flag, px, py;
    bool valid;
  };
  // Row 0 is valid for both flags within columns 0 to 127. Further down a pick has to lie on the
  // edge the line enters from, column 0 for flag 1 and column 127 for flag 0. Row 120 still
  // passes, as its line starts at 126, while 121 is refused.
  const Case cases[] = {{0, 0, 0, true},     {1, 127, 0, true},  {0, 128, 0, false}, {1, -1, 0, false},
                        {1, 0, 1, true},     {1, 0, 120, true},  {1, 0, 121, false}, {1, 127, 5, false},
                        {0, 127, 60, true},  {0, 0, 60, false},  {0, 127, -1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(valid_pick_point(c.flag, c.px, c.py), c.valid) << c.flag << " " << c.px << " " << c.py;
}

TEST(SuperProjectGeometry, PickThroughCellWalksBackToTheTopRowOrTheEdgeColumn) {
  const Tables tables = fx::transport_tables();
  // Flag 0 walks back in direction 7: from (50, 20) seven cells up to row 6 ... unless column 127 comes first.
  Cell back{50, 20};
  while (back.y > 6) back = fx::step(back, 7);
  EXPECT_EQ(pick_through_cell(tables, 0, 50, 20), (Cell{back.x, 0}));
  // A cell already on the edge column needs no walk: its own row less six is the pick, 30 - 6 = 24
  // here and 40 - 6 = 34 for flag 1. From row 6 the pick is on row 0 right above it, and row 5
  // lies too high for a line.
  EXPECT_EQ(pick_through_cell(tables, 0, 127, 30), (Cell{127, 24}));
  EXPECT_EQ(pick_through_cell(tables, 1, 0, 40), (Cell{0, 34}));
  EXPECT_EQ(pick_through_cell(tables, 0, 50, 6), (Cell{50, 0}));
  EXPECT_FALSE(pick_through_cell(tables, 0, 50, 5));
  EXPECT_FALSE(pick_through_cell(tables, 0, 50, 127));
  EXPECT_FALSE(pick_through_cell(tables, 0, 128, 40));
  // Flag 1 walks back in direction 1, up and to the left, to the top row before column 0 comes.
  back = Cell{126, 100};
  while (back.y > 6) back = fx::step(back, 1);
  EXPECT_EQ(pick_through_cell(tables, 1, 126, 100), (Cell{back.x, 0}));
  // A walk that leaves the map gives no cell: in a direction table whose direction 1 runs up and to
  // the right, away from column 0, flag 1's walk reaches column 127 and leaves.
  Tables away = tables;
  // Direction 1 has one column offset for even rows and one, 18 bytes further on, for odd rows.
  // With 0 and 1 the walk from (126, 100) goes to (126, 99), (127, 98) and (127, 97) and would
  // then need column 128, so it ends without a cell.
  away.set_u16(kNeighbourDx + 2 * 1, 0);
  away.set_u16(kNeighbourDx + 18 + 2 * 1, 1);
  EXPECT_EQ(neighbour(away, 126, 101, 1), (Cell{127, 100}));
  EXPECT_FALSE(pick_through_cell(away, 1, 126, 100));
}

TEST(SuperProjectGeometry, ReducedLinesAndPicks) {
  struct Case {
    int flag, u, w;
    std::optional<ReducedLine> line;
    std::optional<Cell> pick;
  };
  // u counts half columns (0 to 254) and w rows (0 to 120), and along a line both change by the
  // same amount. Flag 1 keeps u - w: 100 - 20 = 80 starts at (80, 0), reaches (200, 120) and is
  // picked at column 80 / 2 = 40. A start below zero moves down the edge instead, as 20 - 100
  // gives (0, 80). Flag 0 keeps u + w: 240 + 20 = 260 is past 254, so it starts at (254, 6).
  const Case cases[] = {
      {1, 100, 20, ReducedLine{80, 0, 200, 120}, Cell{40, 0}},
      {1, 200, 20, ReducedLine{180, 0, 254, 74}, Cell{90, 0}},
      {1, 20, 100, ReducedLine{0, 80, 40, 120}, Cell{0, 80}},
      {0, 100, 20, ReducedLine{120, 0, 0, 120}, Cell{60, 0}},
      {0, 240, 20, ReducedLine{254, 6, 140, 120}, Cell{127, 6}},
      {1, 255, 0, std::nullopt, std::nullopt},
      {0, 0, 121, std::nullopt, std::nullopt},
      {1, -1, 5, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reduced_line(c.flag, c.u, c.w), c.line) << c.flag << " " << c.u << " " << c.w;
    EXPECT_EQ(reduced_pick(c.flag, c.u, c.w), c.pick) << c.flag << " " << c.u << " " << c.w;
  }
}

TEST(SuperProjectSurvey, LineRunningOffMapCountsOnlyCellsInside) {
  const Network net = flat();
  // Flag 1 (down and to the right) at x = 127 leaves the map after two line cells; the survey, from
  // the pick point, sees one.
  EXPECT_EQ(project_cells(net.tables, 1, 127, 0), (std::vector<Cell>{{127, 6}, {127, 7}}));
  const ProjectSurvey edge = project_survey(net, 1, 127, 0);
  // The one cell is (127, 1), just below the pick point; the next step would leave the map. The
  // line cells above start at row 6, so the survey and project_cells cover different rows.
  EXPECT_EQ(edge.n, 1);
  EXPECT_EQ(edge.terrain, kTerrainWeight[1]);
  EXPECT_EQ(edge.land, land_class_price(net, 127, 1));

  // A line across the map counts every cell from the pick point down to row 126 (flag 0 runs down
  // and to the left: 63 columns over the 126 rows).
  const ProjectSurvey across = project_survey(net, 0, 87, 0);
  EXPECT_EQ(across.n, 126);
  EXPECT_EQ(across.terrain, 126 * kTerrainWeight[1]);
}

TEST(SuperProjectLevel, LowestFreeGuidewayLevelWithRoomForRail) {
  Network net = flat();
  const std::vector<Cell> line = project_cells(net.tables, 0, 40, 0);
  EXPECT_EQ(project_level(net, 0, 40, 6), 3);
  ASSERT_TRUE(net.map.set_track_sprite(line[10].x, line[10].y, 3, fx::sprite::kRail));
  // A guideway at level L needs L free, and L + 1 free for its rail; the levels tried are 3 and 4.
  // The rail at 3 leaves 4, and the next one, at 5, takes the room above 4, so none is left.
  EXPECT_EQ(project_level(net, 0, 40, 6), 4);
  ASSERT_TRUE(net.map.set_track_sprite(line[20].x, line[20].y, 5, fx::sprite::kRail));
  EXPECT_EQ(project_level(net, 0, 40, 6), -1);
  // The first cell may stand on something when it is open ground.
  Network first = flat();
  ASSERT_TRUE(first.map.set_track_sprite(40, 6, 4, fx::sprite::kRail));
  EXPECT_EQ(project_level(first, 0, 40, 6), 3);
  ASSERT_TRUE(first.map.set_cell_sprite(40, 6, 0, fx::cell::kRock));
  EXPECT_EQ(project_level(first, 0, 40, 6), -1);
}

TEST(SuperProjectPick, StoresThePlanAndOnlyProjectOneKeepsAnUnsuitablePick) {
  vlk::testing::LogCapture log;
  Network net = flat();
  GameState state;
  const PickResult ok = project_pick(net, state, 0, 87, 0);
  EXPECT_EQ(ok, (PickResult{true, true, Message{}}));
  const SuperProject& p0 = state.super_projects[0];
  EXPECT_EQ(p0.level, 3);
  EXPECT_EQ(p0.px, 87);
  EXPECT_EQ(p0.py, 0);
  EXPECT_EQ(p0.hx, 87);
  EXPECT_EQ(p0.hy, 6);
  const ProjectSurvey survey = project_survey(net, 0, 87, 0);
  EXPECT_EQ(p0.lines, super_project_cost(0, survey.n, survey.land, survey.terrain, false, Currency::dm).lines);
  EXPECT_TRUE(saw(log, "super project 0 pick P (87, 0) flag 0: L 3 survey n 126"));

  // A line blocked at level 4 cannot be built.
  const Cell block = project_cells(net.tables, 0, 67, 0)[14];
  ASSERT_TRUE(net.map.set_track_sprite(block.x, block.y, 4, fx::sprite::kRail));
  const PickResult bad = project_pick(net, state, 0, 67, 0);
  ASSERT_EQ(project_level(net, 0, 67, 6), -1);
  EXPECT_EQ(bad, (PickResult{true, false, Message{22, 57}}));
  // A failed pick puts -1 into level, while the point depends on the project: 0 keeps 87, 1 takes
  // over 67. So level, and not the point, tells whether a plan can be built.
  EXPECT_EQ(state.super_projects[0].level, -1);
  EXPECT_EQ(state.super_projects[0].px, 87);  // project 0 keeps its old point
  EXPECT_TRUE(saw(log, "super project 0 pick P (67, 0) flag 0: unsuitable"));
  EXPECT_EQ(project_pick(net, state, 1, 67, 0), (PickResult{true, false, Message{22, 57}}));
  EXPECT_EQ(state.super_projects[1].px, 67);
  EXPECT_EQ(state.super_projects[1].py, 0);

  // The level can be judged on another network (one with bought buildings cleared).
  const Network cleared = flat();
  // net still holds the rail on this line; the level is read from cleared, which is why the same
  // pick now succeeds.
  EXPECT_TRUE(project_pick(net, state, 1, 67, 0, &cleared).accepted);
  EXPECT_EQ(state.super_projects[1].level, 3);

  // A started project is not picked again, nor turned.
  state.super_projects[1].state = 1;
  EXPECT_EQ(project_pick(net, state, 1, 57, 0), PickResult{});
  EXPECT_EQ(state.super_projects[1].px, 67);
  EXPECT_FALSE(project_set_direction(state, 1, 1));
  EXPECT_EQ(state.super_projects[1].flag, 0);
}

TEST(SuperProjectAccept, SameLineTwiceIsDuplicate) {
  Network net = flat();
  GameState state;
  ASSERT_TRUE(project_pick(net, state, 0, 40, 0).accepted);
  ASSERT_TRUE(project_pick(net, state, 1, 40, 0).accepted);
  const std::int32_t total = project_total(1, state.super_projects[1], false, Currency::dm);
  EXPECT_EQ(project_accept_plan(state, 1, false, Currency::dm), (AcceptPlan{AcceptStep::duplicate, total}));
  // Turning project 1 keeps its point but changes its line, so the comparison has to take in the
  // flag as well as the pick point.
  ASSERT_TRUE(project_set_direction(state, 1, 1));
  EXPECT_EQ(project_accept_plan(state, 1, false, Currency::dm).step, AcceptStep::afford);
  state.super_projects[1].state = 1;
  EXPECT_EQ(project_accept_plan(state, 1, false, Currency::dm), (AcceptPlan{AcceptStep::ignored, 0}));
}

TEST(SuperProjectCost, RecordTotalsReadTheLinesSignedOrUnsigned) {
  SuperProject record;
  record.lines = {30000, 30000, -100, 0, 5};  // -100 reads 65436 unsigned
  for (const Currency c : {Currency::dm, Currency::usd}) {
    const std::int64_t m0 = currency_rules(c).project_multiplier[0];
    EXPECT_EQ(project_multiplier(0, c), m0);
    // The narrow total adds up to 59905, which as a signed 16-bit number is 59905 - 65536 = -5631,
    // and is multiplied after that cut. The wide total reads -100 as 65436, sums to 125441 and is
    // held at INT32_MAX if the product is larger.
    const auto narrow = static_cast<std::int16_t>(static_cast<std::uint16_t>((30000 + 30000 - 100 + 5) & 0xFFFF));
    EXPECT_EQ(project_total(0, record, false, c), static_cast<std::int32_t>(narrow * m0));
    EXPECT_EQ(project_total(0, record, true, c), static_cast<std::int32_t>(
                                                     std::min<std::int64_t>((30000 + 30000 + 65436 + 5) * m0, INT32_MAX)));
  }
  const ProjectSurvey survey{10, 40000, 70};  // land cut to 16 bits
  EXPECT_EQ(project_cost(1, survey, false, Currency::dm), super_project_cost(1, 10, -25536, 70, false, Currency::dm));
}

TEST(SuperProjectCharge, CapsTheSumAndRefusesNegativeAmounts) {
  constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int32_t total;
    bool wide, bought;
    std::int64_t buy_out;
    std::optional<std::int32_t> charge;
  };
  // The buy-out is added when wide or bought is set: 1000 + 250 = 1250, but -500 stays as it is
  // with both off. With wide set, a negative total or buy-out gives no charge. 2147483000 + 1000
  // is over the 32-bit limit and is capped; the last case would overflow even 64 bits if the sum
  // were formed first.
  const Case cases[] = {
      {-500, false, false, 100, -500},           {1000, false, true, 250, 1250},
      {1000, true, false, 0, 1000},              {1000, true, false, -1, std::nullopt},
      {-1, true, true, 0, std::nullopt},         {2147483000, true, false, 1000, 2147483647},
      {2147483647, false, true, kBig, 2147483647},
  };
  for (const Case& c : cases)
    EXPECT_EQ(project_charge(c.total, c.wide, c.bought, c.buy_out), c.charge) << c.total << " " << c.buy_out;
}

// A wrong project number, such as 2 or -1, is the caller's error and throws. Bad values inside a
// saved record are different: DamagedSavedRecordsNeverThrow requires the tick to live with them.
TEST(SuperProjectIndex, AboveOneIsAProgrammingError) {
  Network net = flat();
  GameState state;
  int hx = 40;
  int hy = 6;
  EXPECT_THROW(project_pick(net, state, 2, 40, 0), std::out_of_range);
  EXPECT_THROW(project_accept_plan(state, 2, false, Currency::dm), std::out_of_range);
  EXPECT_THROW(project_set_direction(state, -1, 0), std::out_of_range);
  EXPECT_THROW(project_total(2, SuperProject{}, false, Currency::dm), std::out_of_range);
  EXPECT_THROW(project_build_step(net, 2, 0, hx, hy, 3), std::out_of_range);
  EXPECT_THROW(project_complete(net, 2, SuperProject{}), std::out_of_range);
  EXPECT_THROW(project_preview(net, 2, 0, 40, 0), std::out_of_range);
}

TEST(SuperProjectTick, BuildsOneCellAtEachProjectsHourOnWorkingDaysOnly) {
  Network net = flat();
  GameState state;
  SuperProject& p0 = accepted(net, state, 0, 40);
  SuperProject& p1 = accepted(net, state, 1, 60);
  // Weekdays 5 and 6 are days off: the clock fits each project in turn, yet the heads stay on row
  // 6. The steps on days 4 and 0 below do count.
  for (const std::uint16_t weekday : {std::uint16_t{5}, std::uint16_t{6}}) {
    for (int project : {0, 1}) {
      work_time(state, project, weekday);
      EXPECT_EQ(project_tick(net, state), -1);
    }
  }
  EXPECT_EQ(p0.hy, 6);
  EXPECT_EQ(p1.hy, 6);
  state.weekday = 2;
  state.hour = 15;
  state.sub_tick = 55;  // project 0's sub-tick, project 1's hour
  project_tick(net, state);
  EXPECT_EQ(p0.hy, 6);
  EXPECT_EQ(p1.hy, 6);
  work_time(state, 1, 4);
  EXPECT_EQ(project_tick(net, state), -1);
  EXPECT_EQ(p1.hy, 7);
  EXPECT_EQ(p0.hy, 6);
  work_time(state, 0, 0);
  project_tick(net, state);
  EXPECT_EQ(p0.hy, 7);
  EXPECT_EQ(net.map.track_sprite(40, 6, 3), kProjectGuideway + 1 + 2);  // flag 0, no pillar under row 6 yet
  EXPECT_EQ(net.map.track_sprite(40, 6, 4), kProjectHeadPiece);
  // A blocked step changes nothing and is tried again on the next working day.
  const Cell next = fx::step(Cell{p0.hx, p0.hy}, 3);
  // The step needs level 4 of the next cell for its rail, so this piece blocks it although
  // guideway level 3 is free.
  ASSERT_TRUE(net.map.set_track_sprite(next.x, next.y, 4, fx::sprite::kRail));
  work_time(state, 0);
  EXPECT_EQ(project_tick(net, state), -1);
  EXPECT_EQ(p0.hy, 7);
  ASSERT_TRUE(net.map.set_track_sprite(next.x, next.y, 4, kNoSprite));
  // The clock has not moved since the blocked try, and the step still succeeds: a failed try does
  // not use up the day.
  project_tick(net, state);
  EXPECT_EQ(p0.hy, 8);
}

TEST(SuperProjectTick, CompletionPutsPortalsAtBothEndsAndTheTrainInItsSlot) {
  vlk::testing::LogCapture log;
  Network net = flat();
  GameState state;
  SuperProject& p1 = accepted(net, state, 1, 60);
  EXPECT_EQ(build_out(net, state, 1), 1);
  EXPECT_EQ(p1.state, 2);
  const std::vector<Cell> line = project_cells(net.tables, 0, 60, 0);
  EXPECT_EQ((Cell{p1.hx, p1.hy}), line.back());
  EXPECT_EQ(net.map.track_sprite(60, 6, 4), kProjectPortal);
  EXPECT_EQ(net.map.track_sprite(line.back().x, line.back().y, 4), kProjectPortal);
  EXPECT_EQ(net.map.track_sprite(line[5].x, line[5].y, 4), kProjectRailFlat + 2);
  // Slot and model follow the project number, 50 + 1 and 53 + 1 here. Slot 50 must stay empty
  // until project 0 is finished too.
  const Vehicle& train = net.vehicles[51];
  EXPECT_EQ(train.flags, Vehicle::kOnMap);
  EXPECT_EQ(train.model, 54);
  EXPECT_EQ(train.cars_n, 5);
  for (const Car& car : train.cars) EXPECT_EQ(car, (Car{static_cast<std::uint8_t>(p1.hx), static_cast<std::uint8_t>(p1.hy), 4}));
  for (const std::uint8_t d : train.dirs) EXPECT_EQ(d, 3);
  EXPECT_EQ(net.vehicles[50].model, 0);
  EXPECT_TRUE(saw(log, "super project 1 finished: S (60, 6) -> H"));
  // Finished: no more building.
  work_time(state, 1);
  EXPECT_EQ(project_tick(net, state), -1);

  // Project 0 gets model 53 in slot 50.
  SuperProject& p0 = accepted(net, state, 0, 20);
  EXPECT_EQ(build_out(net, state, 0), 0);
  EXPECT_EQ(p0.state, 2);
  EXPECT_EQ(net.vehicles[50].model, 53);
}

TEST(SuperProjectTick, PillarsStandUnderEvenRowsOnOpenGroundOnly) {
  Network net = flat();
  net.tables.set_u8(fx::kOccupancyTable + 210, 133);  // terrain class 3
  GameState state;
  const std::vector<Cell> line = project_cells(net.tables, 0, 40, 0);
  // Terrain classes 2 and 3 on two even rows, class 0 on another.
  const Cell floor = line[10];
  const Cell class3 = line[20];
  const Cell rough = line[30];
  ASSERT_EQ(floor.y % 2, 0);
  ASSERT_TRUE(net.map.set_cell_sprite(floor.x, floor.y, 0, fx::cell::kFloor));
  ASSERT_TRUE(net.map.set_cell_sprite(class3.x, class3.y, 0, 210));
  net.tables.set_u8(fx::kOccupancyTable + 3, 129);
  ASSERT_TRUE(net.map.set_cell_sprite(rough.x, rough.y, 0, 3));
  ASSERT_EQ(project_terrain_class(net, rough.x, rough.y), 0);
  const SuperProject& p0 = accepted(net, state, 0, 40);
  ASSERT_EQ(p0.level, 3);
  ASSERT_EQ(build_out(net, state, 0), 0);
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Cell c = line[i];
    const int cls = project_terrain_class(net, c.x, c.y);
    // Pillars need an even row and terrain class 0 or 1. Cells 10, 20 and 30 lie on rows 16, 26
    // and 36, so their class alone decides: 2 and 3 get none, 0 gets one.
    const bool pillar = c.y % 2 == 0 && cls <= 1;
    // Three pieces, levels 0 to 2, carry the guideway at 3, whose sprite is the base + 1 over a
    // pillar and the base + 3 without one. The last cell is left out of the guideway check below
    // because it gets none.
    for (int l = 0; l < 3; ++l)
      EXPECT_EQ(net.map.track_sprite(c.x, c.y, l), pillar ? kProjectPillar : kNoSprite) << c.x << ", " << c.y << " L" << l;
    if (i + 1 < line.size()) {
      EXPECT_EQ(net.map.track_sprite(c.x, c.y, 3), kProjectGuideway + 1 + (pillar ? 0 : 2)) << c.x << ", " << c.y;
    }
  }
  EXPECT_EQ(net.map.track_sprite(rough.x, rough.y, 0), kProjectPillar);
  EXPECT_EQ(net.map.track_sprite(floor.x, floor.y, 0), kNoSprite);
  EXPECT_EQ(net.map.track_sprite(class3.x, class3.y, 0), kNoSprite);
}

TEST(SuperProjectTick, DamagedSavedRecordsNeverThrow) {
  struct Case {
    const char* name;
    SuperProject record;
  };
  // The values are state, flag, level, pick point, head and lines, in that order. State 1 marks
  // each record as under construction, so the tick does not pass it over as unstarted or finished.
  const Case cases[] = {
      {"head off the map", SuperProject{1, 0, 3, 40, 0, 200, -3, {}}},
      {"no level", SuperProject{1, 1, -1, 40, 0, 40, 6, {}}},
      {"level above the track levels", SuperProject{1, 0, 20, 40, 0, 40, 6, {}}},
      {"odd flag", SuperProject{1, 7, 3, 40, 0, 40, 6, {}}},
  };
  for (const Case& c : cases) {
    Network net = flat();
    GameState state;
    state.super_projects[0] = c.record;
    EXPECT_NO_THROW(build_out(net, state, 0)) << c.name;
    EXPECT_NO_THROW(vehicle_step(net, state, 50)) << c.name;
  }
}

TEST(SuperProjectReplay, RebuildsUpToTheGivenCells) {
  Network net = flat();
  GameState state;
  SuperProject record = accepted(net, state, 0, 40);
  // The head is cleared to show that the replay sets it to (40, 6) by itself, even when it builds
  // no cells. record is a copy, so the head in state is left alone.
  record.hx = 0;
  record.hy = 0;
  Network none = net;
  EXPECT_EQ(project_replay(none, record, 0, 0), ReplayResult{});
  EXPECT_EQ((Cell{record.hx, record.hy}), (Cell{40, 6}));
  EXPECT_TRUE(fx::same_network(none, net));

  const std::vector<Cell> line = project_cells(net.tables, 0, 40, 0);
  Network three = net;
  // Three steps put the head on line[3], since it starts on line[0]; a whole line therefore takes
  // line.size() - 1 steps. The two flags tell finished and blocked.
  EXPECT_EQ(project_replay(three, record, 0, 3), (ReplayResult{3, false, false}));
  EXPECT_EQ((Cell{record.hx, record.hy}), line[3]);

  Network blocked = net;
  ASSERT_TRUE(blocked.map.set_track_sprite(line[8].x, line[8].y, 4, fx::sprite::kRail));
  // The limit -1 means no limit. Seven steps bring the head to line[7], and the rail at level 4 of
  // line[8] stops the eighth.
  EXPECT_EQ(project_replay(blocked, record, 0, -1), (ReplayResult{7, false, true}));

  Network whole = net;
  EXPECT_EQ(project_replay(whole, record, 0, -1), (ReplayResult{static_cast<int>(line.size()) - 1, true, false}));
  EXPECT_EQ((Cell{record.hx, record.hy}), line.back());
  EXPECT_EQ(whole.vehicles[50].model, 0);  // the replay lays the line only
}

TEST(SuperProjectFinishedLine, BuildsThroughAndKeepsWhatStandsInTheWay) {
  Network net = flat();
  const std::vector<Cell> line = project_cells(net.tables, 0, 40, 0);
  const Cell house = line[12];
  ASSERT_TRUE(net.map.set_track_sprite(house.x, house.y, 4, fx::sprite::kRail));
  const Cell rock = line[40];
  ASSERT_EQ(rock.y % 2, 0);
  ASSERT_TRUE(net.map.set_cell_sprite(rock.x, rock.y, 0, fx::cell::kRock));
  // Unlike project_replay, which stops at the first blocked cell, this goes on to the end and so
  // reports the line as both finished and blocked. It also puts the train in slot 50.
  const ReplayResult r = project_finished_line(net, 0, 0, 40, 0, 3, nullptr);
  EXPECT_EQ(r, (ReplayResult{static_cast<int>(line.size()) - 1, true, true}));
  EXPECT_EQ(net.map.track_sprite(house.x, house.y, 4), fx::sprite::kRail);
  EXPECT_EQ(net.map.track_sprite(house.x, house.y, 3), kNoSprite);  // put back as it was
  for (int l = 0; l < 3; ++l) EXPECT_EQ(net.map.track_sprite(rock.x, rock.y, l), kNoSprite);  // no pillar on hard ground
  EXPECT_EQ(net.map.track_sprite(line[20].x, line[20].y, 3), kProjectGuideway + 1);
  EXPECT_EQ(net.vehicles[50].model, 53);
}

TEST(SuperProjectPreview, MarksBlockedAndStalledCells) {
  Network net = flat();
  const std::vector<Cell> line = project_cells(net.tables, 0, 40, 0);
  ASSERT_TRUE(net.map.set_track_sprite(line[5].x, line[5].y, 4, fx::sprite::kRail));
  net.map.ma[MapLayers::index(line[9].x, line[9].y)] = 1;  // a growing building: stalls the line
  const PickPreview p = project_preview(net, 0, 0, 40, 0);
  EXPECT_EQ(p.level, -1);  // blocked at 4
  EXPECT_EQ(p.start, (Cell{40, 6}));
  ASSERT_EQ(p.cells.size(), line.size());
  // At 3 the first blocked cell (5, one level up) comes as late as at 4: the tie goes to 3.
  EXPECT_EQ(p.cell_level, 3);
  // The same rail counts differently by level: seen from 3 it takes the rail level (blocked_l1),
  // seen from 4 the guideway level (blocked_l).
  EXPECT_FALSE(p.cells[5].blocked_l);
  EXPECT_TRUE(p.cells[5].blocked_l1);
  EXPECT_FALSE(p.cells[4].blocked_l1);
  EXPECT_FALSE(p.cells[9].blocked_l);
  EXPECT_TRUE(p.cells[9].stall);
  EXPECT_FALSE(p.cells[8].stall);
  EXPECT_EQ(p.survey, project_survey(net, 0, 40, 0));
  EXPECT_EQ(p.cost, project_cost(0, p.survey, false, Currency::dm));

  // A level-3 obstacle makes level 4 the later-blocked one.
  ASSERT_TRUE(net.map.set_track_sprite(line[2].x, line[2].y, 3, fx::sprite::kRail));
  // Level 3 is now blocked at cell 2 and level 4 first at cell 5, so 4 gets further and is the
  // level shown.
  const PickPreview q = project_preview(net, 0, 0, 40, 0);
  EXPECT_EQ(q.cell_level, 4);
  EXPECT_TRUE(q.cells[5].blocked_l);

  // A buildable line is shown at its level; the first cell on open ground is not blocked by what stands on it.
  Network free = flat();
  ASSERT_TRUE(free.map.set_track_sprite(40, 6, 3, fx::sprite::kRail));
  const PickPreview f = project_preview(free, 0, 0, 40, 0);
  EXPECT_EQ(f.level, 3);
  EXPECT_EQ(f.cell_level, 3);
  // The rail on the start cell does not count as blocking but is marked as a stall, so the two
  // marks have to be read separately.
  EXPECT_FALSE(f.cells[0].blocked_l);
  EXPECT_TRUE(f.cells[0].stall);
}

TEST(SuperProjectTick, ModernConstructionLeavesTheShipLanesFree) {
  vlk::testing::LogCapture log;
  fx::Town town;
  town.sea(0, 0, 127, 127);
  town.net.rules.modern_construction = true;
  GameState& state = town.state;
  const std::vector<Cell> line = project_cells(town.net.tables, 0, 87, 0);
  // A port whose lane crosses the line.
  const Cell dock = line[40];
  ASSERT_EQ(city::ship_add(town.city, state, dock.x - 10, dock.y, 3), 0);
  const std::vector<bool> lanes = city::ship_lanes(town.net, state.ships);
  SuperProject& p0 = accepted(town.net, state, 0, 87);
  ASSERT_EQ(p0.level, 4);  // the water fills level 3
  ASSERT_EQ(build_out(town.net, state, 0), 0);
  int lane_cells = 0;
  int pillars = 0;
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {  // the last cell gets no guideway
    const Cell c = line[i];
    // Odd rows get no pillar in any case, so only even rows can show what a lane does.
    if (c.y % 2 != 0) continue;
    const bool on_lane = lanes[MapLayers::index(c.x, c.y)];
    lane_cells += on_lane ? 1 : 0;
    pillars += project_pillar(town.net, c.x, c.y) ? 1 : 0;
    EXPECT_EQ(project_pillar(town.net, c.x, c.y), !on_lane) << c.x << ", " << c.y;
  }
  // Without at least one lane cell and one pillar, the loop above could pass without showing both
  // sides of the rule.
  EXPECT_GT(lane_cells, 0);
  EXPECT_GT(pillars, 0);
  EXPECT_TRUE(saw(log, "a ship lane (Modern)"));
}

}  // namespace
}  // namespace vlk::sim::transport
