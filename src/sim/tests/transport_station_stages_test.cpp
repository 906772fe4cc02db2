/*
 * Covers the drawing of stations in stages and the booking around it. station_stage picks a
 * numbered stage from the stage code and the station's stored word, checks the cells, draws or
 * clears rows of track and buildings and stores the new word; it returns the stage number, or a
 * refusal code with the network unchanged. apply_station_stage puts checks on the record, the cash
 * and the cell catalogue around it and books the price. Most tests start from Built, which has
 * already run the create stage, because expanding and reducing go on from the word that stage
 * leaves.
 */
#include <vlk/sim/transport/station_stages.hpp>

#include <algorithm>

#include <gtest/gtest.h>

#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;
namespace st = fx::station;

constexpr int kView = 12;

// The station's stage word, kept in bytes 58 and 59 of its record with the low byte first. It is 0
// for an erased station and 1 after creation, and it decides what the next expand or reduce does.
// Values below 256, such as 53, sit in byte 58 alone, which is why tests can change the word by
// setting that byte.
std::uint16_t word_of(const Network& net, std::size_t station) {
  return static_cast<std::uint16_t>(net.stations.byte(station, 58) | net.stations.byte(station, 59) << 8);
}

// A small station of type 0 on a fresh site, created by stage 1.
struct Built {
  fx::StationSite site{0};
  Network net;
  detail::Geometry g;
  // Uses EXPECT because the ASSERT macros return from the function and so cannot be used in a
  // constructor. A failed creation is therefore reported, but the test body still runs.
  explicit Built(int type = 0) {
    site.station(0, type);
    net = site.network();
    EXPECT_EQ(station_stage(net, 0, StageCode::create, kView), 1);
    g = detail::station_geometry(net, 0);
  }
  // Looks at the track layer, where a cell without track reads kNoSprite. Row 0 is the building
  // row and row 1 the first platform track; higher rows belong to the expansions.
  std::uint8_t piece(int r, int j) const {
    const Cell c = detail::row_cell(net, g, r, j);
    return net.map.track_sprite(c.x, c.y, 0);
  }
  // Looks at the cell's own sprite, the layer that holds the buildings. A track cell has a value
  // here too, so a test has to choose the layer that fits the row.
  std::uint8_t sprite(int r, int j) const {
    const Cell c = detail::row_cell(net, g, r, j);
    return net.map.cell_sprite(c.x, c.y, 0);
  }
};

TEST(StationGeometry, RowsLieAcrossTheTrackAndCellsAlongIt) {
  fx::StationSite site{1};
  site.station(0, 1);
  const Network net = site.network();
  const detail::Geometry g = detail::station_geometry(net, 0);
  EXPECT_EQ(g.type, 1);
  EXPECT_EQ(g.a, st::kD1[1]);
  EXPECT_EQ(g.c, st::kD2[1]);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(detail::row_cell(net, g, 0, j), site.building[static_cast<std::size_t>(j)]) << j;
    EXPECT_EQ(detail::row_cell(net, g, 1, j), site.track[static_cast<std::size_t>(j)]) << j;
  }
  // The site lists only rows 0 and 1, so row 2 is checked as one more step across the track from
  // the middle cell of row 1.
  EXPECT_EQ(detail::row_cell(net, g, 2, 2), fx::step(site.track[2], st::kD2[1]));
}

TEST(StationStage, CreatingDrawsTheBuildingRowAndOnePlatformTrackAndErasingRestoresTheRail) {
  Built b;
  EXPECT_EQ(word_of(b.net, 0), 1);
  const std::array<std::uint8_t, 5> row0{202, 201, 204, 201, 202};  // end cells in their +2 variant
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(b.sprite(0, j), row0[static_cast<std::size_t>(j)]) << j;
    EXPECT_EQ(b.piece(1, j), st::kTrack[0]) << j;
    EXPECT_EQ(b.sprite(1, j), 1) << j;
    EXPECT_EQ(b.piece(2, j), kNoSprite) << j;
  }
  // Erasing sets the word back to 0 and puts plain rail where the platform track was, so the line
  // through the station stays whole.
  EXPECT_EQ(station_stage(b.net, 0, StageCode::erase, kView), 2);
  EXPECT_EQ(word_of(b.net, 0), 0);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(b.sprite(0, j), 1) << j;
    EXPECT_EQ(b.piece(1, j), st::kRail[0]) << j;
  }
}

