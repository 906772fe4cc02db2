/*
 * Drives track_drag over small hand-built maps and checks what a drag writes to the track layer,
 * what it charges to the game state and how it refuses. A request made by drag() goes into
 * track_drag with a Network and a GameState, and the last argument chooses between a dry run
 * (false) and a real build (true). The result is then compared with the map, the cash and the
 * junction records. Road junctions start from RoadCross and the tunnel through terrain from
 * hill(), where tunnel_preview has to agree with the line that gets built.
 */
#include <vlk/sim/transport/track_drag.hpp>

#include <gtest/gtest.h>

#include <vlk/sim/transport_fixtures.hpp>

#include "scripted_hooks.hpp"

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;
namespace sp = fx::sprite;

// Open ground (occupancy 128) at level 0 on every cell.
Network grass(const fx::Records& records = {}) {
  Network net = fx::make_network(world::fixtures::blank_map_files(), records);
  // One write is enough for the whole map because the blank cells all share stack entry 0, whose
  // first byte is the sprite at level 0.
  net.map.db[0] = fx::cell::kGrass;
  return net;
}

// The steps argument counts moves, so a drag covers steps + 1 cells: 3 steps from (20, 20) visit
// 4. A dir of -1 means no direction. Request fields without a parameter here, such as connect and
// tunnel_level, keep their defaults until a test sets them.
DragRequest drag(TrackTool tool, Cell from, int dir, int steps, bool remove = false) {
  DragRequest r;
  r.tool = tool;
  r.x = from.x;
  r.ys = from.y;
  r.dir = dir;
  r.steps = steps;
  r.remove = remove;
  return r;
}

TEST(TrackDrag, BuildsStraightTrackAndBooksThePrice) {
  Network net = grass();
  GameState state;
  // Far more than the drag costs, so the cash check cannot decide the outcome.
  state.cash = 100000000;
  const DragResult r = track_drag(net, state, drag(TrackTool::rail, {20, 20}, 3, 3), false, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.built, 4);
  EXPECT_EQ(r.visited, 4);
  EXPECT_EQ(net.drag_cells, 4);
  for (const Cell c : fx::run({20, 20}, 3, 4)) EXPECT_EQ(net.map.track_sprite(c.x, c.y, 0), sp::kRailStraight);
  EXPECT_GT(r.price.shown(), 0);
  EXPECT_EQ(r.booked, r.price.shown());
  EXPECT_EQ(state.cash, 100000000 - r.price.shown());
}

TEST(TrackDrag, DryRunChangesNothingButFillsLevelPriceAndRefusal) {
  Network net = grass();
  // Marker values: a dry run that touched the cell counter or the tool variant would fail the
  // comparisons at the end.
  net.drag_cells = 7;
  net.tool_variant = 3;
  GameState state;
  state.cash = 100000000;
  const Network before = net;
  const GameState state_before = state;
  const DragResult r = track_drag(net, state, drag(TrackTool::rail, {20, 20}, 3, 3), false, false);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.steps, 3);
  // A second identical dry run has to give the same price, so pricing may leave nothing behind
  // that alters the next call.
  EXPECT_EQ(r.price, track_drag(net, state, drag(TrackTool::rail, {20, 20}, 3, 3), false, false).price);
  EXPECT_GT(r.price.shown(), 0);
  const DragResult removal = track_drag(net, state, drag(TrackTool::rail, {20, 20}, 3, 3, true), false, false);
  EXPECT_EQ(removal.refusal, (Message{20, 40}));
  EXPECT_EQ(removal.level, 0);
  EXPECT_TRUE(fx::same_network(net, before));
  EXPECT_TRUE(net.map == before.map);
  EXPECT_EQ(net.drag_cells, 7);
  EXPECT_EQ(net.tool_variant, 3);
  EXPECT_EQ(state, state_before);
}

TEST(TrackDrag, RunningVehicleLeavesGapAndOnlyBuiltShareIsBooked) {
  const std::vector<Cell> cells = fx::run({20, 20}, 3, 4);
  fx::Records rec;
  rec.vehicle(0, fx::model::kTrain, {cells[2]}, 3);
  Network net = grass(rec);
  vlk::sim::testing::ScriptedHooks hooks;
  // With the price pinned at 1000 the booked share is exact: 3 of the 4 visited cells are built,
  // so 1000 x 3 / 4 = 750 is charged.
  hooks.answer(HookId::construction_price, [](std::int64_t, std::span<const std::int64_t>) { return 1000; });
  net.rules.hooks = &hooks;
  GameState state;
  state.cash = 100000;
  // Copied before the drag and later charged through book_expense, so that comparing whole states
  // covers the expense books as well as the cash.
  GameState expected = state;
  const DragResult r = track_drag(net, state, drag(TrackTool::rail, cells[0], 3, 3), false, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.price.shown(), 1000);
  EXPECT_EQ(r.built, 3);
  EXPECT_EQ(r.visited, 4);
  EXPECT_EQ(r.booked, 750);
  economy::book_expense(expected, Category::trains, 750);
  EXPECT_EQ(state, expected);
  // The occupied third cell stays without track, yet the drag goes on and builds the fourth.
  EXPECT_EQ(net.map.track_sprite(cells[2].x, cells[2].y, 0), kNoSprite);
  EXPECT_EQ(net.map.track_sprite(cells[3].x, cells[3].y, 0), sp::kRailStraight);
}

