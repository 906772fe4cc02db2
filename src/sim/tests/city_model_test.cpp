/*
 * Checks the city model at its edges: the subsidiary table, the event list, reservations and the
 * trial copy of a running city. The table is a packed list of up to 512 entries in category order;
 * a category starts where the counts before it add up to, so alloc and remove shift the later
 * entries in the parallel arrays. Most table tests change a small marked table and compare it with
 * a copy taken before. Impossible counts get a test of their own because positions are derived
 * from them. The trial test changes a copy, then looks for effects in the live town.
 */
#include <gtest/gtest.h>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city_fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;

// Entries of categories 0..4 with counter = 100 + index and last = 200 + index.
Subsidiaries five_categories() {
  // Entry 2c + k gets x = 10c + k and y = c, so category 2 holds entries 4 and 5 at (20, 2) and
  // (21, 2). The marks in counter and last differ from entry to entry, which shows where an entry
  // went after a shift.
  Subsidiaries s;
  for (unsigned c = 0; c < 5; ++c) {
    for (unsigned k = 0; k < 2; ++k) {
      const int at = s.alloc(c, static_cast<std::uint8_t>(10 * c + k), static_cast<std::uint8_t>(c));
      s.counter[static_cast<std::size_t>(at)] = static_cast<std::uint16_t>(100 + at);
      s.last[static_cast<std::size_t>(at)] = static_cast<std::uint16_t>(200 + at);
    }
  }
  return s;
}

// A bare City has fixed start values and a zeroed news memory, while the city inside Town already
// carries the 936 bytes read from the fixture content.
TEST(CityModel, ConstructionGivesTheStartValuesAndInitReadsTheTables) {
  Town town;
  City fresh(town.net);
  EXPECT_EQ(fresh.net, &town.net);
  EXPECT_EQ(fresh.rng, nullptr);
  EXPECT_EQ(fresh.state.scenario, 1);
  EXPECT_EQ(fresh.state.stats.type, 4);
  EXPECT_EQ(fresh.state.market.ref_index, 100);
  EXPECT_EQ(fresh.state.tool_area_w, 1);
  EXPECT_EQ(fresh.state.tool_area_h, 1);
  EXPECT_EQ(fresh.bases.pointer_segment, 30249);
  EXPECT_EQ(fresh.view_level, 3);
  EXPECT_EQ(fresh.state.news.mem, std::vector<std::uint8_t>(936, 0));

  const auto content = fixtures::city_exe_content();
  EXPECT_EQ(town.city.state.news.mem, content.bytes(21536, 22472));
  EXPECT_EQ(town.city.state.building_prices[0], fixtures::building_price(0));
  EXPECT_EQ(town.city.state.building_prices[81], fixtures::building_price(81));
  EXPECT_THROW(static_cast<void>(town.city.state.news.at(936)), std::out_of_range);
  // Follow-up byte a(id) lies at offset 185 + id, so a(1) is byte 186 of the news memory.
  EXPECT_EQ(town.city.state.news.a(1), content.u8(21536 + 186));
}

// The new entry goes to first(2) + count[2] = 4 + 2 = 6, and old entries 6 to 9 move up to 7 to
// 10.
TEST(CityModel, AllocIntoAMiddleCategoryMovesTheLaterEntries) {
  Subsidiaries s = five_categories();
  const Subsidiaries before = s;
  ASSERT_EQ(s.first(2), 4u);
  EXPECT_EQ(s.alloc(2, 77, 88), 6);  // after the two entries of category 2
  EXPECT_EQ(s.count[2], 3);
  EXPECT_EQ(s.total(), 11u);
  EXPECT_EQ(s.x[6], 77);
  EXPECT_EQ(s.y[6], 88);
  // Slot 6 held 106 and 206 before the shift, so the zeros show that alloc clears what the moved
  // entry left behind.
  EXPECT_EQ(s.counter[6], 0);
  EXPECT_EQ(s.last[6], 0);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s.counter[i], before.counter[i]) << i;
  for (std::size_t i = 6; i < 10; ++i) {
    EXPECT_EQ(s.x[i + 1], before.x[i]) << i;
    EXPECT_EQ(s.y[i + 1], before.y[i]) << i;
    EXPECT_EQ(s.counter[i + 1], before.counter[i]) << i;
    EXPECT_EQ(s.last[i + 1], before.last[i]) << i;
  }
  EXPECT_EQ(s.first(3), 7u);
}