// The same code leads to different stages depending on the word: expand runs stage 3 and then 4,
// reduce runs 5 and then 6. Stage 3 adds rows 2 to 4 and stage 4 adds rows 5 to 7, each with a
// building row between two tracks. Stage 6 leaves word 1, just as creation does, so a further
// reduce has nothing to take away.
TEST(StationStage, ExpandsTwiceThenRefusesAndReducesBackToOneTrack) {
  Built b;
  EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), 3);
  EXPECT_EQ(word_of(b.net, 0), st::kStageWord[3]);
  EXPECT_EQ(b.piece(1, 2), st::kTrack[0] + 1);  // the connecting piece
  EXPECT_EQ(b.piece(2, 0), st::kTrack[0]);
  EXPECT_EQ(b.piece(4, 4), st::kTrack[0]);
  EXPECT_EQ(b.sprite(3, 1), st::kBuildingRow);
  EXPECT_EQ(b.sprite(3, 2), st::kBuildingRow - 2);
  EXPECT_EQ(b.piece(5, 2), kNoSprite);

  EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), 4);
  EXPECT_EQ(word_of(b.net, 0), st::kStageWord[4]);
  EXPECT_EQ(b.piece(5, 1), st::kTrack[0]);
  EXPECT_EQ(b.sprite(6, 1), st::kBuildingRow);
  EXPECT_EQ(b.piece(7, 3), st::kTrack[0]);

  // Keeps a copy to show that a refused stage writes neither the word nor a single cell.
  const Network full = b.net;
  EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), kStageCannotExpand);
  EXPECT_TRUE(fx::same_network(b.net, full));

  EXPECT_EQ(station_stage(b.net, 0, StageCode::reduce, kView), 5);
  EXPECT_EQ(word_of(b.net, 0), st::kStageWord[5]);
  EXPECT_EQ(b.piece(5, 1), st::kRail[0]);  // erased track rows become plain rail
  EXPECT_EQ(b.sprite(6, 1), 1);
  // The first reduction takes off only the rows of the last expansion; row 4 belongs to the one
  // before it and must stay.
  EXPECT_EQ(b.piece(4, 1), st::kTrack[0]);

  EXPECT_EQ(station_stage(b.net, 0, StageCode::reduce, kView), 6);
  EXPECT_EQ(word_of(b.net, 0), 1);
  EXPECT_EQ(b.piece(2, 1), st::kRail[0]);
  EXPECT_EQ(b.piece(1, 2), st::kTrack[0]);  // no connecting piece any more

  const Network single = b.net;
  EXPECT_EQ(station_stage(b.net, 0, StageCode::reduce, kView), kStageCannotReduce);
  EXPECT_TRUE(fx::same_network(b.net, single));
}

// With the tweak a small station grows by one track and one building row, rows 2 and 3, where the
// table's stage 3 would also lay a track in row 4. The return value is 3 in both cases, so only
// the word and the empty row 4 tell the two apart.
TEST(StationStage, CountryStationGrowsToWord53Once) {
  Built b;
  b.net.rules.tweak.larger_country_station = true;
  EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), 3);
  EXPECT_EQ(word_of(b.net, 0), st::kCountryWord);  // not the table's word
  EXPECT_EQ(b.piece(2, 0), st::kTrack[0]);
  EXPECT_EQ(b.sprite(3, 0), st::kBuildingRow + 2);
  EXPECT_EQ(b.piece(4, 0), kNoSprite);
  EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), kStageCannotExpand);
  EXPECT_EQ(word_of(b.net, 0), st::kCountryWord);

  // A large station is no country station: it grows by the table.
  Built large(4);
  large.net.rules.tweak.larger_country_station = true;
  EXPECT_EQ(station_stage(large.net, 0, StageCode::expand, kView), 3);
  EXPECT_EQ(word_of(large.net, 0), st::kStageWord[3]);
}

