/*
 * Checks how a pixel is traced back to a map cell and how a cell's outline is built on uneven
 * ground. The path under test runs from a height map and a view, through view_corner_heights, to
 * the four corners of cell_diamond, which diamond_contains and diamond_row test against pixels;
 * pick_cell answers the reverse question. Expected positions are worked out by hand around one
 * fixed anchor, then random shapes are compared with exact fractions in python and with the
 * per-pixel test. Corners come in the order top, left, right, bottom throughout.
 */
#include <vlk/render/picking.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::render {
namespace {

// One height byte for each vertex of the 128 by 128 map. Four units make a level, and a unit lifts
// a corner by 4 pixels.
std::vector<std::uint8_t> flat(std::uint8_t h = 0) { return std::vector<std::uint8_t>(128 * 128, h); }

// A view whose cell (10, 20) has its anchor at (100, 50).
MapViewport anchored_view() {
  MapViewport v;
  v.cell_x = 10;
  v.cell_y = 20;
  // The anchor, the upper left of a cell's 32 by 16 box, lies 16 pixels left of the origin and 8
  // above it for the view's first cell on an even row: (116 - 16, 58 - 8) = (100, 50).
  v.origin = {116, 58};
  v.redraw = {0, 0, 640, 480};
  return v;
}

TEST(PickingTest, FlatDiamondContainsExactlyItsPixels) {
  const Diamond d = cell_diamond(anchored_view(), flat(), {10, 20}, std::nullopt);
  EXPECT_EQ(d, (Diamond{{Point{116, 50}, Point{100, 58}, Point{132, 58}, Point{116, 66}}}));
  // Pixels count by their centres. In column 101 the centre is at x 101.5, where the diamond spans
  // y 57.25 to 58.75, so (101, 58) is inside. In column 100 it spans only 57.75 to 58.25 and holds
  // no centre, which is why the left corner's own pixel is outside.
  for (const Point p : {Point{116, 50}, Point{115, 50}, Point{101, 58}, Point{108, 54}, Point{124, 54}, Point{116, 65}}) {
    EXPECT_TRUE(diamond_contains(d, p)) << p.x << "," << p.y;
  }
  for (const Point p : {Point{116, 49}, Point{100, 58}, Point{131, 58}, Point{132, 58}, Point{108, 53}, Point{124, 53},
                        Point{116, 66}}) {
    EXPECT_FALSE(diamond_contains(d, p)) << p.x << "," << p.y;
  }
}

TEST(PickingTest, FlatDiamondsTileTheViewWithoutGapsOrOverlaps) {
  // Each pixel of a flat map lies in exactly one cell's diamond, and the pick finds that cell.
  MapViewport v = anchored_view();
  // A scroll that is no multiple of the cell size puts the diamond edges off the window's regular
  // positions.
  v.scroll = {5, 3};
  const auto heights = flat(8);
  for (int y = 40; y < 100; ++y) {
    for (int x = 60; x < 160; ++x) {
      int inside = 0;
      Point found{};
      // The cells searched reach well past the pixel window. Height 8 moves the diamonds up 32
      // pixels, so rows further down than on level-0 ground come into it.
      for (int cy = 15; cy < 40; ++cy) {
        for (int cx = 5; cx < 20; ++cx) {
          if (diamond_contains(cell_diamond(v, heights, {cx, cy}, std::nullopt), {x, y})) {
            ++inside;
            found = {cx, cy};
          }
        }
      }
      // Zero would be a gap between diamonds and two an overlap; either would make the picked cell
      // depend on more than the geometry.
      ASSERT_EQ(inside, 1) << x << "," << y;
      const auto pick = pick_cell(v, heights, {x, y}, std::nullopt);
      ASSERT_TRUE(pick.has_value());
      ASSERT_EQ(pick->cell, found) << x << "," << y;
      // The pick reports corners in height units, not in pixels.
      ASSERT_EQ(pick->corners, (std::array<std::int32_t, 4>{8, 8, 8, 8}));
    }
  }
}

TEST(PickingTest, NothingOutsideTheViewOrWithAShortHeightMap) {
  const MapViewport v = anchored_view();
  MapViewport inset = v;
  inset.redraw = {50, 30, 200, 100};
  // The redraw rectangle holds x 50 to 249: its left edge belongs to it and its right edge, 50 +
  // 200, does not.
  EXPECT_TRUE(pick_cell(inset, flat(), {50, 54}, std::nullopt).has_value());
  EXPECT_FALSE(pick_cell(inset, flat(), {49, 54}, std::nullopt).has_value());
  EXPECT_FALSE(pick_cell(inset, flat(), {250, 54}, std::nullopt).has_value());
  // One byte short of 128 * 128. The point needs only heights around row 20, which are present, so
  // the refusal is about the length of the map as a whole.
  const std::vector<std::uint8_t> short_map(16383, 0);
  EXPECT_FALSE(pick_cell(v, short_map, {116, 58}, std::nullopt).has_value());
  EXPECT_FALSE(pick_cell(v, {}, {116, 58}, std::nullopt).has_value());
}

TEST(PickingTest, WorkingLevelIsForcedIntoTheLevelsAndDeepestLevelCutsCorners) {
  const MapViewport v = anchored_view();
  auto heights = flat(0);
  const auto at = [&](std::optional<std::int32_t> level) { return pick_cell(v, heights, {116, 58}, level); };
  // At level 15 the plane lies 60 pixels higher: another cell's diamond covers the point.
  const auto high = at(20);
  ASSERT_TRUE(high.has_value());
  // A working level replaces the ground heights: 20 is forced to 15, and 15 * 4 = 60 units at
  // every corner although the map is flat at 0.
  EXPECT_EQ(high->corners, (std::array<std::int32_t, 4>{60, 60, 60, 60}));
  EXPECT_EQ(at(15), high);
  const auto low = at(-3);
  ASSERT_TRUE(low.has_value());
  EXPECT_EQ(low->corners, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(low->cell, (Point{10, 20}));

  // 0xC5 is 197; its low six bits are 000101, which is 5.
  heights = flat(0xC5);  // only the low six bits count: 5
  EXPECT_EQ(view_corner_heights(heights, 10, 20, false), (std::array<std::int32_t, 4>{5, 5, 5, 5}));
  heights = flat(40);
  MapViewport cut = v;
  cut.deepest_level = 3;
  const Diamond d = cell_diamond(cut, heights, {10, 20}, std::nullopt);
  EXPECT_EQ(d.corner[0], (Point{116, 50 - 48})) << "40 is cut at level 3 (12 units)";
}

TEST(PickingTest, CornerHeightsFollowTheStaggeredRows) {
  auto heights = flat(0);
  // Indexes by vertex, not by cell. The values are all different, so a swapped pair of corners
  // shows up in the arrays below.
  const auto set = [&](int x, int y, std::uint8_t h) { heights[static_cast<std::size_t>(y * 128 + x)] = h; };
  set(10, 19, 1);  // even row 20: top corner at (10, 19)
  set(10, 20, 2);
  set(11, 20, 3);
  set(10, 21, 4);
  EXPECT_EQ(view_corner_heights(heights, 10, 20, false), (std::array<std::int32_t, 4>{1, 2, 3, 4}));
  set(11, 20, 5);  // odd row 21: top and bottom corners one column on
  set(11, 22, 6);
  set(10, 21, 7);
  set(11, 21, 8);
  // Left and right are the vertices (x, y) and (x + 1, y) on both kinds of row. Only top and
  // bottom move, from column x on an even row to x + 1 on an odd one.
  EXPECT_EQ(view_corner_heights(heights, 10, 21, false), (std::array<std::int32_t, 4>{5, 7, 8, 6}));
  // Turned: the mirrored vertex, one byte further on; beyond the map's end reads 0.
  set(127 - 10 + 1, 127 - 20, 9);
  EXPECT_EQ(view_corner_heights(heights, 10, 20, true)[1], 9);
  heights.back() = 11;
  // The left corner of view cell (0, 0) mirrors to vertex (127, 127), the last byte, and one
  // further on is index 16384, past the end. View cell (1, 0) mirrors to (126, 127) and so reads
  // that last byte, 11.
  EXPECT_EQ(view_corner_heights(heights, 0, 0, true)[1], 0);
  EXPECT_EQ(view_corner_heights(heights, 1, 0, true)[1], 11);
}

TEST(PickingTest, DiamondOfAnOddRowWithARaisedCornerOrAWorkingLevel) {
  auto heights = flat(0);
  heights[20 * 128 + 11] = 0xC5;  // top vertex (11, 20) of view cell (10, 21): height 5, the upper bits ignored
  MapViewport v = anchored_view();
  v.cell_y = 21;  // cell (10, 21) anchored at (100, 50) too; odd: its corners 16 to the right
  Diamond d = cell_diamond(v, heights, {10, 21}, std::nullopt);
  // Height 5 lifts the top corner by 5 * 4 = 20 pixels; the other three stay on flat ground.
  EXPECT_EQ(d, (Diamond{{Point{132, 50 - 20}, Point{116, 58}, Point{148, 58}, Point{132, 66}}}));
  v.deepest_level = 1;  // heights capped at 4 units
  EXPECT_EQ(cell_diamond(v, heights, {10, 21}, std::nullopt).corner[0], (Point{132, 50 - 16}));
  // A working level moves every corner, forced into 0..15 (60 units at most).
  d = cell_diamond(v, heights, {10, 21}, 20);
  // Level 20 is forced to 15, which is 60 units or 240 pixels, and all four corners move together.
  // The raised vertex no longer shows, since the working level stands in for the ground.
  EXPECT_EQ(d, (Diamond{{Point{132, 50 - 240}, Point{116, 58 - 240}, Point{148, 58 - 240}, Point{132, 66 - 240}}}));
  EXPECT_EQ(cell_diamond(v, heights, {10, 21}, -3), (Diamond{{Point{132, 50}, Point{116, 58}, Point{148, 58}, Point{132, 66}}}));
  // Turned: map cell (117, 106) is view cell (10, 21), mirrored heights read one byte on.
  MapViewport turned = anchored_view();
  turned.rotated = true;
  turned.cell_x = 10;
  turned.cell_y = 21;
  // cell_diamond takes map coordinates even in a turned view: (127 - 117, 127 - 106) is view cell
  // (10, 21).
  EXPECT_EQ(cell_diamond(turned, flat(), {117, 106}, std::nullopt).corner[0], (Point{132, 50}));
}

TEST(PickingTest, HillInFrontCoversTheFlatCellBehind) {
  const MapViewport v = anchored_view();
  auto heights = flat(0);
  // Raise the corners of cell (10, 24), four rows in front of (10, 20), by two levels: its
  // diamond moves 32 pixels up, right over the flat cell behind it.
  for (const Point c : {Point{10, 23}, Point{10, 24}, Point{11, 24}, Point{10, 25}}) {
    heights[static_cast<std::size_t>(c.y * 128 + c.x)] = 8;
  }
  const Diamond hill = cell_diamond(v, heights, {10, 24}, std::nullopt);
  const Diamond behind = cell_diamond(v, heights, {10, 20}, std::nullopt);
  // Four rows forward is 4 * 8 = 32 pixels down and two levels is 2 * 16 = 32 pixels up, so both
  // outlines coincide and only the drawing order can decide the pick.
  EXPECT_EQ(hill, behind);
  int hill_picks = 0;
  for (int y = 40; y < 80; ++y) {
    for (int x = 90; x < 140; ++x) {
      if (!diamond_contains(behind, {x, y})) continue;
      const auto pick = pick_cell(v, heights, {x, y}, std::nullopt);
      ASSERT_TRUE(pick.has_value());
      // Any row from 24 on will do here, because neighbours that share the raised corners are
      // lifted too.
      ASSERT_GE(pick->cell.y, 24) << x << "," << y << ": a cell in front wins";
      if (pick->cell == Point{10, 24}) ++hill_picks;
    }
  }
  // A flat diamond holds 256 pixels, so the hill itself must win most of them.
  EXPECT_GT(hill_picks, 200);
}

TEST(PickingTest, TurnedViewPicksTheMirroredMapCell) {
  MapViewport v = anchored_view();
  v.rotated = true;
  const auto pick = pick_cell(v, flat(), {116, 58}, std::nullopt);
  ASSERT_TRUE(pick.has_value());
  EXPECT_EQ(pick->cell, (Point{117, 107}));
  EXPECT_EQ(cell_diamond(v, flat(), {117, 107}, std::nullopt), cell_diamond(anchored_view(), flat(), {10, 20}, std::nullopt));
}

TEST(PickingTest, HalfSizeDiamondsShrinkTowardsTheOrigin) {
  MapViewport v = anchored_view();
  v.zoom = 2;
  const Diamond d = cell_diamond(v, flat(), {10, 20}, std::nullopt);
  // Full-size corners (116, 50), (100, 58), (132, 58), (116, 66) halved about (116, 58).
  EXPECT_EQ(d, (Diamond{{Point{116, 54}, Point{108, 58}, Point{124, 58}, Point{116, 62}}}));
  const auto pick = pick_cell(v, flat(), {116, 58}, std::nullopt);
  ASSERT_TRUE(pick.has_value());
  EXPECT_EQ(pick->cell, (Point{10, 20}));
}

// Follows the upper and lower edges in exact fractions at each pixel centre, so no rounding can
// hide an error of one pixel. A point on the upper edge is inside and one on the lower edge is
// outside. The assertion demands that top and bottom share a column between left and right; where
// raised ground puts the lower edge above the upper, nothing counts as inside.
constexpr const char* kExactTest = R"PY(
import sys
from fractions import Fraction as F
checked = inside = bad = 0
for line in open(sys.argv[1]):
    v = line.split()
    tx, ty, lx, ly, rx, ry, bx, by, x0, y0, x1, y1 = map(int, v[:12])
    bits = v[12]
    assert bx == tx and lx < tx < rx
    def on(ax, ay, cx, cy, x):
        return F(ay) + (x - ax) * F(cy - ay, cx - ax)
    i = 0
    for py in range(y0, y1):
        for px in range(x0, x1):
            x, y = px + F(1, 2), py + F(1, 2)
            if x < lx or x >= rx:
                want = False
            elif x < tx:
                want = on(lx, ly, tx, ty, x) <= y < on(lx, ly, bx, by, x)
            else:
                want = on(tx, ty, rx, ry, x) <= y < on(bx, by, rx, ry, x)
            got = bits[i] == '1'
            i += 1
            checked += 1
            inside += want
            if want != got:
                bad += 1
                if bad < 4:
                    print('differs at', px, py, 'in', v[:8], 'exact', want)
print('checked %d inside %d differ %d' % (checked, inside, bad))
)PY";

TEST(PickingOutsideTest, ExactEdgeTestOfPythonAgreesOnEveryPixel) {
  testing::require_tools({"python3"});
  const testing::TempDir dir;
  // A fixed seed makes the same diamonds come up in each run with the same library.
  std::mt19937 rng(99);
  const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::uint8_t> heights(128 * 128);
  for (auto& h : heights) h = static_cast<std::uint8_t>(any(0, 255));
  std::string lines;
  for (int i = 0; i < 200; ++i) {
    MapViewport v;
    v.cell_x = any(0, 100);
    v.cell_y = any(0, 100);
    v.origin = {any(-50, 700), any(-50, 500)};
    v.zoom = any(1, 2);
    v.deepest_level = any(0, 15);
    v.scroll = {any(0, 31), any(0, 7)};
    // The offsets can leave the 128 by 128 map on either side, for example row 100 + 60 = 160, so
    // corners without a height of their own are tried as well.
    const Diamond d = cell_diamond(v, heights, {v.cell_x + any(-3, 20), v.cell_y + any(-5, 60)}, std::nullopt);
    int x0 = d.corner[0].x, x1 = x0, y0 = d.corner[0].y, y1 = y0;
    for (const Point& c : d.corner) {
      x0 = std::min(x0, c.x);
      x1 = std::max(x1, c.x);
      y0 = std::min(y0, c.y);
      y1 = std::max(y1, c.y);
    }
    // Widens the box by one pixel on each side, so that pixels just outside the outline are
    // compared too. The upper limits grow by 2 because the loops stop before them.
    x0 -= 1;
    y0 -= 1;
    x1 += 2;
    y1 += 2;
    std::string bits;
    for (int y = y0; y < y1; ++y) {
      // Row by row, left to right: the script walks the same box in that order and takes one
      // character per pixel.
      for (int x = x0; x < x1; ++x) bits += diamond_contains(d, {x, y}) ? '1' : '0';
    }
    for (const Point& c : d.corner) lines += fmt::format("{} {} ", c.x, c.y);
    lines += fmt::format("{} {} {} {} {}\n", x0, y0, x1, y1, bits);
  }
  const auto data = dir.write("diamonds.txt", lines);
  const auto script = dir.write("exact.py", kExactTest);
  const std::string out = testing::sh("python3 " + testing::shell_quote(script.string()) + " " +
                                      testing::shell_quote(data.string()));
  EXPECT_NE(out.find(" differ 0\n"), std::string::npos) << out;
  // At least one pixel must be inside, or a test that rejected everything could agree with the
  // script on diamonds without area.
  EXPECT_EQ(out.find("inside 0 "), std::string::npos) << out;
}

}  // namespace
}  // namespace vlk::render

