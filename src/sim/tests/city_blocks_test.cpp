/*
 * Checks the city's scan order, block sums, land classes and statistics, and the timed steps that
 * grow stages, towers and factory piles. Apart from the scan order test, a small town is made by
 * writing into its map, an update runs on it, and the stored bytes are compared with sums worked
 * out by hand or by a plainer route. The map is 128 x 128 cells, cut into 16 x 16 blocks of 8 x 8
 * cells. Several updates advance a stored index before they act, so the tests set it just short of
 * the step they want served.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include <vlk/sim/city/blocks.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::MapLayers;
namespace cs = fixtures::city_sprite;

// Fetches from the town's tables the weights that block_sums takes as an argument, one for each
// sprite number. block_update is handed only the city.
std::array<std::uint8_t, 256> weights_of(const Town& town) {
  std::array<std::uint8_t, 256> w{};
  for (unsigned s = 0; s < 256; ++s) w[s] = town.city.tables.u8(kBlockWeights + s);
  return w;
}

// The scan step that visits (x, y).
unsigned scan_step_of(int x, int y) {
  // Inverts scan_cell by trial, because the tests know a cell while the updates store a step
  // number. The steps are one-to-one, so the first match is the only one.
  for (unsigned i = 0; i < 16384; ++i)
    if (scan_cell(i) == transport::Cell{x, y}) return i;
  // A cell off the map, such as (128, 0), matches no step; throwing fails the test instead of
  // starting it from a wrong index.
  throw std::logic_error("no scan step");
}

// The order is computed a second time in Python, so a slip in the C++ arithmetic cannot hide in
// the expected values. Step 0 is (20, 40); step 128 has x = ((128 - 1) & 127) ^ 20 = 107 and y =
// ((128 - 2) & 127) ^ 40 = 86.
TEST(CityBlocks, ScanCellVisitsEveryCellOnceInTheFormulaOrder) {
  vlk::testing::require_tools({"python3"});
  const std::string out = vlk::testing::sh(
      "python3 -c \"print(' '.join('%d,%d' % (((i-(i>>7))&127)^20, ((i-2*((i>>7)&63))&127)^40) for i in "
      "range(16384)))\"");
  std::istringstream in(out);
  std::vector<bool> seen(16384, false);
  for (unsigned i = 0; i < 16384; ++i) {
    int x = 0, y = 0;
    char comma = 0;
    ASSERT_TRUE(in >> x >> comma >> y) << i;
    const transport::Cell c = scan_cell(i);
    ASSERT_EQ(c, (transport::Cell{x, y})) << i;
    // 16384 steps without a repeat over 128 x 128 cells also mean that no cell is left out.
    ASSERT_FALSE(seen[MapLayers::index(x, y)]) << i;
    seen[MapLayers::index(x, y)] = true;
  }
}

// A block reads 2 columns and 4 rows beyond its own cells, cut off at the map's edge. A house
// weighs 7, so two give 14 / 6 = 2 and a last sum of 2 / 2 = 1; a third house counted by mistake
// would give 21 / 6 = 3.
TEST(CityBlocks, BlockSumsCoverTheBlockWithItsMargins) {
  Town town;
  // Block 0 reads x 0..9, y 0..11: two houses inside, three just outside.
  for (const auto& [x, y] : {std::pair{0, 0}, {9, 11}, {10, 0}, {0, 12}, {10, 12}}) town.sprite(x, y, 0, cs::kHouse);
  // Block 255 reads x 118..127, y 116..127.
  for (const auto& [x, y] : {std::pair{118, 116}, {127, 127}, {117, 116}, {118, 115}}) town.sprite(x, y, 0, cs::kHouse);
  const auto w = weights_of(town);
  EXPECT_EQ(block_sums(town.net.map, w, 0), (std::array<unsigned, 6>{14 / 6, 0, 0, 0, 0, 1}));
  EXPECT_EQ(block_sums(town.net.map, w, 255), (std::array<unsigned, 6>{14 / 6, 0, 0, 0, 0, 1}));
  // 256 is one past the last block and must sum to zeros.
  EXPECT_EQ(block_sums(town.net.map, w, 256), (std::array<unsigned, 6>{}));
}

TEST(CityBlocks, BlockSumsSortWeightsIntoFiveBandsAndCap) {
  Town town;
  // One cell of each band in block 17 (x 6..17, y 4..19), the passage track counting its own weight.
  town.sprite(10, 10, 0, cs::kShop);
  town.sprite(11, 10, 0, cs::kOffice);
  town.sprite(12, 10, 0, cs::kFactory);
  town.sprite(13, 10, 0, cs::kPark);
  town.sprite(14, 10, 0, cs::kHouse);
  // The track shares the house's cell and adds 3 to its 7, hence the 10 / 6 below.
  town.track(14, 10, 0, fixtures::kPassageTrack);
  // 17 houses in block 34 (x 14..25, y 12..27): 119 >= 96 saturates s0 at 15.
  for (int i = 0; i < 17; ++i) town.sprite(16 + i % 8, 20 + i / 8, 0, cs::kHouse);
  const auto w = weights_of(town);
  EXPECT_EQ(block_sums(town.net.map, w, 17), (std::array<unsigned, 6>{10 / 6, 1, 1, 1, 1, (1 + 1 + 1 + 1) / 2}));
  EXPECT_EQ(block_sums(town.net.map, w, 34)[0], 15u);
  // The last sum is formed after the cap: 15 / 2 = 7, where the uncapped 119 / 6 = 19 would give
  // 9.
  EXPECT_EQ(block_sums(town.net.map, w, 34)[5], 15u / 2);

  block_update(town.city, 17);
  // Sums are packed two to a byte: a has s0 in the low nibble and s1 in the high one, and c has s4
  // below the last sum, so 0x21 means 1 and 2. The cap of 15 keeps a sum inside its nibble.
  EXPECT_EQ(town.net.city.a[17], 0x11);
  EXPECT_EQ(town.net.city.b[17], 0x11);
  EXPECT_EQ(town.net.city.c[17], 0x21);
  const transport::CityInputs before = town.net.city;
  // Numbers off either end must be ignored, since using them as an index would write outside the
  // block arrays.
  block_update(town.city, 256);
  block_update(town.city, -1);
  EXPECT_EQ(town.net.city, before);
}

TEST(CityBlocks, LandClassCountsSpriteKindsAndTrackAround) {
  Town town;
  // Around (20, 20): rows 18..22, columns 19..21.
  town.sprite(19, 18, 0, cs::kKind240);  // 5
  town.sprite(21, 22, 0, cs::kKind241);  // 4
  town.sprite(20, 19, 0, 49);            // 3
  town.track(20, 21, 0, 142);            // 4
  town.track(19, 20, 0, fixtures::sprite::kRoad);  // track kind 6: 2
  town.track(21, 20, 0, fixtures::kPassageTrack);  // 3
  town.sprite(22, 20, 0, cs::kKind240);  // outside the columns
  EXPECT_EQ(landclass_sum(town.city, 20, 20), 5 + 4 + 3 + 4 + 2 + 3);

  // Block 0 gets class sum / 16, 3 from 64 on; the other MR bits stay.
  town.net.map.mr[MapLayers::index(3, 3)] = 0x4000 | 0x0C00;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) town.sprite(x, y, 0, cs::kKind240);
  landclass_update(town.city, 0);
  // Cell (3, 3) looks at columns 2..4 and rows 1..5. Without the limit 75 / 16 = 4 would not fit
  // the two class bits.
  EXPECT_EQ(landclass_at(town.net.map, 3, 3), 3);             // 15 cells x 5 = 75
  // 0xF3FF leaves out bits 10 and 11, which hold the class; the 0x4000 set beforehand has to
  // survive.
  EXPECT_EQ(town.net.map.mr[MapLayers::index(3, 3)] & 0xF3FF, 0x4000);
  EXPECT_EQ(landclass_at(town.net.map, 7, 7), 0);             // no cell counts
  EXPECT_EQ(landclass_at(town.net.map, 6, 2), (4 * 5) / 16);  // 6 cells x 5 = 30 -> 1
}

// The block update takes its sums from running totals over the levels of the block's
// neighbourhood: over seeded random towns (uneven ground, sprites and track on many levels, blocks
// at the map's edges) every cell gets the class of its own sum, and no other bit changes.
TEST(CityBlocks, LandClassUpdateGivesEveryCellTheClassOfItsOwnSum) {
  constexpr std::array<std::uint8_t, 7> kSprites{cs::kKind240, cs::kKind241, cs::kKind253, 48, 50, cs::kHouse, cs::kPlain};
  constexpr std::array<std::uint8_t, 4> kTracks{142, fixtures::sprite::kRoad, fixtures::kPassageTrack, 255};
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 gen(seed);
    // The standard fixes the output of mt19937 but not that of its distributions, so taking the
    // remainder gives the same towns with any library.
    auto pick = [&gen](unsigned n) { return static_cast<unsigned>(gen() % n); };
    Town town;
    MapLayers& map = town.net.map;
    for (auto& h : map.mh) h = static_cast<std::uint8_t>((h & 0xC0) | pick(64));
    for (auto& w : map.mr) w = static_cast<std::uint16_t>(w | (pick(4) << 10));  // classes to be replaced
    // Crowded corners and a crowded middle, so that blocks at every edge have sums of all classes.
    for (int i = 0; i < 3000; ++i) {
      const int x = static_cast<int>(i % 3 == 0 ? 56 + pick(24) : (pick(2) != 0 ? pick(20) : 108 + pick(20)));
      const int y = static_cast<int>(i % 3 == 0 ? 56 + pick(24) : (pick(2) != 0 ? pick(20) : 108 + pick(20)));
      const int level = static_cast<int>(pick(12));
      if (pick(2) != 0)
        town.sprite(x, y, level, kSprites[pick(kSprites.size())]);
      else
        town.track(x, y, level, kTracks[pick(kTracks.size())]);
    }
    std::vector<int> classes_seen(4, 0);
    // 0, 15, 240 and 255 are the corner blocks; 119, 120 and 136 lie around the middle, 119
    // starting at (56, 56). The random one may repeat a listed block, as expectations are taken
    // afresh for each.
    for (const int block : {0, 15, 119, 120, 136, 240, 255, static_cast<int>(pick(256))}) {
      const int x0 = (block % 16) * 8;
      const int y0 = (block / 16) * 8;
      std::vector<std::uint16_t> expected;
      for (int y = y0; y < y0 + 8; ++y) {
        for (int x = x0; x < x0 + 8; ++x) {
          // The reference is summed cell by cell before the update runs, and only the class bits
          // of the word are replaced.
          const int sum = landclass_sum(town.city, x, y);
          const unsigned cls = sum >= 64 ? 3u : static_cast<unsigned>(sum / 16);
          ++classes_seen[cls];
          expected.push_back(static_cast<std::uint16_t>((map.mr[MapLayers::index(x, y)] & 0xF3FF) | (cls << 10)));
        }
      }
      const std::vector<std::uint16_t> before = map.mr;
      landclass_update(town.city, block);
      std::size_t at = 0;
      for (int y = y0; y < y0 + 8; ++y) {
        for (int x = x0; x < x0 + 8; ++x) {
          ASSERT_EQ(map.mr[MapLayers::index(x, y)], expected[at++]) << seed << " block " << block << " " << x << "," << y;
        }
      }
      for (std::size_t i = 0; i < map.mr.size(); ++i) {
        const auto [x, y] = std::pair{static_cast<int>(i % 128), static_cast<int>(i / 128)};
        if (x >= x0 && x < x0 + 8 && y >= y0 && y < y0 + 8) continue;
        ASSERT_EQ(map.mr[i], before[i]) << seed << " " << i;
      }
    }
    // Guards the test itself: a class that never came up would pass without having been tried.
    for (unsigned cls = 0; cls < 4; ++cls) EXPECT_GT(classes_seen[cls], 0) << seed << " class " << cls;
  }
}

// The house weighs nothing here, so the totals are zero and the type comes out as 4. The load path
// gives population 0 under both settings; the hourly path gives 1 unless the rule is on.
TEST(CityBlocks, AllWeightsZeroGivePopulationZeroOnLoadButOneHourly) {
  for (const bool fix : {false, true}) {
    Town town;
    town.all_weights(0);
    town.sprite(5, 5, 0, cs::kHouse);
    town.net.rules.fix.stats_start_at_zero = fix;
    rebuild_on_load(town.city, town.state);
    EXPECT_EQ(town.city.state.stats.population, 0);
    EXPECT_EQ(town.city.state.stats.type, 4);
    // 255 is the last block, so the next step wraps to 0, where the statistics are remade and
    // logged.
    town.city.state.block_index = 255;
    vlk::testing::LogCapture log;
    city_block_update_hourly(town.city, town.state);
    EXPECT_EQ(town.city.state.stats.population, fix ? 0 : 1) << fix;
    EXPECT_EQ(town.state.population_history[0], fix ? 0 : 1) << fix;
    EXPECT_EQ(town.city.state.block_index, 0);
    EXPECT_TRUE(saw(log, fix ? "city statistics: size 0 population 0" : "city statistics: size 0 population 1"));
  }
}

TEST(CityBlocks, HourlyUpdateRunsOneBlockAnHour) {
  Town town;
  // Column 43 is read by block 5 (38..49) but not by block 6 (46..57), so the result shows which
  // block was served: the index moves from 4 to 5 first.
  town.sprite(8 * 5 + 3, 3, 0, cs::kPark);  // block 5
  town.city.state.block_index = 4;
  city_block_update_hourly(town.city, town.state);
  EXPECT_EQ(town.city.state.block_index, 5);
  EXPECT_EQ(town.net.city.c[5], 0x01);
  EXPECT_EQ(town.net.city.c[6], 0x00);
  // A negative index still counts up by one but serves no block.
  town.city.state.block_index = -3;
  const transport::CityInputs before = town.net.city;
  city_block_update_hourly(town.city, town.state);
  EXPECT_EQ(town.city.state.block_index, -2);
  EXPECT_EQ(town.net.city, before);
}

TEST(CityBlocks, RebuildFindsTypeDistributionAndRecords) {
  fixtures::Records records;
  records.station(0, {10, 10}, 0, 3, 1);
  records.station(3, {12, 10}, 0, 3, 1);
  records.bus_stop(1, {14, 10}, 0, 3);
  records.vehicle(2, fixtures::model::kTrain, {{20, 20}}, 3);
  records.vehicle(31, fixtures::model::kBus, {{30, 30}}, 3);
  records.vehicle(32, fixtures::model::kBus, {{32, 30}}, 3);
  Town town;
  // Replaces the whole network, map included, so it has to come before the first sprite is placed.
  town.net = fixtures::make_network(world::fixtures::blank_map_files(), records, town.net.tables);
  // Slot 32 still counts in bus_slots, but without its flags no longer in bus_slots_flag.
  town.net.vehicles[32].flags = 0;
  // Equal totals for houses (s0) and shops (s1): the lower type wins.
  town.sprite(40, 40, 0, cs::kHouse);
  town.sprite(41, 40, 0, cs::kHouse);  // 14 -> 2
  town.sprite(60, 60, 0, cs::kShop);
  town.sprite(61, 60, 0, cs::kShop);
  town.sprite(62, 60, 0, cs::kShop);  // 18 -> 3 ... in each block that sees them
  rebuild_on_load(town.city, town.state);
  const CityStats& st = town.city.state.stats;
  // The houses are seen by four blocks at 2 each, 8 in all. Two blocks see three shops (18 / 6 =
  // 3) and two see only the one in column 62 (6 / 6 = 1), also 8.
  std::array<unsigned, 6> totals{};
  for (std::size_t b = 0; b < 256; ++b) {
    totals[0] += town.net.city.a[b] & 15u;
    totals[1] += static_cast<unsigned>(town.net.city.a[b] >> 4u);
  }
  ASSERT_GT(totals[0], 0u);
  EXPECT_EQ(st.type, totals[1] > totals[0] ? 1 : 0);
  EXPECT_EQ(st.distribution[3], std::min(6 * totals[0] / 128, 100u));
  EXPECT_EQ(st.distribution[2], std::min(3 * totals[1] / 128, 100u));
  EXPECT_EQ(st.stations, 2);
  EXPECT_EQ(st.bus_stops, 1);
  EXPECT_EQ(st.train_slots, 1);
  EXPECT_EQ(st.bus_slots, 2);
  EXPECT_EQ(st.bus_slots_flag, 1);
  EXPECT_EQ(transport::rebuild_city_blocks(town.net.map, town.net.tables), town.net.city);

  // An exact tie between two types picks the lower index.
  Town tie;
  // Rows 60 and 61 fall into the same blocks. Where only column 62 is in reach, 7 / 6 and 6 / 6
  // both give 1, so the divided sums tie although the weights differ.
  tie.sprite(60, 60, 0, cs::kHouse);
  tie.sprite(61, 60, 0, cs::kHouse);
  tie.sprite(62, 60, 0, cs::kHouse);
  tie.sprite(60, 61, 0, cs::kShop);
  tie.sprite(61, 61, 0, cs::kShop);
  tie.sprite(62, 61, 0, cs::kShop);  // 21 -> 3 in s0 and 18 -> 3 in s1 in every block
  rebuild_on_load(tie.city, tie.state);
  EXPECT_EQ(tie.city.state.stats.type, 0);
}

// An entry has 12 track bytes, one for each level, and dc[512 + entry] says how many cells use it.
// A piece therefore counts once for each of those cells.
TEST(CityBlocks, TrackStatsCountPiecesByKindAndUse) {
  Town town;
  town.net.tables.set_u8(kTrackKindsDs + 200, 5);  // a tunnel kind
  MapLayers& map = town.net.map;
  // Clears the use counts the town starts with, so that entries 7 and 9 alone contribute.
  std::fill(map.dc.begin() + 512, map.dc.end(), std::uint16_t{0});
  // Entry 7 used by 3 cells: rail at levels 0 and 5, a tunnel at level 1; byte 2 is 255: the
  // rail at level 5 is also a bridge piece.
  map.dr[7 * 12 + 0] = fixtures::sprite::kRail;
  map.dr[7 * 12 + 1] = 200;
  map.dr[7 * 12 + 5] = fixtures::sprite::kRailSlope;
  map.dc[512 + 7] = 3;
  // Entry 9 used by 2 cells: a road (kind 6) does not count.
  map.dr[9 * 12 + 0] = fixtures::sprite::kRoad;
  map.dr[9 * 12 + 2] = fixtures::sprite::kRail;
  map.dc[512 + 9] = 2;
  track_stats(town.city, town.state);
  EXPECT_EQ(town.city.state.stats.tunnels, 3);
  EXPECT_EQ(town.city.state.stats.bridges, 3);
  // Rails count towards the length, the tunnel and the road do not: 6 + 2 = 8.
  EXPECT_EQ(town.state.track_length, 3 * 2 + 2 * 1);
}

TEST(CityBlocks, StageCellStopsAtThree) {
  Town town;
  town.sprite(30, 31, 0, cs::kStage);
  // This is step 10717, so i - 1 does not wrap below zero.
  const unsigned i = scan_step_of(30, 31);
  std::uint16_t& word = town.net.map.mr[MapLayers::index(30, 31)];
  const std::uint16_t base = word;
  for (unsigned stage = 1; stage <= 4; ++stage) {
    town.city.state.stage_index = static_cast<std::uint16_t>(i - 1);
    stage_odd_hour(town.city);
    EXPECT_EQ(town.city.state.stage_index, i);
    // The stage is the top two bits, 0x4000 a step. Another step from 0xC000 would overflow the 16
    // bits and fall back to 0, so the fourth visit must change nothing.
    EXPECT_EQ(word, base + 0x4000 * std::min(stage, 3u)) << stage;
  }
  EXPECT_EQ(town.city.state.counters.stage_ups, 3u);
  town.city.state.stage_index = 16383;
  stage_odd_hour(town.city);
  EXPECT_EQ(town.city.state.stage_index, 0);
}

TEST(CityBlocks, TowerGainsAStoreyOnlyWithAllUnitsInReach) {
  Town town;
  town.net.rules.params.tower_storey_units = 3;
  town.net.rules.params.tower_storey_radius = 1;
  const transport::Cell tower{40, 40};
  town.sprite(tower.x, tower.y, 0, cs::kTower);
  // The byte is 0xBA: bits 4 and 5 hold the target, the low three bits the storeys built.
  town.net.map.ma[MapLayers::index(tower.x, tower.y)] = 0x80 | 0x08 | 0x30 | 2;  // target 3, built 2
  const transport::Cell near = fixtures::step(tower, 1);
  town.sprite(near.x, near.y, 0, cs::kPlain);
  town.track(near.x, near.y, 0, 252);  // 2 units
  const unsigned i = scan_step_of(tower.x, tower.y);
  // One call covers 50 scan steps and ends on the tower, from 7750 to 7800.
  town.city.state.scan_index = static_cast<std::uint16_t>(i - 50);
  tower_storeys_hourly(town.city);
  EXPECT_EQ(town.city.state.scan_index, i);
  EXPECT_EQ(town.net.map.ma[MapLayers::index(tower.x, tower.y)], 0xBA);
  // Two units are short of the three needed, so the pile must stay whole.
  EXPECT_EQ(town.net.map.track_sprite(near.x, near.y, 0), 252);

  town.track(near.x, near.y, 0, 253);  // 3 units
  town.city.state.scan_index = static_cast<std::uint16_t>(i - 50);
  tower_storeys_hourly(town.city);
  EXPECT_EQ(town.net.map.ma[MapLayers::index(tower.x, tower.y)], 0xBB);
  // The storey uses up the three units and leaves the track byte empty.
  EXPECT_EQ(town.net.map.track_sprite(near.x, near.y, 0), 255);
  EXPECT_EQ(town.city.state.counters.storeys, 1u);
  // 16334 + 50 = 16384 is one past the last step and wraps to 0.
  town.city.state.scan_index = 16334;
  tower_storeys_hourly(town.city);
  EXPECT_EQ(town.city.state.scan_index, 0);
}

TEST(CityBlocks, FactoryPutsMaterialAndBooksItsFee) {
  const CurrencyRules& dm = currency_rules(Currency::dm);
  struct Case {
    std::uint8_t factory;
    std::uint8_t first_pile;  // track at P0's level 0 (255: empty)
    int placed;
    std::int32_t fee;
  };
  // Three cases place four units whatever the first pile holds, and the fee depends on the
  // factory's kind. Sprite 20 is no factory: its entry yields nothing and costs nothing.
  for (const Case& c : {Case{cs::kFactoryB, 255, 4, dm.factory_fee}, Case{cs::kFactoryA, 253, 4, dm.factory_first_fee},
                        Case{cs::kFactoryB, 254, 4, dm.factory_fee}, Case{20, 255, 0, 0}}) {
    Town town;
    const transport::Cell f{50, 50};
    town.sprite(f.x, f.y, 0, c.factory);
    // Factories are served through the subsidiary entries, so the sprite alone would not be
    // enough.
    ASSERT_EQ(town.city.state.subs.alloc(0, 50, 50), 0);
    town.city.state.factory_phase = 15;  // the next phase, 0, serves entry 0
    const transport::Cell p0 = fixtures::step(fixtures::step(f, 3), 3);
    town.sprite(p0.x, p0.y, 0, cs::kPileGround);
    if (c.first_pile != 255) town.track(p0.x, p0.y, 0, c.first_pile);
    // The cells after P0: one step in direction 5 (the first factory kind), then 5, 7, 7.
    for (transport::Cell at = p0; const int d : {5, 5, 7, 7}) {
      at = fixtures::step(at, d);
      town.sprite(at.x, at.y, 0, cs::kPileGround);
    }
    const std::int64_t cash = town.state.cash;
    factory_production(town.city, town.state);
    EXPECT_EQ(town.city.state.factory_phase, 0);
    EXPECT_EQ(town.state.cash - cash, c.placed * 100 / dm.divisor - c.fee) << int{c.factory};
    EXPECT_EQ(town.city.state.counters.factory_units, static_cast<std::uint64_t>(c.placed));
    EXPECT_EQ(town.city.state.subs.counter[0], c.placed / dm.divisor);
  }
  Town none;
  factory_production(none.city, none.state);
  EXPECT_EQ(none.city.state.factory_phase, 0);  // no factories: the phase stays
}

}  // namespace
}  // namespace vlk::sim::city
