/*
 * Checks the arithmetic that moves the map camera, whose position is a cell of 32 by 8 pixels plus
 * a pixel offset inside it. The cases go from converting pixels to cells, through limits,
 * clamping, scrolling and turning the view, to building a viewport. Most expected values are
 * written out as numbers; the last test instead feeds extreme values to the functions and checks
 * the rules their results must keep.
 */
#include <vlk/render/camera.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace vlk::render {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Wide enough that the small moves below are not limited; the false leaves odd rows alone.
const CameraBounds kWide{{-1000, -1000}, {1000, 1000}, false};

// Cells round down, so the offset does not go negative: x -1 is cell -1 with offset 31, since -32
// + 31 = -1.
TEST(CameraTest, FromPixelFloorsIntoCellAndOffset) {
  struct Case {
    Point p;
    Camera want;
  };
  const std::vector<Case> cases{{{-1, -1}, {-1, -1, {31, 7}}},
                                {{64, 17}, {2, 2, {0, 1}}},
                                {{0, 0}, {0, 0, {0, 0}}},
                                {{-32, -8}, {-1, -1, {0, 0}}},
                                {{kMin, kMax}, {-67108864, 268435455, {0, 7}}}};
  for (const auto& c : cases) {
    EXPECT_EQ(Camera::from_pixel(c.p), c.want) << c.p.x << "," << c.p.y;
    EXPECT_EQ(Camera::from_pixel(c.p).pixel(), c.p);
  }
  // kMax * 32 + 31 does not fit in 32 bits, so the result has to stop at the end of the range.
  EXPECT_EQ((Camera{kMax, kMin, {31, 0}}.pixel()), (Point{kMax, kMin})) << "clamped, not wrapped";
}

// The wanted limits follow from the cells in view: 512 x 352 shows 16 x 44, and 125 - 16 = 109,
// 115 - 44 = 71. Zoom 2 takes the cells off twice, giving 93 and 27; zoom 3 takes them off once,
// like zoom 1.
TEST(CameraTest, BoundsFollowViewSizeAndZoom) {
  struct Case {
    Size view;
    int zoom;
    Point max;
  };
  // Heights 4 and -3 give row 114 just as 8 does, while height 0 gives 115.
  const std::vector<Case> cases{{{512, 352}, 1, {109, 71}}, {{512, 352}, 2, {93, 27}}, {{512, 4}, 1, {109, 114}},
                                {{512, 8}, 1, {109, 114}},  {{512, 0}, 1, {109, 115}}, {{640, 480}, 3, {105, 55}},
                                {{-40, -3}, 1, {126, 114}}};
  for (const auto& c : cases) {
    const CameraBounds b = camera_bounds(c.view, c.zoom);
    EXPECT_EQ(b.min, (Point{1, 0}));
    EXPECT_EQ(b.max, c.max) << c.view.w << "x" << c.view.h << " zoom " << c.zoom;
    EXPECT_TRUE(b.even_rows);
  }
  EXPECT_EQ(visible_cells({512, 352}), (Size{16, 44}));
  EXPECT_EQ(visible_cells({-5, 7}), (Size{0, 0}));
}

// Row limits stay as they are and both column limits move together. The first option moves them 3
// columns left at zoom 1 and 6 at zoom 2 for a view at x 128, but not at 129. The second moves
// them against its sign in whole cells: 64 at zoom 2 by 4 to the left, -40 at zoom 1 by 1 to the
// right. The last case adds both.
TEST(CameraTest, LimitsWidenASingleWindowBesideThePanelAndFollowTheDualShift) {
  const Rect beside{128, 16, 512, 352};
  const CameraBounds plain = camera_bounds({512, 352}, 1);
  struct Case {
    Rect view;
    int zoom;
    CameraLimitOptions options;
    Point min;
    Point max;
  };
  const std::vector<Case> cases{
      {beside, 1, {true, {}}, {-2, 0}, {106, 71}},
      {beside, 2, {true, {}}, {-5, 0}, {87, 27}},
      {beside, 1, {false, {}}, plain.min, plain.max},
      {{129, 16, 512, 352}, 1, {true, {}}, plain.min, plain.max},
      {{0, 16, 512, 352}, 2, {false, 64}, {-3, 0}, {89, 27}},
      {{0, 16, 512, 352}, 1, {false, -40}, {2, 0}, {110, 71}},
      {beside, 1, {true, 96}, {-5, 0}, {103, 71}},
  };
  for (const auto& c : cases) {
    const CameraBounds b = camera_limits(c.view, c.zoom, c.options);
    EXPECT_EQ(b.min, c.min) << c.view.x << " zoom " << c.zoom;
    EXPECT_EQ(b.max, c.max) << c.view.x << " zoom " << c.zoom;
  }
}

