/*
 * Checks the drawing that fills the window around a scaled canvas with pixels mirrored from the
 * edges of a picture. The tests go from the parts up: first the map of one axis and the list of
 * bar rectangles, then the bars drawn into a Backdrop, the cache that redraws them on change, and
 * finally the window composed from backdrop and canvas. Small pictures number their pixels, so an
 * expected value can be worked out by hand. Larger sizes are compared with a slow reference that
 * looks up each pixel through the same axis maps, so errors in the maps themselves show up in the
 * hand-written axis vectors.
 */
#include <vlk/render/edge_fill.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::render {
namespace {

// A picture whose pixel (x, y) is y * width + x, so each output colour names its source pixel.
formats::IndexedImage numbered_picture(std::uint32_t w, std::uint32_t h) {
  formats::IndexedImage img{w, h, {}};
  // The index is cut to eight bits, so a number names one pixel only in pictures of up to 256
  // pixels. A 4x2 picture has rows 0 1 2 3 and 4 5 6 7.
  for (std::uint32_t i = 0; i < w * h; ++i) img.pixels.push_back(static_cast<std::uint8_t>(i));
  return img;
}

// Palette entry i has red i, so a pixel's red byte is the picture index it shows.
formats::Palette identity_palette() {
  formats::Palette p;
  for (std::size_t i = 0; i < p.colors.size(); ++i) p.colors[i] = {static_cast<std::uint8_t>(i), 1, 2};
  return p;
}

std::uint8_t red_at(const Rgba32Image& img, int x, int y) {
  // Rows are taken as packed, four bytes a pixel, and nothing checks the range, so x and y must
  // lie inside the image. In an image 8 wide, (7, 2) is pixel 23, byte 92.
  return img.bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.size.w) + static_cast<std::size_t>(x)) * 4];
}

// The window the bars make, opaque black under the canvas.
Rgba32Image window_of(const Backdrop& bars) {
  Rgba32Image out;
  // The size passed is the backdrop's own, because bars made for another window size are left out.
  // The canvas is empty, so the area it would cover stays black.
  compose_window(&bars, Rgba32Image{}, bars.output(), Presentation{}, out);
  return out;
}

