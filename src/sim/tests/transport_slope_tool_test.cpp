/*
 * Exercises slope_tool on a small prepared site: it either turns a request down with a message
 * pair or writes the slope's four track pieces, books their price in the game state and reports
 * both in its result. A slope grows out of existing track, so the site holds one rail piece at the
 * low end, and several tests remove or replace that piece to provoke a refusal. With false as the
 * last argument the tool reports the outcome but leaves the network and the state as they were.
 */
#include <vlk/sim/transport/slope_tool.hpp>

#include <gtest/gtest.h>

#include <vlk/sim/money.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;

// Open ground with a rail piece at the low end of a variant-1 slope (direction 1) whose cursor is
// at (40, 40): the slope's cells run from `cells[0]` (low end) to `cells[3]`.
struct SlopeSite {
  Network net = fx::make_network(world::fixtures::blank_map_files(), fx::Records{});
  Cell cursor{40, 40};
  Cell low_end;
  std::vector<Cell> cells;
  // A step in direction 5 undoes one in direction 1, so low_end lies four steps behind the cursor,
  // and the run of four that starts one step ahead of it ends on the cursor itself. Direction 1
  // goes up one row: cursor row 40 puts low_end in row 44 and the cells in rows 43 to 40.
  SlopeSite() {
    net.map.db[0] = fx::cell::kGrass;
    const Cell a = fx::step(cursor, 1);
    Cell b = a;
    for (int i = 0; i < 5; ++i) b = fx::step(b, 5);
    low_end = b;
    cells = fx::run(fx::step(b, 1), 1, 4);
    net.map.set_track_sprite(b.x, b.y, 0, fx::sprite::kRailSouthEast);
  }
  // Reads the cursor at the time of the call. A test that moves the cursor gets a request for the
  // new place, while low_end and cells stay where the constructor put them.
  SlopeRequest request() const {
    SlopeRequest r;
    r.variant = 1;
    r.x = cursor.x;
    r.ys = cursor.y;
    return r;
  }
};

// Such a request is turned away before the tool takes anything over from it: level stays -1, the
// price stays 0 and the network does not store the variant, as it does after a build.
TEST(SlopeTool, VariantsOutside1To4AreRefused) {
  SlopeSite s;
  GameState state;
  for (const int variant : {0, 5}) {
    SlopeRequest req = s.request();
    req.variant = variant;
    const SlopeResult r = slope_tool(s.net, state, req, true, true);
    EXPECT_EQ(r.refusal, (Message{20, 57}));
    EXPECT_EQ(r.level, -1);
    EXPECT_EQ(r.price.cost, 0);
    EXPECT_EQ(s.net.tool_variant, 0);
  }
}

TEST(SlopeTool, BuildsFourPiecesWithTheirPositionsAndBooksThePrice) {
  SlopeSite s;
  GameState state;
  state.cash = 100000000;
  GameState expected = state;
  const SlopeResult r = slope_tool(s.net, state, s.request(), false, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.written, 4);
  EXPECT_EQ(r.price.cost, slope_price(0, false, s.net.rules.params));
  EXPECT_EQ(r.booked, r.price.cost);
  // Books the same sum on a copy of the starting state. Comparing whole states then also catches a
  // wrong category or a second booking.
  economy::book_expense(expected, Category::trains, r.booked);
  EXPECT_EQ(state, expected);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.net.map.track_sprite(s.cells[i].x, s.cells[i].y, 0), fx::sprite::kRailSlope1) << i;
    // The four pieces share one sprite, so only these flags, 0 at the low end to 3 at the high
    // end, tell which part of the slope a cell holds.
    EXPECT_EQ(s.net.map.height_flags(s.cells[i].x, s.cells[i].y), i) << i;
  }
  EXPECT_EQ(s.net.tool_variant, 1);
  // A slope cannot go where one lies already: its low end holds track now.
  EXPECT_EQ(slope_tool(s.net, state, s.request(), true, false).refusal, (Message{20, 124}));
}

// The cash is one unit short of the price. For a price of 1000 and divisor 10, the test without
// the fix asks for only 100, so 999 passes, and booking the full 1000 leaves -1. With the fix 999
// is less than 1000 and nothing is written.
TEST(SlopeTool, WithoutTheFixTheCashTestUsesThePriceDividedOnceMore) {
  for (const bool fix : {false, true}) {
    SlopeSite s;
    s.net.rules.params.currency = static_cast<std::int32_t>(Currency::gbp);  // money divisor 10
    s.net.rules.fix.slope_price = fix;
    GameState state;
    state.cash = slope_price(0, false, s.net.rules.params) - 1;
    const SlopeResult r = slope_tool(s.net, state, s.request(), false, true);
    EXPECT_EQ(r.refused_cash, fix);
    EXPECT_EQ(r.written, fix ? 0 : 4);
    if (!fix) {
      EXPECT_LT(state.cash, 0);
    }
  }
}

