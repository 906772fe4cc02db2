#pragma once
// Goods piles: building material lying on the map as the track sprite 251..254 of a cell at a
// level (1..4 units). The player finds the pile under the cursor, asks where it could go, moves it
// there or deletes it. A pile is a snapshot of the map: moving and deleting read its cell again and
// refuse when the map has changed since.
#include <cstdint>
#include <optional>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {

// How many rings around a pile are searched for a free cell.
inline constexpr int kGoodsRings = 6;

struct GoodsPile {
  int x = 0;
  int y = 0;
  int level = 0;
  int units = 0;
  std::uint8_t ground = 0;  // the cell sprite under the pile at its level
  bool operator==(const GoodsPile&) const = default;
};

bool is_goods_pile(std::uint8_t track) noexcept;

// The pile under the screen cell (x, ys) seen from `view_level`: the topmost track sprite found
// from the view level (at most 11) downwards, when it is a pile. Looking from above level 11 the
// search stops below the ground.
std::optional<GoodsPile> find_goods(const transport::Network& net, int x, int ys, int view_level);
// The first cell within six rings around the pile with the pile's ground, no track at its level and
// (when a city is given) no reservation; none for piles on other ground than 1 or 11.
std::optional<transport::Cell> goods_target(const transport::Network& net, const City* city, const GoodsPile& pile);
// Moves the pile to `to` when its cell still holds a pile and `to` is still free; false (logged)
// with nothing changed otherwise.
bool goods_move(transport::Network& net, const GoodsPile& pile, transport::Cell to);
// Deletes the pile when its cell still holds one; false with nothing changed otherwise.
bool goods_delete(transport::Network& net, const GoodsPile& pile);

}  // namespace vlk::sim::city
