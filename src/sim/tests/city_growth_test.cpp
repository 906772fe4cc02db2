#include <gtest/gtest.h>

#include <algorithm>

#include <vlk/sim/city/growth.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city_fixtures.hpp>

#include <vlk/testing/support.hpp>

#include "scripted_hooks.hpp"

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::step;
using fixtures::Town;
using transport::Cell;
using transport::MapLayers;
namespace cs = fixtures::city_sprite;

constexpr int kLevel = 3;
constexpr Cell kSite{60, 60};
// Every cell a visit of kSite can draw.
constexpr Cell kBoxFrom{40, 28};
constexpr Cell kBoxTo{80, 92};

// Flat ground at level 3 showing `s` around kSite, with one unit of material at level 2 under
// every cell of the box (own land with a pile), so that every growth step finds material.
void ground(Town& town, std::uint8_t s) {
  town.flat(kLevel, s, kBoxFrom, kBoxTo);
  for (int y = kBoxFrom.y; y <= kBoxTo.y; ++y) {
    for (int x = kBoxFrom.x; x <= kBoxTo.x; ++x) {
      town.sprite(x, y, kLevel - 1, cs::kPlain);
      town.track(x, y, kLevel - 1, kPileMin);
    }
  }
}

// The cells of the box at level 3 whose sprite is not `s`.
std::vector<Cell> changed(const Town& town, std::uint8_t s) {
  std::vector<Cell> out;
  for (int y = kBoxFrom.y; y <= kBoxTo.y; ++y)
    for (int x = kBoxFrom.x; x <= kBoxTo.x; ++x)
      if (sprite_at(town.net.map, x, y, kLevel) != s) out.push_back({x, y});
  return out;
}

// ---- the growth tick ----

// The sites whose budget statistic fell from 1 to 0 (a visit stores it back as 0).
std::vector<int> visited(Town& town) {
  std::vector<int> out;
  for (int k = 0; k < kGrowthSites; ++k) {
    if (town.budget(k) == 0) {
      out.push_back(k);
      town.site(k, {10 + k % 10, 10 + k / 10}, kLevel, 1);
    }
  }
  return out;
}

TEST(TownGrowthTick, VisitsEverySiteOncePerCycle) {
  for (const bool fix : {false, true}) {
    Town town;
    town.net.rules.fix.growth_period = fix;
    for (int k = 0; k < kGrowthSites; ++k) town.site(k, {10 + k % 10, 10 + k / 10}, kLevel, 1);
    const int calls = fix ? 100 : 101;
    std::vector<int> seen(kGrowthSites, 0);
    int idle = 0;
    for (int i = 0; i < calls; ++i) {
      town_growth_tick(town.city, town.state);
      const auto v = visited(town);
      ASSERT_LE(v.size(), 1u) << i;
      if (v.empty()) ++idle;
      for (const int k : v) ++seen[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(idle, fix ? 0 : 1) << fix;
    for (int k = 0; k < kGrowthSites; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)], 1) << "site " << k << " fix " << fix;
    // The next call starts the next cycle at site 1.
    town_growth_tick(town.city, town.state);
    EXPECT_EQ(visited(town), (std::vector<int>{1})) << fix;
  }
}

TEST(TownGrowthTick, IndexBelowMinusOneRestartsAtSiteZero) {
  Town town;
  town.site(0, {10, 10}, kLevel, 1);
  town.city.state.growth_index = -5;
  town_growth_tick(town.city, town.state);
  EXPECT_EQ(town.city.state.growth_index, 0);
  EXPECT_EQ(town.budget(0), 0);
}

TEST(TownGrowthSite, SitesOutsideTheRangeOrWithoutRecordDoNothing) {
  Town town;
  vlk::testing::LogCapture log;
  town_growth_site(town.city, town.state, 100);
  town_growth_site(town.city, town.state, -1);
  EXPECT_TRUE(saw(log, "town_growth_site: site 100 outside 0..99"));
  EXPECT_TRUE(saw(log, "town_growth_site: site -1 outside 0..99"));
  town.net.stations.set_stat(3, 4, 150);  // byte 0 is 0: no site
  town_growth_site(town.city, town.state, 3);
  EXPECT_EQ(town.net.stations.stat(3, 4), 150);
  EXPECT_EQ(town.city.state.counters.sites, 0u);
}

// ---- budgets ----

