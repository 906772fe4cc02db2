#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/sim/city/planes.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/route.hpp>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::Cell;
namespace phase = plane_phase;

constexpr Cell kAnchor{40, 60};
constexpr Cell kAnchorB{70, 40};

std::unique_ptr<Town> airport_town(int ground = 2) {
  auto town = std::make_unique<Town>(fixtures::flat_map_files(ground));
  town->city.state.stats.airport = 1;
  return town;
}

// The cell `steps` steps from `from` in direction d (the kit's own direction table).
Cell walk(Cell from, int d, int steps) { return fixtures::run(from, d, steps + 1).back(); }

// Where the first plane of an airport at `anchor` parks: two steps in direction 5, seven in 3.
Cell home_of(Cell anchor) { return walk(walk(anchor, 5, 2), 3, 7); }

Cell cell_of(const PlaneCell& p) { return Cell{p.x, p.y}; }
Cell home_cell(const PlaneRecord& r) { return Cell{r.home_x, r.home_y}; }

// A plane that is on its way, ready to be placed anywhere by the test.
PlaneRecord flying(std::int16_t ph, PlaneCell pos, std::int16_t ground = 2) {
  PlaneRecord r;
  r.active = 1;
  r.dir = 7;
  r.phase = ph;
  r.pos = pos;
  r.prev = pos;
  r.ground = ground;
  r.home_x = 1;
  r.home_y = 1;
  r.descent_x = -50;
  r.liftoff_x = -50;
  return r;
}

// Runs `ticks` sub-ticks.
void tick(Town& town, int ticks) {
  for (int i = 0; i < ticks; ++i) planes_tick(town.city, town.state);
}

TEST(PlanesPlace, SetsTheAirportsTwoPlanesUpToFlyIn) {
  auto town = airport_town(2);
  planes_place(town->city, town->state, kAnchor.x, kAnchor.y);
  const auto& records = town->state.planes.records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(town->state.planes.last, 1);
  const Cell home = home_of(kAnchor);
  EXPECT_EQ(planes_first_home(town->city, kAnchor.x, kAnchor.y), home);
  EXPECT_EQ(home_cell(records[1]), fixtures::step(home, 5));

  const PlaneRecord& r = records[0];
  EXPECT_EQ(home_cell(r), home);
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(r.dir, 7);
  EXPECT_EQ(r.phase, phase::away);
  EXPECT_EQ(r.counter, 0);
  EXPECT_EQ(r.ground, 2);
  EXPECT_EQ((Cell{r.liftoff_x, r.liftoff_y}), walk(home, 7, 4));
  EXPECT_EQ((Cell{r.descent_x, r.descent_y}), walk(home, 3, 35 - 2 * 2));
  // The way in climbs from home: six cells flat, then a level every two cells; level 15 is reached
  // at the descent cell, and the walk ends below row 142.
  const int rows = 143 - home.y;
  EXPECT_EQ(cell_of(r.entry), walk(home, 3, rows));
  EXPECT_EQ(r.entry.level, 15);
  EXPECT_EQ(r.approach, phase::approaching);
  EXPECT_EQ(r.pos, r.entry);
  EXPECT_EQ(r.prev, r.entry);
}

TEST(PlanesPlace, EntryLevelFollowsTheClimbFromTheGround) {
  struct Case {
    Cell anchor;
    int ground;
    std::int16_t level;  // the level at which the walk crosses row 142
    std::int16_t approach;
  };
  // Home at row 69 climbs to 15 before the edge; home at row 120 on ground 0 crosses the edge at
  // a lower level (the last round stops after its first step), and its descent cell lies beyond
  // the entry.
  const Case cases[] = {
      {{40, 60}, 2, 15, phase::approaching},
      {{40, 60}, 13, 15, phase::approaching},
      {{40, 60}, 15, 15, phase::approaching},
      {{40, 111}, 0, 8, phase::descending},
      {{40, 111}, 5, 13, phase::descending},
  };
  for (const Case& c : cases) {
    auto town = airport_town(c.ground);
    planes_place(town->city, town->state, c.anchor.x, c.anchor.y);
    const PlaneRecord& r = town->state.planes.records[0];
    const Cell home = home_of(c.anchor);
    EXPECT_EQ(cell_of(r.entry), walk(home, 3, 143 - home.y)) << c.anchor.y << " ground " << c.ground;
    EXPECT_EQ(r.entry.level, c.level) << c.anchor.y << " ground " << c.ground;
    EXPECT_EQ(r.approach, c.approach) << c.anchor.y << " ground " << c.ground;
    EXPECT_EQ((Cell{r.descent_x, r.descent_y}), walk(home, 3, std::max(0, 35 - 2 * c.ground)));
  }
}