// Valid categories are 0 to 20. A refusal returns -1, logs the reason and leaves the table as it
// was, so a caller can go on with it.
TEST(CityModel, AllocRefusesAFullTableAndAnUnknownCategory) {
  Subsidiaries full;
  full.count[20] = 512;
  Subsidiaries fresh;
  struct Case {
    Subsidiaries* table;
    unsigned category;
    const char* line;
  };
  for (const Case& c : {Case{&full, 0, "subsidiary_alloc: category 0 refused (512 entries in use)"},
                        Case{&fresh, 21, "subsidiary_alloc: category 21 refused (0 entries in use)"}}) {
    const Subsidiaries before = *c.table;
    vlk::testing::LogCapture log;
    EXPECT_EQ(c.table->alloc(c.category, 1, 2), -1) << c.line;
    EXPECT_TRUE(saw(log, c.line)) << c.line;
    EXPECT_EQ(*c.table, before) << c.line;
  }
}

// The second argument of remove counts within the category: (1, 0) is entry first(1) + 0 = 2. With
// two entries in category 3, index 2 is the first one that is refused.
TEST(CityModel, RemoveMovesTheLaterEntriesDownAndRefusesAMissingEntry) {
  transport::MapLayers map;
  Subsidiaries s = five_categories();
  const Subsidiaries before = s;
  {
    vlk::testing::LogCapture log;
    EXPECT_FALSE(s.remove(3, 2, map));
    EXPECT_TRUE(saw(log, "subsidiary_free: category 3 has no entry 2 (2 entries)"));
    // An unknown category is reported with 0 entries; there is no count to read for it.
    EXPECT_FALSE(s.remove(25, 0, map));
    EXPECT_TRUE(saw(log, "subsidiary_free: category 25 has no entry 0 (0 entries)"));
    Subsidiaries empty;
    EXPECT_FALSE(empty.remove(3, 0, map));
    EXPECT_TRUE(saw(log, "subsidiary_free: category 3 has no entry 0 (0 entries)"));
  }
  EXPECT_EQ(s, before);
  ASSERT_TRUE(s.remove(1, 0, map));  // entry 2
  EXPECT_EQ(s.count[1], 1);
  EXPECT_EQ(s.total(), 9u);
  for (std::size_t i = 2; i < 9; ++i) {
    EXPECT_EQ(s.x[i], before.x[i + 1]) << i;
    EXPECT_EQ(s.counter[i], before.counter[i + 1]) << i;
    EXPECT_EQ(s.last[i], before.last[i + 1]) << i;
  }
  EXPECT_EQ(map, transport::MapLayers{});  // categories below 18 leave the map alone
}

// Removing from categories 18 to 20 clears bit 0x08 of the cell in the ma layer, 0xFF becoming
// 0xF7, and keeps the other bits. Category 17 is the neighbour that must not touch the map.
TEST(CityModel, RemoveInTheTowerCategoriesClearsOnlyTheSubsidiaryMark) {
  for (unsigned c : {17u, 18u, 19u, 20u}) {
    transport::MapLayers map;
    map.ma[transport::MapLayers::index(5, 7)] = 0xFF;
    Subsidiaries s;
    ASSERT_EQ(s.alloc(c, 5, 7), 0);
    ASSERT_TRUE(s.remove(c, 0, map));
    EXPECT_EQ(map.ma[transport::MapLayers::index(5, 7)], c >= 18 ? 0xF7 : 0xFF) << c;
    EXPECT_EQ(s.total(), 0u);
  }
  // A cell whose signed bytes give a negative index marks nothing.
  transport::MapLayers map;
  Subsidiaries s;
  // Read as a signed byte, 0xFF is row -1, which lies before the first cell of the layer.
  ASSERT_EQ(s.alloc(20, 5, 0xFF), 0);
  const transport::MapLayers before = map;
  EXPECT_TRUE(s.remove(20, 0, map));
  EXPECT_EQ(map, before);
}

TEST(CityModel, DamagedCountsNeverReachPastTheEntries) {
  // Counts as a damaged AV.DAT could hold them: far more than 512 entries.
  Subsidiaries s;
  s.count.fill(60000);
  s.count[0] = 500;
  EXPECT_FALSE(s.counts_fit());
  // The sum is limited to the table size: first(1) is 500, but first(2) would be 60500 and has to
  // come out as 512 at most.
  for (unsigned c = 0; c <= 21; ++c) EXPECT_LE(s.first(c), 512u) << c;
  transport::MapLayers map;
  {
    vlk::testing::LogCapture log;
    for (unsigned c = 0; c < 21; ++c) EXPECT_EQ(s.alloc(c, 1, 1), -1) << c;
    // Even category 1, which starts at 500, is refused here, as its entry 100 would be number 600.
    for (unsigned c = 1; c < 21; ++c) EXPECT_FALSE(s.remove(c, 100, map)) << c;
  }
  // A category that still fits below 512 can be removed from; the walk stops at 511.
  EXPECT_TRUE(s.remove(0, 499, map));
  // The remove before this one lowered count[0] to 499, so category 1 now starts at entry 499,
  // still inside the table.
  EXPECT_TRUE(s.remove(1, 0, map));

  Subsidiaries fits;
  fits.count[0] = 512;
  // The limit is inclusive: 512 entries fit, 513 do not.
  EXPECT_TRUE(fits.counts_fit());
  fits.count[1] = 1;
  EXPECT_FALSE(fits.counts_fit());
}