TEST(EdgeFillAxisTest, MirrorsBandIntoMargins) {
  // Output 3 is source 0. Going left from there the distance grows 0, 1, 2, but a band of 2 stops
  // at source 1, giving 1, 1, 0. On the right, 3, 2, 2 follows the same rule from the last source
  // pixel.
  EXPECT_EQ(edge_fill_axis(10, 4, 3, ScaleRatio{1, 1}, 2), (std::vector<std::int32_t>{1, 1, 0, 0, 1, 2, 3, 3, 2, 2}));
  EXPECT_EQ(edge_fill_axis(12, 4, 4, ScaleRatio{1, 1}, 4),
            (std::vector<std::int32_t>{3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}));
  // A band wider than the source is cut to it; a band of 0 counts as 1.
  EXPECT_EQ(edge_fill_axis(12, 4, 4, 1, 9), edge_fill_axis(12, 4, 4, 1, 4));
  EXPECT_EQ(edge_fill_axis(6, 2, 2, 1, 0), (std::vector<std::int32_t>{0, 0, 0, 1, 1, 1}));
  // Scale 2: each source pixel covers two outputs, the margin mirrors at the same scale.
  EXPECT_EQ(edge_fill_axis(8, 2, 2, 2, 2), (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
  // No output gives an empty map, while an empty source still gives one entry per output, each 0.
  EXPECT_TRUE(edge_fill_axis(0, 4, 0, 1, 1).empty());
  EXPECT_EQ(edge_fill_axis(3, 0, 0, 1, 1), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(BarRectsTest, ListsTopBottomLeftRight) {
  // Top and bottom bars take the full window width and the side bars just the rows between them,
  // 50 to 449 here, so corners belong to one bar and nothing is painted twice.
  EXPECT_EQ(bar_rects({1000, 500}, {100, 50, 800, 400}),
            (std::vector<Rect>{{0, 0, 1000, 50}, {0, 450, 1000, 50}, {0, 50, 100, 400}, {900, 50, 100, 400}}));
  // A canvas reaching past the window on each side leaves no bars, and below, a margin of height 0
  // yields no rectangle rather than an empty one.
  EXPECT_TRUE(bar_rects({1000, 500}, {-10, -10, 2000, 2000}).empty());
  EXPECT_EQ(bar_rects({1000, 500}, {100, 0, 800, 500}), (std::vector<Rect>{{0, 0, 100, 500}, {900, 0, 100, 500}}));
}

TEST(DrawEdgeFillTest, FillsBarsFromMirroredBandAndLeavesCanvas) {
  const formats::IndexedImage pic = numbered_picture(4, 2);
  // The canvas spans columns 2 to 5 and rows 1 to 2 of an 8x4 window, so there are two columns of
  // margin at each side and one row above and below.
  const Presentation p{{4, 2}, {2, 1, 4, 2}, 1, false};
  Backdrop bars;
  ASSERT_TRUE(draw_edge_fill(pic, identity_palette(), {8, 4}, p, {1, 1}, bars));
  EXPECT_EQ(bars.output(), (Size{8, 4}));
  EXPECT_EQ(bars.bars(), bar_rects({8, 4}, p.dest));
  const Rgba32Image out = window_of(bars);
  // Left bar on row 1 mirrors column 0, right bar column 3, top row mirrors picture row 0.
  EXPECT_EQ(red_at(out, 0, 1), 0);
  // Column 7 is the second one right of the canvas, but a band of 1 repeats the last source
  // column: column 3 of row 1 is pixel 7.
  EXPECT_EQ(red_at(out, 7, 2), 7);
  EXPECT_EQ(red_at(out, 5, 0), 3);
  EXPECT_EQ(red_at(out, 0, 3), 4);
  EXPECT_EQ(red_at(out, 3, 1), 0) << "no bar covers the canvas area";

  Backdrop untouched;
  // Four refusals follow, each with one bad input: a window side of 16385, a canvas size unlike
  // the picture's, a band of 0, and a picture one byte short. They share one backdrop, which must
  // still have no bars afterwards.
  EXPECT_FALSE(draw_edge_fill(pic, identity_palette(), {16385, 4}, p, {1, 1}, untouched));
  EXPECT_FALSE(draw_edge_fill(pic, identity_palette(), {8, 4}, Presentation{{5, 2}, {2, 1, 5, 2}, 1, false}, {1, 1},
                              untouched));
  EXPECT_FALSE(draw_edge_fill(pic, identity_palette(), {8, 4}, p, {0, 1}, untouched));
  formats::IndexedImage short_pic = pic;
  short_pic.pixels.pop_back();
  EXPECT_FALSE(draw_edge_fill(short_pic, identity_palette(), {8, 4}, p, {1, 1}, untouched));
  EXPECT_TRUE(untouched.bars().empty());
  std::vector<std::uint8_t> none(16, 0xAB);
  untouched.paint({0, 0, 2, 2}, none.data(), 8);
  EXPECT_EQ(none, std::vector<std::uint8_t>(16, 0xAB)) << "a backdrop never drawn paints nothing";
}

// The window picture drawn the straightforward way: every window pixel outside the canvas
// looked up through both axis maps, every pixel under it left at `under`.
std::vector<std::uint8_t> reference_window(const formats::IndexedImage& pic, const formats::Palette& pal, Size output,
                                           const Presentation& p, EdgeBand band, std::uint8_t under) {
  const auto w = static_cast<std::int32_t>(pic.width);
  const auto h = static_cast<std::int32_t>(pic.height);
  // Smooth or scale-less presentations take a separate ratio for each axis from the destination
  // size, such as 1025/640 across and 769/480 down. Otherwise one whole-number scale serves both
  // axes.
  const bool stretched = p.smooth || p.scale <= 0;
  const ScaleRatio columns = stretched ? ScaleRatio{p.dest.w, w} : ScaleRatio{p.scale, 1};
  const ScaleRatio rows = stretched ? ScaleRatio{p.dest.h, h} : ScaleRatio{p.scale, 1};
  const std::vector<std::int32_t> xs = edge_fill_axis(output.w, w, p.dest.x, columns, band.x);
  const std::vector<std::int32_t> ys = edge_fill_axis(output.h, h, p.dest.y, rows, band.y);
  std::vector<std::uint8_t> out(std::size_t(output.w) * std::size_t(output.h) * 4, under);
  for (std::int32_t y = 0; y < output.h; ++y) {
    for (std::int32_t x = 0; x < output.w; ++x) {
      if (p.dest.contains({x, y})) continue;
      // ys picks the source row and xs the column, so a corner pixel is mirrored on both axes at
      // once.
      const formats::Rgb c = pal.colors[pic.pixels[std::size_t(ys[std::size_t(y)]) * pic.width + std::size_t(xs[std::size_t(x)])]];
      std::uint8_t* px = out.data() + (std::size_t(y) * std::size_t(output.w) + std::size_t(x)) * 4;
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
      px[3] = 255;
    }
  }
  return out;
}

TEST(DrawEdgeFillTest, BarsEqualThePixelByPixelWindowAtEvenAndOddSizes) {
  // Neighbouring pixels differ in every channel, so any wrong source pixel shows.
  formats::IndexedImage pic{640, 480, {}};
  // A step right changes the index by 7 and a step down by 13, modulo 251. The palette below gives
  // each index its own red, green and blue, since multiplying by 3 modulo 256 repeats no value.
  for (std::uint32_t y = 0; y < pic.height; ++y) {
    for (std::uint32_t x = 0; x < pic.width; ++x) pic.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 251));
  }
  formats::Palette pal;
  for (std::size_t i = 0; i < pal.colors.size(); ++i) {
    pal.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)};
  }
  struct Case {
    const char* name;
    Size output;
    Presentation p;
    EdgeBand band;
  };
  // The margins differ in how they meet the band. At scale 2, 640 output columns are 320 source
  // columns, past the band of 179, so the mirror reaches its stop; at scale 3, 320 columns need
  // only about 107. The odd sizes give unequal margins, such as 321 and 320.
  const Case cases[] = {
      {"2560x1440 at scale 2", {2560, 1440}, {{640, 480}, {640, 240, 1280, 960}, 2, false}, {179, 96}},
      {"2560x1440 at scale 3, bars beside only", {2560, 1440}, {{640, 480}, {320, 0, 1920, 1440}, 3, false}, {179, 96}},
      {"1281x801 at scale 1, off centre", {1281, 801}, {{640, 480}, {321, 161, 640, 480}, 1, false}, {179, 96}},
      {"1367x769 stretched smoothly", {1367, 769}, {{640, 480}, {171, 0, 1025, 769}, 0, true}, {179, 96}},
      {"999x737 at scale 1, narrow band", {999, 737}, {{640, 480}, {180, 128, 640, 480}, 1, false}, {3, 1}},
      {"1920x1080 stretched to the width, bars above and below only", {1920, 1080}, {{640, 480}, {0, 60, 1920, 960}, 0, true}, {179, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Backdrop bars;
    ASSERT_TRUE(draw_edge_fill(pic, pal, c.output, c.p, c.band, bars));
    EXPECT_EQ(bars.output(), c.output);
    EXPECT_EQ(bars.bars(), bar_rects(c.output, c.p.dest));
    // Each bar painted on its own, as into a texture of the bar's size.
    std::vector<std::uint8_t> shown(std::size_t(c.output.w) * std::size_t(c.output.h) * 4, 0xEE);
    std::size_t bar_pixels = 0;
    for (const Rect& bar : bars.bars()) {
      // The 12 extra bytes make the pitch differ from the row length, so painting that ignores the
      // pitch would put rows in the wrong place. The copy below takes only the bar's own bytes.
      const std::size_t pitch = std::size_t(bar.w) * 4 + 12;
      std::vector<std::uint8_t> texture(pitch * std::size_t(bar.h), 0xEE);
      bars.paint(bar, texture.data(), pitch);
      bar_pixels += std::size_t(bar.w) * std::size_t(bar.h);
      for (std::int32_t y = 0; y < bar.h; ++y) {
        std::memcpy(shown.data() + (std::size_t(bar.y + y) * std::size_t(c.output.w) + std::size_t(bar.x)) * 4,
                    texture.data() + std::size_t(y) * pitch, std::size_t(bar.w) * 4);
      }
    }
    // This holds because each destination lies wholly inside its window. For the first case it is
    // 3686400 - 1228800 = 2457600, which the four bars must add up to. Equal counts with a
    // matching picture rule out overlaps and gaps.
    const std::size_t outside = std::size_t(c.output.w) * std::size_t(c.output.h) - std::size_t(c.p.dest.w) * std::size_t(c.p.dest.h);
    EXPECT_EQ(bar_pixels, outside) << "the bars cover the outside once and nothing under the canvas";
    EXPECT_TRUE(shown == reference_window(pic, pal, c.output, c.p, c.band, 0xEE));

    // Made again with another palette, painted into the window picture: the pixels follow.
    formats::Palette dark = pal;
    for (formats::Rgb& colour : dark.colors) colour.g = 0;
    // The same Backdrop is drawn over again, so nothing of the earlier palette may survive in it.
    ASSERT_TRUE(draw_edge_fill(pic, dark, c.output, c.p, c.band, bars));
    Rgba32Image window;
    compose_window(&bars, Rgba32Image{}, c.output, c.p, window);
    std::vector<std::uint8_t> expected = reference_window(pic, dark, c.output, c.p, c.band, 0);
    // The reference leaves alpha 0 under the canvas, while the composed window is opaque black
    // there, so each fourth byte is raised to 255 before comparing.
    for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
    EXPECT_TRUE(window.bytes == expected);
  }
}

TEST(DrawEdgeFillTest, PaintsAnyPartCutToTheWindow) {
  const formats::IndexedImage pic = numbered_picture(4, 2);
  const Presentation p{{4, 2}, {2, 1, 4, 2}, 1, false};
  Backdrop bars;
  ASSERT_TRUE(draw_edge_fill(pic, identity_palette(), {8, 4}, p, {1, 1}, bars));
  const std::vector<std::uint8_t> whole = reference_window(pic, identity_palette(), {8, 4}, p, {1, 1}, 0);
  // A part from (-1, 2) of 3 x 3 pixels: its first column and last row lie outside the window.
  std::vector<std::uint8_t> part(3 * 3 * 4, 0xCD);
  bars.paint({-1, 2, 3, 3}, part.data(), 12);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const std::uint8_t red = part[std::size_t(y * 12 + x * 4)];
      const int wx = x - 1;
      const int wy = y + 2;
      // The window is 4 rows high, so wy 4 is the first row below it. Bytes for pixels outside
      // must keep their 0xCD.
      if (wx < 0 || wy > 3) {
        EXPECT_EQ(red, 0xCD) << x << "," << y << " lies outside the window";
      } else if (!p.dest.contains({wx, wy})) {
        EXPECT_EQ(red, whole[std::size_t(wy * 8 + wx) * 4]) << x << "," << y;
      }
    }
  }
  // Under the canvas the picture shows at its place.
  std::uint8_t under[4] = {};
  // Window pixel (3, 2) less the canvas origin (2, 1) is picture pixel (1, 1), number 1 * 4 + 1 =
  // 5. So paint does not skip the canvas area; callers that want only bars pass the bar
  // rectangles.
  bars.paint({3, 2, 1, 1}, under, 4);
  EXPECT_EQ(under[0], 5);
}

