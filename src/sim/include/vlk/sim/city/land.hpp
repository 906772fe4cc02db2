#pragma once
// Land prices: the price class 1..15 of a cell from the statistics of its city block and its land
// class, the land price of a parallelogram of cells, and the land valuation of one map row.
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::sim::city {

// Byte i of the block inputs as the DOS game laid them out (a, c, b, then 16 fixed bytes, 0..783);
// 0 outside, reported once per run.
std::uint8_t block_byte(const transport::Network& net, int i);

int price_class(const transport::Network& net, int x, int y);
int price_class(const City& city, int x, int y);
// 0, 100, 200 or 300: the parallelogram of rows + 1 rows running from (x, y) in direction 5,
// stepping to the next row in direction 3.
int land_price(const transport::Network& net, int x, int y, int rows, int cols);
int land_price(const City& city, int x, int y, int rows, int cols);
bool valued_cell(const City& city, int x, int y);
int land_row_value(const City& city, int row);

}  // namespace vlk::sim::city
