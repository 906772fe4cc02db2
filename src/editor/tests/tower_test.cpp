#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/tower.hpp>
#include <vlk/sim/city_fixtures.hpp>

namespace vlk::editor {
namespace {

namespace fx = sim::fixtures;
using sim::city::Subsidiaries;
using sim::transport::MapLayers;

constexpr unsigned kStoreysWords = 3762;  // tower table storeys: word per id
constexpr unsigned kHeightBytes = 510;    // height bytes: 510 + 9 k

// A town on flat ground at `ground`, every cell open land there.
std::unique_ptr<fx::Town> town(int ground = 3) {
  auto t = std::make_unique<fx::Town>(fx::flat_map_files(ground));
  return t;
}

Stack stack_of(const fx::Town& t, int x, int y) { return cell_stack(t.net.map, x, y); }

void put_stack(fx::Town& t, int x, int y, std::vector<std::pair<int, std::uint8_t>> levels) {
  Stack stack = stack_of(t, x, y);
  for (const auto& [level, sprite] : levels) stack[static_cast<std::size_t>(level)] = sprite;
  ASSERT_TRUE(set_cell_stack(t.net.map, x, y, stack));
}

std::uint8_t ma_of(const fx::Town& t, int x, int y) { return t.net.map.ma[MapLayers::index(x, y)]; }

void fill_subsidiaries(Subsidiaries& subs, unsigned entries = 512) {
  for (unsigned i = 0; i < entries; ++i)
    ASSERT_GE(subs.alloc(5, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(64 + i / 128)), 0);
}

TEST(Towers, MaBytesRoundTrip) {
  for (unsigned m = 0; m < 256; ++m) {
    const auto byte = static_cast<std::uint8_t>(m);
    EXPECT_EQ(tower_ma(tower_state(byte)), byte) << m;
  }
  EXPECT_EQ(tower_state(0xB9), (TowerState{1, 3, true, true}));
  EXPECT_EQ(tower_ma(TowerState{7, 7, false, false}), 0x77);
  EXPECT_EQ(tower_category(0x96), 12);
  EXPECT_EQ(tower_category(0x97), 13);
  EXPECT_EQ(tower_category(0x98), 18);
  EXPECT_EQ(tower_category(0x9D), 19);
  EXPECT_EQ(tower_category(0xA2), 20);
  EXPECT_LT(tower_category(0xA7), 0);
  EXPECT_EQ(tower_category(0x95), -1);
}

TEST(Towers, StoreyRangesBySpriteAndStrictness) {
  auto t = town();
  sim::city::CityTables& tables = t->city.tables;
  tables.set_u16(kStoreysWords + 2 * 0x96, 0);
  tables.set_u16(kStoreysWords + 2 * 0x97, 9);
  tables.set_u8(kHeightBytes, 6);          // the height base of 0x98 ...
  tables.set_u8(kHeightBytes + 18, 3);     // ... and its height limit
  tables.set_u8(kHeightBytes + 36, 7);     // the height limit of 0x9A (its base is 3)
  tables.set_u8(kHeightBytes + 90, 2);     // the height limit of 0xA0: no base counts for it
  tables.set_u8(kHeightBytes + 99, 0);     // 0xA1: no limit
  ASSERT_EQ(tables.tower_flag(0x98), 6);
  struct Case {
    int sprite;
    Strictness strictness;
    TowerStoreys storeys;
  };
  const std::vector<Case> cases = {
      {0x96, Strictness::game_rules, {5, 5, true}},  {0x96, Strictness::format_only, {5, 5, true}},
      {0x97, Strictness::game_rules, {3, 3, true}},  {0x98, Strictness::game_rules, {1, 6, false}},
      {0x9A, Strictness::game_rules, {1, 7, false}}, {0xA0, Strictness::game_rules, {1, 2, false}},
      {0xA1, Strictness::game_rules, {1, 8, false}}, {0xA0, Strictness::format_only, {1, 8, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tower_storeys(t->city, c.sprite, c.strictness), c.storeys) << c.sprite << " " << strictness_name(c.strictness);
  tables.set_u16(kStoreysWords + 2 * 0x96, 6);
  EXPECT_EQ(tower_storeys(t->city, 0x96, Strictness::game_rules), (TowerStoreys{6, 6, true}));
  sim::city::City detached = t->city;
  detached.net = nullptr;
  EXPECT_EQ(tower_storeys(detached, 0xA0, Strictness::game_rules), (TowerStoreys{1, 8, false}));

  tables.set_u16(kStoreysWords + 2 * 0x96, 0);
  EXPECT_EQ(clamp_tower(t->city, SetTower{1, 2, 0x96, 0, 7, 0, 1}, Strictness::game_rules),
            (SetTower{1, 2, 0x96, 4, 4, 0, 1}));
  EXPECT_EQ(clamp_tower(t->city, SetTower{1, 2, 0xA0, 5, 6, 1, 0}, Strictness::game_rules),
            (SetTower{1, 2, 0xA0, 1, 1, 1, 0}));
  EXPECT_EQ(clamp_tower(t->city, SetTower{1, 2, 0xA0, 5, 3, 1, 0}, Strictness::format_only),
            (SetTower{1, 2, 0xA0, 3, 3, 1, 0}));
  EXPECT_EQ(clamp_tower(t->city, SetTower{1, 2, 0xA0, -2, -1, 1, 0}, Strictness::format_only),
            (SetTower{1, 2, 0xA0, 0, 0, 1, 0}));
}

TEST(Towers, RefusalsLeaveMapAndTableByteIdentical) {
  struct Case {
    int ground;
    std::function<void(fx::Town&)> setup;
    SetTower command;
    Refusal refusal;
    std::string message;
  };
  const auto none = [](fx::Town&) {};
  const auto fields = [](const SetTower& c, std::string_view reason) {
    return fmt::format("set_tower ({}, {}) sprite {:#04x} built {} target {} growing {} protect {}: {}", c.x, c.y,
                       c.sprite, c.built, c.target, c.growing, c.protect, reason);
  };
  std::vector<Case> cases = {
      {3, none, {200, 5, 0x98, 0, 0, 1, 0}, Refusal::invalid_argument, "outside the map"},
      {3, none, {5, 5, 0x95, 0, 0, 1, 0}, Refusal::invalid_argument, "sprite outside 0x96..0xA7"},
      {3, none, {5, 5, 0xA3, 0, 0, 1, 0}, Refusal::invalid_argument,
       "sprites 0xA2..0xA6 cover extra cells: use the building tool"},
      {3, none, {5, 5, 0x98, 0, 8, 1, 0}, Refusal::invalid_argument,
       "built and target are 0..7, growing and protect 0 or 1"},
      {3, none, {5, 5, 0x98, 0, 0, 2, 0}, Refusal::invalid_argument,
       "built and target are 0..7, growing and protect 0 or 1"},
      {3, none, {5, 5, 0x98, 3, 2, 1, 0}, Refusal::invalid_argument,
       "built exceeds the target (rule B-TOWER-GROWTH: the hourly scan would never grow it)"},
      {3, none, {5, 5, 0xA7, 0, 0, 1, 1}, Refusal::invalid_argument,
       "this sprite has no subsidiary category, so it cannot be protected"},
      {10, none, {5, 5, 0x98, 2, 4, 1, 0}, Refusal::invalid_argument, "the roof would reach level 15 (max 15)"},
  };
  for (Case& c : cases) c.message = fields(c.command, c.message);
  cases.push_back({3, [](fx::Town& t) { t.track(5, 5, 5, 0x41); }, {5, 5, 0x98, 0, 0, 1, 0}, Refusal::occupied,
                   "set_tower (5, 5): the cell has track level 5"});
  cases.push_back({3, [](fx::Town& t) { put_stack(t, 5, 5, {{3, 0xB8}}); }, {5, 5, 0x98, 0, 0, 1, 0},
                   Refusal::occupied, "set_tower (5, 5): sprite 0xb8 at level 3 is in the way"});
  cases.push_back({3, [](fx::Town& t) { put_stack(t, 5, 5, {{7, 0x20}}); }, {5, 5, 0x98, 0, 0, 1, 0},
                   Refusal::occupied, "set_tower (5, 5): sprite 0x20 at level 7 is in the way"});
  cases.push_back({3, [](fx::Town& t) { fill_subsidiaries(t.city.state.subs); }, {5, 5, 0x98, 0, 0, 1, 1},
                   Refusal::table_full, "set_tower (5, 5): the subsidiary table is full (512 of 512)"});
  for (const Case& c : cases) {
    auto t = town(c.ground);
    c.setup(*t);
    const MapLayers map = t->net.map;
    const Subsidiaries subs = t->city.state.subs;
    const Result result = detail::run_tower(c.command, t->city);
    EXPECT_EQ(result.refusal, c.refusal) << c.message;
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(t->net.map == map) << c.message;
    EXPECT_TRUE(t->city.state.subs == subs) << c.message;
  }

  // A full cell catalogue: the stack cannot be stored, nothing else changes either.
  auto t = town();
  ASSERT_GE(t->city.state.subs.alloc(19, 5, 5), 0);
  for (unsigned n = 1; catalogue_usage(t->net.map).db_used < kUsableStacks; ++n) {
    ASSERT_LT(n, 600u);
    put_stack(*t, static_cast<int>(n % 128), 100 + static_cast<int>(n / 128),
              {{4, static_cast<std::uint8_t>(n & 0xFF)}, {5, static_cast<std::uint8_t>(n >> 8)}});
  }
  const MapLayers map = t->net.map;
  const Subsidiaries subs = t->city.state.subs;
  const Result full = detail::run_tower(SetTower{5, 5, 0x98, 0, 0, 1, 1}, t->city);
  EXPECT_EQ(full.refusal, Refusal::catalogue_full);
  EXPECT_EQ(full.message, catalogue_full_message(map, "set_tower (5, 5)"));
  EXPECT_TRUE(t->net.map == map);
  EXPECT_TRUE(t->city.state.subs == subs);
}

TEST(Towers, SetBuildsOverGroundAndKeepsEntriesRight) {
  // Field, open land, houses and apartments are built over.
  for (const std::uint8_t ground : {std::uint8_t{0xB3}, std::uint8_t{0x00}, std::uint8_t{0xBD}, std::uint8_t{0xBC}}) {
    auto t = town();
    put_stack(*t, 5, 5, {{3, ground}});
    ASSERT_TRUE(detail::run_tower(SetTower{5, 5, 0x98, 1, 2, 1, 0}, t->city).ok()) << int{ground};
    EXPECT_EQ(stack_of(*t, 5, 5)[3], 0x98);
    EXPECT_EQ(ma_of(*t, 5, 5), tower_ma(TowerState{1, 2, true, false}));
  }
  // On ground level 10 a roof on level 14 is allowed.
  {
    auto t = town(10);
    EXPECT_TRUE(detail::run_tower(SetTower{5, 5, 0x98, 3, 3, 0, 0}, t->city).ok());
    EXPECT_EQ(stack_of(*t, 5, 5)[10], 0x98);
  }
  // A second tower takes the old tower's level, not the ground level.
  {
    auto t = town();
    put_stack(*t, 5, 5, {{3, 0x00}, {4, 0x20}, {5, 0x98}});
    ASSERT_TRUE(detail::run_tower(SetTower{5, 5, 0x99, 0, 1, 0, 0}, t->city).ok());
    const Stack stack = stack_of(*t, 5, 5);
    EXPECT_EQ(stack[3], 0x00);
    EXPECT_EQ(stack[4], 0x20);
    EXPECT_EQ(stack[5], 0x99);
    EXPECT_EQ(tower_level(t->net.map, 5, 5), 5);
  }
  // Protection: a new entry (counter 2, last 100); another category moves it; unprotecting drops it.
  {
    auto t = town();
    Subsidiaries& subs = t->city.state.subs;
    ASSERT_TRUE(detail::run_tower(SetTower{5, 5, 0x98, 0, 0, 1, 1}, t->city).ok());
    const int k = subs.find(18, 5, 5);
    ASSERT_GE(k, 0);
    const std::size_t entry = subs.first(18) + static_cast<unsigned>(k);
    EXPECT_EQ(subs.counter[entry], 2);
    EXPECT_EQ(subs.last[entry], 100);
    EXPECT_EQ(ma_of(*t, 5, 5), 0x88);
    ASSERT_TRUE(detail::run_tower(SetTower{5, 5, 0x9D, 0, 0, 1, 1}, t->city).ok());
    EXPECT_LT(subs.find(18, 5, 5), 0);
    EXPECT_GE(subs.find(19, 5, 5), 0);
    EXPECT_EQ(subs.total(), 1u);
    EXPECT_TRUE(tower_problems(t->net.map, subs).empty());
    ASSERT_TRUE(detail::run_tower(SetTower{5, 5, 0x9D, 0, 0, 1, 0}, t->city).ok());
    EXPECT_EQ(subs.total(), 0u);
    EXPECT_EQ(ma_of(*t, 5, 5), 0x80);
  }
  // 512 entries: a tower whose entry is already there is protected again.
  {
    auto t = town();
    Subsidiaries& subs = t->city.state.subs;
    ASSERT_GE(subs.alloc(18, 5, 5), 0);
    fill_subsidiaries(subs, 511);
    ASSERT_EQ(subs.total(), 512u);
    EXPECT_TRUE(detail::run_tower(SetTower{5, 5, 0x98, 0, 1, 1, 1}, t->city).ok());
    EXPECT_EQ(subs.total(), 512u);
  }
}

TEST(Towers, RemoveLeavesOwnOrOpenLand) {
  for (const int protect : {0, 1}) {
    auto t = town();
    ASSERT_TRUE(detail::run_tower(SetTower{5, 5, 0x98, 1, 1, 0, protect}, t->city).ok());
    // A stray entry of another tower category on the cell goes too.
    ASSERT_GE(t->city.state.subs.alloc(12, 5, 5), 0);
    ASSERT_TRUE(detail::run_tower(RemoveTower{5, 5}, t->city).ok());
    EXPECT_EQ(stack_of(*t, 5, 5)[3], protect == 1 ? 0x01 : 0x00);
    EXPECT_EQ(ma_of(*t, 5, 5), 0);
    EXPECT_EQ(t->city.state.subs.total(), 0u);
  }
  auto t = town();
  put_stack(*t, 6, 6, {{3, 0xA3}});
  for (const auto& [command, message] : std::vector<std::pair<RemoveTower, std::string>>{
           {{-1, 5}, "remove_tower (-1, 5): outside the map"},
           {{5, 5}, "remove_tower (5, 5): no tower here"},
           {{6, 6}, "remove_tower (6, 6): sprites 0xA2..0xA6 cover extra cells: use the building tool"}}) {
    const MapLayers map = t->net.map;
    const Result result = detail::run_tower(command, t->city);
    EXPECT_EQ(result.refusal, Refusal::invalid_argument);
    EXPECT_EQ(result.message, message);
    EXPECT_TRUE(t->net.map == map);
  }
}

TEST(Towers, ProblemsReportDisagreementsUpToTwenty) {
  auto t = town();
  Subsidiaries& subs = t->city.state.subs;
  MapLayers& map = t->net.map;
  put_stack(*t, 1, 1, {{3, 0x98}});
  map.ma[MapLayers::index(1, 1)] = 0x08;  // protected without an entry
  put_stack(*t, 2, 1, {{3, 0x98}});
  ASSERT_GE(subs.alloc(12, 2, 1), 0);  // not protected, one entry
  put_stack(*t, 3, 1, {{3, 0x98}});
  map.ma[MapLayers::index(3, 1)] = 0x08;
  ASSERT_GE(subs.alloc(18, 3, 1), 0);
  ASSERT_GE(subs.alloc(13, 3, 1), 0);  // two entries on one cell
  ASSERT_GE(subs.alloc(19, 9, 9), 0);  // no tower there
  EXPECT_EQ(tower_problems(map, subs), (std::vector<std::string>{
                                           "(1, 1): MA 0x08 protected but no subsidiary entry of category 18",
                                           "(2, 1): MA 0x00 not protected but 1 subsidiary entries",
                                           "(3, 1): 2 tower subsidiary entries on one cell",
                                           "subsidiary category 19 at (9, 9) has no tower of that category",
                                       }));
  for (int x = 10; x < 40; ++x) {
    put_stack(*t, x, 20, {{3, 0x99}});
    map.ma[MapLayers::index(x, 20)] = 0x08;
  }
  EXPECT_EQ(tower_problems(map, subs).size(), 20u);
}

}  // namespace
}  // namespace vlk::editor
