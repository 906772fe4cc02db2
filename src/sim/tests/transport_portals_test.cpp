/*
 * Covers portals from single-cell checks up to whole builds: the band tests decide where one may
 * stand, the fee follows the city's size class, and portal_build combines both with track, vehicle
 * and cash checks. Build tests start from portal_net, lay track on a blank map, call portal_build
 * and compare the returned check, price and message with what happened to the map and the game
 * state. Comparing whole copies of GameState also catches side effects that no single assertion
 * names.
 */
#include <vlk/sim/transport/portals.hpp>

#include <gtest/gtest.h>

#include <vlk/sim/money.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;

// Turns on both rule switches that the build tests rely on; with modern_construction off,
// portal_build answers disabled before any other check can show.
Network portal_net(const fx::Records& records = {}) {
  Network net = fx::make_network(world::fixtures::blank_map_files(), records);
  net.rules.modern_construction = true;
  net.rules.tweak.player_portals = true;
  return net;
}

// The last argument is the level, and each level lifts a cell two screen rows: row 60 at level 29
// lands on 60 - 58 = 2, outside the band, at level 30 on row 0, inside it, and at level 31 on -2,
// no longer visible. Column -1 is off the map and so is not in the edge band.
TEST(PortalBands, EdgeBandAndViewBorders) {
  EXPECT_TRUE(in_edge_band(50, 1));
  EXPECT_TRUE(in_edge_band(126, 60));
  EXPECT_FALSE(in_edge_band(50, 60));
  EXPECT_FALSE(in_edge_band(-1, 1));
  EXPECT_FALSE(in_portal_band(50, 60, 0));
  EXPECT_FALSE(in_portal_band(50, 60, 29));  // screen row 2
  EXPECT_TRUE(in_portal_band(50, 60, 30));   // screen row 0: the view's top rows
  EXPECT_TRUE(in_portal_band(1, 60, 0));
  EXPECT_TRUE(in_portal_band(50, 113, 0));
  EXPECT_TRUE(screen_visible(50, 60, 0));
  EXPECT_FALSE(screen_visible(50, 60, 31));
}

// The fee is class x class fee + base fee, with the class capped at 4 and the result held between
// 0 and 2147483647.
TEST(PortalFee, SizeClassStopsAt4AndTheFeeAtZero) {
  RuleOptions rules;
  EXPECT_EQ(portal_fee(rules, 7), portal_fee(rules, 4));
  EXPECT_EQ(portal_fee(rules, 2), 2 * rules.tweak.portal_class_fee + rules.tweak.portal_base_fee);
  EXPECT_EQ(portal_removal_fee(rules, 2), portal_fee(rules, 2) / rules.params.remove_divisor);
  rules.tweak.portal_base_fee = -2000000;
  EXPECT_EQ(portal_fee(rules, 1), 0);
  // 4 x 2000000000 + 2000000000 is 10000000000, so the sum has to be formed in more than 32 bits
  // before it is capped.
  rules.tweak.portal_base_fee = 2000000000;
  rules.tweak.portal_class_fee = 2000000000;
  EXPECT_EQ(portal_fee(rules, 4), 2147483647);
  // A divisor of 0 must not be divided by; the removal fee is then the full fee.
  rules.params.remove_divisor = 0;
  EXPECT_EQ(portal_removal_fee(rules, 4), 2147483647);
}

TEST(PortalBuild, WithoutModernConstructionEveryActionIsDisabledWithoutAMessage) {
  Network net = portal_net();
  net.rules.modern_construction = false;
  // The rail here would be accepted with the rule on, so the disabled result can only come from
  // the rule.
  net.map.set_track_sprite(50, 1, 0, 0x41);
  GameState state;
  for (const bool remove : {false, true}) {
    const PortalResult r = portal_build(net, state, 50, 1, 0, remove, false);
    EXPECT_EQ(r.check, PortalCheck::disabled);
    EXPECT_TRUE(r.refusal.none());
  }
}

TEST(PortalBuild, BuildsOnStraightRailThatLeavesTheMapAndBooksTheFee) {
  Network net = portal_net();
  net.city.size_class = 7;
  net.map.set_track_sprite(50, 1, 0, 0x41);
  // Same rail piece in the middle of the map: only the position differs, which isolates the
  // outside result.
  net.map.set_track_sprite(50, 60, 0, 0x41);
  GameState state;
  state.cash = 100000000;
  EXPECT_EQ(portal_build(net, state, 50, 60, 0, false, false).check, PortalCheck::outside);
  // Copied before the paid build, then charged by hand below; equality shows that the build
  // changed nothing in the state except this one booking.
  GameState expected = state;
  const PortalResult r = portal_build(net, state, 50, 1, 0, false, false);
  ASSERT_EQ(r.check, PortalCheck::ok);
  // Size class 7 is charged as class 4.
  EXPECT_EQ(r.price, portal_fee(net.rules, 4));
  EXPECT_EQ(r.booked, r.price);
  economy::book_expense(expected, Category::trains, r.price);
  EXPECT_EQ(state, expected);
  EXPECT_EQ(net.map.track_sprite(50, 1, 0), kPortalPiece);
  EXPECT_TRUE(net.player_portals_used);
  // Removing with no track around erases the cell.
  const PortalResult removed = portal_build(net, state, 50, 1, 0, true, true);
  ASSERT_EQ(removed.check, PortalCheck::ok);
  EXPECT_EQ(net.map.track_sprite(50, 1, 0), kNoSprite);
}