TEST(EdgeFillTest, UpdateRebuildsOnlyOnChangeAndLogsResizes) {
  // The level is set for the whole process, so the last line of the test puts it back to info for
  // the tests that follow.
  log::set_levels("render=debug", nullptr);
  const formats::IndexedImage pic = numbered_picture(4, 2);
  formats::Palette pal = identity_palette();
  const Presentation p{{4, 2}, {2, 1, 4, 2}, 1, false};
  EdgeFill fill;
  testing::LogCapture log;
  // Clearing a fill that holds nothing logs nothing; the release is logged once, further down,
  // after something was drawn.
  fill.clear();
  EXPECT_EQ(log.count("edge fill released"), 0U);

  const Backdrop* first = fill.update(pic, pal, {8, 4}, p, {1, 1});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fill.generation(), 1U);
  EXPECT_EQ(log.count("edge fill drawn for window 8x4, canvas 4x2 x1 at 2,1"), 1U);

  // Equal inputs return the same backdrop and leave the generation alone, so a caller can compare
  // generations to learn whether the pixels changed.
  EXPECT_EQ(fill.update(pic, pal, {8, 4}, p, {1, 1}), first);
  EXPECT_EQ(fill.generation(), 1U);

  pal.colors[0] = {99, 1, 2};
  const Backdrop* recoloured = fill.update(pic, pal, {8, 4}, p, {1, 1});
  ASSERT_NE(recoloured, nullptr);
  EXPECT_EQ(fill.generation(), 2U);
  EXPECT_EQ(red_at(window_of(*recoloured), 0, 1), 99);
  EXPECT_EQ(log.count("edge fill drawn"), 1U) << "a palette change is not a resize";

  formats::IndexedImage changed = pic;
  changed.pixels[0] = 5;
  fill.update(changed, pal, {8, 4}, p, {1, 1});
  EXPECT_EQ(fill.generation(), 3U) << "a picture change makes a new generation";

  // The canvas covers the whole window, so there is nothing to fill and the result is null. The
  // generation still moves on, since the earlier bars no longer apply.
  const Presentation covering{{4, 2}, {0, 0, 4, 2}, 1, false};
  EXPECT_EQ(fill.update(changed, pal, {4, 2}, covering, {1, 1}), nullptr);
  EXPECT_EQ(fill.generation(), 4U);
  EXPECT_EQ(log.count("edge fill not applicable for window 4x2"), 1U);

  fill.clear();
  EXPECT_EQ(log.count("edge fill released"), 1U);
  // The arguments equal those of the last update, yet the generation rises from 4 to 5, because
  // clear also forgets what was last seen.
  EXPECT_NE(fill.update(changed, pal, {4, 2}, covering, {1, 1}), first);
  EXPECT_EQ(fill.generation(), 5U) << "clear keeps the generation counting";
  log::set_levels("info", nullptr);
}

