#include <vlk/render/framebuffer.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <vlk/render/changed_parts.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::render {
namespace {

formats::Palette ramp_palette(std::uint8_t salt) {
  formats::Palette p;
  for (std::size_t i = 0; i < p.colors.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p.colors[i] = {v, static_cast<std::uint8_t>(v ^ salt), static_cast<std::uint8_t>(255 - v)};
  }
  return p;
}

std::vector<std::uint8_t> pixel(const Rgba32Image& img, int x, int y) {
  const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.size.w) + static_cast<std::size_t>(x)) * 4;
  return {img.bytes[at], img.bytes[at + 1], img.bytes[at + 2], img.bytes[at + 3]};
}

TEST(RectTest, ContainsIsHalfOpenAndIntersectClips) {
  const Rect r{2, 3, 4, 5};
  EXPECT_TRUE(r.contains({2, 3}));
  EXPECT_TRUE(r.contains({5, 7}));
  EXPECT_FALSE(r.contains({6, 7}));
  EXPECT_FALSE(r.contains({5, 8}));
  EXPECT_FALSE(r.contains({1, 3}));
  EXPECT_EQ(intersect(r, Rect{4, 0, 10, 5}), (Rect{4, 3, 2, 2}));
  EXPECT_TRUE(intersect(r, Rect{6, 3, 4, 5}).empty());
  EXPECT_TRUE((Rect{0, 0, 0, 5}).empty());
  EXPECT_FALSE((Rect{2147483600, 0, 100, 1}).contains({-2147483600, 0}));
}

TEST(Framebuffer8Test, ResizeAcceptsLimitAndRefusesOversizeKeepingPixels) {
  Framebuffer8 fb({16384, 1}, 7);
  EXPECT_EQ(fb.size(), (Size{16384, 1}));
  fb.resize({3, 2}, 9);
  fb.put({1, 1}, 4);
  const std::vector<std::uint8_t> before(fb.pixels().begin(), fb.pixels().end());
  testing::LogCapture log;
  EXPECT_EQ(testing::error_text<std::invalid_argument>([&] { fb.resize({16385, 1}, 0); }),
            "invalid framebuffer size 16385x1 (allowed 0..16384 per side)");
  EXPECT_EQ(testing::error_text<std::invalid_argument>([&] { fb.resize({-1, 10}, 0); }),
            "invalid framebuffer size -1x10 (allowed 0..16384 per side)");
  EXPECT_EQ(log.count("invalid framebuffer size 16385x1"), 1U);
  EXPECT_EQ(fb.size(), (Size{3, 2}));
  EXPECT_EQ(std::vector<std::uint8_t>(fb.pixels().begin(), fb.pixels().end()), before);
  EXPECT_THROW(Framebuffer8({1, 16385}, 0), std::invalid_argument);
}

TEST(Framebuffer8Test, ResizeToSameSizeRefillsEveryPixel) {
  Framebuffer8 fb({4, 4}, 1);
  fb.put({2, 2}, 5);
  fb.resize({4, 4}, 3);
  for (std::uint8_t v : fb.pixels()) EXPECT_EQ(v, 3);
}

TEST(Framebuffer8Test, FillRectClipsAndPutIgnoresOutside) {
  Framebuffer8 fb({5, 4}, 0);
  fb.fill_rect({-2, -1, 4, 3}, 1);
  fb.fill_rect({10, 10, 5, 5}, 2);
  fb.fill_rect({4, 3, 2147483647, 2147483647}, 3);
  fb.put({-1, 0}, 9);
  fb.put({5, 0}, 9);
  fb.put({0, 4}, 9);
  const std::vector<std::uint8_t> expected{
      1, 1, 0, 0, 0,  //
      1, 1, 0, 0, 0,  //
      0, 0, 0, 0, 0,  //
      0, 0, 0, 0, 3,
  };
  EXPECT_EQ(std::vector<std::uint8_t>(fb.pixels().begin(), fb.pixels().end()), expected);
}