// The last argument of portal_build asks for a free build: it works with no cash and leaves
// player_portals_used unset, while a paid build sets it.
TEST(PortalBuild, FreeBuildNeitherBooksNorMarksTheNetwork) {
  Network net = portal_net();
  net.map.set_track_sprite(50, 1, 0, 0x41);
  net.map.set_track_sprite(52, 0, 0, 0x41);
  GameState state;
  state.cash = 0;
  const GameState before = state;
  EXPECT_EQ(portal_build(net, state, 50, 1, 0, false, true).booked, 0);
  EXPECT_EQ(net.map.track_sprite(50, 1, 0), kPortalPiece);
  EXPECT_FALSE(net.player_portals_used);
  EXPECT_EQ(state, before);
  // Without cash the paid build is refused and nothing changes.
  const PortalResult poor = portal_build(net, state, 52, 0, 0, false, false);
  EXPECT_TRUE(poor.refused_cash);
  // The price is reported even when cash is short.
  EXPECT_GT(poor.price, 0);
  EXPECT_EQ(net.map.track_sprite(52, 0, 0), 0x41);
}

TEST(PortalBuild, RefusalsCarryTheirMessages) {
  fx::Records rec;
  // The train stands on straight rail that would otherwise qualify, so the vehicle alone causes
  // the refusal.
  rec.vehicle(0, fx::model::kTrain, {{60, 1}}, 1);
  Network net = portal_net(rec);
  net.map.set_track_sprite(60, 1, 0, 0x41);
  net.map.set_track_sprite(62, 1, 0, fx::sprite::kRail);
  GameState state;
  state.cash = 100000000;
  const PortalResult vehicle = portal_build(net, state, 60, 1, 0, false, false);
  EXPECT_EQ(vehicle.check, PortalCheck::vehicle);
  EXPECT_EQ(vehicle.refusal, (Message{20, 99}));
  const PortalResult crooked = portal_build(net, state, 62, 1, 0, false, false);
  EXPECT_EQ(crooked.check, PortalCheck::not_straight);
  EXPECT_EQ(crooked.refusal, (Message{20, 79}));
  const PortalResult none = portal_build(net, state, 62, 1, 0, true, false);
  EXPECT_EQ(none.check, PortalCheck::no_portal);
  EXPECT_EQ(none.refusal, (Message{20, 40}));
  // A value outside the enum gets a placeholder name instead of reading past the names.
  EXPECT_EQ(portal_check_name(static_cast<PortalCheck>(9)), "?");
}

// The result is the direction of the neighbour the portal lines up with, or -1 with none. Plain
// track in direction 3 counts until a straight piece appears in direction 1, which then wins.
TEST(PortalAxis, StraightNeighboursFirstThenTrackThenPortals) {
  Network net = portal_net();
  EXPECT_EQ(portal_axis(net, 30, 30, 0), -1);
  const Cell east = fx::step({30, 30}, 3);
  net.map.set_track_sprite(east.x, east.y, 0, fx::sprite::kRail);
  EXPECT_EQ(portal_axis(net, 30, 30, 0), 3);
  const Cell north = fx::step({30, 30}, 1);
  net.map.set_track_sprite(north.x, north.y, 0, 0x41);
  EXPECT_EQ(portal_axis(net, 30, 30, 0), 1);
}

TEST(PortalBuild, FullTrackCatalogueLeavesTheMapAndBooksNothing) {
  Network net = portal_net();
  net.map.set_track_sprite(50, 1, 0, 0x41);
  // Fills every track entry but 0 and the one used by the rail, so no free entry is left for a new
  // combination. The entry number is spread over two levels to keep the entries different: 300 is
  // stored as 44 and 1.
  for (std::size_t e = 1; e < MapLayers::kDrEntries; ++e) {
    if (e == net.map.track_entry(50, 1)) continue;
    net.map.dr[e * MapLayers::kDrLevels] = static_cast<std::uint8_t>(e & 0xFF);
    net.map.dr[e * MapLayers::kDrLevels + 1] = static_cast<std::uint8_t>(e >> 8);
    net.map.dc[MapLayers::kDbRows + e] = 1;
  }
  net.map.set_track_sprite(51, 1, 0, 0x41);  // a second cell shares the entry: it cannot be changed in place
  GameState state;
  state.cash = 100000000;
  const GameState before = state;
  const MapLayers map = net.map;
  const PortalResult r = portal_build(net, state, 50, 1, 0, false, false);
  EXPECT_TRUE(r.catalogue_full);
  EXPECT_EQ(r.refusal, (Message{35, 209}));
  EXPECT_TRUE(net.map == map);
  EXPECT_EQ(state, before);
  EXPECT_FALSE(net.player_portals_used);
}

// Both ends qualify in the first drag, so the end cell wins; in the second the end lies mid-map
// and the start is taken; in the third neither end qualifies and there is no site.
TEST(DragPortalSite, PrefersTheEndCell) {
  Network net = portal_net();
  net.map.set_track_sprite(50, 1, 0, 0x41);
  net.map.set_track_sprite(60, 1, 0, 0x41);
  EXPECT_EQ(drag_portal_site(net, {50, 1}, {60, 1}, 0), (PortalSite{60, 1, 0}));
  EXPECT_EQ(drag_portal_site(net, {50, 1}, {50, 60}, 0), (PortalSite{50, 1, 0}));
  EXPECT_FALSE(drag_portal_site(net, {50, 60}, {51, 60}, 0).has_value());
}

}  // namespace
}  // namespace vlk::sim::transport