TEST(TownGrowthSite, BudgetAboveTheWaitGrowsOneBuilding) {
  Town town;
  ground(town, 0);
  town.growth_table(kStageOne, 10);
  town.net.rules.params.growth_budget_max = 200;
  town.site(7, kSite, kLevel, 150);
  testing::ScriptedHooks hooks;
  hooks.subscribe(HookId::city_grew, true);
  town.net.rules.hooks = &hooks;
  vlk::testing::LogCapture log;
  town_growth_site(town.city, town.state, 7);
  const auto grown = changed(town, 0);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_EQ(sprite_at(town.net.map, grown[0].x, grown[0].y, kLevel), kStageOne);
  ASSERT_EQ(hooks.queued().size(), 1u);
  EXPECT_EQ(hooks.queued()[0].id, HookId::city_grew);
  EXPECT_EQ(hooks.queued()[0].args, (std::array<std::int64_t, 4>{grown[0].x, grown[0].y, kLevel, kStageOne}));
  EXPECT_EQ(town.budget(7), 99);  // 149 less one step of 50
  EXPECT_EQ(town.city.state.counters.growth_steps, 1u);
  EXPECT_EQ(town.city.state.counters.sites, 1u);
  EXPECT_TRUE(saw(log, "-> 0xbd (budget 99)"));
}

TEST(TownGrowthSite, SecondStageBecomesATowerOrABusinessBuilding) {
  for (const bool all_types : {false, true}) {
    // Type 152: a town tower. Type 254: a business building of a drawn kind and stage.
    for (const std::uint8_t type : {std::uint8_t{152}, std::uint8_t{254}}) {
      Town town;
      ground(town, kStageTwo);
      town.growth_table(type, 10);
      town.net.rules.fix.all_building_types = all_types;
      town.site(7, kSite, kLevel, 150);
      town_growth_site(town.city, town.state, 7);
      const auto grown = changed(town, kStageTwo);
      ASSERT_EQ(grown.size(), 1u) << int{type};
      const int s = sprite_at(town.net.map, grown[0].x, grown[0].y, kLevel);
      const int ma = ma_read(town.city, grown[0].x, grown[0].y);
      if (type == 152) {
        EXPECT_TRUE(s >= 152 && s <= 159) << s;
        EXPECT_TRUE(ma == 0x80 || ma == 0x90) << ma;  // land class 0: height 0 or 1
        EXPECT_EQ(town.city.state.counters.towers_started, 1u);
      } else {
        const std::vector<int> plain{232, 233, 235, 236, 240, 241, 243, 244};
        const std::vector<int> all{232, 233, 234, 235, 236, 237, 240, 241, 242, 243, 244, 245, 248, 249, 250};
        const auto& allowed = all_types ? all : plain;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), s), allowed.end()) << s << " " << all_types;
        EXPECT_EQ(town.city.state.counters.business, 1u);
        EXPECT_EQ(ma, 0);
      }
      EXPECT_EQ(town.budget(7), 99);
    }
  }
}

TEST(TownGrowthSite, BudgetBelowOneHundredWaits) {
  Town town;
  ground(town, 0);
  town.growth_table(kStageOne, 10);
  town.net.rules.params.growth_budget_max = 200;
  town.site(7, kSite, kLevel, 50);
  const MapLayers before = town.net.map;
  town_growth_site(town.city, town.state, 7);
  EXPECT_EQ(town.budget(7), 49);
  EXPECT_EQ(town.city.state.counters.sites, 0u);
  EXPECT_TRUE(town.net.map == before);
}

TEST(TownGrowthSite, BudgetMaximumCapsTheStatistic) {
  Town town;
  town.net.rules.params.growth_budget_max = 200;
  town.site(61, {90, 30}, kLevel, 900);
  town_growth_site(town.city, town.state, 61);
  EXPECT_EQ(town.budget(61), 200);  // nothing to grow on the blank map: the budget stays
}

TEST(TownGrowthSite, NoBudgetDeclines) {
  struct Case {
    std::uint8_t from, to;
  };
  for (const Case c : {Case{0, kDeclined}, Case{kStageTwo, 0}, Case{kStageOne, 0}}) {
    Town town;
    ground(town, c.from);
    town.growth_table(kStageOne, 10);
    town.site(7, kSite, kLevel, 1);
    town_growth_site(town.city, town.state, 7);
    EXPECT_EQ(town.budget(7), 0);
    const auto gone = changed(town, c.from);
    ASSERT_EQ(gone.size(), 1u) << int{c.from};
    EXPECT_EQ(sprite_at(town.net.map, gone[0].x, gone[0].y, kLevel), c.to) << int{c.from};
    EXPECT_EQ(town.city.state.counters.declines, 1u);
  }
}

TEST(TownGrowthSite, DivisionByAZeroStepCostIsGuarded) {
  Town town;
  ground(town, 0);
  town.growth_table(kStageOne, 10);
  town.net.rules.params.growth_step_cost = 0;
  town.site(7, kSite, kLevel, 150);
  town_growth_site(town.city, town.state, 7);
  EXPECT_EQ(changed(town, 0).size(), 1u);
  EXPECT_EQ(town.budget(7), 149);  // a step of 0 costs nothing
}

