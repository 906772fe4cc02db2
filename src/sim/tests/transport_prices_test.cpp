/*
 * Checks construction prices from single formulas up to whole areas of the map. Drag, slope and
 * project prices depend on their arguments and the rule parameters alone and are compared with
 * hand-worked numbers, then with the output of a Python script over a large grid of inputs. Land
 * and station prices read the Network, so those tests first write map, city block or station
 * bytes. Many amounts are divided by money_divisor, and the integer rounding and 16-bit wrapping
 * are part of the expected results.
 */
#include <vlk/sim/transport/prices.hpp>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vlk/sim/city/land.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "scripted_hooks.hpp"

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;

// A map without stations or vehicles, so that each test sets the bytes its price depends on.
Network blank() { return fx::make_network(world::fixtures::blank_map_files(), fx::Records{}); }

// View level at which cell_free accepts bare cells; a low level such as 2 needs a ground sprite
// first.
constexpr int kFullView = 12;

// The amount is shown x built / visited: 1000 x 3 / 4 = 750. With no visited cell it is 0 rather
// than a division by zero.
TEST(DragBooking, BooksTheShareOfBuiltCells) {
  EXPECT_EQ(drag_booking(1000, 3, 4), 750);
  EXPECT_EQ(drag_booking(1000, 0, 4), 0);
  EXPECT_EQ(drag_booking(1000, 3, 0), 0);
  // 2000000000 x 3 is 6000000000, beyond 32 bits, though the quotient fits again.
  EXPECT_EQ(drag_booking(2000000000, 3, 4), 1500000000);  // no overflow in the product

  GameState state;
  GameState expected = state;
  book_drag(state, TrackTool::bridge_road, 1000, 3, 4);
  economy::book_expense(expected, Category::buses, 750);
  EXPECT_EQ(state, expected);

  // More cells built than visited is inconsistent input: it is logged and nothing is booked.
  vlk::testing::LogCapture log;
  const GameState before = state;
  book_drag(state, TrackTool::rail, 1000, 1, 0);
  EXPECT_EQ(state, before);
  EXPECT_TRUE(fx::saw(log, "book_drag: visited 0 < 1 (built 1, shown 1000)"));
}

// Bridges and tunnels follow the vehicle that uses them, and monorail shares the rail category.
TEST(TrackCategory, RoadToolsBookOnBuses) {
  EXPECT_EQ(track_category(TrackTool::road), Category::buses);
  EXPECT_EQ(track_category(TrackTool::tunnel_road), Category::buses);
  EXPECT_EQ(track_category(TrackTool::bridge_road), Category::buses);
  EXPECT_EQ(track_category(TrackTool::monorail), Category::trains);
  EXPECT_EQ(track_category(TrackTool::bridge_rail), Category::trains);
}

TEST(SlopePrice, FollowsTheLevelAndDividesOnRemoval) {
  const RuleParams params;
  const std::int32_t md = money_divisor(params);
  // Pairs of level and undivided price: the price falls to 40000 at levels 3 and 4 and doubles to
  // 80000 at level 5.
  const std::pair<int, std::int32_t> cases[] = {{0, 360000}, {1, 240000}, {2, 120000}, {3, 40000}, {4, 40000}, {5, 80000}};
  for (const auto& [level, base] : cases) {
    EXPECT_EQ(slope_price(level, false, params), base / md) << level;
    EXPECT_EQ(slope_price(level, true, params), base / params.remove_divisor / md) << level;
  }
  // For a removal the amount comes back as given; for a build it is divided by money_divisor.
  EXPECT_EQ(slope_afford_amount(40000, true, params), 40000);
  EXPECT_EQ(slope_afford_amount(40000, false, params), 40000 / md);
}