// Odd rows go to the next lower even one, below zero too: 13 becomes 12 and -1 becomes -2. An
// offset survives inside the limits but is dropped when the maximum stops the camera.
TEST(CameraTest, ClampKeepsRowsEvenAndTheMinimumWins) {
  const CameraBounds b = camera_bounds({512, 352}, 1);
  EXPECT_EQ(clamp_camera({0, 0, {0, 0}}, b), (Camera{1, 0, {0, 0}}));
  EXPECT_EQ(clamp_camera({10, 13, {5, 3}}, {{-1000, -1000}, {1000, 1000}, true}), (Camera{10, 12, {5, 3}}));
  EXPECT_EQ(clamp_camera({10, 13, {5, 3}}, kWide), (Camera{10, 13, {5, 3}}));
  EXPECT_EQ(clamp_camera({3, -1, {0, 0}}, {{-10, -10}, {10, 10}, true}), (Camera{3, -2, {0, 0}}));
  EXPECT_EQ(clamp_camera({500, 500, {9, 9}}, b), (Camera{109, 70, {0, 0}})) << "max row 71 is odd";
  // Here the minimum lies beyond the maximum on both axes.
  EXPECT_EQ(clamp_camera({50, 50, {0, 0}}, {{20, 30}, {10, 5}, false}), (Camera{20, 30, {0, 0}}));
}

// The count is held to 1 to 99, so 0 and -7 move one step. A step up is two rows and a diagonal
// step one column and two rows, which keeps even rows even.
TEST(CameraTest, ScrollCellsMovesWholeStepsOfOneToNinetyNine) {
  const Camera c{0, 0, {0, 0}};
  EXPECT_EQ(scroll_cells(c, ScrollDir::right, 0, kWide), (Camera{1, 0, {0, 0}}));
  EXPECT_EQ(scroll_cells(c, ScrollDir::right, 500, kWide), (Camera{99, 0, {0, 0}}));
  EXPECT_EQ(scroll_cells(c, ScrollDir::down_left, 3, kWide), (Camera{-3, 6, {0, 0}}));
  EXPECT_EQ(scroll_cells(c, ScrollDir::up, -7, kWide), (Camera{0, -2, {0, 0}}));
  EXPECT_EQ(scroll_cells({20, 20, {0, 0}}, ScrollDir::right, 500, camera_bounds({512, 352}, 1)),
            (Camera{109, 20, {0, 0}}));
  // 30 + 3 = 33 carries into the next column with 1 left over, and 7 + 1 = 8 into the next row
  // with 0 left.
  EXPECT_EQ(scroll_pixels({2, 2, {30, 7}}, {3, 1}, kWide), (Camera{3, 3, {1, 0}}));
  EXPECT_EQ(snap_to_cells({4, 5, {6, 7}}), (Camera{4, 5, {0, 0}}));
}