namespace vlk::render {
namespace {

// Every row of many diamonds (regular, hill-raised, flat, turned inside out) gives the pixels that
// the per-pixel test holds, and a huge diamond asks for that test.
TEST(DiamondRow, RunsHoldExactlyThePixelsOfThePerPixelTest) {
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::int32_t range) {
    // The product wraps around in unsigned arithmetic, which is well defined. The shift drops the
    // low bits, the least random ones of such a generator; a range of 30 then gives -30 to 30.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(2 * range + 1)) - range;
  };
  std::vector<Diamond> diamonds{
      {{Point{0, -8}, Point{-16, 0}, Point{16, 0}, Point{0, 8}}},
      {{Point{0, -20}, Point{-16, -4}, Point{16, 2}, Point{0, 8}}},
      {{Point{0, 0}, Point{-16, 0}, Point{16, 0}, Point{0, 0}}},
      {{Point{5, 3}, Point{9, 0}, Point{-4, 2}, Point{1, -7}}},
  };
  for (int i = 0; i < 400; ++i) {
    diamonds.push_back({{Point{next(30), next(30)}, Point{next(30), next(30)}, Point{next(30), next(30)},
                         Point{next(30), next(30)}}});
  }
  for (const Diamond& d : diamonds) {
    // Goes 4 past the corners' limit of 30, so rows and columns that miss the diamond are covered.
    for (std::int32_t y = -34; y <= 34; ++y) {
      const DiamondRow row = diamond_row(d, y);
      // found says that the runs can be relied on, not that the row has pixels; it must hold for
      // the empty rows too.
      ASSERT_TRUE(row.found);
      for (std::int32_t x = -34; x <= 34; ++x) {
        // Two runs are needed because corners in any order can make an outline that crosses itself
        // and meets a row in two separate pieces. An unused run must be empty, its end not above
        // its start.
        const bool in_runs = (x >= row.runs[0].first && x < row.runs[0].second) ||
                             (x >= row.runs[1].first && x < row.runs[1].second);
        ASSERT_EQ(in_runs, diamond_contains(d, {x, y}))
            << "diamond " << d.corner[0].x << "," << d.corner[0].y << " " << d.corner[1].x << "," << d.corner[1].y
            << " " << d.corner[2].x << "," << d.corner[2].y << " " << d.corner[3].x << "," << d.corner[3].y
            << " at " << x << "," << y;
      }
    }
  }
  const Diamond huge{{Point{0, -(1 << 29)}, Point{-(1 << 29), 0}, Point{1 << 29, 0}, Point{0, 1 << 29}}};
  // Row 0 passes through the middle of this diamond, so false cannot be read as an empty row.
  EXPECT_FALSE(diamond_row(huge, 0).found);
}

}  // namespace
}  // namespace vlk::render