// Land stays at 40 in both directions because only the cost part goes through remove_divisor;
// shown() is the sum of the two parts.
TEST(DragPrice, RemovingDividesOnlyTheCost) {
  const RuleParams params;
  const DragPrice build = drag_price(TrackTool::rail, false, 10, 40, 3, false, false, params);
  const DragPrice remove = drag_price(TrackTool::rail, true, 10, 40, 3, false, false, params);
  EXPECT_EQ(build.land, 40);
  EXPECT_EQ(remove.land, 40);
  EXPECT_EQ(remove.cost, build.cost / params.remove_divisor);
  EXPECT_EQ(build.shown(), build.cost + 40);
}

TEST(DragPrice, LongBridgesWrapThrough16BitsWithoutTheFix) {
  RuleParams params;
  // With this factor a bridge of 200 steps exceeds 32767, the largest value 16 bits can hold.
  params.bridge_step_factor = 200;
  const std::int32_t md = money_divisor(params);
  // 200 x 200 = 40000 is cut to -25536 before the level factor.
  EXPECT_EQ(drag_price(TrackTool::bridge_rail, false, 200, 0, 3, false, false, params).cost, -25536 * 1000 / md);
  // The second flag before params keeps the full width, so 40000 survives; level 3 applies no
  // further factor.
  EXPECT_EQ(drag_price(TrackTool::bridge_rail, false, 200, 0, 3, false, true, params).cost, 40000 * 1000 / md);
  // At level 5 the cut value doubles and is cut again: -51072 -> 14464.
  EXPECT_EQ(drag_price(TrackTool::bridge_rail, false, 200, 0, 5, false, false, params).cost, 14464 * 1000 / md);
}

TEST(DragPrice, EvenTunnelsAreFreeAndMonorailPaysItsFixedValue) {
  const RuleParams params;
  const std::int32_t md = money_divisor(params);
  // An even tunnel drops the land part too, although 9 steps and land of 30 are passed in.
  EXPECT_EQ(drag_price(TrackTool::tunnel_rail, false, 9, 30, 1, true, false, params), (DragPrice{0, 0}));
  // Steps of 1, 4 and 10 at levels 0, 3 and 9 give one and the same cost, so neither length nor
  // level enters the monorail price.
  for (int level : {0, 3, 9}) {
    const DragPrice p = drag_price(TrackTool::monorail, false, 1 + level, 30, level, true, false, params);
    EXPECT_EQ(p.cost, params.monorail_drag_value * 1000 / md);
    EXPECT_EQ(p.land, 0);
  }
}

TEST(SuperProjectCost, Line3TurnsNegativePast32767WithoutTheFix) {
  const ProjectCost cut = super_project_cost(0, 10, 32000, 10, false, Currency::dm);
  EXPECT_EQ(cut.lines[3], static_cast<std::int16_t>(32900 - 65536));
  const ProjectCost wide = super_project_cost(0, 10, 32000, 10, true, Currency::dm);
  EXPECT_EQ(wide.lines[0], 32010);
  EXPECT_EQ(wide.lines[1], 150);
  EXPECT_EQ(wide.lines[2], 800);
  EXPECT_EQ(wide.lines[4], 15 + 80 + 3290);
  EXPECT_EQ(wide.total, (32010 + 150 + 800 + 32900 + 3385) * currency_rules(Currency::dm).project_multiplier[0]);
  EXPECT_LT(cut.total, wide.total);
}