TEST(PlanesPlace, NoEntryPathSwitchesThePlaneOff) {
  auto town = airport_town(2);
  // A direction table in which direction 3 goes nowhere: the walk never reaches the edge.
  for (unsigned row = 0; row < 2; ++row) town->net.tables.set_u16(transport::kNeighbourDx + 18 * row + 6, 0);
  town->net.tables.set_u16(transport::kNeighbourDy + 6, 0);
  vlk::testing::LogCapture log;
  planes_place(town->city, town->state, kAnchor.x, kAnchor.y);
  for (const PlaneRecord& r : town->state.planes.records) EXPECT_EQ(r.phase, phase::off);
  EXPECT_EQ(log.count("no entry within 200 cells; the plane stays switched off"), 2u);
  // Switched-off planes are never stepped.
  const Planes before = town->state.planes;
  tick(*town, 100);
  EXPECT_EQ(town->state.planes.records, before.records);
}

TEST(PlanesPlace, AppendsPairsOnlyWithMoreAirports) {
  struct Case {
    bool more_airports;
    std::uint16_t airports;
    std::size_t records;
    std::size_t first;  // the record of the new airport's first plane
    std::size_t size;
  };
  const Case cases[] = {
      {false, 2, 2, 0, 2},      // a second airport without the tweak takes records 0 and 1 over
      {true, 1, 2, 0, 2},       // the first airport
      {true, 2, 2, 2, 4},       // a second airport with the tweak
      {true, 3, 510, 510, 512},
      {true, 3, 512, 0, 512},   // a full list: records 0 and 1 again
      {true, 2, 3, 4, 6},       // an odd list is filled up to pairs first
      {false, 1, 0, 0, 2},      // an empty list gets its two records
  };
  for (const Case& c : cases) {
    auto town = airport_town(2);
    town->net.rules.tweak.more_airports = c.more_airports;
    town->city.state.stats.airport = c.airports;
    town->state.planes.records.assign(c.records, PlaneRecord{});
    planes_place(town->city, town->state, kAnchorB.x, kAnchorB.y);
    const auto& records = town->state.planes.records;
    ASSERT_EQ(records.size(), c.size) << c.records;
    EXPECT_EQ(town->state.planes.last, static_cast<std::int16_t>(c.first + 1)) << c.records;
    EXPECT_EQ(home_cell(records[c.first]), home_of(kAnchorB)) << c.records;
    EXPECT_EQ(home_cell(records[c.first + 1]), fixtures::step(home_of(kAnchorB), 5)) << c.records;
  }
}

// Which records step on which sub-tick, from the records' counters (parked planes count down).
std::map<int, std::string> observed_steps(Town& town, int ticks) {
  std::map<int, std::string> steps;
  auto& records = town.state.planes.records;
  for (int t = 0; t < ticks; ++t) {
    std::vector<std::int16_t> before;
    for (const auto& r : records) before.push_back(r.counter);
    planes_tick(town.city, town.state);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].counter == before[i]) continue;
      const std::string parity = i % 2 == 0 ? "even" : "odd";
      auto& seen = steps[t];
      EXPECT_TRUE(seen.empty() || seen == parity) << "tick " << t << " record " << i;
      seen = parity;
    }
  }
  return steps;
}