TEST(Framebuffer8Test, AtAndRowReportOutOfRange) {
  Framebuffer8 fb({640, 480}, 0);
  fb.put({639, 479}, 8);
  EXPECT_EQ(fb.at({639, 479}), 8);
  EXPECT_EQ(fb.row(479)[639], 8);
  EXPECT_EQ(fb.row(2).size(), 640U);
  EXPECT_EQ(testing::error_text<std::out_of_range>([&] { (void)fb.at({-1, 0}); }),
            "framebuffer pixel (-1, 0) outside 640x480");
  EXPECT_EQ(testing::error_text<std::out_of_range>([&] { (void)fb.row(480); }), "framebuffer row 480 outside 0..479");
  const Framebuffer8 flat({10, 0}, 0);
  EXPECT_EQ(testing::error_text<std::out_of_range>([&] { (void)flat.row(0); }), "framebuffer row 0 outside 0..-1");
}

TEST(ToRgba32Test, ConvertsThroughPaletteWithOpaqueAlphaAndEmptyFrame) {
  const formats::Palette pal = ramp_palette(0x0F);
  Framebuffer8 fb({3, 2}, 0);
  fb.put({2, 1}, 200);
  Rgba32Image img;
  to_rgba32(fb, pal, img);
  EXPECT_EQ(img.size, (Size{3, 2}));
  EXPECT_EQ(img.pitch, 12);
  ASSERT_EQ(img.bytes.size(), 24U);
  EXPECT_EQ(pixel(img, 0, 0), (std::vector<std::uint8_t>{0, 0x0F, 255, 255}));
  EXPECT_EQ(pixel(img, 2, 1), (std::vector<std::uint8_t>{200, 200 ^ 0x0F, 55, 255}));

  to_rgba32(Framebuffer8{}, pal, img);
  EXPECT_EQ(img.size, (Size{0, 0}));
  EXPECT_TRUE(img.bytes.empty());
}