TEST(TrackDrag, CashShortOfThePriceRefusesAndChangesNothing) {
  Network net = grass();
  GameState state;
  state.cash = 1;
  const Network before = net;
  const DragResult r = track_drag(net, state, drag(TrackTool::rail, {20, 20}, 3, 3), false, true);
  EXPECT_TRUE(r.refused_cash);
  // A price above the cash of 1 confirms that money is what stopped the drag.
  EXPECT_GT(r.price.shown(), 1);
  EXPECT_TRUE(net.map == before.map);
  EXPECT_EQ(state.cash, 1);
}

// Road along direction 3 with a straight road piece at the middle cell.
struct RoadCross {
  // Member order matters: c is computed from a, and b and s from c, so these initialisers must
  // stay in this sequence. Cell s touches c on side 1, which lets a one-step drag in direction 5
  // enter c from the side.
  Network net = grass();
  Cell a{30, 30};
  Cell c = fx::step(a, 3);
  Cell b = fx::step(c, 3);
  Cell s = fx::step(c, 1);
  RoadCross() {
    net.map.set_track_sprite(a.x, a.y, 0, sp::kRoadPlain);
    net.map.set_track_sprite(c.x, c.y, 0, sp::kRoadStraight);
    net.map.set_track_sprite(b.x, b.y, 0, sp::kRoadPlain);
  }
};

// The piece at c already opens to sides 3 and 7, and the drag from s adds side 1, which makes
// three. Both cells count as built. The record goes into slot 0 with the cell's x and y as its
// first two bytes, and slot 1 stays free.
TEST(TrackDrag, RoadMeetingRoadWithThreeSidesMakesAJunctionAndItsRecord) {
  RoadCross f;
  GameState state;
  const DragResult r = track_drag(f.net, state, drag(TrackTool::road, f.s, 5, 1), true, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.built, 2);
  EXPECT_EQ(f.net.map.track_sprite(f.s.x, f.s.y, 0), sp::kRoadStraight15);
  EXPECT_EQ(f.net.map.track_sprite(f.c.x, f.c.y, 0), kRoadJunctionPiece);
  EXPECT_EQ(f.net.pb[0], f.c.x);
  EXPECT_EQ(f.net.pb[1], f.c.y);
  EXPECT_EQ(f.net.pb[kPbStride], 0);
}

TEST(TrackDrag, FullRoadJunctionTableLeavesTheCellAndReports) {
  RoadCross f;
  // A non-zero first byte marks a record as taken. 1 + i % 100 stays within 1..100, so no record
  // looks free: i = 99 gives 100 and i = 100 gives 1 again.
  for (std::size_t i = 0; i < kPbRecords; ++i) f.net.pb[i * kPbStride] = static_cast<std::uint8_t>(1 + i % 100);
  const auto pb = f.net.pb;
  GameState state;
  const DragResult r = track_drag(f.net, state, drag(TrackTool::road, f.s, 5, 1), true, true);
  EXPECT_TRUE(r.ok());
  // Only the approach cell s is built. A full table does not make the drag fail; it adds a message
  // and leaves the middle cell as plain road, since a junction piece would have no record.
  EXPECT_EQ(r.built, 1);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], (Message{23, 52}));
  EXPECT_EQ(f.net.map.track_sprite(f.c.x, f.c.y, 0), sp::kRoadStraight);
  EXPECT_EQ(f.net.pb, pb);
}

TEST(TrackDrag, RemovingBesideASwitchWithConnectReducesItAndDeletesItsRecord) {
  vlk::testing::LogCapture log;
  fx::Records rec;
  const Cell sw{40, 40};
  rec.rail_junction(0, sw, 0, 0);
  Network net = grass(rec);
  const Cell east = fx::step(sw, 3);
  const Cell west = fx::step(sw, 7);
  const Cell branch = fx::step(sw, 4);
  net.map.set_track_sprite(sw.x, sw.y, 0, sp::kRailSwitch347);
  net.map.set_track_sprite(east.x, east.y, 0, sp::kRailPlain);
  net.map.set_track_sprite(west.x, west.y, 0, sp::kRailPlain);
  net.map.set_track_sprite(branch.x, branch.y, 0, sp::kRailSouth);
  GameState state;
  // Direction -1 with 0 steps limits the drag to the branch cell itself.
  DragRequest req = drag(TrackTool::rail, branch, -1, 0, true);
  // This flag lets the removal change the neighbour too: the switch joins sides 3, 4 and 7, loses
  // side 4 with the branch, and what remains is the straight piece for 3 and 7. Its junction
  // record has to go with it.
  req.connect = true;
  const DragResult r = track_drag(net, state, req, true, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.built, 1);
  EXPECT_EQ(net.map.track_sprite(branch.x, branch.y, 0), kNoSprite);
  EXPECT_EQ(r.cleaned, 1);
  EXPECT_EQ(net.map.track_sprite(sw.x, sw.y, 0), sp::kRailStraight);
  EXPECT_EQ(net.ap[0], 0);
  EXPECT_TRUE(fx::saw(log, "auto-connect: piece 0x50 at (40, 40) L0 loses the open side 4 -> 0x41"));
}