TEST(TownGrowthSite, LowSitesFillPassagesWithoutBudget) {
  Town town;
  town.flat(2, 49, kBoxFrom, kBoxTo);
  town.site(70, kSite, 2, 1);
  town_growth_site(town.city, town.state, 70);
  int passages = 0;
  for (int y = kBoxFrom.y; y <= kBoxTo.y; ++y) {
    for (int x = kBoxFrom.x; x <= kBoxTo.x; ++x) {
      if (sprite_at(town.net.map, x, y, 2) != 49) {
        ++passages;
        EXPECT_EQ(sprite_at(town.net.map, x, y, 2), kPassageGround);
        EXPECT_EQ(track_at(town.net.map, x, y, 2), transport::kNoSprite);  // filled at once
      }
    }
  }
  EXPECT_EQ(passages, 1);
  EXPECT_EQ(town.city.state.counters.passages_filled, 1u);
}

// ---- type choice ----

TEST(ChooseType, ClampsTheRowAndGivesUpAfterTenAttempts) {
  Town town;
  town.growth_table(kStageTwo, 0);
  for (unsigned j = 0; j < 8; ++j) town.city.tables.set_u8(kGrowthChances + 8 * 7 + j, 10);
  EXPECT_EQ(choose_type(town.city, town.state, 12), kStageTwo);  // row 7
  std::vector<RngDraw> trace;
  town.rng.set_trace(&trace);
  EXPECT_EQ(choose_type(town.city, town.state, 6), -1);
  EXPECT_EQ(trace.size(), 20u);  // ten attempts of two draws
  EXPECT_EQ(choose_type(town.city, town.state, -3), -1);  // row 0
  town.rng.set_trace(nullptr);
}

TEST(ChooseType, DrawBelowItsRangeReadsTheBytesBeforeTheTables) {
  Town town;
  town.growth_table(kStageTwo, 0);
  // A term and action counter that make the first draw's mixed value -32768: rr (0, 7) is -1.
  Rng probe = town.rng;
  const int r = probe.rand();
  town.rng.set_action_counter(static_cast<std::int16_t>(-(r % 100)));
  town.state.hour = 0;
  town.state.sub_tick = 0x8000;
  std::vector<RngDraw> trace;
  town.rng.set_trace(&trace);
  // Row 1's chance byte before column 0 is row 0's last one; the type before the table is the
  // growth index's high byte.
  town.city.tables.set_u8(kGrowthChances + 7, 10);
  town.city.state.growth_index = 0x1234;
  EXPECT_EQ(choose_type(town.city, town.state, 1), 0x12);
  town.rng.set_trace(nullptr);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0].result, -1);
}

// ---- material ----

TEST(MaterialCheck, WithoutTheFixOneUnitInReachIsEnough) {
  for (const bool fix : {false, true}) {
    Town town;
    town.flat(kLevel, 0, {50, 50}, {70, 70});
    const Cell c{60, 60};
    const Cell pile = step(c, 1);  // the first cell the search visits
    town.sprite(pile.x, pile.y, kLevel, cs::kPlain);
    town.track(pile.x, pile.y, kLevel, kPileMin);
    town.net.rules.fix.material_check = fix;
    EXPECT_EQ(material_check(town.city, c.x, c.y, kLevel, 152), fix ? -1 : 0) << fix;
    EXPECT_EQ(track_at(town.net.map, pile.x, pile.y, kLevel), fix ? kPileMin : transport::kNoSprite) << fix;
  }
  // With the fix all six units must be found, and six are taken.
  Town town;
  town.flat(kLevel, 0, {50, 50}, {70, 70});
  const Cell c{60, 60};
  const Cell a = step(c, 1);
  const Cell b = step(a, 3);
  for (const Cell p : {a, b}) {
    town.sprite(p.x, p.y, kLevel, cs::kPlain);
    town.track(p.x, p.y, kLevel, kPileMax);
  }
  town.net.rules.fix.material_check = true;
  EXPECT_EQ(material_check(town.city, c.x, c.y, kLevel, 157), -1);  // 10 needed, 8 there
  EXPECT_EQ(material_check(town.city, c.x, c.y, kLevel, 152), 0);
  EXPECT_EQ(track_at(town.net.map, a.x, a.y, kLevel), transport::kNoSprite);
  EXPECT_EQ(track_at(town.net.map, b.x, b.y, kLevel), kPileMin + 1);  // 2 of 8 left
  EXPECT_EQ(material_cost(188), 3);
  EXPECT_EQ(material_cost(249), 4);
  EXPECT_EQ(material_cost(251), 0);
}

// ---- towers ----

