/*
 * Tests the free functions that turn mouse positions into cells, drags and pixels. The first tests
 * are plain arithmetic on screen cells, points and rectangles, with a drag given as a direction
 * from 0 to 7 and a number of steps. The later ones project cells through a ViewContext and
 * compare the result with the render library's own diamonds. That context hands out its view and
 * magnifier through overridden getters, so a test changes the picture by assigning a field before
 * the next call. The rule that a pixel covered twice vanishes is pinned for bare segments first
 * and returns in the cell outlines.
 */
#include <vlk/app/tools/tool_geometry.hpp>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/render/picking.hpp>

#include "../windows/test_context.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using render::Rect;

// A context with one full-screen map view at full size.
class ViewContext : public test::BareContext {
 public:
  using BareContext::BareContext;
  std::optional<render::MapViewport> map_viewport() override { return view; }
  render::Magnifier map_magnifier() override { return magnifier; }

  render::MapViewport view{.cell_x = 0, .cell_y = 0, .origin = {0, 0}, .redraw = {0, 0, 640, 480}};
  render::Magnifier magnifier{};
};

// Directions run counter-clockwise from 0 (up) through 2 (left), 4 (down) and 6 (right), with the
// odd ones on the diagonals.
TEST(ToolStep, StaysForNoStepsAndMovesDiagonallyByRowParity) {
  const ScreenCell c{10, 20};
  EXPECT_EQ(step(c, 3, 0), c);
  EXPECT_EQ(step(c, 5, -2), c);
  // From an even row the down-right and up-right steps keep x, the left ones decrease it.
  EXPECT_EQ(step(c, 5, 1), (ScreenCell{10, 21}));
  EXPECT_EQ(step(c, 7, 1), (ScreenCell{10, 19}));
  EXPECT_EQ(step(c, 1, 1), (ScreenCell{9, 19}));
  EXPECT_EQ(step(c, 3, 1), (ScreenCell{9, 21}));
  // The second step starts on odd row 21, where down-right does raise x: (10, 20), (10, 21), (11,
  // 22).
  EXPECT_EQ(step(c, 5, 2), (ScreenCell{11, 22}));
  // Direction 8 wraps round to 0, and a straight vertical step spans two rows, so three steps lead
  // from row 20 to row 14.
  EXPECT_EQ(step(c, 0 + 8, 3), (ScreenCell{10, 14}));
}

TEST(ToolDragSector, GivesTheDirectionTowardsTheTarget) {
  struct Case {
    ScreenCell start, target;
    bool axis_only;
    std::int32_t dir;
  };
  // With axis_only an even direction gives way to an odd neighbour: up becomes 7, down and right
  // become 5, left becomes 1. A target equal to the start has no direction and yields -1.
  const Case cases[] = {
      {{5, 40}, {5, 40}, false, -1}, {{5, 40}, {5, 38}, false, 0},  {{5, 40}, {5, 2}, false, 0},
      {{5, 40}, {5, 38}, true, 7},   {{5, 40}, {5, 42}, false, 4},  {{5, 40}, {5, 90}, false, 4},
      {{5, 40}, {5, 42}, true, 5},   {{5, 40}, {9, 40}, false, 6},  {{5, 40}, {1, 40}, false, 2},
      {{5, 40}, {5, 41}, false, 5},  {{5, 40}, {5, 39}, false, 7},  {{5, 40}, {4, 41}, false, 3},
      {{5, 40}, {4, 39}, false, 1},  {{5, 40}, {4, 41}, true, 3},   {{5, 40}, {9, 40}, true, 5},
      {{5, 40}, {1, 40}, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drag_sector(c.start, c.target, c.axis_only), c.dir)
        << c.start.x << "," << c.start.ys << " -> " << c.target.x << "," << c.target.ys << " axis " << c.axis_only;
  }
}

TEST(ToolDragLine, WalksWhileItGetsCloserAndStopsNearestAtTheMapEdge) {
  EXPECT_EQ(drag_line({5, 40}, {5, 40}, false, false), (DragLine{-1, 0}));
  EXPECT_EQ(drag_line({5, 40}, {9, 40}, false, false), (DragLine{6, 4}));
  // Ten rows up are five steps, since each step in direction 0 covers two rows.
  EXPECT_EQ(drag_line({5, 40}, {5, 30}, false, false), (DragLine{0, 5}));
  // Nearest: the target lies far right of the map; the walk right stops at column 127.
  // Down-right reaches the edge closer to the target than straight right.
  EXPECT_EQ(drag_line({120, 40}, {300, 40}, false, true), (DragLine{5, 15}));
  EXPECT_EQ(drag_line({120, 40}, {121, 40}, false, true), (DragLine{6, 1}));
  // Along the axes only the odd directions count; the farthest cell of direction 5 or 7 wins.
  const DragLine axis = drag_line({120, 40}, {300, 40}, true, true);
  EXPECT_EQ(axis.dir % 2, 1);
  const ScreenCell end = step({120, 40}, axis.dir, axis.steps);
  EXPECT_TRUE(end.x <= 127 && end.ys + 6 >= 0 && end.ys + 6 <= 127);
  // One more step must leave the map, which proves that the walk used the last column and did not
  // stop early.
  EXPECT_EQ(step(end, axis.dir, 1).x, 128);
}

