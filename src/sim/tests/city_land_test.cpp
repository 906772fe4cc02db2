#include <gtest/gtest.h>

#include <vlk/sim/city/land.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city_fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::MapLayers;

void set_landclass(MapLayers& map, int x, int y, unsigned cls) {
  std::uint16_t& w = map.mr[MapLayers::index(x, y)];
  w = static_cast<std::uint16_t>((w & 0xF3FFu) | (cls << 10u));
}

TEST(CityLand, PriceClassCombinesTheBlockBytesAndTheLandClass) {
  Town town;
  EXPECT_EQ(price_class(town.net, 20, 20), 1);
  set_landclass(town.net.map, 20, 20, 3);
  EXPECT_EQ(price_class(town.city, 20, 20), 2);  // 27 / 16 = 1
  // Block 18 (x 16..23, y 8..15): a = 0x2F, b = 0x35: (2 x 15 + 2 + 3 x 5 + 3) / 16 = 3.
  town.net.city.a[18] = 0x2F;
  town.net.city.b[18] = 0x35;
  EXPECT_EQ(price_class(town.net, 17, 9), 4);
  town.net.city.a[18] = 0xFF;
  town.net.city.b[18] = 0xFF;
  set_landclass(town.net.map, 17, 9, 3);
  EXPECT_EQ(price_class(town.net, 17, 9), 9);  // the highest inputs: (30 + 27 + 15 + 45 + 15) / 16 = 8
}

TEST(CityLand, PriceClassOffTheMapReadsTheNeighbouringBytes) {
  Town town;
  town.net.city.a[0] = 0x0F;  // block 0
  town.net.city.b[0] = 0x00;
  // (-1, -1): both divisions give 0, so block 0; its land class is read through the frame (0).
  EXPECT_EQ(price_class(town.net, -1, -1), 2 * 15 / 16 + 1);
  // (0, 128): block 256 is c[0]; the second byte is byte 768, the first trailing byte (0).
  town.net.city.c[0] = 0xF8;
  EXPECT_EQ(block_byte(town.net, 256), 0xF8);
  EXPECT_EQ(block_byte(town.net, 768), 0x00);
  EXPECT_EQ(block_byte(town.net, 770), 0x6A);
  EXPECT_EQ(block_byte(town.net, 512), town.net.city.b[0]);
  const int lc = landclass_at(town.net.map, 0, 128);
  EXPECT_EQ(price_class(town.net, 0, 128), (2 * 8 + 9 * lc + 15) / 16 + 1);

  detail::reset_reports();
  vlk::testing::LogCapture log;
  EXPECT_EQ(block_byte(town.net, 784), 0);
  EXPECT_EQ(block_byte(town.net, -17), 0);
  static_cast<void>(price_class(town.net, 0, 500));
  EXPECT_EQ(log.count("price class: block byte 784 outside the modelled DGROUP range; reading 0"), 1u);
  EXPECT_EQ(log.count("outside the modelled DGROUP range"), 1u);  // once per run, not per cell
}

TEST(CityLand, LandPriceSumsClassesOverTheParallelogram) {
  Town town;
  // Every cell of a 2 x 2 parallelogram from (30, 30) has sprite 1: no price.
  std::vector<transport::Cell> cells;
  for (transport::Cell row = {30, 30}; cells.size() < 4; row = fixtures::step(row, 3)) {
    cells.push_back(row);
    cells.push_back(fixtures::step(row, 5));
  }
  for (const auto& c : cells) town.sprite(c.x, c.y, 0, fixtures::city_sprite::kPlain);
  EXPECT_EQ(land_price(town.net, 30, 30, 1, 1), 0);
  // One cell of other ground costs its class (1).
  town.sprite(cells[1].x, cells[1].y, 0, fixtures::city_sprite::kHouse);
  EXPECT_EQ(land_price(town.city, 30, 30, 1, 1), 100);
  // Empty cells (sprite 255) count too; the result stops at 300.
  EXPECT_EQ(land_price(town.net, 60, 60, 1, 1), 300);
  EXPECT_EQ(land_price(town.net, 60, 60, 0, 1), 200);
  EXPECT_EQ(land_price(town.net, 60, 60, 0, -1), 0);
}

TEST(CityLand, LandRowValueRefusesRowsOffTheMap) {
  Town town;
  vlk::testing::LogCapture log;
  EXPECT_EQ(land_row_value(town.city, 128), 0);
  EXPECT_TRUE(saw(log, "land_row_value: row 128 outside 0..127"));
}

TEST(CityLand, LandRowValueSwapsTheCoordinatesWithoutTheFix) {
  Town town;
  // Row 5 holds valued cells (sprites 1 and 5) at x 8..14 only, among cheap free ground; the
  // swapped cells (5, 8) .. (5, 14) lie empty in a dear block.
  for (int y = 4; y <= 9; ++y)
    for (int x = 8; x <= 14; ++x) town.sprite(x, y, 0, fixtures::city_sprite::kPlain);
  for (const int x : {10, 11}) town.sprite(x, 5, 0, 5);
  town.net.city.a[16] = 0xFF;  // block 16: x 0..7, y 8..15
  town.net.city.b[16] = 0xFF;
  int swapped = 0;
  int straight = 0;
  for (int x = 8; x <= 14; ++x) {
    ASSERT_TRUE(valued_cell(town.city, x, 5)) << x;
    swapped += land_price(town.city, 5, x, 1, 1);
    straight += land_price(town.city, x, 5, 1, 1);
  }
  EXPECT_FALSE(valued_cell(town.city, 7, 5));
  EXPECT_EQ(swapped, 7 * 300);
  EXPECT_LT(straight, swapped);
  EXPECT_EQ(land_row_value(town.city, 5), swapped);
  town.net.rules.fix.land_valuation_xy = true;
  EXPECT_EQ(land_row_value(town.city, 5), straight);
}

TEST(CityLand, ValuedCellNeedsFlatGroundAndAValuedSpriteOrTrack) {
  Town town;
  struct Case {
    std::uint8_t sprite;
    bool track;
    bool valued;
  };
  int x = 10;
  for (const Case& c : {Case{1, false, true}, Case{5, false, true}, Case{200, false, true}, Case{214, false, false},
                        Case{223, false, true}, Case{7, false, false}, Case{7, true, true}}) {
    town.sprite(x, 40, 0, c.sprite);
    if (c.track) town.track(x, 40, 0, fixtures::sprite::kRail);
    EXPECT_EQ(valued_cell(town.city, x, 40), c.valued) << int{c.sprite};
    x += 2;
  }
  EXPECT_FALSE(valued_cell(town.city, 50, 40));  // sprite 255
  town.sprite(10, 60, 0, 1);
  town.net.map.mh[MapLayers::index(11, 60)] = 4;  // a sloped corner
  EXPECT_FALSE(valued_cell(town.city, 10, 60));
  EXPECT_FALSE(valued_cell(town.city, -1, 40));
}

}  // namespace
}  // namespace vlk::sim::city