TEST(PlanesTick, CountdownMatchesTheTranscriptionOverTwoHours) {
  vlk::testing::require_tools({"python3"});
  struct Case {
    std::int16_t countdown;
    std::size_t records;
  };
  const Case cases[] = {{0, 2}, {0, 4}, {11, 3}, {5, 1}, {0, 0}, {-3, 2}, {200, 2}, {-32768, 2}};
  constexpr int kTicks = 2 * 312;
  std::string args;
  for (const Case& c : cases) args += fmt::format(" {}:{}", c.countdown, c.records);
  std::istringstream out(
      vlk::testing::sh(fmt::format("python3 '{}/plane_countdown.py' {}{}", VLK_SIM_TRANSCRIPTIONS, kTicks, args)));
  // Per case: the parity stepping on each sub-tick, and the countdown at the end.
  std::vector<std::map<int, std::string>> expected(std::size(cases));
  std::vector<int> expected_countdown(std::size(cases), 1000);
  std::size_t k = 0;
  std::string first;
  std::string second;
  while (out >> k >> first >> second) {
    ASSERT_LT(k, std::size(cases));
    if (first == "countdown")
      expected_countdown[k] = std::stoi(second);
    else
      expected[k][std::stoi(first)] = second;
  }

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto town = airport_town(2);
    PlaneRecord parked = flying(phase::parked, PlaneCell{1, 1, 2});
    parked.counter = 30000;
    town->state.planes.records.assign(c.records, parked);
    town->state.planes.countdown = c.countdown;
    const std::map<int, std::string> steps = observed_steps(*town, kTicks);
    EXPECT_EQ(steps, expected[i]) << "countdown " << c.countdown << " records " << c.records;
    EXPECT_EQ(town->state.planes.countdown, expected_countdown[i]) << "countdown " << c.countdown;
    if (c.records >= 2 && c.countdown >= -3 && c.countdown <= 11) {
      EXPECT_GT(steps.size(), 100u);
    }
    // Every plane moved at most once per 11 sub-ticks: 57 times in two hours.
    for (const PlaneRecord& r : town->state.planes.records) EXPECT_GE(r.counter, 30000 - 57);
  }
}

TEST(PlanesTick, EvenPlanesStepEvery11SubTicksAndOddOnes5Later) {
  auto town = airport_town(2);
  PlaneRecord parked = flying(phase::parked, PlaneCell{1, 1, 2});
  parked.counter = 30000;
  town->state.planes.records.assign(4, parked);
  const auto steps = observed_steps(*town, 312);
  std::vector<int> even;
  std::vector<int> odd;
  for (const auto& [t, parity] : steps) (parity == "even" ? even : odd).push_back(t);
  ASSERT_GE(even.size(), 20u);
  ASSERT_GE(odd.size(), 20u);
  for (std::size_t i = 1; i < even.size(); ++i) EXPECT_EQ(even[i] - even[i - 1], 11);
  // The countdown starts at 0 and is set to 11 on the first sub-tick: the odd planes step first.
  EXPECT_EQ(odd[0], 5);
  EXPECT_EQ(even[0], 11);
  for (std::size_t i = 0; i + 1 < odd.size() && i < even.size(); ++i) EXPECT_EQ(odd[i + 1] - even[i], 5);
  // Both planes of a parity stepped.
  EXPECT_EQ(town->state.planes.records[0].counter, town->state.planes.records[2].counter);
  EXPECT_EQ(town->state.planes.records[1].counter, town->state.planes.records[3].counter);
}

TEST(PlanesTick, PlanesFlyInLandEarnLeaveAndComeBack) {
  auto town = airport_town(2);
  planes_place(town->city, town->state, kAnchor.x, kAnchor.y);
  const std::int32_t landing = currency_rules(town->net.rules.params.currency).plane_landing;
  ASSERT_GT(landing, 0);
  const Cell home = home_of(kAnchor);
  auto& r = town->state.planes.records[0];

  std::vector<std::int16_t> phases{r.phase};
  int landings = 0;
  int parked_checked = 0;
  for (int t = 0; t < 60000; ++t) {
    const std::int16_t was0 = town->state.planes.records[0].phase;
    const std::int16_t was1 = town->state.planes.records[1].phase;
    const std::int64_t cash = town->state.cash;
    planes_tick(town->city, town->state);
    const int landed = (was0 != phase::parked && town->state.planes.records[0].phase == phase::parked) +
                       (was1 != phase::parked && town->state.planes.records[1].phase == phase::parked);
    landings += landed;
    ASSERT_EQ(town->state.cash - cash, std::int64_t{landing} * landed) << "tick " << t;
    if (r.phase != phases.back()) phases.push_back(r.phase);
    if (r.phase == phase::parked && r.counter == 299) {
      // Just landed: drawn at the parking cell in the track layer (its level is the ground).
      EXPECT_EQ(town->net.map.track_sprite(home.x, home.y, 2), kPlaneSprite);
      EXPECT_EQ(cell_of(r.pos), home);
      ++parked_checked;
    }
  }
  EXPECT_GE(landings, 4);
  EXPECT_GE(parked_checked, 2);
  const std::vector<std::int16_t> cycle{phase::away,    phase::approaching, phase::descending, phase::parked,
                                        phase::taxiing, phase::climbing,    phase::away,       phase::approaching,
                                        phase::descending, phase::parked};
  ASSERT_GE(phases.size(), cycle.size());
  EXPECT_EQ(std::vector<std::int16_t>(phases.begin(), phases.begin() + static_cast<std::ptrdiff_t>(cycle.size())),
            cycle);
  EXPECT_EQ(town->state.income[static_cast<std::size_t>(Category::subsidiaries)][0][0], landing * landings);
}