// find takes a cell and returns its position within the category, not the table index; entry 5 is
// therefore found as 1 in category 2.
TEST(CityModel, FindLooksWithinTheCategoryAndCanAllocAnswersAsAllocDoes) {
  Subsidiaries s = five_categories();
  EXPECT_EQ(s.find(2, 21, 2), 1);  // the second entry of category 2
  EXPECT_EQ(s.find(2, 20, 2), 0);
  EXPECT_EQ(s.find(3, 21, 2), -1);  // that cell holds no entry of category 3
  EXPECT_EQ(s.find(2, 21, 3), -1);
  EXPECT_EQ(s.find(21, 0, 0), -1);
  EXPECT_TRUE(s.can_alloc(20));
  EXPECT_FALSE(s.can_alloc(21));
  // Ten entries are in use and count[20] is 0, so it becomes 502 and the total reaches 512.
  s.count[20] = static_cast<std::uint16_t>(512 - s.total() + s.count[20]);  // the table is full now
  EXPECT_FALSE(s.can_alloc(0));
  vlk::testing::LogCapture log;
  EXPECT_EQ(s.alloc(0, 1, 1), -1);

  // Damaged counts: a find never walks past the entries.
  Subsidiaries damaged;
  damaged.count.fill(60000);
  // Category 20 starts at the limit of 512, so nothing is left to search. Category 0 still starts
  // at 0, where an untouched entry matches cell (0, 0).
  EXPECT_EQ(damaged.find(20, 7, 7), -1);
  EXPECT_EQ(damaged.find(0, 0, 0), 0);
}

TEST(CityModel, TakeEventsEmptiesTheList) {
  Town town;
  town.city.events.push_back(Event{EventKind::loan_reminder, 3, 4});
  EXPECT_EQ(town.city.take_events().size(), 1u);
  EXPECT_TRUE(town.city.take_events().empty());
}

TEST(CityModel, ReservedFindsACellOfAnyReservation) {
  Town town;
  town.city.state.reservations.push_back(Reservation{.level = 2, .cells = {{4, 5}, {6, 7}}});
  EXPECT_TRUE(reserved(town.city, 6, 7));
  // The same numbers swapped must not match, which guards the order of x and y.
  EXPECT_FALSE(reserved(town.city, 7, 6));
}

TEST(CityModel, TrialWritesOnlyItsOwnNetworkAndGenerator) {
  Town town;
  std::vector<RngDraw> trace;
  // The trace is attached before the trial is made, so a trial generator that kept the live trace
  // would show up in it.
  town.rng.set_trace(&trace);
  const transport::Network live_net = town.net;
  const std::uint32_t live_rng = town.rng.state();

  auto trial = make_trial(town.city, town.state);
  // The trial's city must point at the trial's own network and generator. If the copied pointers
  // still named the live ones, the writes below would reach the running game.
  EXPECT_EQ(trial->city.net, &trial->net);
  ASSERT_TRUE(trial->rng.has_value());
  EXPECT_EQ(trial->city.rng, &*trial->rng);
  // Starting from the same generator state, the trial can draw ahead while the live sequence stays
  // where it was.
  EXPECT_EQ(trial->rng->state(), live_rng);

  ma_write(trial->city, 3, 3, 0x42);
  ASSERT_TRUE(trial->net.map.set_cell_sprite(1, 1, 0, 9));
  static_cast<void>(detail::rr(trial->city, trial->state, 0, 100));
  trial->state.hour = 7;

  EXPECT_EQ(trial->net.map.ma[transport::MapLayers::index(3, 3)], 0x42);
  EXPECT_TRUE(town.net.map == live_net.map);
  EXPECT_EQ(town.rng.state(), live_rng);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(town.state.hour, 0);

  // A city without a generator gives a trial without one.
  Town bare(world::fixtures::blank_map_files(), false);
  EXPECT_EQ(make_trial(bare.city, bare.state)->city.rng, nullptr);
}

}  // namespace
}  // namespace vlk::sim::city