// The runs 211 to 219 and 49 to 57 share one layout, and their middle codes 215 and 53 give no
// direction. The codes just outside each run must give none either.
TEST(CameraTest, ScrollCodesFollowTheKeypad) {
  struct Case {
    std::uint16_t code;
    std::optional<ScrollDir> want;
  };
  const std::vector<Case> cases{
      {211, ScrollDir::down_left}, {212, ScrollDir::down},   {213, ScrollDir::down_right}, {214, ScrollDir::left},
      {215, std::nullopt},         {216, ScrollDir::right},  {217, ScrollDir::up_left},    {218, ScrollDir::up},
      {219, ScrollDir::up_right},  {49, ScrollDir::down_left}, {53, std::nullopt},         {56, ScrollDir::up},
      {57, ScrollDir::up_right},   {48, std::nullopt},       {58, std::nullopt},           {210, std::nullopt},
      {220, std::nullopt},         {65535, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scroll_dir_from_code(c.code), c.want) << c.code;
}

TEST(CameraTest, DirectionsOfVectorsAndBack) {
  EXPECT_EQ(scroll_dir_from_vector({5, -9}), ScrollDir::up_right);
  EXPECT_EQ(scroll_dir_from_vector({0, 0}), std::nullopt);
  // kMin cannot be negated in 32 bits, so an absolute value taken on the way would overflow here.
  EXPECT_EQ(scroll_dir_from_vector({kMin, 0}), ScrollDir::left);
  for (int d = 0; d < 8; ++d) {
    const auto dir = static_cast<ScrollDir>(d);
    const Point v = direction_vector(dir);
    // The unequal factors 7 and 3 show that the signs decide, not the lengths.
    EXPECT_EQ(scroll_dir_from_vector({v.x * 7, v.y * 3}), dir) << d;
  }
  EXPECT_EQ(direction_vector(static_cast<ScrollDir>(8)), (Point{0, 0}));
}

TEST(CameraTest, CentreAndTurnedViewShowTheSameArea) {
  const Rect view{0, 16, 512, 352};
  const CameraBounds b = camera_bounds({512, 352}, 1);
  // Half of the 16 x 44 visible cells is taken off: 64 - 8 = 56 and 64 - 22 = 42.
  EXPECT_EQ(centre_on({64, 64}, {512, 352}, b), (Camera{56, 42, {0, 0}}));
  EXPECT_EQ(centre_on({0, 0}, {512, 352}, b), (Camera{1, 0, {0, 0}}));
  const Camera turned = rotated_camera({10, 20, {7, 3}}, view, 1, b);
  // Camera and turned camera add up to 112 and 74, so a second turn leads back to 10, 20; the
  // offset 7, 3 is lost in the first.
  EXPECT_EQ(turned, (Camera{102, 54, {0, 0}}));
  EXPECT_EQ(rotated_camera(turned, view, 1, b), (Camera{10, 20, {0, 0}})) << "turning twice gives the camera back";
  // Half size, right of the panel: z = 2 counts the view's columns twice.
  const CameraBounds half = camera_limits({128, 16, 512, 352}, 2, {true, {}});
  EXPECT_EQ(rotated_camera({30, 10, {0, 0}}, {128, 16, 512, 352}, 2, half), (Camera{50, 20, {0, 0}}));
}

TEST(CameraTest, ViewportCarriesCameraAndView) {
  const MapViewport v = make_viewport({12, 34, {5, 6}}, {128, 16, 512, 352}, 9, 2, true);
  MapViewport want;
  want.cell_x = 12;
  want.cell_y = 34;
  want.origin = {128, 16};
  want.redraw = {128, 16, 512, 352};
  want.deepest_level = 9;
  want.zoom = 2;
  want.rotated = true;
  want.scroll = {5, 6};
  EXPECT_EQ(v, want);
}

TEST(CameraTest, ExtremeInputsGiveValidCameras) {
  // Values as a broken platform layer or settings file might send them; the sanitizer build
  // checks that no arithmetic overflows on the way.
  const std::vector<std::int32_t> values{kMin, kMin + 1, -1, 0, 1, 127, kMax - 1, kMax};
  // The fixed seed repeats the same run with the same standard library, and the failure message
  // gives the pass number.
  std::mt19937 rng(7);
  const auto any = [&] { return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)]; };
  // The pass number also picks the variants: zoom 0 to 2, direction 0 to 8 where 8 is no
  // direction, and on each fourth pass arbitrary bounds whose minimum may exceed the maximum.
  for (int i = 0; i < 2000; ++i) {
    const Camera c{any(), any(), {any(), any()}};
    const Rect view{any(), any(), any(), any()};
    const int zoom = i % 3;
    CameraBounds b = camera_limits(view, zoom, {i % 2 == 0, any()});
    if (i % 4 == 0) b = {{any(), any()}, {any(), any()}, i % 8 == 0};
    const Camera results[] = {clamp_camera(c, b),
                              scroll_pixels(c, {any(), any()}, b),
                              scroll_cells(c, static_cast<ScrollDir>(i % 9), any(), b),
                              centre_on({any(), any()}, {any(), any()}, b),
                              rotated_camera(c, view, zoom, b)};
    for (const Camera& r : results) {
      ASSERT_TRUE(r.offset.x >= 0 && r.offset.x < 32 && r.offset.y >= 0 && r.offset.y < 8) << i;
      // In 64 bits, because a large cell number times 32 would overflow.
      const std::int64_t px = std::int64_t{r.cell_x} * 32 + r.offset.x;
      const std::int64_t py = std::int64_t{r.cell_y} * 8 + r.offset.y;
      ASSERT_GE(px, std::int64_t{b.min.x} * 32) << i;
      // The std::max allows for crossed limits, where the minimum wins.
      ASSERT_LE(px, std::int64_t{std::max(b.min.x, b.max.x)} * 32) << i;
      ASSERT_LE(py, std::int64_t{std::max(b.min.y, b.max.y)} * 8) << i;
      if (b.even_rows) {
        ASSERT_EQ(r.cell_y % 2, 0) << i;
      }
    }
  }
}

}  // namespace
}  // namespace vlk::render