TEST(StationStage, RefusedChecksKeepTheWordAndTheMap) {
  {
    Built b;
    const Cell c = detail::row_cell(b.net, b.g, 2, 3);
    // The first expansion needs row 2, so one piece of track that is not the station's own in that
    // row is enough to stop it. The check has to come before any drawing, or part of the rows
    // would already be changed.
    ASSERT_TRUE(b.net.map.set_track_sprite(c.x, c.y, 0, fx::sprite::kRailSouth));  // foreign track
    const Network before = b.net;
    EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), kStageCheckFailed);
    EXPECT_TRUE(fx::same_network(b.net, before));
  }
  {
    // Works on the site directly, because Built would have run the create stage on normal ground
    // before the ground could be raised.
    fx::StationSite site{0};
    site.station(0, 0);
    Network net = site.network();
    std::fill(net.map.mh.begin(), net.map.mh.end(), std::uint8_t{4});  // ground level 1 everywhere
    net.map.db[0] = 0;                                                 // level 0 is earth: free to dig into
    const Network before = net;
    EXPECT_EQ(station_stage(net, 0, StageCode::create, kView), kStageNotAtGround);
    EXPECT_TRUE(fx::same_network(net, before));
    // Byte 3 carries the station type in its upper four bits, so 4 * 16 makes the same record a
    // type 4 station. Nothing else changes, which shows that the type alone lifts the ground rule.
    net.stations.set_byte(0, 3, static_cast<std::uint8_t>(4 * 16 + st::kD2[0]));  // a large station may lie below
    EXPECT_EQ(station_stage(net, 0, StageCode::create, kView), 1);
  }
}

TEST(StationStage, RunWithRemovalMaskDrawsWithoutChecks) {
  Built b;
  // The building row holds the station's own buildings, so a new stage 1 here would be refused;
  // erasing checks nothing.
  const Network drawn = b.net;
  // Clears the word but leaves the drawing, so that creation runs into the station's own
  // buildings. The saved network then brings the word back for the erase.
  b.net.stations.set_byte(0, 58, 0);
  EXPECT_EQ(station_stage(b.net, 0, StageCode::create, kView), kStageCheckFailed);
  b.net = drawn;
  EXPECT_EQ(station_stage(b.net, 0, StageCode::erase, kView), 2);
}

TEST(StationStage, ModernConstructionKeepsExpansionsOffTheWater) {
  Built b;
  b.net.rules.modern_construction = true;
  const Cell c = detail::row_cell(b.net, b.g, 4, 1);
  // The water lies at level 3 above a cell of row 4, while the expansion draws at level 0: the
  // rule looks at what is over the cell, not only at the cell itself.
  ASSERT_TRUE(b.net.map.set_cell_sprite(c.x, c.y, 3, 52));
  vlk::testing::LogCapture log;
  EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), kStageCheckFailed);
  EXPECT_EQ(word_of(b.net, 0), 1);
  EXPECT_TRUE(fx::saw(log, "is over water"));
  b.net.rules.modern_construction = false;
  // The same map now passes, so it was the rule and not the sprite that stopped the expansion.
  EXPECT_EQ(station_stage(b.net, 0, StageCode::expand, kView), 3);
}

TEST(StationStage, IndexOrCodeOutsideTheTableIsRefusedAndLogged) {
  Built b;
  const Network before = b.net;
  vlk::testing::LogCapture log;
  EXPECT_EQ(station_stage(b.net, 60, StageCode::expand, kView), kStageCheckFailed);
  EXPECT_EQ(station_stage(b.net, 0, static_cast<StageCode>(7), kView), kStageCheckFailed);
  EXPECT_EQ(log.count("outside the table; nothing run"), 2u);
  EXPECT_TRUE(fx::same_network(b.net, before));
}

