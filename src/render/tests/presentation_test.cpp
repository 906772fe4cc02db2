/*
 * Pins down the arithmetic that places a logical canvas in an output window and carries pointer
 * positions between the two. compute_presentation turns an output size and settings into a
 * Presentation; the pointer functions take such a value, and their tests build it by hand, so they
 * do not depend on the placement rules. A scale of 0 goes with smooth scaling, where the factor
 * follows from the canvas and destination sizes. The last test covers the pointer image, built
 * from a mask, colours and a palette.
 */
#include <vlk/render/presentation.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace vlk::render {
namespace {

// Both sizes default to the classic canvas, 640 x 480 in the expected values, and zoom 0 asks for
// the automatic choice. The ratio fields are not set here, so ratio cases fill them in afterwards.
ScalingSettings settings(AspectMode mode, std::int32_t zoom, Size min = kClassicSize, Size fixed = kClassicSize) {
  ScalingSettings s;
  s.mode = mode;
  s.zoom = zoom;
  s.min_logical = min;
  s.fixed_size = fixed;
  return s;
}

struct Case {
  const char* name;
  Size output;
  ScalingSettings s;
  Presentation want;
};

TEST(ComputePresentationTest, ModesPlaceCanvasAsSpecified) {
  ScalingSettings ratio43 = settings(AspectMode::ratio, 2);
  ratio43.ratio_w = 4;
  ratio43.ratio_h = 3;
  ScalingSettings ratio_broken = ratio43;
  // A ratio without a height cannot be divided out; the expected result is then the same as in
  // native mode.
  ratio_broken.ratio_h = 0;
  // Whole zooms step down until the canvas fits: fixed zoom 3 needs 1440 rows, so 1080 rows get 2,
  // centred at (1920 - 1280) / 2 = 320. Native zoom 3 with a minimum of 800 x 600 falls past 2 as
  // well, since 540 rows are too few. If even zoom 1 overhangs, the offset is negative and rounds
  // down: (601 - 640) / 2 gives -20, not -19. Fit takes the smaller side ratio, 1080 / 480 = 2.25,
  // and stays smooth even at factor 1.
  const std::vector<Case> cases{
      {"minimised native", {0, 0}, settings(AspectMode::native, 0, {0, 0}), {{1, 1}, {0, 0, 0, 0}, 1, false}},
      {"minimised fit", {0, 5}, settings(AspectMode::fit, 0, {1, 1}, {320, 200}), {{320, 200}, {0, 0, 0, 0}, 1, false}},
      {"fixed auto", {1920, 1080}, settings(AspectMode::fixed, 0), {{640, 480}, {320, 60, 1280, 960}, 2, false}},
      {"fixed zoom too big", {1920, 1080}, settings(AspectMode::fixed, 3), {{640, 480}, {320, 60, 1280, 960}, 2, false}},
      {"fixed zoom 1", {1920, 1080}, settings(AspectMode::fixed, 1), {{640, 480}, {640, 300, 640, 480}, 1, false}},
      {"fixed small window", {600, 400}, settings(AspectMode::fixed, 0), {{640, 480}, {-20, -40, 640, 480}, 1, false}},
      {"fit wide", {1920, 1080}, settings(AspectMode::fit, 0), {{640, 480}, {240, 0, 1440, 1080}, 0, true}},
      {"fit bad size", {1920, 1080}, settings(AspectMode::fit, 0, kClassicSize, {0, 480}),
       {{640, 480}, {240, 0, 1440, 1080}, 0, true}},
      {"fit tall", {640, 1000}, settings(AspectMode::fit, 0), {{640, 480}, {0, 260, 640, 480}, 0, true}},
      {"native auto", {1920, 1080}, settings(AspectMode::native, 0), {{960, 540}, {0, 0, 1920, 1080}, 2, false}},
      {"native below 1080", {1280, 1000}, settings(AspectMode::native, 0), {{1280, 1000}, {0, 0, 1280, 1000}, 1, false}},
      {"native falls to 1", {1920, 1080}, settings(AspectMode::native, 3, {800, 600}),
       {{1920, 1080}, {0, 0, 1920, 1080}, 1, false}},
      {"native min overhangs", {601, 400}, settings(AspectMode::native, 0), {{640, 480}, {-20, -40, 640, 480}, 1, false}},
      {"ratio 4:3", {1920, 1080}, ratio43, {{720, 540}, {240, 0, 1440, 1080}, 2, false}},
      {"ratio without h", {1920, 1080}, ratio_broken, {{960, 540}, {0, 0, 1920, 1080}, 2, false}},
  };
  for (const Case& c : cases) {
    const Presentation got = compute_presentation(c.output, c.s);
    EXPECT_EQ(got.logical, c.want.logical) << c.name;
    EXPECT_EQ(got.dest, c.want.dest) << c.name;
    EXPECT_EQ(got.scale, c.want.scale) << c.name;
    EXPECT_EQ(got.smooth, c.want.smooth) << c.name;
  }
}

TEST(AutoZoomTest, StepsEvery540RowsFrom1080) {
  // These heights agree with whole division by 540: 1619 / 540 is 2 and 1620 / 540 is 3.
  EXPECT_EQ(auto_zoom(1079), 1);
  EXPECT_EQ(auto_zoom(1080), 2);
  EXPECT_EQ(auto_zoom(1619), 2);
  EXPECT_EQ(auto_zoom(1620), 3);
  EXPECT_EQ(auto_zoom(2160), 4);
  EXPECT_EQ(to_string(AspectMode::fit), "fit");
  EXPECT_EQ(to_string(static_cast<AspectMode>(9)), "?");
}

TEST(PointerMappingTest, WindowAndCanvasPointsMapBothWays) {
  const Presentation p{{720, 540}, {240, 0, 1440, 1080}, 2, false};
  // Division rounds down, so (239 - 240) / 2 is -1; truncation would put a point left of the
  // canvas in column 0. Points outside are passed on as they are until clamp_to_logical pulls them
  // in.
  EXPECT_EQ(window_to_logical(p, {239, 0}), (Point{-1, 0}));
  EXPECT_EQ(window_to_logical(p, {1679, 1079}), (Point{719, 539}));
  EXPECT_EQ(window_to_logical(p, {1680, 1080}), (Point{720, 540}));
  EXPECT_EQ(logical_to_window(p, {719, 539}), (Point{1678, 1078}));
  EXPECT_EQ(clamp_to_logical(p, {-1, 900}), (Point{0, 539}));
  const Presentation fit{{640, 480}, {240, 0, 1440, 1080}, 0, true};
  for (const Point q : {Point{0, 0}, Point{1, 1}, Point{333, 217}, Point{639, 479}}) {
    EXPECT_EQ(window_to_logical(fit, logical_to_window(fit, q)), q);
    const Point w = logical_to_window(fit, q);
    // logical_to_window must give the first window pixel of q. At factor 2.25, column 1 starts at
    // 2.25, rounded up to 3: 3 / 2.25 leads back to 1, while the pixel before, 2 / 2.25, belongs
    // to column 0.
    EXPECT_EQ(window_to_logical(fit, {w.x - 1, w.y - 1}), (Point{q.x - 1, q.y - 1}));
  }
  // An empty side would mean dividing by zero; the answers are the canvas origin here and the
  // destination's corner below.
  EXPECT_EQ(window_to_logical(Presentation{{640, 480}, {0, 0, 0, 10}, 1, false}, {50, 50}), (Point{0, 0}));
  EXPECT_EQ(logical_to_window(Presentation{{0, 480}, {7, 9, 10, 10}, 1, false}, {50, 50}), (Point{7, 9}));
}

TEST(PointerOverlayTest, LeavesCanvasAndWindowPosition) {
  const Presentation p{{640, 480}, {320, 60, 1280, 960}, 2, false};
  EXPECT_FALSE(pointer_leaves_canvas(p, {1, 1}));
  EXPECT_TRUE(pointer_leaves_canvas(p, {0, 5}));
  // The 16-pixel pointer image starts one pixel left of and above the position. At 625 it ends at
  // 624 + 16 = 640, just inside; at 626 it crosses the edge.
  EXPECT_FALSE(pointer_leaves_canvas(p, {625, 5}));
  EXPECT_TRUE(pointer_leaves_canvas(p, {626, 5}));
  EXPECT_TRUE(pointer_leaves_canvas(p, {5, 466}));
  EXPECT_EQ(pointer_window_pos(p, {1, 1}), (Point{320, 60}));
  // The same one-pixel offset, scaled: 320 + (10 - 1) * 2 = 338 and 60 + (20 - 1) * 2 = 98. With
  // scale 0 there is no whole factor, and the result is (0, 0).
  EXPECT_EQ(pointer_window_pos(p, {10, 20}), (Point{338, 98}));
  EXPECT_EQ(pointer_window_pos(Presentation{{640, 480}, {240, 0, 1440, 1080}, 0, true}, {10, 20}), (Point{0, 0}));
}

TEST(PointerSpriteTest, MaskSelectsOpaquePixelsScaledAsBlocks) {
  std::vector<std::uint8_t> mask(256, 1);
  std::vector<std::uint8_t> colours(256, 0);
  // Mask 0 makes a pixel opaque in its palette colour; mask 1 leaves all four bytes 0.
  mask[0] = 0;
  colours[0] = 7;
  mask[16 + 15] = 0;  // row 1, column 15
  colours[16 + 15] = 9;
  formats::Palette pal;
  pal.colors[7] = {10, 20, 30};
  pal.colors[9] = {40, 50, 60};
  const Rgba32Image img = pointer_sprite(mask, colours, pal, 3);
  ASSERT_EQ(img.size, (Size{48, 48}));
  ASSERT_EQ(img.bytes.size(), 48U * 48U * 4U);
  const auto px = [&img](int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * 48 + static_cast<std::size_t>(x)) * 4;
    return std::vector<std::uint8_t>(img.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     img.bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
  };
  EXPECT_EQ(px(2, 2), (std::vector<std::uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(px(3, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // Sprite pixel (15, 1) becomes the block x 45..47, y 3..5, so (47, 6) already belongs to the
  // next row.
  EXPECT_EQ(px(45, 3), (std::vector<std::uint8_t>{40, 50, 60, 255}));
  EXPECT_EQ(px(47, 5), (std::vector<std::uint8_t>{40, 50, 60, 255}));
  EXPECT_EQ(px(47, 6), (std::vector<std::uint8_t>{0, 0, 0, 0}));

  EXPECT_TRUE(pointer_sprite(std::span(mask).first(255), colours, pal, 3).bytes.empty());
  EXPECT_TRUE(pointer_sprite(mask, colours, pal, 0).bytes.empty());
  // A side of 16 * 2000000000 does not fit in 32 bits; like a short mask or scale 0, it yields an
  // empty image.
  EXPECT_TRUE(pointer_sprite(mask, colours, pal, 2000000000).bytes.empty());
}

}  // namespace
}  // namespace vlk::render
