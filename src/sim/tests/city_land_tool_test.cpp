#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/super_projects.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::BuildingSite;
using transport::Cell;
using transport::Message;

constexpr int kDivisor = 4;  // the DM money divisor
constexpr int kLevel = 3;
constexpr std::uint8_t kOpen = 0;
constexpr std::uint8_t kField = 179;
constexpr std::uint8_t kHouse = 188;

// Screen cell (40, 40) is map cell (40, 46) at level 3.
LandRequest drag(bool sell, Cell from, Cell to) {
  LandRequest r;
  r.sell = sell;
  r.x0 = from.x;
  r.ys0 = from.y;
  r.x1 = to.x;
  r.ys1 = to.y;
  r.view_level = kLevel;
  return r;
}

// Twice the 1 x 1 land price of a cell, as the land tool sums it.
std::int64_t land_of(const BuildingSite& site, Cell c) { return 2 * transport::land_price(site.net, c.x, c.y, 1, 1); }

void paint(BuildingSite& site, const std::vector<Cell>& cells, std::uint8_t s) {
  for (const Cell c : cells) site.sprite(c.x, c.y, kLevel, s);
}

// The nine cells of the drag (40, 40)-(42, 40): u 63..65, v -19..-17.
std::vector<Cell> nine_cells() {
  std::vector<Cell> cells;
  for (int u = 63; u <= 65; ++u)
    for (int v = -19; v <= -17; ++v) cells.push_back(land_cell(u, v));
  return cells;
}

TEST(LandTool, DiagonalCoordinatesRoundTrip) {
  EXPECT_EQ(land_u(40, 46), 63);
  EXPECT_EQ(land_v(40, 46), -17);
  EXPECT_EQ(land_cell(63, -17), (Cell{40, 46}));
  for (int y = 0; y < 128; y += 7)
    for (int x = 0; x < 128; x += 5) EXPECT_EQ(land_cell(land_u(x, y), land_v(x, y)), (Cell{x, y}));
}

TEST(LandTool, BuyingCoversTheDiagonalRectangleAndBooksThePrice) {
  BuildingSite site;
  const auto cells = nine_cells();
  paint(site, cells, kOpen);
  std::int64_t sum = 0;
  for (const Cell c : cells) sum += land_of(site, c);
  const auto expected = static_cast<std::int32_t>(sum * 5 / kDivisor);
  const LandRequest req = drag(false, {40, 40}, {42, 40});

  const LandResult dry = land_tool(site.city, site.state, req, false, false);
  EXPECT_EQ(dry.level, kLevel);
  EXPECT_EQ(dry.cells, 9);
  EXPECT_EQ(dry.price, expected);
  EXPECT_EQ(dry.booked, 0);
  EXPECT_EQ(site.state.cash, BuildingSite::kCash);
  for (const Cell c : cells) EXPECT_EQ(site.at(c), kOpen);

  const LandResult r = land_tool(site.city, site.state, req, false, true);
  EXPECT_EQ(r.cells, 9);
  EXPECT_EQ(r.price, expected);
  EXPECT_EQ(r.booked, -expected);
  EXPECT_FALSE(r.refused_cash);
  EXPECT_EQ(site.state.cash, BuildingSite::kCash - expected);
  EXPECT_EQ(site.state.land, expected);
  for (const Cell c : cells) EXPECT_EQ(site.at(c), kOwnLand) << c.x << "," << c.y;
  EXPECT_EQ(site.at({43, 46}), kOwnLand);  // untouched own land stays
}

TEST(LandTool, DragAcrossRowsCoversADiagonalNotAScreenRectangle) {
  BuildingSite site;
  // A screen rectangle (40..41) x (46..48) holds six cells; the diagonal rectangle holds three.
  for (int y = 44; y <= 50; ++y)
    for (int x = 38; x <= 44; ++x) site.sprite(x, y, kLevel, kOpen);
  const LandResult r = land_tool(site.city, site.state, drag(false, {40, 40}, {41, 42}), false, true);
  EXPECT_EQ(r.cells, 3);
  for (int y = 44; y <= 50; ++y) {
    for (int x = 38; x <= 44; ++x) {
      const bool bought = (x == 40 && (y == 46 || y == 47)) || (x == 41 && y == 48);
      EXPECT_EQ(site.at({x, y}), bought ? kOwnLand : kOpen) << x << "," << y;
    }
  }
}