// The station cell lies at level 0 and the ground at level 2, so the shaft has one cell to pass
// through and one to open at the surface. Level 1 goes from 54 to 31 and back to 54, level 2 to 30
// and then to 1; the cell at level 0 is never touched.
TEST(Shaft, LinksACellUnderTheGroundToTheSurfaceAndGoesAgain) {
  Network net = fx::make_network(world::fixtures::blank_map_files(), fx::Records{});
  std::fill(net.map.mh.begin(), net.map.mh.end(), std::uint8_t{8});  // ground level 2
  ASSERT_TRUE(net.map.set_cell_sprite(30, 30, 0, 0xDC));
  ASSERT_TRUE(net.map.set_cell_sprite(30, 30, 1, 54));
  shaft(net, 30, 30, 0, false);
  EXPECT_EQ(net.map.cell_sprite(30, 30, 0), 0xDC);
  EXPECT_EQ(net.map.cell_sprite(30, 30, 1), 31);
  EXPECT_EQ(net.map.cell_sprite(30, 30, 2), 30);
  shaft(net, 30, 30, 0, true);
  EXPECT_EQ(net.map.cell_sprite(30, 30, 1), 54);
  EXPECT_EQ(net.map.cell_sprite(30, 30, 2), 1);
  // A cell at the ground keeps its own sprite: there is nothing to link.
  ASSERT_TRUE(net.map.set_cell_sprite(31, 30, 2, 0xDD));
  shaft(net, 31, 30, 2, false);
  EXPECT_EQ(net.map.cell_sprite(31, 30, 2), 0xDD);
}

// Only record 0 was created, so record 1 exists but is unused, while 600 is no valid index at all.
// Both give the same refusal, with no amount booked.
TEST(ApplyStationStage, RecordNotInUseIsAnInvalidArgument) {
  Built b;
  GameState state;
  vlk::testing::LogCapture log;
  const ActionResult r = apply_station_stage(b.net, state, 1, true, kView, false);
  EXPECT_EQ(r, (ActionResult{Refusal::invalid_argument, 0, -1}));
  EXPECT_TRUE(fx::saw(log, "apply_station_stage: station 1 is not in use"));
  EXPECT_EQ(apply_station_stage(b.net, state, 600, true, kView, false).refusal, Refusal::invalid_argument);
}

TEST(ApplyStationStage, ExpandingBooksThePriceOverTheMoneyDivisor) {
  Built b;
  GameState state;
  state.cash = 10000000;
  GameState expected = state;
  // Taken before the run, since the price is worked out from the network that the run changes.
  const std::int32_t price = station_expand_price(b.net, 0, station_land(b.net, 0));
  ASSERT_GT(price, 0);
  const std::int32_t amount = price / money_divisor(b.net.rules.params);
  const ActionResult r = apply_station_stage(b.net, state, 0, true, kView, false);
  EXPECT_EQ(r, (ActionResult{Refusal::none, amount, -1}));
  economy::book_expense(expected, Category::trains, amount);
  // The run brings the economy up to date after booking, so the expected state needs the same step
  // before whole states can be compared.
  sync_economy(b.net, expected);
  EXPECT_EQ(state, expected);
  EXPECT_EQ(word_of(b.net, 0), st::kStageWord[3]);
  // Reducing pays the reduction price; free runs book nothing.
  const GameState before_free = state;
  EXPECT_EQ(apply_station_stage(b.net, state, 0, false, kView, true), (ActionResult{Refusal::none, 0, -1}));
  EXPECT_EQ(state.cash, before_free.cash);
  EXPECT_EQ(word_of(b.net, 0), 1);
}