TEST(PlanesTick, LeavingTheMapWritesNothingAndSetsTheTimeAway) {
  struct Case {
    std::uint16_t size_class;
    std::size_t record;
    std::int16_t counter;
  };
  // Even planes step at countdown 0, odd ones at 6: 10 x countdown is added.
  const Case cases[] = {{0, 0, 700}, {3, 0, 400}, {4, 0, 300}, {5, 0, 200}, {9, 0, 200}, {0, 1, 760}, {5, 1, 260}};
  for (const Case& c : cases) {
    auto town = airport_town(2);
    town->net.city.size_class = c.size_class;
    auto& records = town->state.planes.records;
    records[c.record] = flying(phase::climbing, PlaneCell{50, 1, 8});
    town->state.planes.countdown = c.record == 0 ? 1 : 7;
    tick(*town, 1);
    const PlaneRecord& r = records[c.record];
    ASSERT_EQ(r.pos, (PlaneCell{static_cast<std::int16_t>(fixtures::step({50, 1}, 7).x), 0, 9}));
    EXPECT_EQ(town->net.map.cell_sprite(r.pos.x, 0, 9), kPlaneSprite);
    const transport::MapLayers map = town->net.map;
    tick(*town, 11);
    EXPECT_EQ(r.phase, phase::away) << c.size_class << " / " << c.record;
    EXPECT_EQ(r.counter, c.counter) << c.size_class << " / " << c.record;
    EXPECT_EQ(r.pos.y, -1);
    EXPECT_EQ(r.pos.level, 10);
    // The piece drawn in row 0 stays.
    EXPECT_TRUE(town->net.map == map);
  }
}

TEST(PlanesTick, ColumnBeyondTheMapIsNeverDrawn) {
  auto town = airport_town(2);
  auto& r = town->state.planes.records[0];
  // Climbing in direction 6 (one column to the right): column 128 still counts as on the map.
  r = flying(phase::climbing, PlaneCell{126, 50, 7});
  r.dir = 6;
  town->state.planes.countdown = 1;
  tick(*town, 1);
  EXPECT_EQ(town->net.map.cell_sprite(127, 50, 8), kPlaneSprite);
  tick(*town, 11);
  EXPECT_EQ(r.phase, phase::climbing);
  EXPECT_EQ(r.pos, (PlaneCell{128, 50, 9}));
  EXPECT_EQ(town->net.map.cell_sprite(127, 50, 8), transport::kNoSprite);
  // Nothing lands in the next row's first cell, which the linear index of column 128 would name.
  EXPECT_EQ(town->net.map.cell_sprite(0, 51, 9), transport::kNoSprite);
  tick(*town, 11);
  EXPECT_EQ(r.phase, phase::away);
}

TEST(PlanesTick, BlockedApproachLaneMakesThePlaneWait) {
  for (const int d : {3, 7}) {
    auto town = airport_town(2);
    planes_place(town->city, town->state, kAnchor.x, kAnchor.y);
    const Cell home = home_of(kAnchor);
    // Six free cells, then the lane climbs a level per cell: the eighth cell is checked at level 4.
    const Cell block = walk(home, d, 8);
    town->sprite(block.x, block.y, 4, fixtures::city_sprite::kTower);
    auto& r = town->state.planes.records[0];
    town->state.planes.countdown = 1;
    tick(*town, 1);
    EXPECT_EQ(r.phase, phase::away) << d;
    EXPECT_EQ(r.counter, 100) << d;

    // Without the block the plane comes in at its entry.
    town->sprite(block.x, block.y, 4, transport::kNoSprite);
    r.counter = 0;
    r.steps = 9;
    tick(*town, 11);
    EXPECT_EQ(r.phase, r.approach) << d;
    EXPECT_EQ(r.pos, r.entry) << d;
    EXPECT_EQ(r.steps, 0) << d;
  }
}