TEST(LandTool, FreeCellsPricedZeroStillCostTheMinimum) {
  BuildingSite site;
  const std::vector<Cell> cells{{40, 46}, {40, 47}};
  paint(site, cells, kOpen);
  for (const Cell c : cells) site.track(c.x, c.y, kLevel, 10);  // cells with track add no land price
  const LandResult r = land_tool(site.city, site.state, drag(false, {40, 40}, {40, 41}), false, true);
  EXPECT_EQ(r.cells, 2);
  EXPECT_EQ(r.price, 500 / kDivisor);
  EXPECT_EQ(site.state.cash, BuildingSite::kCash - 500 / kDivisor);
  for (const Cell c : cells) EXPECT_EQ(site.at(c), kOwnLand);
}

TEST(LandTool, BuyingWithoutTheMoneyWritesNothing) {
  BuildingSite site;
  const auto cells = nine_cells();
  paint(site, cells, kOpen);
  site.state.cash = 10;
  const LandResult r = land_tool(site.city, site.state, drag(false, {40, 40}, {42, 40}), false, true);
  EXPECT_TRUE(r.refused_cash);
  EXPECT_GT(r.price, 10);
  EXPECT_EQ(r.booked, 0);
  EXPECT_EQ(site.state.cash, 10);
  EXPECT_EQ(site.state.land, 0);
  for (const Cell c : cells) EXPECT_EQ(site.at(c), kOpen);

  // Free: no cash test, no booking, the land is written.
  const LandResult f = land_tool(site.city, site.state, drag(false, {40, 40}, {42, 40}), true, true);
  EXPECT_FALSE(f.refused_cash);
  EXPECT_EQ(f.booked, 0);
  EXPECT_EQ(site.state.cash, 10);
  for (const Cell c : cells) EXPECT_EQ(site.at(c), kOwnLand);
}

TEST(LandTool, SellingWithoutOwnLandCostsAndWritesNothing) {
  BuildingSite site;
  const auto cells = nine_cells();
  paint(site, cells, kOpen);
  site.state.land = 5000;
  const LandResult r = land_tool(site.city, site.state, drag(true, {40, 40}, {42, 40}), false, true);
  EXPECT_EQ(r.level, kLevel);
  EXPECT_EQ(r.cells, 0);
  EXPECT_EQ(r.price, 0);
  EXPECT_EQ(r.booked, 0);
  EXPECT_EQ(site.state.cash, BuildingSite::kCash);
  EXPECT_EQ(site.state.land, 5000);
  for (const Cell c : cells) EXPECT_EQ(site.at(c), kOpen);
}

TEST(LandTool, SellingCreditsCashAndShrinksTheLandAsset) {
  struct Case {
    int level;
    std::int32_t land;  // the asset before; 0: ten times the price
    std::uint8_t written;
  };
  for (const Case k : {Case{3, 0, kOpen}, Case{3, 1, kOpen}, Case{2, 0, 54}}) {
    BuildingSite site(k.level);
    LandRequest req = drag(true, {40, 40 + 2 * (kLevel - k.level)}, {42, 40 + 2 * (kLevel - k.level)});
    req.view_level = k.level;
    const auto cells = nine_cells();
    // Open ground around the own land gives the cells a land price.
    for (int y = 40; y <= 54; ++y)
      for (int x = 34; x <= 48; ++x) site.sprite(x, y, k.level, kOpen);
    for (const Cell c : cells) site.sprite(c.x, c.y, k.level, kOwnLand);
    site.track(cells[4].x, cells[4].y, k.level, 10);  // own land under track is not sold
    std::int64_t sum = 0;
    for (const Cell c : cells)
      if (c.x != cells[4].x || c.y != cells[4].y) sum += land_of(site, c);
    ASSERT_GT(sum, 0);
    const auto price = static_cast<std::int32_t>(sum * 5 / kDivisor);
    // Selling more than eight tenths of the asset leaves an eighth of it.
    const std::int32_t before = k.land == 0 ? 10 * price : price + 7;
    const std::int32_t after = k.land == 0 ? before - price : before / 8;
    site.state.land = before;

    const LandResult r = land_tool(site.city, site.state, req, false, true);
    EXPECT_EQ(r.level, k.level);
    EXPECT_EQ(r.cells, 8);
    EXPECT_EQ(r.price, price);
    EXPECT_EQ(r.booked, price);
    EXPECT_EQ(site.state.cash, BuildingSite::kCash + price);
    EXPECT_EQ(site.state.land, after);
    for (const Cell c : cells) {
      const bool kept = c.x == cells[4].x && c.y == cells[4].y;
      EXPECT_EQ(site.at(c), kept ? kOwnLand : k.written) << c.x << "," << c.y;
    }
  }
}

