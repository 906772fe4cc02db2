#include <gtest/gtest.h>

#include <vector>

#include "cell_outline.hpp"

namespace vlk::render::detail {
namespace {

// A view that puts cell (0, 0)'s anchor at (100, 50): cell position minus (16, 8) plus origin.
MapViewport view_at_100_50() {
  MapViewport v;
  v.origin = {116, 58};
  v.redraw = {0, 0, 640, 480};
  return v;
}

TEST(CellOutline, FlatOutlineContainsPixelCentresOnItsUpperEdges) {
  const std::vector<std::uint8_t> heights(16384, 0);
  const CellOutline d = cell_outline(view_at_100_50(), heights, {0, 0}, std::nullopt);
  const std::array<Point, 4> want{Point{116, 50}, Point{100, 58}, Point{132, 58}, Point{116, 66}};
  EXPECT_EQ(d.corner, want);
  for (const Point p : {Point{116, 50}, Point{115, 50}, Point{101, 58}, Point{108, 54}, Point{124, 54}, Point{116, 65}}) {
    EXPECT_TRUE(outline_contains(d, p)) << p.x << "," << p.y;
  }
  for (const Point p : {Point{116, 49}, Point{100, 58}, Point{131, 58}, Point{132, 58}, Point{108, 53}, Point{124, 53},
                        Point{116, 66}}) {
    EXPECT_FALSE(outline_contains(d, p)) << p.x << "," << p.y;
  }
}

TEST(CellOutline, HeightsLevelsRotationAndHalfSize) {
  std::vector<std::uint8_t> heights(16384, 0);
  heights[128 * 0 + 1] = 0xC5;  // vertex (1, 0): height 5, the upper bits ignored
  MapViewport v = view_at_100_50();
  v.cell_y = 1;  // cell (0, 1) anchored at (100, 50) too, odd: its corners 16 to the right
  // Cell (0, 1): top vertex (1, 0), left (0, 1), right (1, 1), bottom (1, 2).
  CellOutline d = cell_outline(v, heights, {0, 1}, std::nullopt);
  EXPECT_EQ(d.corner[0], (Point{132, 50 - 20}));
  EXPECT_EQ(d.corner[1], (Point{116, 58}));
  v.deepest_level = 1;  // heights capped at 4 units
  d = cell_outline(v, heights, {0, 1}, std::nullopt);
  EXPECT_EQ(d.corner[0], (Point{132, 50 - 16}));
  d = cell_outline(v, heights, {0, 1}, 20);  // working level forced to 15: 60 units
  EXPECT_EQ(d.corner[0].y, 50 - 240);
  EXPECT_EQ(d.corner[3].y, 66 - 240);
  d = cell_outline(v, heights, {0, 1}, -3);
  EXPECT_EQ(d.corner[0].y, 50);

  MapViewport rotated = view_at_100_50();
  rotated.rotated = true;
  rotated.cell_x = 117;
  rotated.cell_y = 107;
  // Map cell (10, 20) is view cell (117, 107): the view's reference cell.
  d = cell_outline(rotated, std::vector<std::uint8_t>(16384, 0), {10, 20}, std::nullopt);
  EXPECT_EQ(d.corner[0], (Point{132, 50}));  // odd row: 16 to the right

  MapViewport half = view_at_100_50();
  half.zoom = 2;
  d = cell_outline(half, std::vector<std::uint8_t>(16384, 0), {0, 0}, std::nullopt);
  // Pulled halfway towards the origin (116, 58), truncating towards zero.
  const std::array<Point, 4> want{Point{116, 54}, Point{108, 58}, Point{124, 58}, Point{116, 62}};
  EXPECT_EQ(d.corner, want);
}

}  // namespace
}  // namespace vlk::render::detail