TEST(FillCanvasOutsideTest, MirrorsPictureOrPaintsBlackAndRefusesBadArea) {
  const formats::IndexedImage pic = numbered_picture(2, 2);
  Framebuffer8 canvas({4, 4}, 200);
  // Here the margin is filled with palette indices inside an 8-bit canvas, not with colours. The
  // area {1, 1, 2, 2} keeps its 200s, and the corners repeat the nearest picture corner.
  ASSERT_TRUE(fill_canvas_outside(&pic, canvas, {1, 1, 2, 2}, {1, 1}, 0));
  const std::vector<std::uint8_t> mirrored{
      0, 0, 1, 1,      //
      0, 200, 200, 1,  //
      2, 200, 200, 3,  //
      2, 2, 3, 3,
  };
  EXPECT_EQ(std::vector<std::uint8_t>(canvas.pixels().begin(), canvas.pixels().end()), mirrored);

  Framebuffer8 plain({3, 2}, 9);
  // Without a picture the margin takes the given index, 4, and a band of 0 is accepted, though it
  // is refused below when there is a picture.
  ASSERT_TRUE(fill_canvas_outside(nullptr, plain, {1, 0, 1, 2}, {0, 0}, 4));
  EXPECT_EQ(std::vector<std::uint8_t>(plain.pixels().begin(), plain.pixels().end()),
            (std::vector<std::uint8_t>{4, 9, 4, 4, 9, 4}));

  Framebuffer8 kept({4, 4}, 7);
  // Each call breaks one rule: an area reaching column 5 of a canvas 4 wide, an area unlike the
  // picture's size, and a band of 0. The canvas must stay as it was, so the checks come before any
  // write.
  EXPECT_FALSE(fill_canvas_outside(&pic, kept, {3, 1, 2, 2}, {1, 1}, 0));
  EXPECT_FALSE(fill_canvas_outside(&pic, kept, {0, 0, 3, 2}, {1, 1}, 0));
  EXPECT_FALSE(fill_canvas_outside(&pic, kept, {0, 0, 2, 2}, {0, 1}, 0));
  for (std::uint8_t v : kept.pixels()) EXPECT_EQ(v, 7);
}