TEST(LandTool, NoLevelUnderTheDragStartIsRefused) {
  BuildingSite site;
  site.sprite(40, 46, kLevel, 240);  // a hotel cell is no open land
  const LandResult r = land_tool(site.city, site.state, drag(false, {40, 40}, {42, 40}), false, true);
  EXPECT_EQ(r.message, (Message{35, 57}));
  EXPECT_EQ(r.level, -1);
  EXPECT_EQ(r.cells, 0);
  EXPECT_EQ(site.state.cash, BuildingSite::kCash);
}

TEST(LandTool, ContentSurchargeNeedsModernConstruction) {
  for (const bool modern : {false, true}) {
    for (const std::uint8_t s : {kField, kHouse}) {
      BuildingSite site;
      site.net.rules.tweak.land_content_surcharge = true;
      site.net.rules.modern_construction = modern;
      const Cell c{40, 47};
      site.sprite(c.x, c.y, kLevel, s);
      site.sprite(40, 46, kLevel, kOpen);
      const std::int64_t base = land_of(site, {40, 46});
      std::int64_t content = land_of(site, c);
      if (modern) content += content * (s == kField ? 25 : 50) / 100;
      const LandResult r = land_tool(site.city, site.state, drag(false, {40, 40}, {40, 41}), false, false);
      EXPECT_EQ(r.cells, 2);
      EXPECT_EQ(r.price, static_cast<std::int32_t>((base + content) * 5 / kDivisor)) << int{s} << " " << modern;
    }
  }
}

TEST(LandTool, HoverPriceIsFourTimesTheLandPriceOfAFreeCell) {
  BuildingSite site;
  site.sprite(40, 46, kLevel, kOpen);
  EXPECT_EQ(land_hover_price(site.city, 40, 40, kLevel), 4 * transport::land_price(site.net, 40, 46, 1, 1));
  site.track(40, 46, kLevel, 10);
  EXPECT_EQ(land_hover_price(site.city, 40, 40, kLevel), std::nullopt);
  EXPECT_EQ(land_hover_price(site.city, 300, 40, kLevel), std::nullopt);
}

TEST(LandTool, OverviewAndBookingOfLand) {
  BuildingSite site;
  const auto counts = land_counts(site.city);
  const LandOverview o = land_overview(site.city);
  EXPECT_EQ(o, (LandOverview{counts[0], counts[1], counts[2], counts[3]}));
  EXPECT_GT(o.own, 0);

  site.state.land = 100;
  book_land(site.state, 40);
  EXPECT_EQ(site.state.cash, BuildingSite::kCash - 40);
  EXPECT_EQ(site.state.land, 140);
}

TEST(LandTool, DragPriceOfCells) {
  BuildingSite site;
  EXPECT_EQ(land_drag_price(site.city, site.state, {}, kLevel), 0);
  const std::vector<Cell> cells{{40, 46}, {41, 48}};
  paint(site, cells, kOpen);
  const std::int64_t sum = land_of(site, cells[0]) + land_of(site, cells[1]);
  EXPECT_EQ(land_drag_price(site.city, site.state, cells, kLevel), sum * 5 / kDivisor);
}

TEST(LandTool, ProjectLineClaimsOpenTownLandOnly) {
  BuildingSite site;
  const auto line = transport::project_cells(site.net.tables, 1, 40, 0);
  ASSERT_GE(line.size(), 8u);
  // The line runs over own land (not claimed) in the site; five cells get other contents.
  const std::vector<std::uint8_t> contents{kOpen, kField, kHouse, 189, kOpen};
  std::vector<Cell> claimed;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const Cell c = line[i + 30];
    ASSERT_TRUE(c.x >= 20 && c.x <= 70 && c.y >= 20 && c.y <= 70) << c.x << "," << c.y;
    site.sprite(c.x, c.y, kLevel, contents[i]);
    if (contents[i] == kOpen || contents[i] == kField) claimed.push_back(c);
  }
  site.track(claimed.back().x, claimed.back().y, kLevel, 10);  // a tracked cell is not claimed
  claimed.pop_back();

  const LineLand land = project_line_land(site.city, site.state, 1, 40, 0);
  ASSERT_EQ(land.cells.size(), claimed.size());
  std::vector<Cell> got;
  for (const LandCell& c : land.cells) {
    EXPECT_EQ(c.level, kLevel);
    got.push_back({c.x, c.y});
  }
  EXPECT_EQ(got, claimed);
  EXPECT_EQ(land.price, land_drag_price(site.city, site.state, claimed, kLevel));
  EXPECT_GT(land.price, 0);

  vlk::testing::LogCapture log;
  std::vector<LandCell> cells = land.cells;
  cells.push_back({130, 5, kLevel});
  claim_land(site.net.map, cells);
  for (const Cell c : claimed) EXPECT_EQ(site.at(c), kOwnLand);
  EXPECT_EQ(log.count("sp build over: land cell (130, 5) outside the map skipped"), 1u);
}