TEST(PlanesTick, PlanesBelowTheLastRowAreDrawnHigherUp) {
  auto town = airport_town(2);
  auto& r = town->state.planes.records[0];
  r = flying(phase::approaching, PlaneCell{60, 131, 10});
  town->state.planes.countdown = 1;
  tick(*town, 1);
  // Row 130 at level 10 is shown four rows and two levels up.
  const Cell n = fixtures::step({60, 131}, 7);
  ASSERT_EQ(cell_of(r.pos), n);
  EXPECT_EQ(town->net.map.cell_sprite(n.x, 128 - 2, 10 - 2), kPlaneSprite);
  tick(*town, 11);
  // Erased there, drawn one row further up (row 129 shows in row 127 at level 9).
  EXPECT_EQ(town->net.map.cell_sprite(n.x, 126, 8), transport::kNoSprite);
  EXPECT_EQ(town->net.map.cell_sprite(r.pos.x, 127, 9), kPlaneSprite);
}

TEST(PlanesRemove, NoAirportLeavesTwoInactiveRecordsAndSparesWhatWasBuiltSince) {
  auto town = airport_town(2);
  town->net.rules.tweak.more_airports = true;
  planes_place(town->city, town->state, kAnchor.x, kAnchor.y);
  town->city.state.stats.airport = 2;
  planes_place(town->city, town->state, kAnchorB.x, kAnchorB.y);
  ASSERT_EQ(town->state.planes.records.size(), 4u);
  tick(*town, 400);  // all four are on their way in and drawn
  std::vector<PlaneCell> drawn;
  for (const PlaneRecord& r : town->state.planes.records) {
    ASSERT_EQ(r.phase, phase::approaching);
    ASSERT_EQ(town->net.map.cell_sprite(r.pos.x, r.pos.y, r.pos.level), kPlaneSprite);
    drawn.push_back(r.pos);
  }

  town->city.state.stats.airport = 0;
  for (int t = 0; t < 30; ++t) {
    tick(*town, 1);
    const auto& records = town->state.planes.records;
    ASSERT_EQ(records.size(), 2u);
    for (const PlaneRecord& r : records) EXPECT_EQ(r.active, 0);
    EXPECT_LE(town->state.planes.last, 1);
    if (t == 0) {
      for (const PlaneCell& p : drawn) EXPECT_EQ(town->net.map.cell_sprite(p.x, p.y, p.level), transport::kNoSprite);
      // Something built on a plane's last cell afterwards is left alone by the later ticks.
      town->sprite(drawn[0].x, drawn[0].y, drawn[0].level, fixtures::city_sprite::kTower);
    }
  }
  EXPECT_EQ(town->net.map.cell_sprite(drawn[0].x, drawn[0].y, drawn[0].level), fixtures::city_sprite::kTower);
}

TEST(PlanesRemoveAirport, RemovesOnlyTheMatchingPair) {
  auto town = airport_town(2);
  town->net.rules.tweak.more_airports = true;
  planes_place(town->city, town->state, kAnchor.x, kAnchor.y);
  town->city.state.stats.airport = 2;
  planes_place(town->city, town->state, kAnchorB.x, kAnchorB.y);
  tick(*town, 400);
  const std::vector<PlaneRecord> before = town->state.planes.records;
  for (const PlaneRecord& r : before)
    ASSERT_EQ(town->net.map.cell_sprite(r.pos.x, r.pos.y, r.pos.level), kPlaneSprite);

  vlk::testing::LogCapture log;
  EXPECT_TRUE(planes_remove_airport(town->city, town->state, kAnchor.x, kAnchor.y));
  const auto& records = town->state.planes.records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], before[2]);
  EXPECT_EQ(records[1], before[3]);
  EXPECT_LT(town->state.planes.last, 2);
  for (std::size_t i = 0; i < 4; ++i) {
    const PlaneCell& p = before[i].pos;
    EXPECT_EQ(town->net.map.cell_sprite(p.x, p.y, p.level), i < 2 ? transport::kNoSprite : kPlaneSprite) << i;
  }
  EXPECT_TRUE(saw(log, fmt::format("airport at ({}, {}) removed: plane records 0 / 1 erased, 2 left", kAnchor.x,
                                   kAnchor.y)));

  // The last pair goes too; the list keeps two records.
  EXPECT_TRUE(planes_remove_airport(town->city, town->state, kAnchorB.x, kAnchorB.y));
  EXPECT_EQ(town->state.planes.records.size(), 2u);
  EXPECT_EQ(town->state.planes.records[0], PlaneRecord{});
}