TEST(ToolLinePoints, JoinsBothEndsInEveryOctant) {
  // The fixed seed gives the generator the same sequence on every run, so a failing pair can be
  // reproduced.
  std::mt19937 rng(53);
  std::uniform_int_distribution<std::int32_t> coord(-40, 40);
  for (int i = 0; i < 400; ++i) {
    const Point a{coord(rng), coord(rng)};
    const Point b{coord(rng), coord(rng)};
    // The sentinel lies outside the coordinate range, and finding a at index 1 shows that
    // line_points appends to the vector instead of clearing it.
    std::vector<Point> out{{999, 999}};
    line_points(a, b, out);
    ASSERT_EQ(out[1], a);
    ASSERT_EQ(out.back(), b);
    // The longer axis decides the length: from (0, 0) to (4, 2) there are 4 + 1 points, plus the
    // sentinel, so 6. Equal ends give a single point and a size of 2.
    const auto expected = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 2;
    ASSERT_EQ(static_cast<std::int32_t>(out.size()), expected);
    for (std::size_t k = 2; k < out.size(); ++k) {
      ASSERT_LE(std::abs(out[k].x - out[k - 1].x), 1);
      ASSERT_LE(std::abs(out[k].y - out[k - 1].y), 1);
      ASSERT_FALSE(out[k] == out[k - 1]);
    }
  }
}

TEST(ToolXorLinePoints, DropsPixelsCoveredAnEvenNumberOfTimes) {
  const std::vector<Segment> triangle{{{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 0}}};
  const std::vector<Point> points = xor_line_points(triangle);
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                             [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }));
  for (const Point vertex : {Point{0, 0}, Point{4, 0}, Point{4, 4}}) {
    EXPECT_EQ(std::count(points.begin(), points.end(), vertex), 0);
  }
  // Three edges of 5 pixels make 15; each of the 3 vertices belongs to two edges, so both of its
  // covers go and 9 pixels remain.
  EXPECT_EQ(points.size(), 3u * 5u - 6u);
  // The cancelling also requires that a diagonal segment covers the same pixels in either
  // direction.
  const std::vector<Segment> twice{{{0, 0}, {3, 3}}, {{3, 3}, {0, 0}}};
  EXPECT_TRUE(xor_line_points(twice).empty());
  EXPECT_TRUE(xor_line_points({}).empty());
}

// The order is above, below, left, right. The first two keep the full width, so the side parts
// span only the rows of the hole; the areas 1000 + 3000 + 300 + 500 equal 5000 - 200.
TEST(ToolSubtractRect, CutsIntoUpToFourPartsInOrder) {
  const Rect a{10, 10, 100, 50};
  EXPECT_EQ(subtract_rect(a, {40, 20, 20, 10}),
            (std::vector<Rect>{{10, 10, 100, 10}, {10, 30, 100, 30}, {10, 20, 30, 10}, {60, 20, 50, 10}}));
  EXPECT_EQ(subtract_rect(a, {0, 0, 5, 5}), (std::vector<Rect>{a}));
  EXPECT_TRUE(subtract_rect(a, {0, 0, 200, 200}).empty());
  // An empty source yields no part at all, although the two rectangles do not overlap.
  EXPECT_TRUE(subtract_rect({10, 10, 0, 50}, {0, 0, 5, 5}).empty());
  EXPECT_EQ(subtract_rect(a, {0, 0, 30, 200}), (std::vector<Rect>{{30, 10, 80, 50}}));
}

// Whether p lies within one pixel of a pixel outside every cell's diamond.
bool on_border(const ViewContext& ctx, std::span<const Point> cells, Point p) {
  // The scan includes the offset (0, 0), so p also counts when it lies outside the cells itself.
  // Being next to a neighbouring cell of the set does not count, which is how inner edges between
  // cells are told from the border.
  for (std::int32_t dy = -1; dy <= 1; ++dy) {
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      const bool inside = std::any_of(cells.begin(), cells.end(), [&](Point c) {
        return render::diamond_contains(render::cell_diamond(ctx.view, flat_heights(), c, kPlaneLevel),
                                        {p.x + dx, p.y + dy});
      });
      if (!inside) return true;
    }
  }
  return false;
}