// Runs the transcription with the given parameters and compares every line of its output.
void compare_with_transcription(const RuleParams& params) {
  // The currency selects the two project multipliers handed to the script, so both sides must be
  // given the same one.
  const Currency currency = static_cast<Currency>(params.currency);
  const auto& mult = currency_rules(currency).project_multiplier;
  // The script takes its arguments by position; a change of order here has to be made there as
  // well.
  const std::string command =
      fmt::format("python3 '{}/construction_prices.py' {} {} {} {} {} {} {} {}", VLK_SIM_TRANSCRIPTIONS,
                  params.tunnel_step_factor, params.tunnel_value_factor, params.bridge_step_factor,
                  params.monorail_drag_value, params.remove_divisor, money_divisor(params), mult[0], mult[1]);
  // The pointer closes the pipe on every way out, including the early return of a failed ASSERT.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // popen starts a shell, so this passes even if the script cannot run; the counts at the end
  // catch that case.
  ASSERT_TRUE(pipe) << command;
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  std::istringstream lines(out);
  std::string line;
  int drags = 0;
  int projects = 0;
  // The first word of a line names its kind and the integers after it are the inputs, then the
  // expected results. Lines with another first word are passed over.
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "drag") {
      int tool, remove, steps, land, level, even, wide, cost, land_out;
      in >> tool >> remove >> steps >> land >> level >> even >> wide >> cost >> land_out;
      const DragPrice p = drag_price(static_cast<TrackTool>(tool), remove != 0, steps, land, level, even != 0, wide != 0,
                                     params);
      // ASSERT stops at the first mismatch and prints the input line, which avoids thousands of
      // repeated failures.
      ASSERT_EQ(p, (DragPrice{cost, land_out})) << line;
      ++drags;
    } else if (what == "project") {
      int project, n, land, terrain, wide;
      in >> project >> n >> land >> terrain >> wide;
      ProjectCost expected;
      for (auto& l : expected.lines) {
        int v;
        in >> v;
        // Narrowed to 16 bits, so a script value of 32900 is compared as -32636.
        l = static_cast<std::int16_t>(v);
      }
      in >> expected.total;
      ASSERT_EQ(super_project_cost(project, n, land, terrain, wide != 0, currency), expected) << line;
      ++projects;
    }
  }
  // Without these counts, empty or truncated output would pass as a match.
  EXPECT_EQ(drags, 8064);
  EXPECT_EQ(projects, 400);
}

