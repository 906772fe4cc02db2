/*
 * Turns block values and land class into a price class per cell, and price classes into the price
 * of an area. block_byte supplies the block values, price_class weighs them, land_price adds the
 * classes up to a cap, and land_row_value totals the prices of the valued cells in one map row.
 * The map itself is only read.
 */
#include <vlk/sim/city/land.hpp>

#include <algorithm>
#include <array>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/transport/route.hpp>

#include "reports.hpp"

namespace vlk::sim::city {
namespace {

using transport::MapLayers;

// The bytes that follow the block inputs in the DOS game's data segment.
constexpr std::array<std::uint8_t, 16> kAfterBlocks{0x00, 0x00, 0x6A, 0x02, 0xF2, 0x01, 0x8F, 0x00,
                                                    0x17, 0x00, 0x00, 0x00, 0xC0, 0x01, 0xE0, 0x01};

bool valued_sprite(int s) noexcept { return s == 1 || s == 5 || (s >= 200 && s <= 213) || (s >= 216 && s <= 223); }

}  // namespace

std::uint8_t block_byte(const transport::Network& net, int i) {
  const auto at = [](int v) { return static_cast<std::size_t>(v); };
  // The tables lie in the order a, c, b, so the offset of 512 in price_class reaches b.
  if (i >= 0 && i < 256) return net.city.a[at(i)];
  if (i >= 256 && i < 512) return net.city.c[at(i - 256)];
  if (i >= 512 && i < 768) return net.city.b[at(i - 512)];
  if (i >= 768 && i < 784) return kAfterBlocks[at(i - 768)];
  if (detail::first_report(detail::Report::block_byte)) {
    VLK_LOG_ERROR("city",
                  "price class: block byte {} outside the modelled DGROUP range; reading 0 (further such reads are "
                  "not logged)",
                  i);
  }
  return 0;
}

int price_class(const transport::Network& net, int x, int y) {
  // A block is 8 x 8 cells, 16 blocks to a row. Example: p = 0x35, q = 0x24 and land class 2 give
  // (10 + 18 + 3 + 12 + 2) / 16 = 2, so class 3. The largest inputs add up to 132, hence results
  // run from 1 to 9.
  const int k = (y / 8) * 16 + x / 8;
  const int p = block_byte(net, k);
  const int q = block_byte(net, k + 512);
  const int v = (2 * (p & 15) + 9 * landclass_at(net.map, x, y) + (p >> 4) + 3 * (q & 15) + (q >> 4)) / 16;
  return v < 15 ? v + 1 : 15;
}

int price_class(const City& city, int x, int y) { return price_class(*city.net, x, y); }

// Both bounds are inclusive, so rows = cols = 1 covers four cells. Cells with ground sprite 1 add
// nothing. The result is 0, 100, 200 or 300; further cells cannot lower the sum, so counting stops
// once it passes 3.
int land_price(const transport::Network& net, int x, int y, int rows, int cols) {
  int sum = 0;
  int result = 0;
  for (int r = 0; r <= rows; ++r) {
    if (sum > 3) return 300;
    if (cols >= 0) {
      transport::Cell c{x, y};
      for (int k = 0; k <= cols && sum < 4; ++k) {
        if (sprite_at(net.map, c.x, c.y, detail::ground_level(net.map, c.x, c.y)) != 1)
          sum += price_class(net, c.x, c.y);
        c = transport::neighbour(net.tables, c.x, c.y, 5);
      }
    }
    result = 100 * std::min(sum, 3);
    const transport::Cell next = transport::neighbour(net.tables, x, y, 3);
    x = next.x;
    y = next.y;
  }
  return result;
}

int land_price(const City& city, int x, int y, int rows, int cols) { return land_price(*city.net, x, y, rows, cols); }

bool valued_cell(const City& city, int x, int y) {
  const MapLayers& map = city.net->map;
  // The bounds test comes first because the direct map reads below need a cell on the map.
  if (!MapLayers::inside(x, y) || !detail::flat(map, x, y)) return false;
  const int g = map.ground_level(x, y);
  const int s = map.cell_sprite(x, y, g);
  if (s == transport::kNoSprite) return false;
  return map.track_sprite(x, y, g) != transport::kNoSprite || valued_sprite(s);
}

int land_row_value(const City& city, int row) {
  if (row < 0 || row > 127) {
    VLK_LOG_ERROR("city", "land_row_value: row {} outside 0..127", row);
    return 0;
  }
  // The DOS game passes the two coordinates swapped; the fix prices the cell that was tested.
  const bool fixed = city.net->rules.fix.land_valuation_xy;
  int sum = 0;
  for (int x = 0; x < 128; ++x) {
    if (!valued_cell(city, x, row)) continue;
    sum += fixed ? land_price(city, x, row, 1, 1) : land_price(city, row, x, 1, 1);
  }
  VLK_LOG_TRACE("city", "land row {}: {}", row, sum);
  return sum;
}

}  // namespace vlk::sim::city
