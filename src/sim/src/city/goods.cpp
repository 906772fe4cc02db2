#include <vlk/sim/city/goods.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>

namespace vlk::sim::city {
namespace {

using transport::Cell;
using transport::MapLayers;

constexpr int kTopTrackLevel = 11;
// The cell sprites on which piles may be moved.
constexpr std::uint8_t kMovableGround = 1;
constexpr std::uint8_t kFactoryGround = 11;

// The pile sprite still at the pile's cell and level, or none when the map has changed.
std::optional<std::uint8_t> pile_sprite(const MapLayers& map, const GoodsPile& pile) {
  if (!MapLayers::inside(pile.x, pile.y) || pile.level < 0 || pile.level > kTopTrackLevel) return std::nullopt;
  const std::uint8_t t = map.track_sprite(pile.x, pile.y, pile.level);
  if (!is_goods_pile(t)) return std::nullopt;
  return t;
}

}  // namespace

bool is_goods_pile(std::uint8_t track) noexcept { return track >= kPileMin && track <= kPileMax; }

std::optional<GoodsPile> find_goods(const transport::Network& net, int x, int ys, int view_level) {
  if (view_level < 0) return std::nullopt;
  for (int l = std::min(view_level, kTopTrackLevel); l >= 0; --l) {
    const long row = static_cast<long>(ys) + 2L * l;
    if (x < 0 || x >= MapLayers::kSide || row < 0 || row >= MapLayers::kSide) continue;
    const int y = static_cast<int>(row);
    if (view_level > kTopTrackLevel && l < net.map.ground_level(x, y)) return std::nullopt;
    const std::uint8_t t = net.map.track_sprite(x, y, l);
    if (t == transport::kNoSprite) continue;
    if (!is_goods_pile(t)) return std::nullopt;
    return GoodsPile{x, y, l, t - 250, net.map.cell_sprite(x, y, l)};
  }
  return std::nullopt;
}

std::optional<Cell> goods_target(const transport::Network& net, const City* city, const GoodsPile& pile) {
  if (pile.ground != kMovableGround && pile.ground != kFactoryGround) return std::nullopt;
  // Only a pile on the map has neighbours on it (and the walk's coordinates stay small).
  if (!MapLayers::inside(pile.x, pile.y)) return std::nullopt;
  std::optional<Cell> target;
  detail::spiral(net.tables, pile.x, pile.y, kGoodsRings, [&](Cell c) {
    if (!MapLayers::inside(c.x, c.y)) return false;
    if (net.map.cell_sprite(c.x, c.y, pile.level) != pile.ground) return false;
    if (net.map.track_sprite(c.x, c.y, pile.level) != transport::kNoSprite) return false;
    if (city != nullptr && reserved(*city, c.x, c.y)) return false;
    target = c;
    return true;
  });
  return target;
}

bool goods_move(transport::Network& net, const GoodsPile& pile, Cell to) {
  MapLayers& map = net.map;
  const std::optional<std::uint8_t> t = pile_sprite(map, pile);
  if (!t || !MapLayers::inside(to.x, to.y) || map.cell_sprite(to.x, to.y, pile.level) != pile.ground ||
      map.track_sprite(to.x, to.y, pile.level) != transport::kNoSprite) {
    VLK_LOG_WARN("city", "goods move ({}, {}) L{} -> ({}, {}): cells not as expected", pile.x, pile.y, pile.level, to.x,
                 to.y);
    return false;
  }
  if (!set_track(map, to.x, to.y, pile.level, *t)) return false;
  if (set_track(map, pile.x, pile.y, pile.level, transport::kNoSprite)) return true;
  // The old cell could not be cleared (a full catalogue): take the copy back rather than doubling
  // the goods.
  set_track(map, to.x, to.y, pile.level, transport::kNoSprite);
  return false;
}

bool goods_delete(transport::Network& net, const GoodsPile& pile) {
  if (!pile_sprite(net.map, pile)) return false;
  return set_track(net.map, pile.x, pile.y, pile.level, transport::kNoSprite);
}

}  // namespace vlk::sim::city