TEST(PlanesRemoveAirport, WithoutMatchingPairReturnsFalseAndChangesNothing) {
  auto town = airport_town(2);
  planes_place(town->city, town->state, kAnchor.x, kAnchor.y);
  tick(*town, 2000);
  const GameState state = town->state;
  const transport::MapLayers map = town->net.map;
  vlk::testing::LogCapture log;
  EXPECT_FALSE(planes_remove_airport(town->city, town->state, kAnchorB.x, kAnchorB.y));
  // Only the first plane of a pair counts: an anchor whose first parking cell is the second
  // plane's finds no pair.
  const Cell shifted = fixtures::step(kAnchor, 5);
  ASSERT_EQ(home_of(shifted), home_cell(town->state.planes.records[1]));
  EXPECT_FALSE(planes_remove_airport(town->city, town->state, shifted.x, shifted.y));
  EXPECT_TRUE(town->state == state);
  EXPECT_TRUE(town->net.map == map);
  const Cell home = home_of(kAnchorB);
  EXPECT_TRUE(saw(log, fmt::format("airport at ({}, {}) removed: no plane pair parks at ({}, {})", kAnchorB.x,
                                   kAnchorB.y, home.x, home.y)));
}

TEST(PlanesTick, DamagedRecordsNeverThrowAndStayInTheList) {
  const std::size_t sizes[] = {0, 1, 3, 7, 600};
  std::uint32_t seed = 1;
  for (const std::size_t n : sizes) {
    for (const std::int16_t last : {std::int16_t{-5}, std::int16_t{0}, std::int16_t{9999}}) {
      auto town = airport_town(3);
      auto& planes = town->state.planes;
      const auto bytes = fixtures::random_bytes(n * sizeof(PlaneRecord) + 2, seed++);
      planes.records.assign(n, PlaneRecord{});
      for (std::size_t i = 0; i < n; ++i) {
        PlaneRecord& r = planes.records[i];
        std::memcpy(&r, bytes.data() + i * sizeof(PlaneRecord), sizeof(PlaneRecord));
        // Half of them in a real phase with small values, so that they move about.
        if (i % 2 == 0) {
          r.active = 1;
          r.phase = static_cast<std::int16_t>(1 + i % 6);
          r.counter = static_cast<std::int16_t>(r.counter & 15);
          r.steps = static_cast<std::int16_t>(r.steps & 1);
        }
      }
      std::memcpy(&planes.countdown, bytes.data() + n * sizeof(PlaneRecord), sizeof planes.countdown);
      planes.last = last;
      EXPECT_NO_THROW(tick(*town, 3000)) << n;
      EXPECT_EQ(planes.records.size(), n) << n;
      EXPECT_NO_THROW(planes_place(town->city, town->state, 0, 0)) << n;
      EXPECT_NO_THROW(planes_place(town->city, town->state, 127, 127)) << n;
      EXPECT_NO_THROW(planes_remove_airport(town->city, town->state, 0, 0)) << n;
      EXPECT_NO_THROW(tick(*town, 300)) << n;
      town->city.state.stats.airport = 0;
      EXPECT_NO_THROW(tick(*town, 2)) << n;
      EXPECT_EQ(planes.records.size(), 2u);
      EXPECT_GE(planes.last, -5);
      EXPECT_LE(planes.last, 1);
    }
  }
}

}  // namespace
}  // namespace vlk::sim::city
