#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/sim/city/goods.hpp>
#include <vlk/sim/city_fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::Town;
using transport::Cell;
using transport::kNoSprite;
namespace cs = fixtures::city_sprite;

constexpr std::uint8_t kOtherGround = 5;

// A pile of `units` on `ground` at the cell and level.
void pile(Town& town, Cell c, int level, int units, std::uint8_t ground = cs::kPlain) {
  town.sprite(c.x, c.y, level, ground);
  town.track(c.x, c.y, level, static_cast<std::uint8_t>(250 + units));
}

// The cells of the search spiral around `c` in their order: rings 1..rings, first direction 1,
// two legs of `ring` steps per ring, turning by 2 after each leg.
std::vector<Cell> spiral_cells(Cell c, int rings) {
  std::vector<Cell> cells;
  int d = 1;
  for (int ring = 1; ring <= rings; ++ring) {
    for (int leg = 0; leg < 2; ++leg) {
      for (int i = 0; i < ring; ++i) cells.push_back(c = fixtures::step(c, d));
      d = (d + 2) % 8;
    }
  }
  return cells;
}

TEST(FindGoods, ViewAboveLevel11SearchesFrom11DownAndStopsBelowTheGround) {
  Town town(fixtures::flat_map_files(5));
  // Screen cell (30, 20): level l shows map cell (30, 20 + 2 l).
  pile(town, {30, 26}, 3, 3);
  const GoodsPile below_ground{30, 26, 3, 3, cs::kPlain};
  EXPECT_EQ(find_goods(town.net, 30, 20, 11), below_ground);
  EXPECT_EQ(find_goods(town.net, 30, 20, 3), below_ground);
  EXPECT_EQ(find_goods(town.net, 30, 20, 15), std::nullopt);
  EXPECT_EQ(find_goods(town.net, 30, 20, 12), std::nullopt);
  // Level 11 is the first one searched from above.
  pile(town, {30, 42}, 11, 4, cs::kPileGround);
  EXPECT_EQ(find_goods(town.net, 30, 20, 15), (GoodsPile{30, 42, 11, 4, cs::kPileGround}));
  EXPECT_EQ(find_goods(town.net, 30, 20, 10), below_ground);
}

TEST(FindGoods, TopmostTrackDecides) {
  Town town;
  pile(town, {40, 30}, 2, 1);
  // Rows of the higher levels lie off the map and are skipped: (40, 126) L2 is reached from row 122.
  pile(town, {40, 126}, 2, 2);
  EXPECT_EQ(find_goods(town.net, 40, 122, 11), (GoodsPile{40, 126, 2, 2, cs::kPlain}));
  EXPECT_EQ(find_goods(town.net, 40, 26, 6), (GoodsPile{40, 30, 2, 1, cs::kPlain}));
  // A rail above it on the way down hides the pile.
  town.track(40, 32, 3, fixtures::sprite::kRail);
  EXPECT_EQ(find_goods(town.net, 40, 26, 6), std::nullopt);
  EXPECT_EQ(find_goods(town.net, 40, 26, 2), (GoodsPile{40, 30, 2, 1, cs::kPlain}));
  EXPECT_EQ(find_goods(town.net, 40, 26, -1), std::nullopt);
  EXPECT_EQ(find_goods(town.net, 40, INT_MAX, 11), std::nullopt);
  EXPECT_EQ(find_goods(town.net, -1, 26, 11), std::nullopt);
  EXPECT_EQ(find_goods(town.net, 168, 25, 2), std::nullopt);  // not the next row's (40, 30)
}

TEST(GoodsTarget, FirstFreeCellOfTheSpiralWithTheSameGround) {
  Town town(fixtures::flat_map_files(2));
  const Cell at{50, 50};
  pile(town, at, 2, 3);
  const auto ring = spiral_cells(at, kGoodsRings + 1);
  ASSERT_EQ(ring.size(), 56u);
  town.sprite(ring[0].x, ring[0].y, 2, cs::kPlain);
  town.track(ring[0].x, ring[0].y, 2, fixtures::sprite::kRail);  // has a track
  town.sprite(ring[1].x, ring[1].y, 2, cs::kHouse);              // other ground
  town.sprite(ring[2].x, ring[2].y, 2, cs::kPlain);              // reserved below
  town.sprite(ring[3].x, ring[3].y, 2, cs::kPlain);
  town.city.state.reservations.push_back(Reservation{.cells = {ring[2]}});
  const GoodsPile p = *find_goods(town.net, at.x, at.y - 4, 2);
  EXPECT_EQ(goods_target(town.net, &town.city, p), ring[3]);
  EXPECT_EQ(goods_target(town.net, nullptr, p), ring[2]);

  // Only piles on ground 1 or 11 move.
  GoodsPile other = p;
  other.ground = kOtherGround;
  town.sprite(ring[0].x, ring[0].y, 2, kOtherGround);
  town.track(ring[0].x, ring[0].y, 2, kNoSprite);
  EXPECT_EQ(goods_target(town.net, &town.city, other), std::nullopt);
}