TEST(ComposeWindowTest, ScalesCanvasOverBackdropOrBlack) {
  Rgba32Image canvas{{2, 1}, {1, 2, 3, 255, 4, 5, 6, 255}, 8};
  // At scale 2 canvas pixel 0 covers window columns 1 and 2, pixel 1 covers 3 and 4, and columns 0
  // and 5 are margin.
  const Presentation p{{2, 1}, {1, 0, 4, 2}, 2, false};
  Rgba32Image out;
  compose_window(nullptr, canvas, {6, 2}, p, out);
  ASSERT_EQ(out.bytes.size(), 6U * 2U * 4U);
  EXPECT_EQ(red_at(out, 0, 0), 0);
  EXPECT_EQ(out.bytes[3], 255) << "black is opaque";
  EXPECT_EQ(red_at(out, 1, 1), 1);
  EXPECT_EQ(red_at(out, 2, 0), 1);
  EXPECT_EQ(red_at(out, 3, 1), 4);
  EXPECT_EQ(red_at(out, 5, 0), 0);

  // The edge fill of a 2 x 1 picture (pixels 0 and 1) on either side of the canvas.
  formats::Palette pal = identity_palette();
  pal.colors[0].r = 77;
  pal.colors[1].r = 78;
  Backdrop backdrop;
  ASSERT_TRUE(draw_edge_fill(numbered_picture(2, 1), pal, {6, 2}, p, {1, 1}, backdrop));
  compose_window(&backdrop, canvas, {6, 2}, p, out);
  EXPECT_EQ(red_at(out, 0, 0), 77);
  EXPECT_EQ(red_at(out, 5, 1), 78);
  EXPECT_EQ(red_at(out, 4, 0), 4);

  // Seven bytes no longer match a 2x1 canvas. The canvas is dropped on its own, and the bars are
  // still drawn.
  canvas.bytes.pop_back();
  compose_window(&backdrop, canvas, {6, 2}, p, out);
  EXPECT_EQ(red_at(out, 2, 0), 0) << "a canvas of the wrong byte count is not drawn";
  EXPECT_EQ(red_at(out, 0, 0), 77);
  compose_window(&backdrop, canvas, {7, 2}, p, out);
  EXPECT_EQ(red_at(out, 0, 0), 0) << "bars for another window size are left out";
  // With neither bars nor a usable canvas the window is opaque black throughout, and the reused
  // output keeps nothing from earlier calls.
  compose_window(nullptr, canvas, {6, 2}, p, out);
  for (std::size_t i = 0; i < out.bytes.size(); ++i) EXPECT_EQ(out.bytes[i], i % 4 == 3 ? 255 : 0);
}

TEST(ComposeWindowTest, OversizeOutputGivesEmptyPicture) {
  const Rgba32Image canvas{{1, 1}, {1, 2, 3, 255}, 4};
  Rgba32Image out;
  // Without the check this asks for about 2^64 bytes; the size check comes before any allocation.
  compose_window(nullptr, canvas, {2147483647, 2147483647}, Presentation{{1, 1}, {0, 0, 4, 4}, 4, false}, out);
  EXPECT_EQ(out.size, (Size{0, 0}));
  EXPECT_TRUE(out.bytes.empty());
  // This picture would need just 65540 bytes, so it is the length of the side that is refused, not
  // the total size.
  compose_window(nullptr, canvas, {16385, 1}, Presentation{{1, 1}, {0, 0, 4, 1}, 4, false}, out);
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace vlk::render