TEST(ToRgba32Test, RegionsClipSkipNullAndLaterRegionWins) {
  formats::Palette base;
  formats::Palette red;
  formats::Palette green;
  for (auto& c : red.colors) c = {255, 0, 0};
  for (auto& c : green.colors) c = {0, 255, 0};
  const Framebuffer8 fb({4, 1}, 1);
  const std::vector<PaletteRegion> regions{
      {{0, 0, 4, 1}, nullptr}, {{-5, 0, 8, 1}, &red}, {{2, 0, 100, 1}, &green}, {{10, 10, 2, 2}, &red}};
  Rgba32Image img;
  to_rgba32(fb, base, regions, img);
  EXPECT_EQ(pixel(img, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 1, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 2, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(img, 3, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));

  const std::vector<PaletteRegion> none{{{0, 0, 4, 1}, nullptr}};
  to_rgba32(fb, base, none, img);
  EXPECT_EQ(pixel(img, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

// After every step the image equals a whole conversion of the frame, and the listed parts are
// the changed rows' bands, each as wide as its changes reach.
TEST(ChangedPartConverterTest, ConvertsAndListsOnlyWhatChanged) {
  const formats::Palette pal = ramp_palette(0x0F);
  Framebuffer8 fb({40, 30}, 7);
  ChangedPartConverter changed;
  Rgba32Image img;
  const auto matches_whole = [&] {
    Rgba32Image want;
    to_rgba32(fb, pal, want);
    return img.size == want.size && img.bytes == want.bytes;
  };
  EXPECT_EQ(changed.convert(fb, pal, img), (std::vector<Rect>{{0, 0, 40, 30}})) << "the first frame is whole";
  EXPECT_TRUE(matches_whole());
  EXPECT_TRUE(changed.convert(fb, pal, img).empty()) << "nothing changed";

  fb.put({5, 2}, 9);
  fb.put({30, 4}, 9);   // two rows later: the same band
  fb.put({12, 20}, 9);  // far below: a band of its own
  fb.put({13, 20}, 9);
  EXPECT_EQ(changed.convert(fb, pal, img), (std::vector<Rect>{{5, 2, 26, 3}, {12, 20, 2, 1}}));
  EXPECT_TRUE(matches_whole());

  fb.put({0, 29}, 1);
  fb.put({39, 29}, 1);
  EXPECT_EQ(changed.convert(fb, pal, img), (std::vector<Rect>{{0, 29, 40, 1}}));
  EXPECT_TRUE(matches_whole());

  // A new palette, a reset, an image written elsewhere or a new size: whole again.
  const formats::Palette other = ramp_palette(0x33);
  EXPECT_EQ(changed.convert(fb, other, img), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_EQ(changed.convert(fb, pal, img), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_TRUE(matches_whole());
  changed.reset();
  EXPECT_EQ(changed.convert(fb, pal, img).size(), 1U);
  img.size = {1, 1};
  EXPECT_EQ(changed.convert(fb, pal, img), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_TRUE(matches_whole());
  fb.resize({8, 4}, 3);
  EXPECT_EQ(changed.convert(fb, pal, img), (std::vector<Rect>{{0, 0, 8, 4}}));
  EXPECT_TRUE(matches_whole());
  fb.resize({0, 0}, 0);
  EXPECT_TRUE(changed.convert(fb, pal, img).empty());
  EXPECT_TRUE(matches_whole());
}

// With palette regions (a window palette over a dimmed screen, as a message box over the map
// shows) a changed pixel is converted through the palette of its place; the same regions again
// convert only what changed, other regions or palettes the whole frame.
TEST(RegionPartConverterTest, ConvertsChangedPixelsWithThePaletteOfTheirPlace) {
  const formats::Palette base = ramp_palette(0x0F);
  const formats::Palette window = ramp_palette(0x55);
  const formats::Palette other = ramp_palette(0x66);
  Framebuffer8 fb({40, 30}, 7);
  RegionPartConverter changed;
  Rgba32Image img;
  std::vector<PaletteRegion> regions{
      {{10, 5, 20, 10}, &window}, {{-5, 25, 100, 10}, &window}, {{0, 0, 40, 30}, nullptr}};
  const auto matches_whole = [&] {
    Rgba32Image want;
    to_rgba32(fb, base, regions, want);
    return img.size == want.size && img.bytes == want.bytes;
  };
  EXPECT_EQ(changed.convert(fb, base, regions, img), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_TRUE(matches_whole());
  EXPECT_TRUE(changed.convert(fb, base, regions, img).empty()) << "nothing changed";
  // A row crossing the region's edge, one inside it and one in the clipped region below.
  fb.put({5, 6}, 9);
  fb.put({25, 6}, 9);
  fb.put({15, 12}, 200);
  fb.put({39, 29}, 3);
  EXPECT_EQ(changed.convert(fb, base, regions, img),
            (std::vector<Rect>{{5, 6, 21, 1}, {15, 12, 1, 1}, {39, 29, 1, 1}}));
  EXPECT_TRUE(matches_whole());
  EXPECT_EQ(pixel(img, 25, 6), (std::vector<std::uint8_t>{9, 9 ^ 0x55, 246, 255}));
  EXPECT_EQ(pixel(img, 5, 6), (std::vector<std::uint8_t>{9, 9 ^ 0x0F, 246, 255}));
  // The same regions given again, the skipped one left out: still nothing to convert.
  regions.pop_back();
  EXPECT_TRUE(changed.convert(fb, base, regions, img).empty());
  // A region's palette, a region's place, one region less or none: the whole frame.
  regions[0].palette = &other;
  EXPECT_EQ(changed.convert(fb, base, regions, img).size(), 1U);
  EXPECT_TRUE(matches_whole());
  regions[0].rect.x = 11;
  EXPECT_EQ(changed.convert(fb, base, regions, img), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_TRUE(matches_whole());
  regions.pop_back();
  EXPECT_EQ(changed.convert(fb, base, regions, img), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_TRUE(matches_whole());
  regions.clear();
  EXPECT_EQ(changed.convert(fb, base, regions, img), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_TRUE(matches_whole());
  EXPECT_TRUE(changed.convert(fb, base, {}, img).empty());
  fb.put({1, 1}, 1);
  EXPECT_EQ(changed.convert(fb, base, {}, img), (std::vector<Rect>{{1, 1, 1, 1}}));
  EXPECT_TRUE(matches_whole());
}

TEST(DimmedPaletteTest, ClampsPercentAndDropsRemainder) {
  formats::Palette p;
  p.colors[5] = {255, 128, 1};
  EXPECT_EQ(dimmed_palette(p, 50).colors[5], (formats::Rgb{127, 64, 0}));
  EXPECT_EQ(dimmed_palette(p, 250), p);
  EXPECT_EQ(dimmed_palette(p, 100), p);
  EXPECT_EQ(dimmed_palette(p, -20).colors[5], (formats::Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace vlk::render
