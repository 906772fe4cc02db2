/*
 * Checks how town buildings are priced, refused, booked and cleared, and the two calls that rely
 * on this: building over a site and demolishing. building_replace gathers the town buildings under
 * the requested area and then either refuses or buys them out, clears them and builds. The
 * demolish calls sort a clicked cell into own, town, neutral or none and price it accordingly. A
 * refused call has to leave map, city state, game state and random generator as they were, which
 * Snapshot compares. Expected removal prices are worked out on a fresh Site, so that finding them
 * cannot disturb the site under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/money.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using transport::Cell;
using transport::Message;
using Site = fixtures::BuildingSite;

constexpr int kLevel = 3;
constexpr Cell kAnchor{40, 46};  // screen cell (40, 40) at level 3
constexpr std::int64_t kCash = Site::kCash;
constexpr std::uint8_t kHotel = 240;       // tool 12 variant 0
constexpr std::uint8_t kHotelB = 241;      // tool 12 variant 1
constexpr std::uint8_t kApartments = 248;  // tool 17 variant 0
constexpr std::uint8_t kOffice = 153;      // tool 18 group 0 variant 1
constexpr std::uint8_t kField = 179;
constexpr std::uint8_t kHouse = 188;
constexpr Message kRefused{20, 57};

// A cell appears two rows higher on screen for each level, so map row 46 at level 3 is screen row
// 46 - 6 = 40. The demolish calls take screen cells, while sprites and tracks are written by map
// cell.
Cell screen(Cell c) { return {c.x, c.y - 2 * kLevel}; }

// Takes a map cell, so that one anchor serves both for writing the map and for the request, and
// converts it to the screen row the tool reads.
BuildingRequest request(int tool, int variant, Cell map_cell = kAnchor, int group = 0) {
  BuildingRequest r;
  r.tool = tool;
  r.variant = variant;
  r.group = group;
  r.x = map_cell.x;
  r.ys = map_cell.y - 2 * kLevel;
  r.view_level = kLevel;
  return r;
}

// The building tool's price for building the request on free own land: what the same building
// standing in the town costs to take away.
std::int32_t build_price(int tool, int variant, int group = 0, int storeys = 0) {
  // A new Site keeps the price independent of the caller's cash and map. The last argument of
  // building_tool is false, so the call only prices and builds nothing.
  Site s;
  BuildingRequest req = request(tool, variant, kAnchor, group);
  req.storeys = storeys;
  const BuildingResult r = building_tool(s.city, s.state, req, false, false);
  EXPECT_TRUE(r.valid) << tool << " " << variant;
  // Own land is free, so the returned price covers the building alone.
  EXPECT_EQ(r.land, 0);
  return r.build;
}

// A town building's record as the buy-out prices it.
ReplacedBuilding priced(const Site& s, Cell c, std::uint8_t sprite) {
  // Rebuilds the expected record from the offer figures, which are in units of 100. The purchase
  // already contains the commission: value 50 and commission 3 would give a purchase of 5300, of
  // which 300 is commission. The removal is left for the test to fill in.
  const int category = building_category(sprite);
  const OfferFigures f = cell_offer_figures(s.city, s.state, c.x, c.y, static_cast<unsigned>(category));
  ReplacedBuilding b;
  b.x = c.x;
  b.y = c.y;
  b.level = kLevel;
  b.sprite = sprite;
  b.category = category;
  b.purchase = (f.value + f.commission) * 100;
  b.commission = f.commission * 100;
  return b;
}

// Buy-outs and removals are booked in this one place of the expense table.
std::int32_t expense_of(const GameState& state) {
  return state.expense[static_cast<std::size_t>(Category::subsidiaries)][0][0];
}

// Everything a refused call must leave as it was.
struct Snapshot {
  // Holds copies, not references, so it must be made before the call under test; later writes to
  // the site then show up as differences.
  explicit Snapshot(const Site& s) : map(s.net.map), city(s.city.state), state(s.state), rng(s.rng.state()) {}
  void expect_same(const Site& s) const {
    EXPECT_EQ(s.net.map, map);
    EXPECT_EQ(s.city.state, city);
    EXPECT_EQ(s.state, state);
    // A refused call that drew a random number would leave the map alone and still change what
    // happens afterwards.
    EXPECT_EQ(s.rng.state(), rng);
  }
  transport::MapLayers map;
  CityState city;
  GameState state;
  std::uint32_t rng;
};

// ---- pricing, refusals, booking, clearing ----

TEST(BuildOverPricing, TownBuildingCostsItsFiguresAndTheBuildPriceOfItsTool) {
  Site s;
  struct Case {
    std::uint8_t sprite;
    std::uint8_t ma;
    std::int32_t removal;
  };
  // A tower's removal scales with the storeys built (MA bits 0..2) plus one.
  for (const Case k : {Case{kHotelB, 0, build_price(12, 1)}, Case{kApartments, 0, build_price(17, 0)},
                       Case{kOffice, 0x02, build_price(18, 1, 0, 3)}, Case{kOffice, 0x84, build_price(18, 1, 0, 5)}}) {
    s.sprite(kAnchor.x, kAnchor.y, kLevel, k.sprite);
    // The site is reused, so the byte is set anew for each case. 0x02 means 2 + 1 = 3 storeys to
    // remove, and 0x84 means 4 + 1 = 5, as bit 7 is no part of the count.
    s.net.map.ma[transport::MapLayers::index(kAnchor.x, kAnchor.y)] = k.ma;
    ReplacedBuilding want = priced(s, kAnchor, k.sprite);
    want.removal = k.removal;
    // These keep the comparison below from passing on zeros, and show that the purchase is more
    // than its commission.
    ASSERT_GT(want.purchase, want.commission);
    ASSERT_GT(want.commission, 0);
    ASSERT_GT(want.removal, 0);
    EXPECT_EQ(price_replaced(s.city, s.state, kAnchor, kLevel, k.sprite), want) << int{k.sprite};
  }
  // If the two prices were equal, the office cases above could not tell whether the storeys had
  // been read.
  EXPECT_NE(build_price(18, 1, 0, 3), build_price(18, 1, 0, 5));

  // No tool of this town builds apartments 147 (tool 17 has three variants here): removal 0.
  vlk::testing::LogCapture log;
  s.sprite(kAnchor.x, kAnchor.y, kLevel, 147);
  EXPECT_EQ(price_replaced(s.city, s.state, kAnchor, kLevel, 147).removal, 0);
  EXPECT_TRUE(saw(log, "build over: no tool builds the sprite at (40, 46) L3; removal priced 0"));
}

// Protection goes before a crossing track: where both apply, the code is kBuildTownProtected. Bit
// 3 of the MA byte protects towers only, so 0x08 refuses the office but means nothing on the
// apartments, and 0x07 is just a storey count.
TEST(BuildOverPricing, RefusalOfACell) {
  struct Case {
    std::uint8_t sprite;
    std::uint8_t ma;
    bool subsidiary;
    bool track;
    int code;
  };
  for (const Case k : {Case{kHotelB, 0, false, false, 0}, Case{kHotelB, 0, false, true, kBuildTrackCrosses},
                       Case{kHotelB, 0, true, true, kBuildTownProtected}, Case{kOffice, 0x08, false, true, kBuildTownProtected},
                       Case{kOffice, 0x07, false, false, 0}, Case{kApartments, 0x08, false, false, 0}}) {
    Site s;
    s.sprite(kAnchor.x, kAnchor.y, kLevel, k.sprite);
    s.net.map.ma[transport::MapLayers::index(kAnchor.x, kAnchor.y)] = k.ma;
    if (k.subsidiary)
      s.city.state.subs.alloc(static_cast<unsigned>(building_category(k.sprite)), kAnchor.x, kAnchor.y);
    if (k.track) s.track(kAnchor.x, kAnchor.y, kLevel, 10);
    EXPECT_EQ(replace_refusal(s.city, kAnchor, kLevel, k.sprite), k.code) << int{k.sprite} << " " << int{k.ma};
    // 99 is none of the expected codes, so the check also proves that a plain 0 was written.
    int refusal = 99;
    const auto b = town_building(s.city, s.state, kAnchor.x, kAnchor.y, kLevel, refusal);
    // A refused building is still returned, with the reason beside it. An empty result therefore
    // means that no town building is there, not that one may not be bought.
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(refusal, k.code);
    // A building of one cell is named by x and y alone; the list is for larger ones.
    EXPECT_TRUE(b->cells.empty());
  }
  Site s;
  // The stale 5 must be reset to 0 even though there is no building to return.
  int refusal = 5;
  EXPECT_FALSE(town_building(s.city, s.state, kAnchor.x, kAnchor.y, kLevel, refusal));  // own land
  EXPECT_EQ(refusal, 0);
  // Columns run from 0 to 127, so 128 is off the map.
  EXPECT_FALSE(town_building(s.city, s.state, 128, 5, kLevel, refusal));
}

TEST(BuildOverPricing, MultiCellBuildingAddsTheFiguresOfEveryCell) {
  Site s;
  // The tool's grid depends on tool and variant. The snapped cell is a screen cell, and adding 2 *
  // 3 = 6 rows turns it into the map cell that build_map takes.
  const Cell grid = snap_cursor(40, 40, cursor_snap(s.city, 11, 0));
  const Cell anchor{grid.x, grid.y + 2 * kLevel};
  const BuildingKind park{170, BuildingClass::footprint};
  std::vector<int> news;
  // Puts the park on the map without an entry among the player's subsidiaries, which is what makes
  // it the town's.
  build_map(s.city, request(11, 0), park, anchor, kLevel, -1, news);
  const auto cells = area_cells(s.city, park, anchor);
  ASSERT_EQ(cells.size(), 6u);

  // The record stands at the first cell. Purchase and commission are added up over six cells, but
  // the building is torn down once, so the removal is not multiplied.
  ReplacedBuilding want = priced(s, cells[0], 170);
  for (std::size_t i = 1; i < cells.size(); ++i) {
    const ReplacedBuilding more = priced(s, cells[i], 170);
    want.purchase += more.purchase;
    want.commission += more.commission;
  }
  want.removal = build_price(11, 0);  // the first cell's removal only
  want.cells = cells;
  // Whichever cell is asked, the same record must come back; otherwise a building touched at two
  // cells would be taken for two buildings.
  for (const Cell c : cells) {
    int refusal = 99;
    EXPECT_EQ(town_building(s.city, s.state, c.x, c.y, kLevel, refusal), want) << c.x << "," << c.y;
    EXPECT_EQ(refusal, 0);
  }

  // A track on any cell refuses it with -32, the player's subsidiary on any cell with -30.
  int refusal = 0;
  s.track(cells[4].x, cells[4].y, kLevel, 10);
  ASSERT_TRUE(town_building(s.city, s.state, cells[0].x, cells[0].y, kLevel, refusal));
  EXPECT_EQ(refusal, kBuildTrackCrosses);
  // The track is still on another cell, so both reasons now apply and protection wins again.
  s.city.state.subs.alloc(1, static_cast<std::uint8_t>(cells[3].x), static_cast<std::uint8_t>(cells[3].y));
  ASSERT_TRUE(town_building(s.city, s.state, cells[0].x, cells[0].y, kLevel, refusal));
  EXPECT_EQ(refusal, kBuildTownProtected);
}

TEST(BuildOverPricing, BookingTakesCommissionsAsFeesAndTheRestAsSubsidiaryExpenses) {
  Site s;
  // An amount booked earlier shows that the fees are added to and not overwritten.
  s.state.expense_fees = 7;
  ReplacedBuilding a;
  a.purchase = 5000;
  a.commission = 300;
  a.removal = 1200;
  ReplacedBuilding b = a;
  b.purchase = 800;
  b.commission = 100;
  b.removal = 40;
  book_bought(s.state, {a, b});
  EXPECT_EQ(s.state.expense_fees, 7 + 400);
  // The purchases less their commissions are 4700 and 700, the removals 1200 + 40. These 6640 and
  // the 400 in fees make up the 7040 that leave the cash.
  EXPECT_EQ(expense_of(s.state), 4700 + 700 + 1240);
  EXPECT_EQ(s.state.cash, kCash - 5800 - 1240);
}

TEST(BuildOverPricing, ClearingMakesEveryCellOwnLandAndEmptiesTowerBytes) {
  Site s;
  const Cell tower{30, 30};
  const Cell hotel{32, 30};
  s.sprite(tower.x, tower.y, kLevel, 150);
  // The low three bits count 5 storeys. Left in place, they would go on describing a tower that is
  // no longer there.
  s.net.map.ma[transport::MapLayers::index(tower.x, tower.y)] = 0x85;
  s.sprite(hotel.x, hotel.y, kLevel, kHotel);
  s.net.map.ma[transport::MapLayers::index(hotel.x, hotel.y)] = 0x33;  // not a tower: kept
  // The third cell is one past the last column. It must be skipped with a log line, and the cells
  // before it cleared all the same.
  const std::vector<Cell> multi{{50, 30}, {51, 30}, {128, 30}};
  for (std::size_t i = 0; i < 2; ++i) s.sprite(multi[i].x, multi[i].y, kLevel, 174);

  std::vector<ReplacedBuilding> bought(3);
  bought[0].x = tower.x;
  bought[0].y = tower.y;
  bought[1].x = hotel.x;
  bought[1].y = hotel.y;
  // This record is cleared by its list of cells, the two others, whose lists are empty, by x and
  // y.
  bought[2].cells = multi;
  for (auto& b : bought) b.level = kLevel;
  vlk::testing::LogCapture log;
  clear_bought(s.net.map, bought);
  EXPECT_EQ(s.at(tower), kOwnLand);
  EXPECT_EQ(s.net.map.ma[transport::MapLayers::index(tower.x, tower.y)], 0);
  EXPECT_EQ(s.at(hotel), kOwnLand);
  EXPECT_EQ(s.net.map.ma[transport::MapLayers::index(hotel.x, hotel.y)], 0x33);
  EXPECT_EQ(s.at(multi[0]), kOwnLand);
  EXPECT_EQ(s.at(multi[1]), kOwnLand);
  EXPECT_TRUE(saw(log, "build over: bought cell (128, 30) outside the map skipped"));
}

// ---- build over ----

TEST(BuildOver, WithoutTownBuildingsIsTheBuildingToolsApply) {
  // Two equal sites get the same request, one through each call, and must end up alike. With
  // nothing to buy, building_replace may therefore add no effect of its own.
  Site a;
  Site b;
  const BuildingRequest req = request(12, 0);
  const ReplaceResult r = building_replace(a.city, a.state, req);
  const BuildingResult plain = building_tool(b.city, b.state, req, false, true);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(r.build, plain);
  EXPECT_TRUE(r.replaced.empty());
  EXPECT_EQ(r.total, plain.build + plain.land);
  EXPECT_EQ(r.booked, plain.booked);
  EXPECT_GT(r.booked, 0);  // not free
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.net.map, b.net.map);
  EXPECT_EQ(a.city.state, b.city.state);
  // The mark is for real buy-outs, so plain building must not set it.
  EXPECT_FALSE(a.city.state.build_over_used);
}

TEST(BuildOver, BuysOutClearsAndBuilds) {
  Site s;
  // An amusement park (3 rows along direction 5, 2 cells along 3) over a town hotel and apartments.
  const Cell second = offset(s.city, kAnchor, 1, 2);
  s.sprite(kAnchor.x, kAnchor.y, kLevel, kHotelB);
  s.sprite(second.x, second.y, kLevel, kApartments);
  // The expected figures are taken while the buildings still stand, because the call replaces
  // them.
  ReplacedBuilding hotel = priced(s, kAnchor, kHotelB);
  hotel.removal = build_price(12, 1);
  ReplacedBuilding flats = priced(s, second, kApartments);
  flats.removal = build_price(17, 0);
  const std::int32_t park = build_price(11, 0);

  const ReplaceResult r = building_replace(s.city, s.state, request(11, 0));
  ASSERT_TRUE(r.build.ok()) << r.build.code;
  // The hotel stands on the first cell of the park's area and the apartments on the last, so the
  // whole area has to be searched. The records come in the order of its cells.
  EXPECT_EQ(r.replaced, (std::vector<ReplacedBuilding>{hotel, flats}));
  EXPECT_EQ(r.purchase, hotel.purchase + flats.purchase);
  EXPECT_EQ(r.removal, hotel.removal + flats.removal);
  EXPECT_EQ(r.build.build, park);
  EXPECT_EQ(r.build.land, 0);
  EXPECT_EQ(r.total, r.purchase + r.removal + park);
  // Cash, fees and expenses must follow from one sum, so what is booked is exactly the total
  // reported.
  EXPECT_EQ(r.booked, r.total);
  EXPECT_EQ(s.state.cash, kCash - r.booked);
  EXPECT_EQ(s.state.expense_fees, hotel.commission + flats.commission);
  for (const Cell c : area_cells(s.city, {170, BuildingClass::footprint}, kAnchor)) EXPECT_EQ(s.at(c), 170);
  EXPECT_EQ(s.city.state.subs.count[1], 1);
  EXPECT_TRUE(s.city.state.build_over_used);
}

TEST(BuildOver, BuysAWholeMultiCellBuildingOnceWhateverItCovers) {
  Site s;
  // A 3 x 3 town park on the grid of the park tool; a 3 x 2 park is built from the same anchor.
  const Cell grid = snap_cursor(40, 40, cursor_snap(s.city, 11, 1));
  const Cell anchor{grid.x, grid.y + 2 * kLevel};
  std::vector<int> news;
  build_map(s.city, request(11, 1), {171, BuildingClass::footprint}, anchor, kLevel, -1, news);
  int refusal = 0;
  // Recorded before the call, since afterwards the building can no longer be looked up.
  const auto town = town_building(s.city, s.state, anchor.x, anchor.y, kLevel, refusal);
  ASSERT_TRUE(town.has_value());
  ASSERT_EQ(town->cells.size(), 9u);
  const auto park = area_cells(s.city, {170, BuildingClass::footprint}, anchor);

  const ReplaceResult r = building_replace(s.city, s.state, request(11, 0, anchor));
  ASSERT_TRUE(r.build.ok()) << r.build.code;
  // The new park covers several cells of the same building. One record for each covered cell would
  // charge the purchase and removal several times over.
  ASSERT_EQ(r.replaced.size(), 1u);
  EXPECT_EQ(r.replaced[0], *town);
  EXPECT_EQ(r.booked, town->purchase + town->removal + r.build.build + r.build.land);
  for (const Cell c : town->cells) {
    // Nine cells are cleared but the new park takes only six. The others must turn into own land
    // and not remain as the rest of a park that has been paid for.
    const bool built = std::find(park.begin(), park.end(), c) != park.end();
    EXPECT_EQ(s.at(c), built ? 170 : kOwnLand) << c.x << "," << c.y;
  }
}

TEST(BuildOver, ProtectedOrCrossedTownBuildingRefusesAndClearsNothing) {
  struct Case {
    std::uint8_t sprite;
    std::uint8_t ma;
    bool subsidiary;
    int code;
  };
  for (const Case k : {Case{kApartments, 0, false, kBuildTrackCrosses}, Case{kHotelB, 0, true, kBuildTownProtected},
                       Case{kOffice, 0x08, false, kBuildTownProtected}}) {
    Site s;
    // A free town hotel first in the park's area, the refused building second.
    const Cell second = offset(s.city, kAnchor, 1, 1);
    s.sprite(kAnchor.x, kAnchor.y, kLevel, kHotel);
    s.sprite(second.x, second.y, kLevel, k.sprite);
    s.net.map.ma[transport::MapLayers::index(second.x, second.y)] = k.ma;
    if (k.code == kBuildTrackCrosses) s.track(second.x, second.y, kLevel, 10);
    if (k.subsidiary)
      s.city.state.subs.alloc(static_cast<unsigned>(building_category(k.sprite)), static_cast<std::uint8_t>(second.x),
                              static_cast<std::uint8_t>(second.y));
    // The hotel on the first cell may be bought. A call that cleared buildings as it met them
    // would already have removed it on reaching the refused one, and the comparison at the end
    // would show that.
    const Snapshot before(s);

    const ReplaceResult r = building_replace(s.city, s.state, request(11, 0));
    EXPECT_EQ(r.build.code, k.code) << int{k.sprite};
    EXPECT_EQ(r.build.message, kRefused);
    EXPECT_FALSE(r.build.valid);
    // The result points at the building that refuses, not at the anchor, while the id is still
    // that of the park to be built.
    EXPECT_EQ((Cell{r.build.x, r.build.y}), second);
    EXPECT_EQ(r.build.level, kLevel);
    EXPECT_EQ(r.build.id, 170);
    EXPECT_TRUE(r.replaced.empty());
    EXPECT_EQ(r.booked, 0);
    before.expect_same(s);
  }
}

TEST(BuildOver, UnaffordableReportsTheFullTotalAndChangesNothing) {
  Site s;
  s.sprite(kAnchor.x, kAnchor.y, kLevel, kApartments);
  // Town ground in the hotel's priced area adds land to the bill.
  const Cell ground = offset(s.city, kAnchor, 1, 1);
  s.sprite(ground.x, ground.y, kLevel, 0);
  ReplacedBuilding flats = priced(s, kAnchor, kApartments);
  flats.removal = build_price(17, 0);

  {
    // Without the apartments in the way the building tool can price the hotel and the ground by
    // itself. The cash is then set one unit below the sum of both bills.
    Site copy;
    copy.sprite(ground.x, ground.y, kLevel, 0);
    const BuildingResult plain = building_tool(copy.city, copy.state, request(12, 0), false, false);
    ASSERT_GT(plain.land, 0);
    s.state.cash = flats.purchase + flats.removal + plain.build + plain.land - 1;
  }
  const Snapshot before(s);
  const ReplaceResult r = building_replace(s.city, s.state, request(12, 0));
  // The site itself is in order and only the money is short, so valid stays true and the total is
  // complete. A caller has to look at refused_cash as well.
  EXPECT_TRUE(r.build.refused_cash);
  EXPECT_TRUE(r.build.valid);
  EXPECT_EQ(r.total, s.state.cash + 1);
  EXPECT_EQ(r.replaced, std::vector<ReplacedBuilding>{flats});
  EXPECT_EQ(r.booked, 0);
  before.expect_same(s);  // the apartments still stand

  // One unit more and it is built.
  s.state.cash += 1;
  const ReplaceResult paid = building_replace(s.city, s.state, request(12, 0));
  ASSERT_TRUE(paid.build.ok());
  EXPECT_EQ(paid.booked, paid.total);
  // Cash equal to the total is enough and leaves exactly 0.
  EXPECT_EQ(s.state.cash, 0);
  EXPECT_EQ(s.at(kAnchor), kHotel);
}

TEST(BuildOver, BuildingStepRefusedAfterTheCashTestBuysNothing) {
  Site s;
  s.sprite(kAnchor.x, kAnchor.y, kLevel, kApartments);
  // Emptying the pile makes the building step fail although site and cash are in order. By then
  // the apartments have been priced, so this catches a buy-out that is carried out too early.
  s.track(Site::kPile.x, Site::kPile.y, kLevel, transport::kNoSprite);  // no building material
  const Snapshot before(s);
  const ReplaceResult r = building_replace(s.city, s.state, request(12, 0));
  EXPECT_EQ(r.build.message, kBuildNoMaterial);
  // The list names what would have been bought; that nothing was paid shows only in booked.
  EXPECT_EQ(r.replaced.size(), 1u);
  EXPECT_EQ(r.booked, 0);
  before.expect_same(s);
}

TEST(BuildOver, SiteStillBlockedAfterClearingIsInvalid) {
  Site s;
  s.sprite(kAnchor.x, kAnchor.y, kLevel, kHotelB);
  const Cell blocked = offset(s.city, kAnchor, 0, 2);  // the park's third row
  // The track belongs to no town building, so buying the hotel does not free this cell. The hotel
  // must then stay, or the player would pay for a site that cannot be used.
  s.track(blocked.x, blocked.y, kLevel, 0x41);
  const Snapshot before(s);
  const ReplaceResult r = building_replace(s.city, s.state, request(11, 0));
  EXPECT_FALSE(r.build.valid);
  EXPECT_EQ(r.build.code, kBuildNotFree);
  EXPECT_EQ(r.booked, 0);
  before.expect_same(s);
}

// ---- demolish ----

TEST(Demolish, OwnFactoryIsRemovedByTheBuildingTool) {
  Site s;
  const BuildingResult built = building_tool(s.city, s.state, request(10, 0), false, true);
  ASSERT_TRUE(built.ok());
  const auto cells = area_cells(s.city, {168, BuildingClass::pieces}, kAnchor);
  ASSERT_EQ(cells.size(), 4u);
  const std::int64_t cash = s.state.cash;
  // The request that built the factory, with remove set, is also the one that takes it away. The
  // search has to arrive at this same request from a click.
  BuildingRequest removal = request(10, 0);
  removal.remove = true;
  const BuildingResult priced_removal = [&] {
    // The removal is priced on a trial copy, so the site keeps its factory and its cash for the
    // calls below.
    const auto trial = make_trial(s.city, s.state);
    return building_tool(trial->city, trial->state, removal, false, false);
  }();
  ASSERT_GT(priced_removal.build, 0);

  // Clicked on the last cell: the search steps back to the anchor.
  const Cell click = screen(cells[3]);
  const DemolishResult target = demolish_target(s.city, s.state, click.x, click.y, kLevel);
  EXPECT_EQ(target.target, DemolishTarget::own);
  // The request must name the anchor and not the clicked cell, because the tool lays out the
  // building's area from there.
  EXPECT_EQ(target.request, removal);
  EXPECT_EQ(target.cells, cells);
  EXPECT_EQ(target.total, priced_removal.build);

  const DemolishResult r = building_demolish(s.city, s.state, click.x, click.y, kLevel, false);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.target, DemolishTarget::own);
  EXPECT_TRUE(r.remove.ok());
  EXPECT_EQ(r.booked, priced_removal.build);
  EXPECT_EQ(r.total, priced_removal.build);
  EXPECT_EQ(s.state.cash, cash - r.booked);
  for (const Cell c : cells) EXPECT_EQ(s.at(c), kOwnLand);
  // The subsidiary entry has to go with the building, or it would point at empty land.
  EXPECT_EQ(s.city.state.subs.count[0], 0);
}

TEST(Demolish, NothingOrAnUnownedBuildingIsRefused) {
  Site s;
  const Cell click = screen(kAnchor);
  // Own land holds nothing to demolish; an empty column finds no level at all.
  for (const Cell c : {click, Cell{100, 100}}) {
    const DemolishResult r = building_demolish(s.city, s.state, c.x, c.y, kLevel, false);
    EXPECT_EQ(r.code, kBuildNothing);
    EXPECT_EQ(r.message, (Message{20, 40}));
    EXPECT_EQ(r.target, DemolishTarget::none);
  }
  // A factory nobody owns: the search finds no entry of the player; -9 at its anchor.
  std::vector<int> news;
  build_map(s.city, request(10, 0), {168, BuildingClass::pieces}, kAnchor, kLevel, -1, news);
  const Snapshot before(s);
  const DemolishResult r = building_demolish(s.city, s.state, click.x, click.y, kLevel, false);
  // A cell without a building gives kBuildNothing; a building without an entry of the player gives
  // kBuildNoSubsidiary and also reports the level at which it was found.
  EXPECT_EQ(r.code, kBuildNoSubsidiary);
  EXPECT_EQ(r.message, (Message{20, 46}));
  EXPECT_EQ(r.target, DemolishTarget::none);
  EXPECT_EQ(r.level, kLevel);
  before.expect_same(s);
}

TEST(Demolish, TownBuildingIsBoughtOutAndCleared) {
  for (const bool rich : {false, true}) {
    Site s;
    s.sprite(kAnchor.x, kAnchor.y, kLevel, kHotelB);
    ReplacedBuilding hotel = priced(s, kAnchor, kHotelB);
    hotel.removal = build_price(12, 1);
    const std::int32_t total = hotel.purchase + hotel.removal;
    // The two runs lie on either side of the limit: cash equal to the total pays, one unit less is
    // refused.
    s.state.cash = rich ? total : total - 1;
    const Snapshot before(s);
    const Cell click = screen(kAnchor);

    const DemolishResult target = demolish_target(s.city, s.state, click.x, click.y, kLevel);
    EXPECT_EQ(target.target, DemolishTarget::town);
    EXPECT_EQ(target.bought, hotel);
    EXPECT_EQ(target.total, total);
    EXPECT_EQ(target.cells, std::vector<Cell>{kAnchor});
    // Looking up the target must be free of effects, since the demolition below starts from the
    // same state.
    before.expect_same(s);

    const DemolishResult r = building_demolish(s.city, s.state, click.x, click.y, kLevel, false);
    EXPECT_EQ(r.target, DemolishTarget::town);
    EXPECT_EQ(r.total, total);
    if (!rich) {
      EXPECT_TRUE(r.refused_cash);
      // ok() holds even when the cash falls short, so it does not prove that the building is gone;
      // refused_cash has to be read too.
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(r.booked, 0);
      before.expect_same(s);
      continue;
    }
    EXPECT_FALSE(r.refused_cash);
    EXPECT_EQ(r.booked, total);
    EXPECT_EQ(s.state.cash, 0);
    EXPECT_EQ(s.state.expense_fees, hotel.commission);
    EXPECT_EQ(s.at(kAnchor), kOwnLand);
    EXPECT_TRUE(s.city.state.demolish_used);
  }
}

TEST(Demolish, TownBuildingUnderTrackIsRefused) {
  Site s;
  s.sprite(kAnchor.x, kAnchor.y, kLevel, kApartments);
  s.track(kAnchor.x, kAnchor.y, kLevel, 10);
  const Snapshot before(s);
  const Cell click = screen(kAnchor);
  const DemolishResult r = building_demolish(s.city, s.state, click.x, click.y, kLevel, false);
  // The kind of target is reported along with the refusal, so the result still says what was
  // clicked.
  EXPECT_EQ(r.target, DemolishTarget::town);
  EXPECT_EQ(r.code, kBuildTrackCrosses);
  EXPECT_EQ(r.message, kRefused);
  before.expect_same(s);
}

TEST(Demolish, FieldsAndHousesNeedTheDemolishTownRule) {
  struct Case {
    std::uint8_t sprite;
    bool modern;
    bool tweak;
  };
  // Both rules are needed: the first three cases have one of them off and must find nothing, the
  // last three have both on.
  for (const Case k : {Case{kField, true, false}, Case{kHouse, false, true}, Case{189, true, false},
                       Case{kField, true, true}, Case{kHouse, true, true}, Case{189, true, true}}) {
    Site s;
    s.net.rules.modern_construction = k.modern;
    s.net.rules.tweak.demolish_town = k.tweak;
    s.sprite(kAnchor.x, kAnchor.y, kLevel, k.sprite);
    s.state.land = 1000;
    // Priced before the call, because the cell becomes own land, which costs nothing.
    const std::int32_t land = land_drag_price(s.city, s.state, {kAnchor}, kLevel);
    const Cell click = screen(kAnchor);
    const DemolishResult r = building_demolish(s.city, s.state, click.x, click.y, kLevel, false);
    if (!(k.modern && k.tweak)) {
      EXPECT_EQ(r.code, kBuildNothing) << int{k.sprite};
      EXPECT_EQ(s.at(kAnchor), k.sprite);
      continue;
    }
    // A house is torn down at the price of a variant of tool 17, variant 5 for sprite 188 and 3
    // for 189. A field has no building on it, so its removal is 0 and only the land is paid.
    const int sub = k.sprite == kHouse ? 5 : 3;
    const std::int32_t removal =
        k.sprite == kField ? 0 : fixtures::building_price(static_cast<unsigned>(s.net.tables.tool_price_index(17, sub))) * 2000;
    ASSERT_GT(land, 0);
    EXPECT_TRUE(r.ok()) << int{k.sprite};
    EXPECT_EQ(r.target, DemolishTarget::neutral);
    EXPECT_EQ(r.bought.removal, removal);
    // -1 stands for no subsidiary category. There is no purchase price either, so the total is
    // just removal and land.
    EXPECT_EQ(r.bought.category, -1);
    EXPECT_EQ(r.bought.sprite, k.sprite);
    EXPECT_EQ(r.land, land);
    EXPECT_EQ(r.total, removal + land);
    EXPECT_EQ(r.booked, r.total);
    EXPECT_EQ(s.state.cash, kCash - r.total);
    // The land price is added to the land account, while the expenses take only the removal.
    EXPECT_EQ(s.state.land, 1000 + land);
    EXPECT_EQ(expense_of(s.state), removal);
    EXPECT_EQ(s.at(kAnchor), kOwnLand);
    EXPECT_TRUE(s.city.state.demolish_town_used);
  }
}

TEST(Demolish, BuildingNobodyOwnsGoesForLandAndRemovalUnderTheRule) {
  Site s;
  s.net.rules.modern_construction = true;
  s.net.rules.tweak.demolish_town = true;
  std::vector<int> news;
  build_map(s.city, request(10, 0), {168, BuildingClass::pieces}, kAnchor, kLevel, -1, news);
  const auto cells = area_cells(s.city, {168, BuildingClass::pieces}, kAnchor);
  const std::int32_t removal = build_price(10, 0);
  const std::int32_t land = land_drag_price(s.city, s.state, cells, kLevel);
  const Cell click = screen(cells[3]);

  // A track over one of its cells refuses it.
  s.track(cells[1].x, cells[1].y, kLevel, 10);
  EXPECT_EQ(demolish_target(s.city, s.state, click.x, click.y, kLevel).code, kBuildTrackCrosses);
  // With the track gone the same click must succeed, which shows that the refusal came from the
  // track alone.
  s.track(cells[1].x, cells[1].y, kLevel, transport::kNoSprite);

  const DemolishResult r = building_demolish(s.city, s.state, click.x, click.y, kLevel, false);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.target, DemolishTarget::neutral);
  EXPECT_EQ(r.cells, cells);
  // The click was on the last cell, yet the record is placed at the anchor.
  EXPECT_EQ((Cell{r.bought.x, r.bought.y}), kAnchor);
  EXPECT_EQ(r.bought.sprite, 168);
  EXPECT_EQ(r.bought.removal, removal);
  EXPECT_EQ(r.land, land);
  EXPECT_EQ(r.total, removal + land);
  EXPECT_EQ(s.state.cash, kCash - r.total);
  for (const Cell c : cells) EXPECT_EQ(s.at(c), kOwnLand);

  // With the player's entry on a cell the building is the player's own.
  Site owned;
  // The rules are the same as above, so the subsidiary entry alone decides between own and
  // neutral. The factory has the same anchor, so the click cell can be used again.
  owned.net.rules.modern_construction = true;
  owned.net.rules.tweak.demolish_town = true;
  build_map(owned.city, request(10, 0), {168, BuildingClass::pieces}, kAnchor, kLevel, -1, news);
  owned.city.state.subs.alloc(0, kAnchor.x, kAnchor.y);
  EXPECT_EQ(demolish_target(owned.city, owned.state, click.x, click.y, kLevel).target, DemolishTarget::own);
}

TEST(Demolish, FreeDemolitionBooksNothing) {
  Site s;
  s.net.rules.modern_construction = true;
  s.net.rules.tweak.demolish_town = true;
  s.sprite(kAnchor.x, kAnchor.y, kLevel, kHouse);
  s.sprite(30, 30, kLevel, kHotelB);
  // Without any cash a paid demolition would be refused, so success here shows that the cash test
  // is left out.
  s.state.cash = 0;
  for (const Cell c : {kAnchor, Cell{30, 30}}) {
    const Cell click = screen(c);
    const DemolishResult r = building_demolish(s.city, s.state, click.x, click.y, kLevel, true);
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.refused_cash);
    // The price is still worked out and reported; only the booking is dropped.
    EXPECT_GT(r.total, 0);
    EXPECT_EQ(r.booked, 0);
    EXPECT_EQ(s.at(c), kOwnLand);
  }
  EXPECT_EQ(s.state.cash, 0);
  // Both marks stay clear, unlike after the paid demolitions above.
  EXPECT_FALSE(s.city.state.demolish_used);
  EXPECT_FALSE(s.city.state.demolish_town_used);
}

TEST(Demolish, TargetChangesNothing) {
  Site s;
  s.net.rules.modern_construction = true;
  s.net.rules.tweak.demolish_town = true;
  // The three buildings stand for the three kinds of target: this one is the player's own, the
  // hotel is the town's, and the house is neutral under the rules set above.
  const BuildingResult own = building_tool(s.city, s.state, request(12, 0, {46, 50}), false, true);
  ASSERT_TRUE(own.ok()) << own.code << " " << int{own.message.a} << "," << int{own.message.b};
  s.sprite(36, 40, kLevel, kHotelB);
  s.sprite(50, 40, kLevel, kHouse);
  // The stored tool area is state too: a search's dry runs must not move it.
  s.city.state.tool_area_w = 3;
  s.city.state.tool_area_h = 2;
  const Snapshot before(s);
  for (const Cell c : {Cell{46, 50}, Cell{36, 40}, Cell{50, 40}}) {
    const Cell click = screen(c);
    const DemolishResult t = demolish_target(s.city, s.state, click.x, click.y, kLevel);
    EXPECT_NE(t.target, DemolishTarget::none) << c.x;
    before.expect_same(s);
  }
}

TEST(Demolish, CursorFarOffTheMapFindsNothing) {
  Site s;
  // At level 3 this is screen cell (0, 0), right beside the cursor at (-1, 0). A cursor clamped to
  // the map's edge would wrongly hit the hotel.
  s.sprite(0, 6, kLevel, kHotelB);  // a town building on the map's edge
  const Snapshot before(s);
  // Adding 2 * level to the largest int overflows, which is undefined for signed values, so a
  // cursor has to be tested for range before it is converted. Negating this value is fine, as int
  // reaches one further below zero.
  constexpr int kFar = std::numeric_limits<int>::max();
  for (const Cell c : {Cell{-1, 0}, Cell{128, 0}, Cell{0, 200}, Cell{kFar, 0}, Cell{0, -kFar}, Cell{-kFar, kFar}}) {
    // A map column has levels 0 to 11, so 15, the largest int and -1 are no levels at all and must
    // not be used as an index.
    for (const int view : {0, kLevel, 15, kFar, -1}) {
      const DemolishResult t = demolish_target(s.city, s.state, c.x, c.y, view);
      EXPECT_EQ(t.target, DemolishTarget::none) << c.x << "," << c.y << " " << view;
      EXPECT_NE(t.code, 0);
      const DemolishResult r = building_demolish(s.city, s.state, c.x, c.y, view, false);
      EXPECT_EQ(r.target, DemolishTarget::none);
      BuildingRequest req = request(11, 0);
      req.x = c.x;
      req.ys = c.y;
      req.view_level = view;
      const ReplaceResult b = building_replace(s.city, s.state, req);
      EXPECT_FALSE(b.build.ok());
      EXPECT_TRUE(b.replaced.empty());
    }
  }
  s.city.state.tool_area_w = before.city.tool_area_w;  // refused building steps store their area
  s.city.state.tool_area_h = before.city.tool_area_h;
  before.expect_same(s);
  EXPECT_EQ(s.at({0, 6}), kHotelB);
}

}  // namespace
}  // namespace vlk::sim::city