TEST(TrackDrag, StartChecksRefuseWhatTheToolCannotJoin) {
  Network net = grass();
  net.map.set_track_sprite(50, 50, 0, sp::kRoadStraight);
  GameState state;
  // Removing: the road tool finds its road, the rail tool nothing to remove.
  EXPECT_EQ(track_drag(net, state, drag(TrackTool::road, {50, 50}, 3, 2, true), true, false).refusal, Message{});
  EXPECT_EQ(track_drag(net, state, drag(TrackTool::rail, {50, 50}, 3, 2, true), true, false).refusal,
            (Message{20, 40}));
  EXPECT_EQ(track_drag(net, state, drag(TrackTool::bridge_rail, {60, 50}, 3, 2), true, false).refusal,
            (Message{20, 78}));  // bridges start at level 4
  DragRequest tunnel = drag(TrackTool::tunnel_rail, {60, 50}, 3, 4);
  tunnel.tunnel_level = 1;
  EXPECT_EQ(track_drag(net, state, tunnel, true, false).refusal, (Message{20, 57}));  // no terrain over level 1
  // Back to level 0, so the terrain check above no longer answers first. Message 20, 40 is shared
  // with a removal that finds nothing and with a tunnel whose ends coincide.
  tunnel.tunnel_level = 0;
  tunnel.dir = -1;
  EXPECT_EQ(track_drag(net, state, tunnel, true, false).refusal, (Message{20, 40}));  // a tunnel needs a direction
}

// Terrain four levels high over columns 30..39 of rows 30..60.
Network hill() {
  Network net = grass();
  // Heights count four units to a level, so 16 raises the ground by 16 / 4 = 4 levels.
  for (int y = 30; y <= 60; ++y)
    for (int x = 30; x <= 39; ++x) net.map.mh[MapLayers::index(x, y)] = 16;
  return net;
}

TEST(TrackDrag, TunnelRunsBetweenTheTwoEndsOfTheTerrain) {
  Network net = hill();
  GameState state;
  DragRequest req = drag(TrackTool::tunnel_rail, {34, 44}, 3, 2);
  req.tunnel_level = 1;
  const std::optional<TunnelPreview> preview = tunnel_preview(net, req);
  ASSERT_TRUE(preview.has_value());
  EXPECT_TRUE(preview->valid);
  EXPECT_EQ(preview->level, 1);
  const DragResult r = track_drag(net, state, req, true, true);
  ASSERT_TRUE(r.ok());
  // The build starts at the far end of the preview and runs back, so the requested direction 3
  // turns into 7.
  EXPECT_EQ(r.start_x, preview->ahead.x);
  EXPECT_EQ(r.start_y, preview->ahead.y);
  EXPECT_EQ(r.dir, 7);
  EXPECT_EQ(r.built, r.steps + 1);
  EXPECT_GT(r.steps, 2);  // the whole line through the hill, not the dragged cells
  Cell c{r.start_x, r.start_y};
  for (int i = 0; i <= r.steps; ++i) {
    // Tunnel pieces depend on the direction: 7 & 2 is 2, so the expected sprite is 0x45 + 2 =
    // 0x47.
    EXPECT_EQ(net.map.track_sprite(c.x, c.y, 1), 0x45 + (7 & 2)) << i;
    c = fx::step(c, 7);
  }
  // The loop steps once more after its last check, which leaves c one cell past the near end.
  EXPECT_EQ(c, fx::step(preview->back, 7));
}

TEST(TrackDrag, TunnelWhoseEndsCoincideIsRefusedButPriced) {
  Network net = grass();
  GameState state;
  const Network before = net;
  // Flat ground has no terrain to pass through, so both ends fall on one cell. The price is still
  // filled in, and the preview exists but is marked invalid.
  const DragResult r = track_drag(net, state, drag(TrackTool::tunnel_rail, {34, 44}, 3, 2), true, true);
  EXPECT_EQ(r.refusal, (Message{20, 40}));
  EXPECT_GT(r.price.shown(), 0);
  EXPECT_TRUE(net.map == before.map);
  const std::optional<TunnelPreview> preview = tunnel_preview(net, drag(TrackTool::tunnel_rail, {34, 44}, 3, 2));
  ASSERT_TRUE(preview.has_value());
  EXPECT_FALSE(preview->valid);
}

}  // namespace
}  // namespace vlk::sim::transport
