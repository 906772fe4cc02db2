/*
 * Puts build and remove requests through building_tool on small towns made in memory, then checks
 * the returned result against what really changed in the city, the game state and the map. The two
 * flags that end a building_tool call decide how it runs: the first makes the run free, without
 * cash test or material, and the second carries the request out instead of just pricing it.
 * Refusals are checked by comparing cash, counts or whole state copies from before the call, so an
 * early side effect shows up. Removal tests build for free first, which leaves cash and pile
 * untouched for the paid call that follows. The last tests call the helpers for messages, the cash
 * warning and the port and airport limits directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/planes.hpp>
#include <vlk/sim/city/ships.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/prices.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::Cell;
using transport::Message;
namespace cs = fixtures::city_sprite;

constexpr int kLevel = 3;
constexpr Cell kAt{40, 40};      // screen cell of the requests; the anchor is (40, 46) at level 3
// The anchor row is the screen row plus two per level: 40 + 2 * 3 = 46. Tests at another level
// must shift the screen row to hit the same map cell.
constexpr Cell kAnchor{40, 46};
// Byte offset of a table of 16-bit counts, one per tool: tool t is at 15812 + 2 * t, so tool 9's
// count is at 15830.
constexpr unsigned kVariantCounts = 15812;
constexpr int kDivisor = 4;  // the DM money divisor

// Build price of price word w: w x 1000 x 8 / D.
constexpr std::int32_t build_price(std::int64_t word) { return static_cast<std::int32_t>(word * 8000 / kDivisor); }
// Word 6 is 1060 in the fixture, so the hotel costs 1060 * 8000 / 4 = 2,120,000.
constexpr std::int32_t kHotelPrice = build_price(fixtures::building_price(6));  // tool 12 starts at word 6

// Fields not set here, such as storeys and remove, keep the defaults of BuildingRequest; a test
// that needs them changes the returned copy.
BuildingRequest request(int tool, int variant, Cell screen = kAt, int group = 0) {
  BuildingRequest r;
  r.tool = tool;
  r.variant = variant;
  r.group = group;
  r.x = screen.x;
  r.ys = screen.y;
  r.view_level = kLevel;
  return r;
}

// Takes its request by value, so the caller's build request stays usable after the removal is
// derived from it.
BuildingRequest removal(BuildingRequest r) {
  r.remove = true;
  return r;
}

using Site = fixtures::BuildingSite;
// The material pile of the site. Clearing the track sprite on this cell leaves the town without
// material.
constexpr Cell kPile = Site::kPile;
constexpr std::int64_t kCash = Site::kCash;

// Open water at level 3 with a shore along the row beyond the port's anchor in direction 1.
struct Harbour : Town {
  static constexpr Cell kPortAt{60, 54};  // anchor (60, 60)
  static constexpr Cell kPortAnchor{60, 60};
  // The sea has to be laid first, since it covers the whole map and would overwrite the shore
  // cells. Three shore cells match the three cells of a port's side; a wider building needs more.
  Harbour() {
    sea(0, 0, 127, 127);
    for (int j = 0; j < 3; ++j) {
      const Cell shore = offset(city, kPortAnchor, j, -1);
      sprite(shore.x, shore.y, 3, transport::kNoSprite);
    }
    state.cash = kCash;
  }
  std::uint8_t at(Cell c) const { return sprite_at(net.map, c.x, c.y, 3); }
};

// ---- kinds, prices and validation ----

TEST(BuildingTool, InvalidKindIsRefusedWithoutMessage) {
  Site s;
  const CityState before = s.city.state;
  // None of these tool, variant and group combinations names a building. The call asks for a paid,
  // real run, so an unchanged state shows that the kind is checked before anything is spent or
  // written.
  for (const BuildingRequest& req : {request(18, 0, kAt, 3), request(13, 6), request(22, 1), request(9, 0)}) {
    vlk::testing::LogCapture log;
    const BuildingResult r = building_tool(s.city, s.state, req, false, true);
    EXPECT_EQ(r.code, kBuildNothing) << req.tool;
    EXPECT_TRUE(r.message.none()) << req.tool;
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.level, -1);
    EXPECT_TRUE(saw(log, "has no building")) << req.tool;
  }
  // The whole city is compared, which includes the tool area: a valid kind stores it even in a dry
  // run, an invalid one must not.
  EXPECT_EQ(s.city.state, before);
  EXPECT_EQ(s.state.cash, kCash);
}

TEST(BuildingTool, DryRunPricesAndChangesOnlyTheStoredArea) {
  Site s;
  const CityState city_before = s.city.state;
  const GameState state_before = s.state;
  const transport::MapLayers map_before = s.net.map;
  // A factory (tool 10 variant 0, price word 0) covers 2 x 2 cells.
  const BuildingResult r = building_tool(s.city, s.state, request(10, 0), false, false);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.valid);
  EXPECT_FALSE(r.clicked);
  EXPECT_EQ(r.id, 168);
  EXPECT_EQ(r.cls, BuildingClass::pieces);
  EXPECT_EQ(r.level, kLevel);
  EXPECT_EQ((Cell{r.x, r.y}), kAnchor);
  // The price is worked out in full although nothing is paid, so a dry run can serve as a quote;
  // booked stays 0.
  EXPECT_EQ(r.build, build_price(fixtures::building_price(0)));
  EXPECT_EQ(r.land, 0);  // own land all around
  EXPECT_EQ(r.materials, 1);  // no material word: one unit
  EXPECT_EQ(r.booked, 0);
  EXPECT_TRUE(r.news.empty());

  // The expected city starts as a copy from before the call and differs in just the two area
  // fields, so a write to another compared field fails the test.
  CityState want = city_before;
  want.tool_area_w = 2;
  want.tool_area_h = 2;
  EXPECT_EQ(s.city.state, want);
  EXPECT_EQ(s.state, state_before);
  EXPECT_EQ(s.net.map, map_before);
}

TEST(BuildingTool, LandPriceOfTheAreaIsAddedForLandNotOwned) {
  Site s;
  const Cell town = offset(s.city, kAnchor, 1, 1);  // inside the priced area, outside the building
  s.sprite(town.x, town.y, kLevel, 0);             // empty town ground
  const BuildingResult r = building_tool(s.city, s.state, request(12, 0), false, false);
  ASSERT_TRUE(r.valid);
  const std::int32_t land = transport::land_price(s.net, kAnchor.x, kAnchor.y, 1, 1);
  // With a land price of 0 the check below would pass even if land were never charged.
  ASSERT_GT(land, 0);
  // 16 / 4 makes the charge four times the price of the area, and it is reported apart from the
  // build price.
  EXPECT_EQ(r.land, land * 16 / kDivisor);
  EXPECT_EQ(r.build, kHotelPrice);
}

TEST(BuildingTool, LevelTwoOrBelowIsRefusedBeforeTheAreaTests) {
  // A monument tower whose storeys are blocked: at level 3 the storey test refuses it, at level 2
  // the level test does, before any cell is looked at.
  for (const int level : {2, 3}) {
    Site s(level);
    // At level 2 the screen row becomes 40 + 6 - 4 = 42, and 42 + 2 * 2 gives map row 46 again.
    // The view level of the request stays 3 in both runs; the tool finds the level from the
    // ground.
    const Cell at{kAt.x, kAt.y + 6 - 2 * level};  // the same map cell (40, 46)
    // A house one level above the anchor stands where the tower's next storey would go.
    s.sprite(kAnchor.x, kAnchor.y, level + 1, cs::kHouse);
    const BuildingResult r = building_tool(s.city, s.state, request(16, 0, at), false, true);
    EXPECT_EQ(r.level, level);
    EXPECT_EQ(r.code, level == 2 ? kBuildNotFree : kBuildStoreyBlocked) << level;
    EXPECT_EQ(r.message, level == 2 ? (Message{20, 57}) : (Message{20, 119})) << level;
    EXPECT_FALSE(r.valid);
    // A plain hotel at level 2 is refused the same way.
    if (level == 2) {
      EXPECT_EQ(building_tool(s.city, s.state, request(12, 0, at), false, true).code, kBuildNotFree);
    }
  }
}

TEST(BuildingTool, FreeCellTestCoversTheRectangleTheBuildingWrites) {
  // The amusement park (footprint 0x23) runs 3 rows along direction 5 and 2 cells along 3: a
  // track on its third row blocks it, a track on a third cell does not.
  for (const bool third_row : {true, false}) {
    Site s;
    // The third argument of offset counts cells along direction 3, the fourth rows along direction
    // 5. (0, 2) is therefore the third row, inside the park, and (2, 0) is a third cell, just
    // outside it.
    const Cell blocked = third_row ? offset(s.city, kAnchor, 0, 2) : offset(s.city, kAnchor, 2, 0);
    s.track(blocked.x, blocked.y, kLevel, 0x41);
    const BuildingResult r = building_tool(s.city, s.state, request(11, 0), true, true);
    EXPECT_EQ(r.code, third_row ? kBuildNotFree : 0) << third_row;
    // The area is stored on a refusal too, so both runs expect 3 by 2.
    EXPECT_EQ(s.city.state.tool_area_w, 3);
    EXPECT_EQ(s.city.state.tool_area_h, 2);
    if (!third_row) {
      const auto cells = area_cells(s.city, {170, BuildingClass::footprint}, kAnchor);
      ASSERT_EQ(cells.size(), 6u);
      for (const Cell c : cells) EXPECT_EQ(s.at(c), 170) << c.x << ", " << c.y;
      // The track lies in its own layer, so the ground under it still reads as own land, which
      // shows that the park did not write past its second cell.
      EXPECT_EQ(s.at(blocked), kOwnLand);
    }
  }
}

TEST(BuildingTool, PriceWordsComeFromTheCityOnceAnyIsSet) {
  Site s;
  auto& prices = s.city.state.building_prices;
  // A dry run, so the lambda can be called again and again without cash or the site changing
  // between price words.
  const auto hotel_build = [&] { return building_tool(s.city, s.state, request(12, 0), false, false).build; };
  prices.fill(0);
  EXPECT_EQ(hotel_build(), kHotelPrice);  // the program file's word 6
  prices[6] = 500;
  EXPECT_EQ(hotel_build(), build_price(500));
  prices.fill(0);
  prices[0] = 1;  // one word set: every word comes from the city, word 6 is 0
  EXPECT_EQ(hotel_build(), 0);
  EXPECT_EQ(price_word(s.city, 81), 0);

  vlk::testing::LogCapture log;
  // Word 81 is the last valid index, so 82 and -1 fall just outside the range. Each returns 0 and
  // logs one line; word 81 was read before the capture began and is not part of the count.
  EXPECT_EQ(price_word(s.city, 82), 0);
  EXPECT_EQ(price_word(s.city, -1), 0);
  EXPECT_EQ(log.count("price word"), 2u);
}

TEST(BuildingTool, OfficeTowerScalesPriceAndMaterialOfWord81FromTheTransportView) {
  Site s;
  // Tool 0's count word is material word 81 (DS 15812); tool 9's count moves tool 18's words up,
  // so that group 2 variant 4 uses word 67 + 14 = 81.
  s.net.tables.set_u16(kVariantCounts, 7);
  s.net.tables.set_u16(kVariantCounts + 2 * 9, 25);
  // Guards the set-up: if the two count words did not lead to index 81, the cases below would
  // price some other word and prove nothing about the last one.
  ASSERT_EQ(s.net.tables.tool_price_index(18, 14), 81);
  struct Case {
    int storeys;
    std::int32_t build;
    int materials;
  };
  // Height limit 6: six storeys cost the whole word, three half of it (7 x 12 / 24 = 3 units).
  for (const Case c : {Case{6, build_price(fixtures::building_price(81)), 7},
                       Case{3, build_price(fixtures::building_price(81) / 2), 3}}) {
    // The group is passed as 2 because variant 4 alone would select another word; the storeys are
    // then set on the copy.
    BuildingRequest req = request(18, 4, kAt, 2);
    req.storeys = c.storeys;
    vlk::testing::LogCapture log;
    const BuildingResult r = building_tool(s.city, s.state, req, false, false);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.id, 166);
    EXPECT_EQ(r.build, c.build) << c.storeys;
    EXPECT_EQ(r.materials, c.materials) << c.storeys;
    EXPECT_FALSE(saw(log, "outside the loaded")) << c.storeys;
  }
  EXPECT_EQ(material_units(s.city, 81), 7);
  EXPECT_EQ(material_units(s.city, 82), 0);
}

TEST(BuildingTool, RequestsFarOffTheMapFindNoLevel) {
  Site s;
  // Extreme coordinates catch arithmetic done before the range check: adding two rows per level to
  // the largest int would overflow, which is undefined for signed values.
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  for (const Cell at : {Cell{kMin, kMax}, Cell{kMax, kMin}, Cell{40, kMax}, Cell{5000, 40}}) {
    for (const bool remove : {false, true}) {
      BuildingRequest req = request(12, 0, at);
      req.remove = remove;
      req.view_level = kMax;
      const BuildingResult r = building_tool(s.city, s.state, req, false, true);
      EXPECT_EQ(r.level, -1) << at.x << ", " << at.y;
      // The same missing level gives different codes: a build reports that there is no ground, a
      // removal that there is nothing to do.
      EXPECT_EQ(r.code, remove ? kBuildNothing : kBuildNoGround) << at.x << ", " << at.y;
    }
  }
  // Storeys and view levels out of every range still price an office tower.
  BuildingRequest tower = request(18, 0);
  tower.storeys = kMax;
  tower.view_level = kMax;
  EXPECT_TRUE(building_tool(s.city, s.state, tower, false, false).valid);
  EXPECT_EQ(s.state.cash, kCash);
}

// ---- building and removing ----

TEST(BuildingTool, HotelIsPaidBuiltWithMaterialAndEntryAndRemovedAgain) {
  Site s;
  const BuildingResult r = building_tool(s.city, s.state, request(12, 0), false, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_TRUE(r.clicked);
  EXPECT_EQ(r.id, 240);
  EXPECT_EQ(r.booked, kHotelPrice);
  EXPECT_EQ(s.state.cash, kCash - kHotelPrice);
  EXPECT_EQ(s.state.expense[static_cast<std::size_t>(Category::subsidiaries)][0][0], kHotelPrice);
  EXPECT_EQ(s.at(kAnchor), 240);
  EXPECT_EQ(s.pile(), kPileMax - 1);  // one unit taken
  // Held by reference, so the count read after the removal comes from the live table and not from
  // a copy.
  const Subsidiaries& subs = s.city.state.subs;
  EXPECT_EQ(subs.count[4], 1);
  // Asserted because the lines below read the entry at index 0; in an empty table the first hotel
  // takes the first slot.
  ASSERT_EQ(r.subsidiary, 0);
  EXPECT_EQ(subs.x[0], kAnchor.x);
  EXPECT_EQ(subs.y[0], kAnchor.y);
  EXPECT_EQ(subs.counter[0], 2);
  EXPECT_EQ(subs.last[0], 100);

  const BuildingResult gone = building_tool(s.city, s.state, removal(request(12, 0)), false, true);
  ASSERT_TRUE(gone.ok()) << gone.code;
  EXPECT_EQ(gone.booked, kHotelPrice);  // a removal pays the build price
  EXPECT_EQ(gone.land, 0);
  // Building and removing each cost 2,120,000, so 4,240,000 is gone in the end; nothing is
  // refunded.
  EXPECT_EQ(s.state.cash, kCash - 2 * kHotelPrice);
  EXPECT_EQ(s.at(kAnchor), kOwnLand);
  EXPECT_EQ(subs.count[4], 0);
}

TEST(BuildingTool, RemovalWithoutSubsidiaryEntryIsRefusedBeforePaying) {
  Site s;
  // Built for free, so cash is still kCash when the refused removal is checked.
  ASSERT_TRUE(building_tool(s.city, s.state, request(12, 0), true, true).ok());
  // Dropping the count hides the entry while the hotel stays on the map, so map and table disagree
  // and the removal has to notice that before it takes money.
  s.city.state.subs.count[4] = 0;  // the entry is gone (sold)
  const BuildingResult r = building_tool(s.city, s.state, removal(request(12, 0)), false, true);
  EXPECT_EQ(r.code, kBuildNoSubsidiary);
  EXPECT_EQ(r.message, (Message{20, 46}));
  EXPECT_TRUE(r.clicked);
  EXPECT_EQ(r.booked, 0);
  EXPECT_EQ(s.state.cash, kCash);  // the DOS game kept the money here
  EXPECT_EQ(s.at(kAnchor), 240);
}

TEST(BuildingTool, ShortCashAndMissingMaterialRefuseWithoutPaying) {
  Site s;
  // One below the price is the nearest amount that must still be refused.
  s.state.cash = kHotelPrice - 1;
  BuildingResult r = building_tool(s.city, s.state, request(12, 0), false, true);
  EXPECT_TRUE(r.refused_cash);
  EXPECT_FALSE(r.clicked);
  // The site itself is fine, so valid stays true and refused_cash carries the reason. Code that
  // asks whether the building was really made must use ok().
  EXPECT_TRUE(r.valid);
  EXPECT_FALSE(r.ok());
  // Free runs skip the cash test and take no material.
  r = building_tool(s.city, s.state, request(12, 0), true, true);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(s.pile(), kPileMax);
  EXPECT_EQ(s.state.cash, kHotelPrice - 1);
}

TEST(BuildingTool, GreenWithoutMaterialTweakKeepsTheUnitsAndPaysFromCash) {
  for (const bool tweak : {true, false}) {
    Site s;
    // Rules belong to the town, so the tweak has to be set again for each fresh Site before the
    // call.
    s.net.rules.tweak.green_without_material = tweak;
    s.net.map.set_track_sprite(kPile.x, kPile.y, kLevel, transport::kNoSprite);  // no material anywhere
    const std::int32_t price = build_price(fixtures::building_price(23));      // tool 15 starts at word 23
    vlk::testing::LogCapture log;
    const BuildingResult r = building_tool(s.city, s.state, request(15, 0), false, true);
    if (tweak) {
      ASSERT_TRUE(r.ok()) << r.code;
      EXPECT_TRUE(saw(log, "no material needed (tweak.green_without_material, 1 units kept)"));
      EXPECT_EQ(s.at(kAnchor), piece_sprite(s.city, 180, 0));
      EXPECT_EQ(s.state.cash, kCash - price);
      EXPECT_EQ(s.state.expense_misc, price);  // parks are paid from cash, not booked
      // Unlike the hotel, which is booked under subsidiaries, a park shows up in expense_misc and
      // gets no subsidiary entry.
      EXPECT_EQ(s.state.expense[static_cast<std::size_t>(Category::subsidiaries)][0][0], 0);
      EXPECT_EQ(r.news, std::vector<int>{98});
      EXPECT_EQ(r.subsidiary, -1);
    } else {
      EXPECT_EQ(r.message, kBuildNoMaterial);
      // Missing material is reported through the message while the code stays 0, so a caller that
      // tests the code alone would take this refusal for a success.
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.booked, 0);
      EXPECT_EQ(s.state.cash, kCash);
      EXPECT_EQ(s.state.expense_misc, 0);
      EXPECT_EQ(s.at(kAnchor), kOwnLand);
    }
  }
}

TEST(BuildingTool, MonumentTowerWritesItsStoreysAndIsRemovedFromItsAnchor) {
  Site s;
  const BuildingRequest tower = request(16, 1);  // id 151: three storeys in the tower table
  const BuildingResult r = building_tool(s.city, s.state, tower, true, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(r.cls, BuildingClass::tower);
  EXPECT_EQ(s.at(kAnchor), 151);
  // 0x88 + 0x22 = 0xAA: both halves of the byte hold 10. The removal further down has to bring the
  // byte back to 0.
  EXPECT_EQ(ma_read(s.net, kAnchor.x, kAnchor.y), 0x88 + 0x11 * 2);
  EXPECT_EQ(s.city.state.subs.count[13], 1);
  EXPECT_EQ(r.news, std::vector<int>{103});  // the first of its kind

  // Only an anchor whose cell reads as a tower (occupancy 253) is one.
  EXPECT_EQ(building_tool(s.city, s.state, removal(tower), true, true).code, kBuildNothing);
  // Gives sprite 151 the occupancy value of a tower. The same removal request that found nothing a
  // moment ago now succeeds, so this value alone made the difference.
  s.occupancy(151, 253);
  const BuildingResult gone = building_tool(s.city, s.state, removal(tower), true, true);
  ASSERT_TRUE(gone.ok()) << gone.code;
  EXPECT_EQ(s.at(kAnchor), kOwnLand);
  EXPECT_EQ(ma_read(s.net, kAnchor.x, kAnchor.y), 0);
  EXPECT_EQ(s.city.state.subs.count[13], 0);
}

TEST(BuildingTool, SkiSlopeNeedsSlopingGround) {
  Site s;
  const BuildingResult r = building_tool(s.city, s.state, request(14, 2), true, true);
  EXPECT_EQ(r.cls, BuildingClass::ski);
  // The level is still found, so the refusal comes from the slope test on flat ground and not from
  // the choice of level.
  EXPECT_EQ(r.level, kLevel);
  EXPECT_EQ(r.code, kBuildNoSkiSlope);
  EXPECT_EQ(r.message, (Message{20, 95}));
}

// ---- ports ----

TEST(BuildingTool, PortIsBuiltOnWaterWithItsShipAndRemovedAgain) {
  Harbour h;
  const BuildingRequest port = request(23, 0, Harbour::kPortAt);
  const BuildingResult r = building_tool(h.city, h.state, port, true, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(r.level, 3);
  EXPECT_EQ(r.side, 0);
  EXPECT_EQ(h.city.state.stats.ports, 1);
  EXPECT_EQ(r.news, std::vector<int>{132});
  EXPECT_EQ(h.city.state.subs.total(), 0u);  // a port has no subsidiary entry
  // Of the port's rows, the first stays water and the second gets the template's sprites, so
  // checking the anchor cell alone would not show that a port was built.
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(h.at(offset(h.city, Harbour::kPortAnchor, j, 0)), kWater);
    EXPECT_EQ(h.at(offset(h.city, Harbour::kPortAnchor, j, 1)), 44);  // template 0's middle row
  }
  const Cell dock{60, 62};
  ASSERT_EQ(r.effects.size(), 1u);
  // The effect tells the caller what happened to the ships: the dock cell and the direction that
  // belongs to side 0. A removal has no direction and passes -1.
  EXPECT_EQ(r.effects[0], (BuildingEffect{BuildingEffectKind::ship_add, dock.x, dock.y, shore_direction(0)}));
  EXPECT_EQ(h.state.ships.records.at(0).active, 1);
  EXPECT_EQ(h.state.ships.records.at(0).dock.x, dock.x);

  // The port's word is divided by 5.
  const BuildingResult gone = building_tool(h.city, h.state, removal(port), false, true);
  ASSERT_TRUE(gone.ok()) << gone.code;
  // The division by 5 is applied to the price word before it is turned into money, so a remainder
  // would be lost at the word.
  EXPECT_EQ(gone.booked, build_price(fixtures::building_price(41) / 5));
  EXPECT_EQ(h.city.state.stats.ports, 0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(h.at(offset(h.city, Harbour::kPortAnchor, j, 1)), kWater);
  ASSERT_EQ(gone.effects.size(), 1u);
  EXPECT_EQ(gone.effects[0], (BuildingEffect{BuildingEffectKind::ships_remove, dock.x, dock.y, -1}));
  EXPECT_EQ(h.state.ships.records.at(0).active, 0);
}

TEST(BuildingTool, SixthPortAndFullSubsidiaryTableAreRefusedAndLeaveTheCount) {
  struct Case {
    std::uint16_t ports;
    std::uint16_t entries;
    bool more_ports;
    int code;
    Message message;
  };
  // Five ports are the limit unless more_ports is set. A full table of 512 entries also refuses
  // the port, although a port takes no entry itself.
  for (const Case c : {Case{5, 0, false, kBuildPortsFull, {35, 118}}, Case{0, 512, false, kBuildSubsidiariesFull, {35, 15}},
                       Case{5, 0, true, 0, {}}}) {
    Harbour h;
    h.net.rules.tweak.more_ports = c.more_ports;
    h.city.state.stats.ports = c.ports;
    // Putting the entries under kind 0 is enough to fill the table for a port, so the limit
    // applies to the total over the kinds.
    h.city.state.subs.count[0] = c.entries;
    const transport::MapLayers map_before = h.net.map;
    // Cases that expect a refusal run as paid calls, otherwise the unchanged cash would prove
    // nothing; the case that succeeds runs free.
    const BuildingResult r = building_tool(h.city, h.state, request(23, 0, Harbour::kPortAt), c.code == 0, true);
    EXPECT_EQ(r.code, c.code) << c.ports << " " << c.entries;
    EXPECT_EQ(r.message, c.message) << c.ports << " " << c.entries;
    if (c.code != 0) {
      EXPECT_EQ(h.city.state.stats.ports, c.ports);
      EXPECT_EQ(h.state.cash, kCash);
      EXPECT_EQ(h.net.map, map_before);
    } else {
      EXPECT_EQ(h.city.state.stats.ports, c.ports + 1);
    }
  }
}

TEST(BuildingTool, PortRemovalWithoutPortCountedIsRefusedBeforePaying) {
  Harbour h;
  const BuildingRequest port = request(23, 0, Harbour::kPortAt);
  ASSERT_TRUE(building_tool(h.city, h.state, port, true, true).ok());
  // The port is still on the map with its ship, and just the count says there is none. The removal
  // must stop before it pays, clears cells or retires the ship.
  h.city.state.stats.ports = 0;
  const transport::MapLayers map_before = h.net.map;
  const BuildingResult r = building_tool(h.city, h.state, removal(port), false, true);
  EXPECT_EQ(r.code, kBuildNoPort);
  EXPECT_TRUE(r.message.none());
  EXPECT_EQ(h.state.cash, kCash);
  EXPECT_EQ(h.net.map, map_before);
  EXPECT_EQ(h.state.ships.records.at(0).active, 1);
}

TEST(BuildingTool, WaterBuildingNeedsWaterAndAShore) {
  Harbour h;
  // Without the shore every side is water: no side holds.
  for (int j = 0; j < 3; ++j) {
    const Cell shore = offset(h.city, Harbour::kPortAnchor, j, -1);
    // Turning the shore back into water undoes what the Harbour constructor laid, leaving open sea
    // on that side as well.
    h.sprite(shore.x, shore.y, 3, kWater);
  }
  BuildingResult r = building_tool(h.city, h.state, request(23, 0, Harbour::kPortAt), true, true);
  EXPECT_EQ(r.code, kBuildNoWaterSite);
  EXPECT_EQ(r.message, (Message{20, 92}));
  EXPECT_EQ(r.side, -1);
  // On land the water picker finds no level.
  Site s;
  r = building_tool(s.city, s.state, request(23, 0), true, true);
  // Same code as for the missing shore, but here no level is found at all, so level is -1.
  EXPECT_EQ(r.code, kBuildNoWaterSite);
  EXPECT_EQ(r.level, -1);
}

TEST(BuildingTool, LakeKeepsASubsidiaryEntryAndGivesTheWaterBack) {
  Harbour h;
  const Cell shore = offset(h.city, Harbour::kPortAnchor, 3, -1);  // the shore row runs 4 cells
  // Harbour lays three shore cells and the lake is four wide, so without this cell the side would
  // not hold.
  h.sprite(shore.x, shore.y, 3, transport::kNoSprite);
  const BuildingRequest lake = request(14, 4, Harbour::kPortAt);  // a 4 x 4 lake
  const BuildingResult r = building_tool(h.city, h.state, lake, true, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(r.cls, BuildingClass::water_large);
  EXPECT_EQ(r.side, 0);
  EXPECT_EQ(h.city.state.subs.count[11], 1);
  EXPECT_EQ(r.subsidiary, 0);
  EXPECT_EQ(r.news, std::vector<int>{69});
  // Offset (3, 3) is the corner farthest from the anchor, which shows that the full 4 by 4 area
  // was written.
  EXPECT_EQ(h.at(offset(h.city, Harbour::kPortAnchor, 3, 3)), 40);  // template 0 is all 40

  const BuildingResult gone = building_tool(h.city, h.state, removal(lake), true, true);
  ASSERT_TRUE(gone.ok()) << gone.code;
  EXPECT_EQ(gone.side, 0);  // the template the removal matched
  EXPECT_EQ(h.city.state.subs.count[11], 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(h.at(offset(h.city, Harbour::kPortAnchor, j, i)), kWater) << i << j;
}

// ---- the airport ----

TEST(BuildingTool, AirportPlacesPlanesAndSecondIsRefusedBeforePaying) {
  Site s;
  // A free run, so the cash and pile checks after the second request start from their full values.
  BuildingResult r = building_tool(s.city, s.state, request(22, 0), true, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(s.city.state.stats.airport, 1);
  EXPECT_EQ(r.news, std::vector<int>{57});
  ASSERT_EQ(r.effects.size(), 1u);
  EXPECT_EQ(r.effects[0], (BuildingEffect{BuildingEffectKind::planes_place, kAnchor.x, kAnchor.y, -1}));
  EXPECT_EQ(s.state.planes.records.at(0).active, 1);
  EXPECT_EQ(s.city.state.subs.total(), 0u);  // no subsidiary entry

  const Cell second{55, 40};
  const transport::MapLayers map_before = s.net.map;
  // Asked for as a paid run on another site, so the refusal can come from the airport count and
  // not from the cells of the first airport.
  r = building_tool(s.city, s.state, request(22, 0, second), false, true);
  EXPECT_EQ(r.code, kBuildAirportBuilt);
  EXPECT_EQ(r.message, (Message{35, 117}));
  EXPECT_EQ(s.state.cash, kCash);
  EXPECT_EQ(s.pile(), kPileMax);  // no material taken either
  EXPECT_EQ(s.net.map, map_before);
  EXPECT_EQ(s.city.state.stats.airport, 1);
}

TEST(BuildingTool, RemovingTheOnlyAirportZeroesTheCountAndRemovesAllPlanes) {
  Site s;
  ASSERT_TRUE(building_tool(s.city, s.state, request(22, 0), true, true).ok());
  const BuildingResult r = building_tool(s.city, s.state, removal(request(22, 0)), false, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(s.city.state.stats.airport, 0);
  // One airport has two planes. When the last airport goes, both records stay in the list and are
  // marked inactive, so readers must test active and not the size.
  ASSERT_EQ(s.state.planes.records.size(), 2u);
  for (const PlaneRecord& p : s.state.planes.records) EXPECT_EQ(p.active, 0);
  ASSERT_EQ(r.effects.size(), 1u);
  EXPECT_EQ(r.effects[0], (BuildingEffect{BuildingEffectKind::planes_remove, kAnchor.x, kAnchor.y, -1}));
  EXPECT_EQ(s.at(kAnchor), kOwnLand);
  EXPECT_GT(r.booked, 0);
}

TEST(BuildingTool, RemovingOneOfThreeAirportsRemovesOnlyItsPlanes) {
  Site s;
  s.net.rules.tweak.more_airports = true;
  // The middle airport uses kAt, so its anchor is kAnchor, which the lookup of its planes' home
  // below relies on.
  const std::array<Cell, 3> at{Cell{30, 40}, Cell{40, 40}, Cell{50, 40}};
  for (const Cell c : at) ASSERT_TRUE(building_tool(s.city, s.state, request(22, 0, c), true, true).ok());
  EXPECT_EQ(s.city.state.stats.airport, 3);
  ASSERT_EQ(s.state.planes.records.size(), 6u);
  // The tweak allows the extra airports to be built, but the limit helper still reports them.
  EXPECT_TRUE(airports_over_limit(s.city));

  const BuildingResult r = building_tool(s.city, s.state, removal(request(22, 0, at[1])), true, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(s.city.state.stats.airport, 2);
  // Two of the six records are dropped here, while removing the only airport keeps its records and
  // clears their active flags.
  ASSERT_EQ(s.state.planes.records.size(), 4u);
  const Cell gone = planes_first_home(s.city, kAnchor.x, kAnchor.y);
  for (const PlaneRecord& p : s.state.planes.records) EXPECT_NE((Cell{p.home_x, p.home_y}), gone);
}

TEST(BuildingTool, AirportRemovalThatMayNotBeIsRefusedBeforePaying) {
  struct Case {
    std::uint16_t airports;
    bool more_airports;
  };
  // Without more_airports a removal needs a count of exactly 1: with 0 there is none to remove,
  // and 2 is over the limit.
  for (const Case c : {Case{0, false}, Case{2, false}}) {
    Site s;
    // The airport must be built before the count is overwritten, since with a count of 2 the build
    // itself would be refused.
    ASSERT_TRUE(building_tool(s.city, s.state, request(22, 0), true, true).ok());
    s.net.rules.tweak.more_airports = c.more_airports;
    s.city.state.stats.airport = c.airports;
    // Copied after the build, so the comparison covers the refused removal alone.
    const GameState state_before = s.state;
    const BuildingResult r = building_tool(s.city, s.state, removal(request(22, 0)), false, true);
    EXPECT_EQ(r.code, kBuildNoAirport) << c.airports;
    EXPECT_TRUE(r.message.none());
    EXPECT_EQ(s.state, state_before) << c.airports;  // cash and planes as they were
    EXPECT_EQ(s.city.state.stats.airport, c.airports);
    EXPECT_NE(s.at(kAnchor), kOwnLand);
  }
}

// ---- helpers ----

TEST(BuildingMessage, MapsEveryCodeWithAMessage) {
  struct Case {
    int code;
    Message want;
  };
  // Codes are written as plain numbers, which ties the mapping to their values and not to the
  // constants' names. Several codes share a text: -4, -6, -13 and -33 to -35 give (20, 57). For 0,
  // -16, -17, -80 and -99 an empty message is expected.
  for (const Case c : {Case{-1, {20, 92}}, Case{-2, {20, 40}}, Case{-3, {35, 14}}, Case{-4, {20, 57}}, Case{-5, {20, 40}},
                       Case{-6, {20, 57}}, Case{-7, {20, 40}}, Case{-8, {20, 46}}, Case{-9, {20, 46}},
                       Case{-10, {20, 95}}, Case{-11, {35, 15}}, Case{-12, {20, 40}}, Case{-13, {20, 57}},
                       Case{-14, {35, 117}}, Case{-15, {35, 118}}, Case{-16, {}}, Case{-17, {}}, Case{-20, {20, 119}},
                       Case{-33, {20, 57}}, Case{-34, {20, 57}}, Case{-35, {20, 57}}, Case{-80, {}}, Case{0, {}},
                       Case{-99, {}}})
    EXPECT_EQ(building_message(c.code), c.want) << c.code;
}

TEST(LowCashWarningDue, ComparesCashLessTheAveragePriceWithTheLimit) {
  Site s;
  // Tool 12: words 6..11 (1060..1110) average 1085, times 1000.
  ASSERT_EQ(tool_selection_price(s.city, 12), 1'085'000);
  EXPECT_EQ(tool_selection_price(s.city, 5), 1);  // no variants
  const std::int32_t limit = s.net.rules.params.low_cash_warning;
  // Cash less the price now equals the limit exactly, which is not yet low; one unit less makes
  // the warning due.
  s.state.cash = 1'085'000 + limit;
  EXPECT_FALSE(low_cash_warning_due(s.city, s.state, 12));
  s.state.cash -= 1;
  EXPECT_TRUE(low_cash_warning_due(s.city, s.state, 12));
  s.state.cash = 0;
  // Cash is 0, so these tools stay silent because of what they are and not because there is enough
  // money.
  for (const int tool : {4, 9, 27}) EXPECT_FALSE(low_cash_warning_due(s.city, s.state, tool)) << tool;
  // Cash is still 0, so tool 12 would be due; the currency's rules alone turn the warning off.
  s.net.rules.params.currency = static_cast<std::int32_t>(Currency::gbp);  // an edition without the warning
  ASSERT_FALSE(currency_rules(Currency::gbp).low_cash_warning);
  EXPECT_FALSE(low_cash_warning_due(s.city, s.state, 12));
}

TEST(PortsOverLimit, CountsPortsSailingShipAndRecordsPastTheFifth) {
  Site s;
  EXPECT_FALSE(ports_over_limit(s.city, s.state));
  s.city.state.stats.ports = 5;
  EXPECT_FALSE(ports_over_limit(s.city, s.state));
  s.city.state.stats.ports = 6;
  EXPECT_TRUE(ports_over_limit(s.city, s.state));
  // Reset so that the ship index below is the one reason left for exceeding the limit. Index 5 is
  // the sixth ship, counted from 0.
  s.city.state.stats.ports = 0;
  s.state.ships.current = 5;
  EXPECT_TRUE(ports_over_limit(s.city, s.state));
  s.state.ships.current = 0;
  s.state.ships.records.resize(6);
  // A sixth record that is inactive does not count; setting its active flag is what tips the
  // result.
  EXPECT_FALSE(ports_over_limit(s.city, s.state));
  s.state.ships.records[5].active = 1;
  EXPECT_TRUE(ports_over_limit(s.city, s.state));

  EXPECT_FALSE(airports_over_limit(s.city));
  // The airport limit is one, so a count of 2 is already over it.
  s.city.state.stats.airport = 2;
  EXPECT_TRUE(airports_over_limit(s.city));
}

}  // namespace
}  // namespace vlk::sim::city