// A generator state under which tower_start at (60, 60) with land class 1 draws height h.
std::uint32_t state_for_height(Town& town, int h) {
  for (std::uint32_t s = 1; s < 10000; ++s) {
    town.rng.set_state(s);
    auto trial = make_trial(town.city, town.state);
    tower_start(trial->city, trial->state, kSite.x, kSite.y, kLevel, 1);
    if (ma_read(trial->city, kSite.x, kSite.y) == ((h * 16 + 0x80) & 0xFF)) return s;
  }
  throw std::logic_error("no generator state draws that height");
}

TEST(TowerStart, HeightTwoWritesMaA0AndNeedsThreeLevelsFree) {
  Town town;
  town.flat(kLevel, 0, {55, 55}, {65, 65});
  const std::uint32_t s = state_for_height(town, 2);

  // Level 5 (the third) blocked: nothing is built.
  town.sprite(kSite.x, kSite.y, kLevel + 2, cs::kHouse);
  town.rng.set_state(s);
  tower_start(town.city, town.state, kSite.x, kSite.y, kLevel, 1);
  EXPECT_EQ(ma_read(town.city, kSite.x, kSite.y), 0);
  EXPECT_EQ(sprite_at(town.net.map, kSite.x, kSite.y, kLevel), 0);

  // Level 6 blocked instead: three levels are enough.
  town.sprite(kSite.x, kSite.y, kLevel + 2, transport::kNoSprite);
  town.sprite(kSite.x, kSite.y, kLevel + 3, cs::kHouse);
  town.rng.set_state(s);
  tower_start(town.city, town.state, kSite.x, kSite.y, kLevel, 1);
  EXPECT_EQ(ma_read(town.city, kSite.x, kSite.y), 0xA0);
  const int sprite = sprite_at(town.net.map, kSite.x, kSite.y, kLevel);
  EXPECT_GE(sprite, 152);
  EXPECT_LE(sprite, 159);
  EXPECT_EQ(town.city.state.counters.towers_started, 1u);
}

TEST(TowerRemove, LeavesThePlayersTowers) {
  Town town;
  town.flat(kLevel, 0, {55, 55}, {65, 65});
  town.sprite(kSite.x, kSite.y, kLevel, 153);
  ma_write(town.city, kSite.x, kSite.y, 0x88);
  tower_remove(town.city, kSite.x, kSite.y, kLevel);
  EXPECT_EQ(sprite_at(town.net.map, kSite.x, kSite.y, kLevel), 153);
  EXPECT_EQ(ma_read(town.city, kSite.x, kSite.y), 0x88);
  ma_write(town.city, kSite.x, kSite.y, 0xA2);
  tower_remove(town.city, kSite.x, kSite.y, kLevel);
  EXPECT_EQ(sprite_at(town.net.map, kSite.x, kSite.y, kLevel), 0);
  EXPECT_EQ(ma_read(town.city, kSite.x, kSite.y), 0);
  EXPECT_EQ(town.city.state.counters.towers_removed, 1u);
}

// ---- cell test ----

TEST(GrowthCellFree, ViewLevelFollowsTheCityUnlessFixed) {
  Town town;
  town.flat(kLevel, 0, {55, 55}, {65, 65});
  town.city.view_level = 2;  // an empty level counts as blocked when the player looks low
  EXPECT_EQ(growth_cell_free(town.city, 60, 60, kLevel + 1, 1), 0);
  town.net.rules.fix.growth_view_independent = true;
  EXPECT_GT(growth_cell_free(town.city, 60, 60, kLevel + 1, 1), 0);
  EXPECT_GT(growth_cell_free(town.city, 60, 60, kLevel, 1), 0);
  town.track(60, 60, kLevel, kPassage);
  EXPECT_EQ(growth_cell_free(town.city, 60, 60, kLevel, 1), 0);  // track present
}

// ---- determinism ----

TEST(TownGrowth, SameSeedDrawsTheSameSequence) {
  auto run = [](std::vector<RngDraw>& trace) {
    auto town = std::make_unique<Town>();
    ground(*town, 0);
    town->growth_table(kStageOne, 6);
    for (int k = 0; k < kGrowthSites; k += 9) town->site(k, {kSite.x + k % 7, kSite.y + k % 5}, kLevel, 400);
    town->rng.set_trace(&trace);
    for (int i = 0; i < 400; ++i) {
      town->state.sub_tick = static_cast<std::uint16_t>((78 * i) % 312);
      town_growth_tick(town->city, town->state);
    }
    town->rng.set_trace(nullptr);
    return town;
  };
  std::vector<RngDraw> a;
  std::vector<RngDraw> b;
  const auto first = run(a);
  const auto second = run(b);
  EXPECT_GT(a.size(), 100u);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(first->net.map == second->net.map);
  EXPECT_GT(first->city.state.counters.growth_steps, 0u);
}

}  // namespace
}  // namespace vlk::sim::city