TEST(LandTool, ProjectLineBuysOutSingleTownBuildingsAndClaimsLand) {
  BuildingSite site;
  const auto line = transport::project_cells(site.net.tables, 1, 40, 0);
  ASSERT_GE(line.size(), 40u);
  const Cell hotel = line[30];
  const Cell marked = line[31];   // a tower with the player's mark stays
  const Cell crossed = line[32];  // a hotel under track stays
  const Cell flats = line[33];
  const Cell open = line[34];
  site.sprite(hotel.x, hotel.y, kLevel, 241);
  site.sprite(marked.x, marked.y, kLevel, 153);
  site.net.map.ma[transport::MapLayers::index(marked.x, marked.y)] = 0x0A;
  site.sprite(crossed.x, crossed.y, kLevel, 240);
  site.track(crossed.x, crossed.y, kLevel, 10);
  site.sprite(flats.x, flats.y, kLevel, 248);
  site.sprite(open.x, open.y, kLevel, kOpen);

  const std::vector<ReplacedBuilding> bought{price_replaced(site.city, site.state, hotel, kLevel, 241),
                                             price_replaced(site.city, site.state, flats, kLevel, 248)};
  const LineLand land = project_line_land(site.city, site.state, 1, 40, 0);
  ASSERT_FALSE(land.cells.empty());
  const std::int32_t purchase = bought[0].purchase + bought[1].purchase;
  const std::int32_t removal = bought[0].removal + bought[1].removal;
  ASSERT_GT(purchase, 0);
  ASSERT_GT(removal, 0);

  const LineBuyOut b = project_line_buy_out(site.city, site.state, 1, 40, 0);
  EXPECT_EQ(b.replaced, bought);
  EXPECT_EQ(b.purchase, purchase);
  EXPECT_EQ(b.removal, removal);
  EXPECT_EQ(b.buildings, purchase + removal);
  EXPECT_EQ(b.land, land);
  EXPECT_EQ(b.total, purchase + removal + land.price);
  EXPECT_FALSE(b.empty());

  apply_buy_out(site.net.map, b);
  EXPECT_EQ(site.at(hotel), kOwnLand);
  EXPECT_EQ(site.at(flats), kOwnLand);
  EXPECT_EQ(site.at(marked), 153);
  EXPECT_EQ(site.net.map.ma[transport::MapLayers::index(marked.x, marked.y)], 0x0A);
  EXPECT_EQ(site.at(crossed), 240);
  for (const LandCell& c : land.cells) EXPECT_EQ(site.at({c.x, c.y}, c.level), kOwnLand);

  // Nothing left to buy on the line.
  const LineBuyOut after = project_line_buy_out(site.city, site.state, 1, 40, 0);
  EXPECT_TRUE(after.empty());
  EXPECT_EQ(after.total, 0);
}

TEST(LandTool, ProjectLineBuyOutLimitsEachBuildingAndTheSums) {
  BuildingSite site;
  const auto line = transport::project_cells(site.net.tables, 1, 40, 0);
  // A price word below zero gives a negative removal: counted as 0. Huge words would overflow.
  for (std::size_t i = 30; i < 34; ++i) site.sprite(line[i].x, line[i].y, kLevel, 241);
  auto& prices = site.city.state.building_prices;
  prices.fill(0);
  prices[static_cast<std::size_t>(site.net.tables.tool_price_index(12, 1))] = -500;
  const LineBuyOut low = project_line_buy_out(site.city, site.state, 1, 40, 0);
  ASSERT_EQ(low.replaced.size(), 4u);
  for (const ReplacedBuilding& b : low.replaced) {
    EXPECT_EQ(b.removal, 0);
    EXPECT_GE(b.commission, 0);
    EXPECT_LE(b.commission, b.purchase);
  }
  EXPECT_EQ(low.removal, 0);

  // Forty removals of 32767 x 8000 / 4 each pass 2147483647.
  prices[static_cast<std::size_t>(site.net.tables.tool_price_index(12, 1))] = 32767;
  ASSERT_GE(line.size(), 40u);
  for (const Cell c : line) site.sprite(c.x, c.y, kLevel, 241);
  const LineBuyOut high = project_line_buy_out(site.city, site.state, 1, 40, 0);
  EXPECT_EQ(high.removal, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(high.buildings, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(high.total, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace vlk::sim::city