TEST(ConstructionPrices, MatchThePythonTranscription) {
  // Skips the test instead of failing it where python3 or its ctypes module cannot be used.
  if (std::system("python3 -c 'import ctypes' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
  RuleParams params;
  compare_with_transcription(params);
  // The second run moves the factors, the divisor and the currency off their defaults, so a
  // constant hard-coded on one side would show. A divisor of 3 also leaves remainders, so rounding
  // is compared.
  params.bridge_step_factor = 200;
  params.tunnel_step_factor = 300;
  params.tunnel_value_factor = 90;
  params.remove_divisor = 3;
  params.currency = static_cast<std::int32_t>(Currency::usd);
  compare_with_transcription(params);
}

// cell_free returns 0 for a blocked area, otherwise 1 plus the class price of each cell. The 1
// keeps a free area apart from a blocked one even when it has no cells; a 2 x 2 area with class
// price 1 gives 5.
TEST(CellFree, SumsLandClassesOfAFreeArea) {
  Network net = blank();
  EXPECT_EQ(cell_free(net, 20, 20, 0, 0, 3, 0, kFullView), 1);
  EXPECT_EQ(cell_free(net, 20, 20, 0, 3, -1, 0, kFullView), 1);
  EXPECT_EQ(cell_free(net, 20, 20, 0, 2, 2, 0, kFullView), 1 + 4 * land_class_price(net, 20, 20));
  // The two flags contradict each other, so no cell can satisfy both.
  EXPECT_EQ(cell_free(net, 20, 20, 0, 1, 1, kFreeNoTrack | kFreeNeedTrack, kFullView), 0);
  // Empty sky at a low view level is not buildable ground.
  EXPECT_EQ(cell_free(net, 20, 20, 0, 1, 1, 0, 2), 0);
  ASSERT_TRUE(net.map.set_cell_sprite(20, 20, 0, 1));
  EXPECT_GT(cell_free(net, 20, 20, 0, 1, 1, 0, 2), 0);
  // Track: flags 1 wants none, flags 4 wants some.
  ASSERT_TRUE(net.map.set_track_sprite(20, 20, 0, fx::sprite::kRail));
  EXPECT_EQ(cell_free(net, 20, 20, 0, 1, 1, kFreeNoTrack, 2), 0);
  EXPECT_GT(cell_free(net, 20, 20, 0, 1, 1, kFreeNeedTrack, 2), 0);
  EXPECT_EQ(cell_free(net, 21, 20, 0, 1, 1, kFreeNeedTrack, kFullView), 0);
  // A house, and cells off the map.
  ASSERT_TRUE(net.map.set_cell_sprite(24, 20, 0, fx::cell::kHouse));
  EXPECT_EQ(cell_free(net, 24, 20, 0, 1, 1, 0, kFullView), 0);
  EXPECT_EQ(cell_free(net, 127, 21, 0, 2, 1, 0, kFullView), 0);  // the second cell, down and to the right, is off
}

// The high half of the MA byte holds the storeys. Two of them still block level 3 and leave level
// 4 open, unless the caller asks for ground only.
TEST(CellFree, StoreysOfABuildingReachUp) {
  Network net = blank();
  ASSERT_TRUE(net.map.set_cell_sprite(30, 30, 0, 155));
  net.map.ma[MapLayers::index(30, 30)] = 2 << 4;  // two storeys
  EXPECT_EQ(cell_free(net, 30, 30, 3, 1, 1, 0, kFullView), 0);
  EXPECT_GT(cell_free(net, 30, 30, 4, 1, 1, 0, kFullView), 0);
  EXPECT_EQ(cell_free(net, 30, 30, 4, 1, 1, kFreeGroundOnly, kFullView), 0);
}

TEST(LandClassPrice, ReadsTheCityBlockAndTheLandClass) {
  Network net = blank();
  EXPECT_EQ(land_class_price(net, 20, 20), 1);
  // City data is kept in blocks of 8 x 8 cells, 16 blocks to a row: cell (20, 20) falls in block 2
  // x 16 + 2 = 34.
  const std::size_t k = (20 / 8) * 16 + 20 / 8;
  net.city.a[k] = 0x3F;  // 2 x 15 + 3
  net.city.b[k] = 0x21;  // 3 x 1 + 2
  net.map.mr[MapLayers::index(20, 20)] |= 2u << 10;  // land class 2: + 18
  // The sum is 56, and 56 / 16 + 1 = 4 after rounding down. With both bytes full it is 123, which
  // gives 8.
  EXPECT_EQ(land_class_price(net, 20, 20), (30 + 3 + 3 + 2 + 18) / 16 + 1);
  net.city.a[k] = 0xFF;
  net.city.b[k] = 0xFF;
  EXPECT_EQ(land_class_price(net, 20, 20), (30 + 18 + 15 + 45 + 15) / 16 + 1);
}

TEST(LandPrice, IsTheCityLandPriceOfRowsInDirection3AndCellsInDirection5) {
  Network net = blank();
  net.map.db[0] = 1;  // every cell bought land (sprite 1) at level 0: no price
  // The only priced cell is the first one of the second row, so a row count of one (a = 0) misses
  // it however long the row is, and any larger area counts it once.
  const Cell priced = fx::step({20, 20}, 3);
  ASSERT_TRUE(net.map.set_cell_sprite(priced.x, priced.y, 0, 2));
  const std::int32_t one = 100 * land_class_price(net, priced.x, priced.y);
  struct Case {
    int a;
    int b;
    std::int32_t price;
  };
  // a + 1 rows stepping in direction 3, b + 1 cells along direction 5 in each.
  for (const Case& c : {Case{0, 0, 0}, Case{0, 4, 0}, Case{1, 0, one}, Case{4, 1, one}}) {
    EXPECT_EQ(land_price(net, 20, 20, c.a, c.b), c.price) << c.a << " " << c.b;
    // The transport price must agree with the city's own function, also for a cell off the map
    // below.
    EXPECT_EQ(land_price(net, 20, 20, c.a, c.b), city::land_price(net, 20, 20, c.a, c.b));
  }
  EXPECT_EQ(land_class_price(net, -1, -1), city::price_class(net, -1, -1));
}

// Record 3 is deliberately left unused: the gap between stations 2 and 4 is what ends the ranking
// further down.
TEST(StationPrices, StagesAndRank) {
  fx::Records rec;
  rec.station(0, {40, 40}, 0, 3, 0);
  rec.station(1, {60, 40}, 0, 3, 53);
  rec.station(2, {80, 40}, 0, 3, 53);
  rec.as[2 * kStationStride + 3] |= 0x40;  // large station
  rec.station(4, {80, 60}, 0, 3, 1);
  Network net = fx::make_network(world::fixtures::blank_map_files(), rec);
  // The price is 400000, or 800000 for a large station, plus the 100 passed in; 0 means that the
  // station cannot be expanded or does not exist.
  EXPECT_EQ(station_expand_price(net, 0, 100), 400100);
  EXPECT_EQ(station_expand_price(net, 1, 100), 0);       // word 53: grown once
  EXPECT_EQ(station_expand_price(net, 2, 100), 800100);  // large stations grow on
  EXPECT_EQ(station_expand_price(net, 99, 100), 0);
  net.stations.set_byte(0, 59, 0x10);
  EXPECT_EQ(station_expand_price(net, 0, 100), 0);
  // Under the larger country-station tweak only word 1 grows.
  net.rules.tweak.larger_country_station = true;
  EXPECT_TRUE(country_station_rule(net, 4));
  EXPECT_FALSE(country_station_rule(net, 2));
  EXPECT_EQ(station_expand_price(net, 4, 0), 400000);
  EXPECT_EQ(station_expand_price(net, 1, 0), 0);

  EXPECT_EQ(station_reduce_price(net, 0), 0);  // no extension built (byte 58 without 0x0C)
  EXPECT_EQ(station_reduce_price(net, 1), 400000 / net.rules.params.remove_divisor);
  EXPECT_EQ(station_reduce_price(net, 2), 800000 / net.rules.params.remove_divisor);

  // Rank counts better stations up to the first record not in use (record 3).
  net.stations.set_stat(0, 8, 500);
  // Read as signed 16 bits, 40000 would be -25536 and fall behind station 2, whose rank would then
  // be 2 instead of 3.
  net.stations.set_stat(1, 8, 40000);  // unsigned comparison
  net.stations.set_stat(2, 8, 100);
  net.stations.set_stat(4, 8, 60000);
  EXPECT_EQ(station_rank(net, 2), 3);
  // Station 4 has the higher value of 60000 but lies behind the gap, so station 1 still ranks
  // first.
  EXPECT_EQ(station_rank(net, 1), 1);

  const RuleParams params;
  const std::int32_t md = money_divisor(params);
  EXPECT_EQ(station_build_price(30, 5000, false, params), 30 * 1000 / md + 5000 / md);
  // The removal price leaves out the second argument, 5000, entirely and divides only the first
  // part.
  EXPECT_EQ(station_build_price(30, 5000, true, params), 30 * 1000 / md / params.remove_divisor);
}

// Without hooks the price passes through unchanged. With one, the hook receives 900 as the value
// and the tool arguments separately, the flag as 1.
TEST(FilteredPrice, ModsReplaceThePriceWithTheToolArguments) {
  Network net = blank();
  const GameState state;
  EXPECT_EQ(filtered_price(net, state, 21, 4, 2, true, 900), 900);
  vlk::sim::testing::ScriptedHooks hooks;
  hooks.answer(HookId::construction_price, [](std::int64_t v, std::span<const std::int64_t>) { return v * 2; });
  // The network holds only a pointer, so the hooks object must outlive the price calls made
  // through it.
  net.rules.hooks = &hooks;
  EXPECT_EQ(filtered_price(net, state, 21, 4, 2, true, 900), 1800);
  EXPECT_EQ(hooks.last_args, (std::vector<std::int64_t>{21, 4, 2, 1}));
}

}  // namespace
}  // namespace vlk::sim::transport
