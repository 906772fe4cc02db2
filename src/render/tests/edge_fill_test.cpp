#include <vlk/render/edge_fill.hpp>

#include <gtest/gtest.h>

#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::render {
namespace {

// A picture whose pixel (x, y) is y * width + x, so each output colour names its source pixel.
formats::IndexedImage numbered_picture(std::uint32_t w, std::uint32_t h) {
  formats::IndexedImage img{w, h, {}};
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
  return img.bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.size.w) + static_cast<std::size_t>(x)) * 4];
}

TEST(EdgeFillAxisTest, MirrorsBandIntoMargins) {
  EXPECT_EQ(edge_fill_axis(10, 4, 3, ScaleRatio{1, 1}, 2), (std::vector<std::int32_t>{1, 1, 0, 0, 1, 2, 3, 3, 2, 2}));
  EXPECT_EQ(edge_fill_axis(12, 4, 4, ScaleRatio{1, 1}, 4),
            (std::vector<std::int32_t>{3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}));
  // A band wider than the source is cut to it; a band of 0 counts as 1.
  EXPECT_EQ(edge_fill_axis(12, 4, 4, 1, 9), edge_fill_axis(12, 4, 4, 1, 4));
  EXPECT_EQ(edge_fill_axis(6, 2, 2, 1, 0), (std::vector<std::int32_t>{0, 0, 0, 1, 1, 1}));
  // Scale 2: each source pixel covers two outputs, the margin mirrors at the same scale.
  EXPECT_EQ(edge_fill_axis(8, 2, 2, 2, 2), (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(edge_fill_axis(0, 4, 0, 1, 1).empty());
  EXPECT_EQ(edge_fill_axis(3, 0, 0, 1, 1), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(BarRectsTest, ListsTopBottomLeftRight) {
  EXPECT_EQ(bar_rects({1000, 500}, {100, 50, 800, 400}),
            (std::vector<Rect>{{0, 0, 1000, 50}, {0, 450, 1000, 50}, {0, 50, 100, 400}, {900, 50, 100, 400}}));
  EXPECT_TRUE(bar_rects({1000, 500}, {-10, -10, 2000, 2000}).empty());
  EXPECT_EQ(bar_rects({1000, 500}, {100, 0, 800, 500}), (std::vector<Rect>{{0, 0, 100, 500}, {900, 0, 100, 500}}));
}

TEST(DrawEdgeFillTest, FillsBarsFromMirroredBandAndLeavesCanvas) {
  const formats::IndexedImage pic = numbered_picture(4, 2);
  const Presentation p{{4, 2}, {2, 1, 4, 2}, 1, false};
  Rgba32Image out;
  out.bytes.assign(8 * 4 * 4, 0xAB);
  ASSERT_TRUE(draw_edge_fill(pic, identity_palette(), {8, 4}, p, {1, 1}, out));
  EXPECT_EQ(out.size, (Size{8, 4}));
  // Left bar on row 1 mirrors column 0, right bar column 3, top row mirrors picture row 0.
  EXPECT_EQ(red_at(out, 0, 1), 0);
  EXPECT_EQ(red_at(out, 7, 2), 7);
  EXPECT_EQ(red_at(out, 5, 0), 3);
  EXPECT_EQ(red_at(out, 0, 3), 4);
  EXPECT_EQ(out.bytes[(1 * 8 + 3) * 4], 0xAB) << "the canvas area is not written";

  Rgba32Image untouched;
  EXPECT_FALSE(draw_edge_fill(pic, identity_palette(), {16385, 4}, p, {1, 1}, untouched));
  EXPECT_FALSE(draw_edge_fill(pic, identity_palette(), {8, 4}, Presentation{{5, 2}, {2, 1, 5, 2}, 1, false}, {1, 1},
                              untouched));
  EXPECT_FALSE(draw_edge_fill(pic, identity_palette(), {8, 4}, p, {0, 1}, untouched));
  formats::IndexedImage short_pic = pic;
  short_pic.pixels.pop_back();
  EXPECT_FALSE(draw_edge_fill(short_pic, identity_palette(), {8, 4}, p, {1, 1}, untouched));
  EXPECT_TRUE(untouched.bytes.empty());
}

TEST(EdgeFillTest, UpdateRebuildsOnlyOnChangeAndLogsResizes) {
  log::set_levels("render=debug", nullptr);
  const formats::IndexedImage pic = numbered_picture(4, 2);
  formats::Palette pal = identity_palette();
  const Presentation p{{4, 2}, {2, 1, 4, 2}, 1, false};
  EdgeFill fill;
  testing::LogCapture log;
  fill.clear();
  EXPECT_EQ(log.count("edge fill released"), 0U);

  const Rgba32Image* first = fill.update(pic, pal, {8, 4}, p, {1, 1});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fill.generation(), 1U);
  EXPECT_EQ(log.count("edge fill drawn for window 8x4, canvas 4x2 x1 at 2,1"), 1U);

  EXPECT_EQ(fill.update(pic, pal, {8, 4}, p, {1, 1}), first);
  EXPECT_EQ(fill.generation(), 1U);

  pal.colors[0] = {99, 1, 2};
  const Rgba32Image* recoloured = fill.update(pic, pal, {8, 4}, p, {1, 1});
  ASSERT_NE(recoloured, nullptr);
  EXPECT_EQ(fill.generation(), 2U);
  EXPECT_EQ(red_at(*recoloured, 0, 1), 99);
  EXPECT_EQ(log.count("edge fill drawn"), 1U) << "a palette change is not a resize";

  formats::IndexedImage changed = pic;
  changed.pixels[0] = 5;
  fill.update(changed, pal, {8, 4}, p, {1, 1});
  EXPECT_EQ(fill.generation(), 3U) << "a picture change makes a new generation";

  const Presentation covering{{4, 2}, {0, 0, 4, 2}, 1, false};
  EXPECT_EQ(fill.update(changed, pal, {4, 2}, covering, {1, 1}), nullptr);
  EXPECT_EQ(fill.generation(), 4U);
  EXPECT_EQ(log.count("edge fill not applicable for window 4x2"), 1U);

  fill.clear();
  EXPECT_EQ(log.count("edge fill released"), 1U);
  EXPECT_NE(fill.update(changed, pal, {4, 2}, covering, {1, 1}), first);
  EXPECT_EQ(fill.generation(), 5U) << "clear keeps the generation counting";
  log::set_levels("info", nullptr);
}

TEST(FillCanvasOutsideTest, MirrorsPictureOrPaintsBlackAndRefusesBadArea) {
  const formats::IndexedImage pic = numbered_picture(2, 2);
  Framebuffer8 canvas({4, 4}, 200);
  ASSERT_TRUE(fill_canvas_outside(&pic, canvas, {1, 1, 2, 2}, {1, 1}, 0));
  const std::vector<std::uint8_t> mirrored{
      0, 0, 1, 1,      //
      0, 200, 200, 1,  //
      2, 200, 200, 3,  //
      2, 2, 3, 3,
  };
  EXPECT_EQ(std::vector<std::uint8_t>(canvas.pixels().begin(), canvas.pixels().end()), mirrored);

  Framebuffer8 plain({3, 2}, 9);
  ASSERT_TRUE(fill_canvas_outside(nullptr, plain, {1, 0, 1, 2}, {0, 0}, 4));
  EXPECT_EQ(std::vector<std::uint8_t>(plain.pixels().begin(), plain.pixels().end()),
            (std::vector<std::uint8_t>{4, 9, 4, 4, 9, 4}));

  Framebuffer8 kept({4, 4}, 7);
  EXPECT_FALSE(fill_canvas_outside(&pic, kept, {3, 1, 2, 2}, {1, 1}, 0));
  EXPECT_FALSE(fill_canvas_outside(&pic, kept, {0, 0, 3, 2}, {1, 1}, 0));
  EXPECT_FALSE(fill_canvas_outside(&pic, kept, {0, 0, 2, 2}, {0, 1}, 0));
  for (std::uint8_t v : kept.pixels()) EXPECT_EQ(v, 7);
}

TEST(ComposeWindowTest, ScalesCanvasOverBackdropOrBlack) {
  Rgba32Image canvas{{2, 1}, {1, 2, 3, 255, 4, 5, 6, 255}, 8};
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

  Rgba32Image backdrop{{6, 2}, std::vector<std::uint8_t>(48, 77), 24};
  compose_window(&backdrop, canvas, {6, 2}, p, out);
  EXPECT_EQ(red_at(out, 0, 0), 77);
  EXPECT_EQ(red_at(out, 4, 0), 4);

  canvas.bytes.pop_back();
  compose_window(&backdrop, canvas, {6, 2}, p, out);
  EXPECT_EQ(red_at(out, 2, 0), 77) << "a canvas of the wrong byte count is not drawn";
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
  compose_window(nullptr, canvas, {16385, 1}, Presentation{{1, 1}, {0, 0, 4, 1}, 4, false}, out);
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace vlk::render
