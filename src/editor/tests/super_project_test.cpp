/*
 * Checks how the editor plans, builds and clears a super project's line, on flat test maps that
 * differ only where a case needs it. Expected results come mostly from the simulation's own
 * functions: `planned` builds the record a set should store, and the replay run on a second
 * network gives the pieces. `run_super_project` works in place on a network and a game state, so
 * the tests snapshot both beforehand and compare them afterwards. Start rows are map rows, while
 * the record's `py` and the cell list use the row less 6.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/super_project.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::editor {
namespace {

namespace fx = sim::fixtures;
using sim::GameState;
using sim::SuperProject;
using sim::transport::Cell;
using sim::transport::Network;

// A flat map of open ground: a project line from (40, 6) with flag 0 runs on level 3 to the edge.
Network flat() { return fx::make_network(world::fixtures::blank_map_files(), fx::Records{}); }

// Takes a map row and hands on the row less 6, as `project_cells` expects: a start at (40, 6) is
// passed as (40, 0).
std::vector<Cell> line_of(const Network& net, int flag, int x, int y) {
  return sim::transport::project_cells(net.tables, flag, x, y - 6);
}

// A cell of the line whose MA byte is set: the level survey passes it, a build step stops before it.
Network blocked_at(int cell) {
  // The head begins on index 0 of the line, so a block at index 8 leaves 7 steps, which end with
  // the head on index 7. The tests below rely on this count.
  Network net = flat();
  const Cell c = line_of(net, 0, 40, 6).at(static_cast<std::size_t>(cell));
  net.map.ma[sim::transport::MapLayers::index(c.x, c.y)] = 1;
  return net;
}

// A site without a level: the first cell is rock with track on level 4.
void no_site(Network& net) {
  // The network is changed through a reference because gtest's ASSERT macros need a function that
  // returns void. A failure here leaves only this helper, not the test that called it.
  ASSERT_TRUE(net.map.set_track_sprite(40, 6, 4, fx::sprite::kRail));
  ASSERT_TRUE(net.map.set_cell_sprite(40, 6, 0, fx::cell::kRock));
  // Proves that the setup works: if a level were still found, the cases built on it would not test
  // the refusal for an unsuitable site.
  ASSERT_EQ(sim::transport::project_level(net, 0, 40, 6), -1);
}

// The record of a project started at (x, y) on `net`, with state, level and head as a set would store them.
SuperProject planned(const Network& net, int project, int flag, int x, int y) {
  // Call this before any piece is laid on `net`: level and cost are surveyed from the network as
  // it stands. The state keeps its default, so a caller that expects another state sets it
  // afterwards.
  SuperProject record;
  record.flag = static_cast<std::int16_t>(flag);
  record.px = static_cast<std::int16_t>(x);
  // Only `py` is stored less 6; the head keeps the map row. A start at (40, 6) gives py 0 and hy
  // 6.
  record.py = static_cast<std::int16_t>(y - 6);
  record.hx = static_cast<std::int16_t>(x);
  record.hy = static_cast<std::int16_t>(y);
  record.level = static_cast<std::int16_t>(sim::transport::project_level(net, flag, x, y));
  // Without a level (-1) no cost is worked out and the lines keep their default values.
  if (record.level > 0) {
    record.lines = sim::transport::project_cost(
                       project, sim::transport::project_survey(net, flag, record.px, record.py), false, sim::Currency::dm)
                       .lines;
  }
  return record;
}

// Row 6 serves both directions. Off that row, flag 1 starts on column 0 and flag 0 on column 127,
// and only on rows up to 126, so (127, 126) passes and (127, 127) does not.
TEST(SuperProjectEditing, AllowedStartsAndLineLengths) {
  for (const auto& [flag, x, y, allowed] : std::vector<std::tuple<int, int, int, bool>>{
           {1, 5, 6, true}, {1, 5, 20, false}, {1, 0, 20, true}, {0, 127, 20, true}, {1, 127, 20, false},
           {0, 127, 126, true}, {0, 127, 127, false}, {2, 5, 6, false}, {0, 5, 5, false}})
    EXPECT_EQ(allowed_project_start(flag, x, y), allowed) << flag << " " << x << " " << y;

  const Network net = flat();
  const std::size_t cells = line_of(net, 0, 40, 6).size();
  // The start cell is where the head already stands, so a free line counts one cell fewer than its
  // list holds.
  EXPECT_EQ(project_line_cells(net, 0, 0, 40, 6), (ProjectLine{static_cast<std::int32_t>(cells) - 1, false}));
  // The replay's own count on a copy.
  Network copy = net;
  // The replay lays pieces and moves the record on, so it runs on a copy and `net` stays clean for
  // the checks that follow.
  SuperProject record = planned(net, 1, 0, 40, 6);
  EXPECT_EQ(project_line_cells(net, 1, 0, 40, 6).cells, sim::transport::project_replay(copy, record, 1, -1).built);
  // Index 8 is blocked, so 7 cells can be built and the flag says that the line was cut short.
  EXPECT_EQ(project_line_cells(blocked_at(8), 0, 0, 40, 6), (ProjectLine{7, true}));
  // A project number out of range, a start that is not allowed for its direction and a site
  // without a level all give the default ProjectLine, not an error.
  EXPECT_EQ(project_line_cells(net, 2, 0, 40, 6), ProjectLine{});
  EXPECT_EQ(project_line_cells(net, 0, 1, 40, 20), ProjectLine{});
  Network rock = flat();
  no_site(rock);
  EXPECT_EQ(project_line_cells(rock, 0, 0, 40, 6), ProjectLine{});
}

TEST(SuperProjectEditing, RefusalsChangeNothing) {
  struct Case {
    std::function<void(Network&, GameState&)> setup;
    // The values in the cases below are, in order: project, flag, x, y, state, cells. {0, 0, 40,
    // 6, 1, 257} asks for project 0 from (40, 6) in state 1 with 257 cells, one over the limit.
    SetSuperProject command;
    Refusal refusal;
    std::string message;
  };
  const auto none = [](Network&, GameState&) {};
  const auto rock = [](Network& net, GameState&) { no_site(net); };
  // The refusal for a blocked line names the last cell the head reaches, index 7, and not the
  // blocked cell at index 8.
  const Cell head = line_of(flat(), 0, 40, 6).at(7);
  const std::vector<Case> cases = {
      {none, {0, 1, 5, 20, 0, 0}, Refusal::invalid_argument,
       "set_super_project project 0 flag 1 start (5, 20) state 0 cells 0: project 0..1, flag 0..1, start on row 6 or "
       "column 0 (rows 7..126), state 0..2, cells 0..256"},
      {none, {0, 0, 5, 20, 0, 0}, Refusal::invalid_argument,
       "set_super_project project 0 flag 0 start (5, 20) state 0 cells 0: project 0..1, flag 0..1, start on row 6 or "
       "column 127 (rows 7..126), state 0..2, cells 0..256"},
      {none, {2, 0, 40, 6, 0, 0}, Refusal::invalid_argument,
       "set_super_project project 2 flag 0 start (40, 6) state 0 cells 0: project 0..1, flag 0..1, start on row 6 or "
       "column 127 (rows 7..126), state 0..2, cells 0..256"},
      {none, {0, 0, 40, 6, 3, 0}, Refusal::invalid_argument,
       "set_super_project project 0 flag 0 start (40, 6) state 3 cells 0: project 0..1, flag 0..1, start on row 6 or "
       "column 127 (rows 7..126), state 0..2, cells 0..256"},
      {none, {0, 0, 40, 6, 1, 257}, Refusal::invalid_argument,
       "set_super_project project 0 flag 0 start (40, 6) state 1 cells 257: project 0..1, flag 0..1, start on row 6 or "
       "column 127 (rows 7..126), state 0..2, cells 0..256"},
      {[](Network&, GameState& s) { s.super_projects[0].state = 1; }, {0, 0, 40, 6, 0, 0}, Refusal::invalid_argument,
       "set_super_project 0: the project is in state 1; clear it first"},
      {rock, {0, 0, 40, 6, 1, 5}, Refusal::sim_refused,
       "set_super_project 0 start (40, 6) flag 0: the site is unsuitable (no free level 3 / 4 along the line, message "
       "0x39)"},
      {rock, {1, 0, 40, 6, 2, 0}, Refusal::sim_refused,
       "set_super_project 1 start (40, 6) flag 0: the site is unsuitable (no free level 3 / 4 along the line, message "
       "0x39)"},
      {[](Network& net, GameState& s) { s.super_projects[1] = planned(net, 1, 0, 40, 6); }, {0, 0, 40, 6, 1, 5},
       Refusal::invalid_argument,
       "set_super_project 0: the other project has the same direction and start (the original's ACCEPT refuses that)"},
      {[](Network& net, GameState&) { net.vehicles[50].model = 53; }, {0, 0, 40, 6, 2, 0}, Refusal::invalid_argument,
       "set_super_project 0: slot 50 is not empty"},
      {[](Network& net, GameState&) { net = blocked_at(8); }, {0, 0, 40, 6, 2, 0}, Refusal::sim_refused,
       fmt::format("set_super_project 0: the line is blocked at ({}, {}) after 7 cells; it cannot be finished on this "
                   "map",
                   head.x, head.y)},
  };
  for (const Case& c : cases) {
    Network net = flat();
    GameState state;
    c.setup(net, state);
    // The snapshots are taken after the setup, so what a case prepares belongs to the expected
    // result and only changes made by the command count.
    const Network before = net;
    const GameState state_before = state;
    const Result result = detail::run_super_project(c.command, net, state);
    EXPECT_EQ(result.refusal, c.refusal) << c.message;
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(fx::same_network(net, before)) << c.message;
    EXPECT_TRUE(state == state_before) << c.message;
  }
  // The other project in another direction does not stand in the way.
  Network net = flat();
  GameState state;
  // Same start but flag 1 in place of 0: a clash needs both the direction and the start to match.
  state.super_projects[1] = planned(net, 1, 1, 40, 6);
  EXPECT_TRUE(detail::run_super_project(SetSuperProject{0, 0, 40, 6, 1, 2}, net, state).ok());
}

TEST(SuperProjectEditing, StateZeroStoresThePlanEvenWithoutALevel) {
  Network net = flat();
  no_site(net);
  GameState state;
  // Marks the old cost lines. Without a level there is no new cost, so these values must survive
  // the set.
  state.super_projects[1].lines = {1, 2, 3, 4, 5};
  const Network before = net;
  ASSERT_TRUE(detail::run_super_project(SetSuperProject{1, 0, 40, 6, 0, 0}, net, state).ok());
  SuperProject expected;
  expected.flag = 0;
  expected.level = -1;
  expected.px = 40;
  expected.py = 0;
  expected.hx = 40;
  expected.hy = 6;
  expected.lines = {1, 2, 3, 4, 5};
  EXPECT_EQ(state.super_projects[1], expected);
  // State 0 writes only the record; no cell of the map and no vehicle slot may change.
  EXPECT_TRUE(fx::same_network(net, before));

  // On a site with a level the plan carries its cost lines.
  Network open = flat();
  GameState fresh;
  ASSERT_TRUE(detail::run_super_project(SetSuperProject{0, 0, 40, 6, 0, 0}, open, fresh).ok());
  EXPECT_EQ(fresh.super_projects[0], planned(open, 0, 0, 40, 6));
  EXPECT_EQ(fresh.super_projects[0].level, 3);
}

TEST(SuperProjectEditing, SetBuildsTheLineAsTheReplayDoes) {
  // State 1 builds the 5 cells asked for. State 2 builds the whole line, so there the 5 has no
  // effect and the replay gets -1, which means no limit.
  for (const int wanted : {1, 2}) {
    Network net = flat();
    GameState state;
    ASSERT_TRUE(detail::run_super_project(SetSuperProject{1, 0, 40, 6, wanted, 5}, net, state).ok());

    Network expected = flat();
    SuperProject record = planned(expected, 1, 0, 40, 6);
    const sim::transport::ReplayResult replay =
        sim::transport::project_replay(expected, record, 1, wanted == 1 ? 5 : -1);
    // Finishing is a step of its own after the replay, and only state 2 takes it. The state is
    // written into the record last, once both have run.
    if (wanted == 2) sim::transport::project_complete(expected, 1, record);
    record.state = static_cast<std::int16_t>(wanted);
    EXPECT_TRUE(fx::same_network(net, expected)) << wanted;
    EXPECT_EQ(state.super_projects[1], record);
    // At least as many cells change as the replay built; the exact cells are covered by the
    // network comparison above.
    EXPECT_TRUE(changed_cells(flat().map, net.map).size() >= static_cast<std::size_t>(replay.built));
    // Project 1 uses vehicle slot 51, as project 0 uses slot 50. Only a finished project has a
    // train there; under construction the slot stays empty.
    EXPECT_EQ(net.vehicles[51].model, wanted == 2 ? 54 : 0);
  }
}

TEST(SuperProjectEditing, ClearTakesTheLineUp) {
  // State 0: only the level and the head go back.
  {
    Network net = flat();
    GameState state;
    ASSERT_TRUE(detail::run_super_project(SetSuperProject{0, 0, 40, 6, 0, 0}, net, state).ok());
    // Moves the head away from the start, so that the check sees it return to (40, 6). The
    // expected record is copied after this, so all its other fields must stay as they are.
    state.super_projects[0].hx = 50;
    state.super_projects[0].hy = 50;
    SuperProject expected = state.super_projects[0];
    expected.level = -1;
    expected.hx = 40;
    expected.hy = 6;
    const Network before = net;
    ASSERT_TRUE(detail::run_super_project(ClearSuperProject{0}, net, state).ok());
    EXPECT_EQ(state.super_projects[0], expected);
    EXPECT_TRUE(fx::same_network(net, before));
  }
  // Under construction and finished: the pieces go, a finished project's train slot is zeroed.
  for (const int wanted : {1, 2}) {
    Network net = flat();
    GameState state;
    ASSERT_TRUE(detail::run_super_project(SetSuperProject{0, 0, 40, 6, wanted, 9}, net, state).ok());
    // Makes sure the set laid something, as the check for no changed cells after the clear would
    // otherwise prove nothing.
    ASSERT_FALSE(changed_cells(flat().map, net.map).empty());
    const SuperProject set = state.super_projects[0];
    ASSERT_TRUE(detail::run_super_project(ClearSuperProject{0}, net, state).ok());
    EXPECT_TRUE(changed_cells(flat().map, net.map).empty()) << wanted;
    EXPECT_EQ(net.vehicles[50], sim::transport::Vehicle{});
    // The plan outlives the clear: flag, start and cost lines stay, while the state, level and
    // head are reset.
    SuperProject expected = set;
    expected.state = 0;
    expected.level = -1;
    expected.hx = 40;
    expected.hy = 6;
    EXPECT_EQ(state.super_projects[0], expected);
  }
  Network net = flat();
  GameState state;
  // A track catalogue without a free row: the line stays whole and the record as it was.
  ASSERT_TRUE(detail::run_super_project(SetSuperProject{0, 0, 40, 6, 1, 9}, net, state).ok());
  // Each step puts a different pair of level and sprite on a cell of its own to use up the track
  // rows. For n = 130 that is cell (2, 81), level 10, sprite 0x90 + 10 = 0x9A. The bound of 1023
  // ends the loop if the rows never fill, and keeps the sprite within a byte.
  for (unsigned n = 0; catalogue_usage(net.map).dr_used < kUsableTrackRows; ++n) {
    ASSERT_LT(n, 1023u);
    ASSERT_TRUE(net.map.set_track_sprite(static_cast<int>(n % 128), 80 + static_cast<int>(n / 128),
                                         static_cast<int>(n % 12), static_cast<std::uint8_t>(0x90 + n / 12)));
  }
  const Network full = net;
  const GameState full_state = state;
  const Result refused = detail::run_super_project(ClearSuperProject{0}, net, state);
  // Taking pieces up can itself need a catalogue row, so a clear can fail. It must then leave no
  // half-removed line behind.
  EXPECT_EQ(refused.refusal, Refusal::catalogue_full);
  EXPECT_EQ(refused.message, "clear_super_project 0: the track catalogue is full");
  EXPECT_TRUE(fx::same_network(net, full));
  EXPECT_TRUE(state == full_state);

  // The catalogue is still full here, so this also shows that the project number is checked first.
  const Result bad = detail::run_super_project(ClearSuperProject{2}, net, state);
  EXPECT_EQ(bad.refusal, Refusal::invalid_argument);
  EXPECT_EQ(bad.message, "clear_super_project 2: project 0..1");
}

}  // namespace
}  // namespace vlk::editor
