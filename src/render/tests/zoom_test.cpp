/*
 * Covers three ways of enlarging part of a finished picture: a dialog magnified in place, a focus
 * area fitted to the window, and a scaled crop that can be renewed in part. Each is checked by
 * worked rectangles, and the first two also by mapping window points back to the canvas. The pixel
 * tests use a gradient whose colours name their own coordinates, so an expected colour states
 * which source pixel was read.
 */
#include <vlk/render/zoom.hpp>

#include <gtest/gtest.h>

#include <vlk/render/changed_parts.hpp>

namespace vlk::render {
namespace {

// Pixel (x, y) has red x, green y, blue 7, alpha 255.
Rgba32Image gradient(std::int32_t w, std::int32_t h) {
  // Rows are packed at w * 4 bytes. Coordinates are stored in single bytes, so sides of up to 256
  // keep the colours distinct; the largest image here is 64 x 48.
  Rgba32Image image{{w, h}, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h) * 4), w * 4};
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      auto* p = &image.bytes[static_cast<std::size_t>(y * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return image;
}

std::array<std::uint8_t, 4> at(const Rgba32Image& image, std::int32_t x, std::int32_t y) {
  // Takes rows as packed and does not check the range, so the size is asserted or known before
  // pixels are read.
  const auto* p = &image.bytes[static_cast<std::size_t>(y * image.size.w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

using Px = std::array<std::uint8_t, 4>;

TEST(PlanDialogZoom, CentredAndPushedInside) {
  const auto z = plan_dialog_zoom({640, 480}, {100, 100, 200, 100}, 2);
  ASSERT_TRUE(z.has_value());
  // The rectangle's centre is (200, 150), so a 400 x 200 result starts at (200 - 200, 150 - 100).
  EXPECT_EQ(z->dest, (Rect{0, 50, 400, 200}));
  EXPECT_EQ(z->source, (Rect{100, 100, 200, 100}));
  const auto corner = plan_dialog_zoom({640, 480}, {500, 400, 200, 100}, 2);
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ(corner->source, (Rect{500, 400, 140, 80}));
  // The source is first cut to the image, 140 x 80, then doubled. Centred on (570, 440) it would
  // start at (430, 360) and overhang, so it is pushed back to 640 - 280 = 360 and 480 - 160 = 320.
  EXPECT_EQ(corner->dest, (Rect{360, 320, 280, 160}));
  // Twice 321 is 642, wider than the image, so there is no plan. The next cases have none either:
  // factor 1 enlarges nothing, column 700 leaves no source, and the image has no width.
  EXPECT_FALSE(plan_dialog_zoom({640, 480}, {0, 0, 321, 10}, 2).has_value());
  EXPECT_FALSE(plan_dialog_zoom({640, 480}, {100, 100, 200, 100}, 1).has_value());
  EXPECT_FALSE(plan_dialog_zoom({640, 480}, {700, 100, 20, 20}, 2).has_value());
  EXPECT_FALSE(plan_dialog_zoom({0, 480}, {0, 0, 20, 20}, 2).has_value());
}

TEST(DialogZoom, ApplyAndMapBack) {
  const auto z = *plan_dialog_zoom({64, 48}, {10, 10, 20, 10}, 2);  // dest {0, 5, 40, 20}
  Rgba32Image image = gradient(64, 48);
  apply_dialog_zoom(image, z);
  EXPECT_EQ(at(image, 0, 5), (Px{10, 10, 7, 255}));
  EXPECT_EQ(at(image, 1, 6), (Px{10, 10, 7, 255}));
  // Source pixel (29, 19) lies inside dest itself, so it has to be read before the enlarged
  // picture covers it.
  EXPECT_EQ(at(image, 39, 24), (Px{29, 19, 7, 255}));
  EXPECT_EQ(at(image, 40, 24), (Px{40, 24, 7, 255}));  // outside dest untouched
  EXPECT_EQ(dialog_zoom_to_source(z, {0, 5}), (Point{10, 10}));
  EXPECT_EQ(dialog_zoom_to_source(z, {39, 24}), (Point{29, 19}));
  // Column 40 is one past dest; points outside come back unchanged, so the rest of the canvas
  // keeps its own coordinates.
  EXPECT_EQ(dialog_zoom_to_source(z, {40, 5}), (Point{40, 5}));

  const auto big = *plan_dialog_zoom({640, 480}, {100, 100, 200, 100}, 2);
  EXPECT_EQ(dialog_zoom_to_source(big, {0, 50}), (Point{100, 100}));
  EXPECT_EQ(dialog_zoom_to_source(big, {399, 249}), (Point{299, 199}));
  EXPECT_EQ(dialog_zoom_to_source(big, {400, 50}), (Point{400, 50}));
  // A plan past the image's edge leaves it as it is.
  Rgba32Image small = gradient(64, 48);
  const Rgba32Image before = small;
  apply_dialog_zoom(small, big);
  EXPECT_EQ(small.bytes, before.bytes);
}

TEST(FocusPresentation, Cases) {
  const FocusView view{{0, 0, 320, 200}, {640, 400}};
  const auto fp = focus_presentation({1920, 1080}, view);
  // The window allows a factor of min(1920 / 320, 1080 / 200) = 5.4. The picture is first enlarged
  // by the whole part, 5, to 1600 x 1000, then smoothed up to 1728 x 1080. The mouse shares that
  // destination but counts in area pixels, 320 x 200.
  EXPECT_EQ(fp.prescale, 5);
  EXPECT_EQ(fp.image, (Presentation{{1600, 1000}, {96, 0, 1728, 1080}, 0, true}));
  EXPECT_EQ(fp.mouse, (Presentation{{320, 200}, {96, 0, 1728, 1080}, 0, true}));
  const auto exact = focus_presentation({1280, 800}, {{0, 0, 320, 200}, {320, 200}});
  EXPECT_EQ(exact.prescale, 4);
  // At exactly 4 the enlarged picture already fills the window, so no smoothing is left to do.
  EXPECT_EQ(exact.image, (Presentation{{1280, 800}, {0, 0, 1280, 800}, 1, false}));
  const auto empty = focus_presentation({1280, 800}, {{0, 0, 0, 0}, {320, 200}});
  EXPECT_EQ(empty.prescale, 1);
  EXPECT_EQ(empty.image, (Presentation{{0, 0}, {0, 0, 0, 0}, 1, false}));
  EXPECT_EQ(empty.mouse, empty.image);
}

TEST(FocusToCanvas, OffsetAndStuckToBorder) {
  const FocusView view{{100, 50, 320, 200}, {320, 200}};
  const auto fp = focus_presentation({1280, 800}, view);
  EXPECT_EQ(focus_to_canvas(fp, view, {0, 0}), (Point{100, 50}));
  // 1279 / 4 is 319, plus the area's offset of 100. Positions beyond the window stick to the
  // area's border pixels, as the next line shows.
  EXPECT_EQ(focus_to_canvas(fp, view, {1279, 799}), (Point{419, 249}));
  EXPECT_EQ(focus_to_canvas(fp, view, {5000, -40}), (Point{419, 50}));
}

TEST(CropScaled, ScalesAndBlacksOutside) {
  const Rgba32Image src = gradient(16, 8);
  Rgba32Image out;
  crop_scaled(src, 1, {-2, 1, 6, 3}, 2, out);
  ASSERT_EQ(out.size, (Size{12, 6}));
  EXPECT_EQ(at(out, 0, 0), (Px{0, 0, 0, 255}));  // source column -2
  EXPECT_EQ(at(out, 2, 0), (Px{0, 0, 0, 255}));  // source column -1
  // The division runs on -2 * 2 + 3 = -1. Truncating toward zero gives column 0 three output
  // pixels, 3 to 5, instead of two; crop_scaled_part has to allow for this.
  EXPECT_EQ(at(out, 3, 0), (Px{0, 1, 7, 255}));  // -1 / 2 truncates to column 0
  EXPECT_EQ(at(out, 4, 0), (Px{0, 1, 7, 255}));
  EXPECT_EQ(at(out, 11, 5), (Px{3, 3, 7, 255}));
  // An HD source of 2 pixels per canvas pixel at k 1 takes every second pixel.
  const Rgba32Image hd = gradient(32, 16);
  crop_scaled(hd, 2, {1, 1, 4, 2}, 1, out);
  ASSERT_EQ(out.size, (Size{4, 2}));
  EXPECT_EQ(at(out, 0, 0), (Px{2, 2, 7, 255}));
  EXPECT_EQ(at(out, 3, 1), (Px{8, 4, 7, 255}));
  // A malformed source gives black.
  Rgba32Image bad = src;
  // One byte short, the buffer no longer matches the image's size.
  bad.bytes.pop_back();
  crop_scaled(bad, 1, {0, 0, 2, 2}, 1, out);
  EXPECT_EQ(at(out, 1, 1), (Px{0, 0, 0, 255}));
}

// A crop brought up to date part by part equals a whole crop of the changed source, for plain and
// HD sources, areas partly outside the source and changes partly outside the area.
TEST(CropScaled, PartsMatchAWholeCropAfterChanges) {
  struct Case {
    std::int32_t source_scale;
    Rect area;
    std::int32_t k;
    Rect changed;  // canvas pixels
    Rect written;  // the part of the crop written again
  };
  // In the first case the change at (4, 2) lies 2 columns and 1 row into the area, so k 3 puts it
  // at (6, 3). In the second, columns 0..2 would start at 4, but the write begins at 2. The last
  // change lies right of the area, and nothing is written.
  const Case cases[] = {
      {1, {2, 1, 8, 5}, 3, {4, 2, 2, 1}, {6, 3, 6, 3}},
      {1, {-2, 1, 6, 3}, 2, {0, 0, 3, 9}, {2, 0, 8, 6}},  // column -1 reads column 0 too
      {2, {1, 1, 4, 2}, 1, {3, 2, 5, 5}, {2, 1, 2, 1}},
      {2, {0, 0, 16, 8}, 2, {15, 7, 1, 1}, {30, 14, 2, 2}},
      {1, {2, 1, 8, 5}, 3, {12, 0, 2, 2}, {}},
  };
  for (const Case& c : cases) {
    Rgba32Image src = gradient(16 * c.source_scale, 8 * c.source_scale);
    Rgba32Image kept;
    crop_scaled(src, c.source_scale, c.area, c.k, kept);
    for (std::int32_t y = c.changed.y * c.source_scale; y < (c.changed.y + c.changed.h) * c.source_scale; ++y) {
      for (std::int32_t x = c.changed.x * c.source_scale; x < (c.changed.x + c.changed.w) * c.source_scale; ++x) {
        // The second case changes nine rows of an eight-row source; the surplus has no pixels to
        // alter.
        if (x >= src.size.w || y >= src.size.h) continue;
        // The gradient's blue is 7, so 200 makes a stale pixel in the kept crop show up in the
        // comparison.
        src.bytes[static_cast<std::size_t>(y * src.size.w + x) * 4 + 2] = 200;
      }
    }
    EXPECT_EQ(crop_scaled_part(src, c.source_scale, c.area, c.k, c.changed, kept), c.written) << c.area.x;
    Rgba32Image whole;
    crop_scaled(src, c.source_scale, c.area, c.k, whole);
    EXPECT_EQ(kept.size, whole.size);
    EXPECT_EQ(kept.bytes, whole.bytes) << c.area.x << "," << c.area.y;
  }
  // A crop of another size is left alone.
  Rgba32Image other = gradient(3, 3);
  const std::vector<std::uint8_t> before = other.bytes;
  // The area asks for a 4 x 4 crop but the kept one is 3 x 3, so the empty result tells the caller
  // that nothing was renewed.
  EXPECT_TRUE(crop_scaled_part(gradient(16, 8), 1, {0, 0, 4, 4}, 1, {0, 0, 2, 2}, other).empty());
  EXPECT_EQ(other.bytes, before);
}

}  // namespace
}  // namespace vlk::render