// Each refusal has its own cause: too little cash, a station already at one track, foreign track
// in row 2 and a full catalogue. The later calls are free runs, so that the 10 units of cash
// cannot be what stops them.
TEST(ApplyStationStage, RefusalsBookNothing) {
  Built b;
  GameState state;
  state.cash = 10;
  EXPECT_EQ(apply_station_stage(b.net, state, 0, true, kView, false).refusal, Refusal::cannot_afford);
  EXPECT_EQ(apply_station_stage(b.net, state, 0, false, kView, true).refusal, Refusal::stage_refused);
  const Cell c = detail::row_cell(b.net, b.g, 2, 0);
  ASSERT_TRUE(b.net.map.set_track_sprite(c.x, c.y, 0, fx::sprite::kRailSouth));
  EXPECT_EQ(apply_station_stage(b.net, state, 0, true, kView, true).refusal, Refusal::rebuild_failed);
  // Clears the foreign track again, so that only the full catalogue is left to refuse the next
  // call.
  b.net.map.set_track_sprite(c.x, c.y, 0, kNoSprite);
  // Fill the cell catalogue up to its last few rows.
  for (unsigned t = 1; t < 509; ++t) b.net.map.dc[t] = 1;
  EXPECT_EQ(apply_station_stage(b.net, state, 0, true, kView, true).refusal, Refusal::catalogue_full);
  EXPECT_EQ(state.cash, 10);
  EXPECT_EQ(word_of(b.net, 0), 1);
}

// The price covers a strip of five cells from the station's anchor. Which way the strip runs comes
// from the network's tool variant and not from the station, which stays the same between the two
// checks.
TEST(StationLand, FollowsTheToolVariantsAxis) {
  Built b;
  const Cell a = b.g.anchor;
  b.net.tool_variant = 0;
  EXPECT_EQ(station_land(b.net, 0), land_price(b.net, a.x, a.y, 5, 1));
  b.net.tool_variant = 5;  // variant 1: the other axis
  EXPECT_EQ(station_land(b.net, 0), land_price(b.net, a.x, a.y, 1, 5));
  EXPECT_EQ(station_land(b.net, 60), 0);
}

TEST(CountryStationMirror, EmptyWithoutTheTweakAndMirrorsWord53Stations) {
  Built b;
  b.net.rules.tweak.larger_country_station = true;
  ASSERT_EQ(station_stage(b.net, 0, StageCode::expand, kView), 3);
  // The station keeps word 53 when the tweak is switched off, so the empty result comes from the
  // tweak alone.
  b.net.rules.tweak.larger_country_station = false;
  EXPECT_TRUE(country_station_mirror(b.net).empty());
  b.net.rules.tweak.larger_country_station = true;
  const std::vector<MirroredStationCell> cells = country_station_mirror(b.net);
  const int k = st::kConnecting;
  const auto at = [&](int r, int j) { return detail::row_cell(b.net, b.g, r, j); };
  // The vectors are compared element by element, so the order counts as well. An entry carries
  // either a track piece, with kNoSprite as its cell sprite, or a cell sprite with -1 as its track
  // piece. Row 3 runs from cell 4 down to cell 0 while the templates run from 0 to 4, which is
  // what mirrors it.
  const std::vector<MirroredStationCell> expected{
      {at(1, k).x, at(1, k).y, 0, kNoSprite, st::kTrack[0]},  // the connecting pieces, plain
      {at(2, k).x, at(2, k).y, 0, kNoSprite, st::kTrack[0]},
      {at(0, k).x, at(0, k).y, 0, st::kSmallRow[2], -1},  // the connecting building, plain
      // Row 0 mirrored onto row 3 with type 3's templates and each cell's variant.
      {at(3, 4).x, at(3, 4).y, 0, static_cast<std::uint8_t>(st::kSmallRow[0] + 2), -1},
      {at(3, 3).x, at(3, 3).y, 0, st::kSmallRow[1], -1},
      {at(3, 2).x, at(3, 2).y, 0, st::kSmallRow[2], -1},
      {at(3, 1).x, at(3, 1).y, 0, st::kSmallRow[3], -1},
      {at(3, 0).x, at(3, 0).y, 0, static_cast<std::uint8_t>(st::kSmallRow[4] + 2), -1},
  };
  EXPECT_EQ(cells, expected);
  // Only word 53 is mirrored.
  b.net.stations.set_byte(0, 58, 1);
  EXPECT_TRUE(country_station_mirror(b.net).empty());
}

}  // namespace
}  // namespace vlk::sim::transport