TEST(GoodsTarget, SearchesSixRingsOnly) {
  Town town(fixtures::flat_map_files(2));
  const Cell at{60, 60};
  pile(town, at, 2, 1, cs::kPileGround);
  const auto ring = spiral_cells(at, kGoodsRings + 1);
  const GoodsPile p{at.x, at.y, 2, 1, cs::kPileGround};
  EXPECT_EQ(goods_target(town.net, &town.city, p), std::nullopt);
  town.sprite(ring[42].x, ring[42].y, 2, cs::kPileGround);  // the first cell of ring 7
  EXPECT_EQ(goods_target(town.net, &town.city, p), std::nullopt);
  town.sprite(ring[41].x, ring[41].y, 2, cs::kPileGround);  // the last cell of ring 6
  EXPECT_EQ(goods_target(town.net, &town.city, p), ring[41]);
  // A pile near the edge skips the cells off the map.
  pile(town, {0, 1}, 2, 1, cs::kPileGround);
  const auto edge = spiral_cells({0, 1}, kGoodsRings);
  const auto on_map = std::find_if(edge.begin(), edge.end(), [](Cell c) { return transport::MapLayers::inside(c.x, c.y); });
  ASSERT_NE(on_map, edge.end());
  town.sprite(on_map->x, on_map->y, 2, cs::kPileGround);
  EXPECT_EQ(goods_target(town.net, nullptr, GoodsPile{0, 1, 2, 1, cs::kPileGround}), *on_map);
  EXPECT_EQ(goods_target(town.net, nullptr, GoodsPile{-5000, INT_MIN, 2, 1, cs::kPileGround}), std::nullopt);
}

TEST(GoodsMove, MovesThePileWhenBothCellsAreAsFound) {
  Town town(fixtures::flat_map_files(2));
  pile(town, {50, 50}, 2, 3);
  const Cell to{51, 52};
  town.sprite(to.x, to.y, 2, cs::kPlain);
  const GoodsPile p{50, 50, 2, 3, cs::kPlain};
  EXPECT_TRUE(goods_move(town.net, p, to));
  EXPECT_EQ(town.net.map.track_sprite(to.x, to.y, 2), 253);
  EXPECT_EQ(town.net.map.track_sprite(50, 50, 2), kNoSprite);
  // The pile is gone from its old cell: a second move is refused.
  EXPECT_FALSE(goods_move(town.net, p, Cell{50, 52}));
}

TEST(GoodsMove, RefusesWhenTheMapChangedSinceTheTargetWasFound) {
  struct Case {
    const char* what;
    void (*change)(Town&);
    Cell to;
  };
  const Case cases[] = {
      {"target got a track", [](Town& t) { t.track(51, 52, 2, fixtures::sprite::kRail); }, {51, 52}},
      {"target got other ground", [](Town& t) { t.sprite(51, 52, 2, cs::kHouse); }, {51, 52}},
      {"pile deleted", [](Town& t) { t.track(50, 50, 2, kNoSprite); }, {51, 52}},
      {"pile became a track", [](Town& t) { t.track(50, 50, 2, fixtures::sprite::kRail); }, {51, 52}},
      {"target off the map", [](Town&) {}, {-1, 52}},
  };
  for (const Case& c : cases) {
    Town town(fixtures::flat_map_files(2));
    pile(town, {50, 50}, 2, 3);
    town.sprite(51, 52, 2, cs::kPlain);
    const GoodsPile p = *find_goods(town.net, 50, 46, 2);
    ASSERT_EQ(goods_target(town.net, &town.city, p), (Cell{51, 52}));
    c.change(town);
    const transport::MapLayers before = town.net.map;
    vlk::testing::LogCapture log;
    EXPECT_FALSE(goods_move(town.net, p, c.to)) << c.what;
    EXPECT_TRUE(town.net.map == before) << c.what;
    EXPECT_TRUE(saw(log, fmt::format("goods move (50, 50) L2 -> ({}, {}): cells not as expected", c.to.x, c.to.y)))
        << c.what;
  }
}

TEST(GoodsDelete, SecondDeleteReturnsFalse) {
  Town town;
  pile(town, {20, 20}, 1, 4);
  const GoodsPile p = *find_goods(town.net, 20, 18, 1);
  EXPECT_TRUE(goods_delete(town.net, p));
  EXPECT_EQ(town.net.map.track_sprite(20, 20, 1), kNoSprite);
  const transport::MapLayers before = town.net.map;
  EXPECT_FALSE(goods_delete(town.net, p));
  EXPECT_TRUE(town.net.map == before);
}

TEST(GoodsDelete, PileOutsideTheMapTouchesNothing) {
  Town town;
  // x = 130 in row 5 would read the cell (2, 6) through the linear index.
  pile(town, {2, 6}, 1, 2);
  town.sprite(3, 8, 1, cs::kPlain);  // a free cell to move to
  const transport::MapLayers before = town.net.map;
  for (const GoodsPile& p : {GoodsPile{130, 5, 1, 2, cs::kPlain}, GoodsPile{2, 6, 12, 2, cs::kPlain},
                             GoodsPile{2, 6, -1, 2, cs::kPlain}, GoodsPile{INT_MAX, INT_MAX, 1, 2, cs::kPlain}}) {
    EXPECT_FALSE(goods_delete(town.net, p)) << p.x << " L" << p.level;
    EXPECT_FALSE(goods_move(town.net, p, Cell{3, 8})) << p.x << " L" << p.level;
  }
  EXPECT_TRUE(town.net.map == before);
}

}  // namespace
}  // namespace vlk::sim::city