TEST(ToolMapCellPixels, OutlinesTheBorderOfParallelogramsAndIrregularSets) {
  ViewContext ctx;
  // Two by three cells along the map's axes, and an L of three cells.
  const std::vector<Point> block{{5, 10}, {4, 11}, {4, 12}, {5, 11}, {5, 12}, {4, 13}};
  const std::vector<Point> ell{{5, 10}, {5, 11}, {5, 12}};
  for (const auto* cells : {&block, &ell}) {
    const std::vector<Point> outline = map_cell_pixels(ctx, *cells, kPlaneLevel, false, ctx.view.redraw);
    ASSERT_FALSE(outline.empty());
    SCOPED_TRACE(cells->size() == 6 ? "block" : "ell");
    for (const Point p : outline) EXPECT_TRUE(on_border(ctx, *cells, p)) << p.x << "," << p.y;
    const std::set<std::pair<int, int>> distinct = [&] {
      std::set<std::pair<int, int>> s;
      for (const Point p : outline) s.emplace(p.x, p.y);
      return s;
    }();
    // Equal counts mean that no pixel is listed twice; a duplicate would collapse in the set.
    EXPECT_EQ(distinct.size(), outline.size());
  }
  // The block's outline is one quadrilateral: its top vertex pixel is drawn twice and so absent,
  // and every other pixel lies on one of the four edges.
  const std::vector<Point> outline = map_cell_pixels(ctx, block, kPlaneLevel, false, ctx.view.redraw);
  // The start value lies far below any corner on the screen, so the first cell replaces it and the
  // loop ends with the highest top corner.
  Point top{0, 1 << 20};
  for (const Point c : block) {
    const Point t = render::cell_diamond(ctx.view, flat_heights(), c, kPlaneLevel).corner[0];
    if (t.y < top.y) top = t;
  }
  EXPECT_EQ(std::count(outline.begin(), outline.end(), Point{top.x - 1, top.y - 1}), 0);
  EXPECT_LT(outline.size(), 6u * 64u - 6u * 4u);
  // Filled cells: every pixel inside a diamond and each once.
  const std::vector<Point> fill = map_cell_pixels(ctx, ell, kPlaneLevel, true, ctx.view.redraw);
  EXPECT_GT(fill.size(), 3u * 200u);
}

TEST(ToolMapCellPixels, EmptyWithoutViewAndClippedToTheGivenRectangle) {
  test::BareContext bare;
  const std::vector<Point> cells{{5, 10}};
  EXPECT_TRUE(map_cell_pixels(bare, cells, kPlaneLevel, false, {0, 0, 640, 480}).empty());
  EXPECT_TRUE(map_view_rect(bare) == Rect{});
  EXPECT_FALSE(map_cell_at(bare, {100, 100}, 0));
  ViewContext ctx;
  const std::vector<Point> all = map_cell_pixels(ctx, cells, kPlaneLevel, true, ctx.view.redraw);
  ASSERT_FALSE(all.empty());
  // Half of the first and last rows' sum never exceeds the larger of them, so at least one pixel
  // falls outside the clip. With rows 90 and 104, mid is 97 and the clip ends at row 96.
  const std::int32_t mid = (all.front().y + all.back().y) / 2;
  const std::vector<Point> half = map_cell_pixels(ctx, cells, kPlaneLevel, true, {0, 0, 640, mid});
  EXPECT_TRUE(std::all_of(half.begin(), half.end(), [&](Point p) { return p.y < mid; }));
  EXPECT_LT(half.size(), all.size());
}

TEST(ToolMapCellPixels, MagnifierExpandsEveryPixelIntoABlock) {
  ViewContext ctx;
  const std::vector<Point> cells{{5, 10}};
  const std::vector<Point> plain = map_cell_pixels(ctx, cells, kPlaneLevel, false, ctx.view.redraw);
  // At factor 3 the canvas shows only about 213 by 160 source pixels. The exact factor of 9 holds
  // only while the whole enlarged outline fits, so the cell has to stay near the origin.
  ctx.magnifier = {{0, 0, 640, 480}, 3};
  const std::vector<Point> big = map_cell_pixels(ctx, cells, kPlaneLevel, false, ctx.view.redraw);
  EXPECT_EQ(big.size(), plain.size() * 9u);
}

TEST(ToolCellPicking, MapCellAtFindsTheCellWhoseDiamondHoldsThePoint) {
  ViewContext ctx;
  const render::Diamond d = render::cell_diamond(ctx.view, flat_heights(), {7, 20}, 0);
  // Corners 0 and 3 are the top and bottom, 1 and 2 the sides, so each coordinate is averaged from
  // an opposite pair.
  const Point centre{(d.corner[1].x + d.corner[2].x) / 2, (d.corner[0].y + d.corner[3].y) / 2};
  EXPECT_EQ(map_cell_at(ctx, centre, 0), (Point{7, 20}));
  // With the magnifier at twice the size the source point is picked.
  ctx.magnifier = {{0, 0, 640, 480}, 2};
  EXPECT_EQ(map_cell_at(ctx, {centre.x * 2, centre.y * 2}, 0), (Point{7, 20}));
}

}  // namespace
}  // namespace vlk::app::tools