TEST(SlopeTool, CellsOffTheMapAreSkippedAndNotPaid) {
  vlk::testing::LogCapture log;
  SlopeSite s;
  s.net.map.set_track_sprite(s.low_end.x, s.low_end.y, 0, kNoSprite);
  // Counting up from the low end, the slope's cells fall in rows 1, 0, -1 and -2: two are written,
  // two are logged and skipped, and half of the price is booked.
  s.cursor = {40, -2};  // the high end's two cells lie above row 0
  const Cell b = fx::step(fx::step(fx::step(fx::step(fx::step(fx::step(s.cursor, 1), 5), 5), 5), 5), 5);
  s.net.map.set_track_sprite(b.x, b.y, 0, fx::sprite::kRailSouthEast);
  GameState state;
  state.cash = 100000000;
  const std::int64_t cash = state.cash;
  const SlopeResult r = slope_tool(s.net, state, s.request(), false, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.booked, r.price.cost / 2);
  EXPECT_EQ(state.cash, cash - r.booked);
  EXPECT_EQ(log.count("outside the map; skipped"), 2u);
}

TEST(SlopeTool, NoTrackEndRefusesByTool) {
  SlopeSite s;
  s.net.map.set_track_sprite(s.low_end.x, s.low_end.y, 0, kNoSprite);
  GameState state;
  EXPECT_EQ(slope_tool(s.net, state, s.request(), true, true).refusal, (Message{20, 72}));
  SlopeRequest road = s.request();
  road.road = true;
  EXPECT_EQ(slope_tool(s.net, state, road, true, true).refusal, (Message{20, 73}));
}

TEST(SlopeTool, RemovalFromTheSecondCellErasesAllFour) {
  SlopeSite s;
  GameState state;
  ASSERT_EQ(slope_tool(s.net, state, s.request(), true, true).written, 4);
  SlopeRequest req = s.request();
  req.remove = true;
  // Points at a middle piece, not at the cell the slope was built from, so the tool has to find
  // both ends from the piece under the cursor.
  req.x = s.cells[1].x;
  req.ys = s.cells[1].y;
  const SlopeResult r = slope_tool(s.net, state, req, true, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.written, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.net.map.track_sprite(s.cells[i].x, s.cells[i].y, 0), kNoSprite) << i;
    EXPECT_EQ(s.net.map.height_flags(s.cells[i].x, s.cells[i].y), 0u) << i;
  }
  // The rail the slope started from is not part of it and survives the removal.
  EXPECT_EQ(s.net.map.track_sprite(s.low_end.x, s.low_end.y, 0), fx::sprite::kRailSouthEast);
  // Nothing left to remove.
  EXPECT_EQ(slope_tool(s.net, state, req, true, true).refusal, (Message{20, 57}));
}

TEST(SlopeTool, AutoConnectOpensACrossingRailTowardTheSlope) {
  SlopeSite s;
  // Rail across the slope's line at its low end: it does not lead into the slope.
  s.net.map.set_track_sprite(s.low_end.x, s.low_end.y, 0, fx::sprite::kRailStraight);
  for (const int d : {3, 7}) {
    const Cell n = fx::step(s.low_end, d);
    s.net.map.set_track_sprite(n.x, n.y, 0, fx::sprite::kRailPlain);
  }
  GameState state;
  state.cash = 100000000;
  EXPECT_EQ(slope_tool(s.net, state, s.request(), false, false).refusal, (Message{20, 72}));

  SlopeRequest req = s.request();
  req.connect = true;
  const Network before = s.net;
  const GameState state_before = state;
  // A trial run must report the same connection as the real one below, yet the switch it would lay
  // may not show up in the network, the map or the state.
  const SlopeResult preview = slope_tool(s.net, state, req, false, false);
  EXPECT_TRUE(preview.ok());
  EXPECT_EQ(preview.connected, 1);
  EXPECT_TRUE(fx::same_network(s.net, before));
  EXPECT_TRUE(s.net.map == before.map);
  EXPECT_EQ(state, state_before);

  const Network* const address = &s.net;
  const SlopeResult r = slope_tool(s.net, state, req, false, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(&s.net, address);
  EXPECT_EQ(r.connected, 1);
  EXPECT_EQ(r.written, 4);
  EXPECT_GT(r.connect_cost, 0);
  EXPECT_EQ(r.booked, r.price.cost + r.connect_cost);
  EXPECT_EQ(state.cash, 100000000 - r.booked);
  EXPECT_EQ(s.net.map.track_sprite(s.low_end.x, s.low_end.y, 0), fx::sprite::kRailSwitch137);
  EXPECT_EQ(s.net.ap[0], s.low_end.x);  // the switch has its record
  EXPECT_EQ(s.net.map.track_sprite(s.cells[0].x, s.cells[0].y, 0), fx::sprite::kRailSlope1);
}

}  // namespace
}  // namespace vlk::sim::transport
