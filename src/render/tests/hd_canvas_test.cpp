/*
 * Checks the scaled drawing canvas and its colour arithmetic. An HdCanvas covers an area of
 * unscaled pixels and keeps scale by scale palette indices for each of them, plus a plane of
 * packed true colours that stays empty until a coloured image is drawn; the word 0 in it means
 * that the index alone decides. put(), fill() and blit() take area coordinates, while index_at()
 * and colour_at() take canvas pixels counted from the top left corner. Further tests turn both
 * planes into RGBA with a current and a reference palette.
 */
#include <vlk/render/hd_canvas.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/testing/support.hpp>

namespace vlk::render {
namespace {

using formats::HdImage;
using formats::Palette;
using formats::Rgb;

// Leaves the colour plane empty when colour is 0. A packed colour can't clash with that 0, as even
// black packs to 1 << 24.
HdImage image(std::uint32_t w, std::uint32_t h, int scale, std::uint8_t index, std::uint32_t colour = 0) {
  HdImage img;
  img.scale = scale;
  img.width = w;
  img.height = h;
  img.indices.assign(std::size_t{w} * h, index);
  if (colour != 0) img.colours.assign(std::size_t{w} * h, colour);
  return img;
}

Palette random_palette(std::mt19937& rng) {
  Palette p;
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& c : p.colors) {
    c = {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng))};
  }
  return p;
}

TEST(HdCanvasTest, ResetRefusesBadScalesAndSizesWithTheMessage) {
  HdCanvas canvas;
  canvas.reset({0, 0, 10, 10}, 2, 7);
  struct Case {
    Rect area;
    int scale;
    std::string message;
  };
  // The last case fails on size alone: 4097 * 4 is 16388, while the 4096 * 4 = 16384 after the
  // loop is just allowed.
  const std::vector<Case> cases{
      {{0, 0, 10, 10}, 5, "HD canvas: scale 5 for 10x10 (allowed scale 1..4, at most 16384 pixels per side)"},
      {{0, 0, 10, 10}, 0, "HD canvas: scale 0 for 10x10 (allowed scale 1..4, at most 16384 pixels per side)"},
      {{0, 0, -1, 10}, 1, "HD canvas: scale 1 for -1x10 (allowed scale 1..4, at most 16384 pixels per side)"},
      {{0, 0, 4097, 1}, 4, "HD canvas: scale 4 for 4097x1 (allowed scale 1..4, at most 16384 pixels per side)"},
  };
  for (const auto& c : cases) {
    // A new capture for each case ties the count of 1 to this call; the same text must reach the
    // log and the exception.
    const testing::LogCapture log;
    EXPECT_EQ(testing::error_text<std::invalid_argument>([&] { canvas.reset(c.area, c.scale, 0); }), c.message);
    EXPECT_EQ(log.count(c.message), 1u);
    EXPECT_EQ(canvas.size(), (Size{20, 20})) << "a refused reset leaves the canvas unchanged";
    EXPECT_EQ(canvas.index_at({19, 19}), 7);
  }
  canvas.reset({0, 0, 4096, 1}, 4, 3);
  EXPECT_EQ(canvas.size(), (Size{16384, 4}));
  EXPECT_EQ(canvas.colour_at({16383, 3}), 0u);
  EXPECT_TRUE(canvas.colours().empty());
}

TEST(HdCanvasTest, PutWritesItsScaledBlockAndIgnoresOutside) {
  HdCanvas canvas;
  canvas.reset({10, 20, 4, 2}, 3, 0);
  // Position (11, 20) is one right of the area's corner, so at scale 3 its block covers canvas
  // columns 3 to 5 and rows 0 to 2. The next two puts miss the area's columns 10 to 13 by one on
  // either side and must be dropped without an error.
  canvas.put({11, 20}, 9);
  canvas.put({9, 20}, 5);
  canvas.put({14, 20}, 5);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 12; ++x) EXPECT_EQ(canvas.index_at({x, y}), (x >= 3 && x <= 5 && y < 3) ? 9 : 0) << x << "," << y;
  }
  EXPECT_EQ(testing::error_text<std::out_of_range>([&] { canvas.index_at({12, 0}); }), "HD canvas pixel (12, 0) outside 12x6");
  EXPECT_THROW(canvas.colour_at({0, -1}), std::out_of_range);
}

TEST(HdCanvasTest, TrueColourBlitCreatesThePlaneAndFillClearsOnlyItsBlock) {
  HdCanvas canvas;
  canvas.reset({0, 0, 4, 4}, 2, 1);
  const std::uint32_t red = formats::pack_true_colour({200, 0, 0});
  canvas.blit(image(8, 8, 2, 12, red), {0, 0}, {0, 0, 4, 4}, {});
  ASSERT_EQ(canvas.colours().size(), 64u);
  // Area pixel (1, 1) becomes canvas pixels 2 and 3 on both axes. Their colours must go back to 0,
  // or the old red would still cover the new index 4.
  canvas.fill({1, 1, 1, 1}, 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool in_fill = x >= 2 && x < 4 && y >= 2 && y < 4;
      EXPECT_EQ(canvas.index_at({x, y}), in_fill ? 4 : 12);
      EXPECT_EQ(canvas.colour_at({x, y}), in_fill ? 0u : red);
    }
  }
  // Pure black packs to a non-zero word and is kept as a colour.
  EXPECT_EQ(formats::pack_true_colour({0, 0, 0}), 1u << 24);
}

TEST(HdCanvasTest, BlitHonoursTransparencyRowsMirroringAndRemap) {
  HdCanvas canvas;
  canvas.reset({0, 0, 4, 8}, 2, 50);
  // At scale 2 this image is one area pixel wide and eight high; drawn at (1, 0) it lands in
  // canvas columns 2 and 3.
  HdImage img = image(2, 16, 2, 0);
  img.indices[1] = 7;                                            // row 0: index 0 then 7
  img.colours.assign(32, 0);
  img.colours[2] = formats::pack_true_colour({1, 2, 3});          // row 1 column 0: index 0, coloured
  img.indices[3] = 8;
  HdCanvas::BlitOptions opt;
  opt.transparent_zero = true;
  opt.max_rows = 3;
  canvas.blit(img, {1, 0}, {0, 0, 4, 8}, opt);
  EXPECT_EQ(canvas.index_at({2, 0}), 50) << "index 0 without colour is skipped";
  EXPECT_EQ(canvas.index_at({3, 0}), 7);
  EXPECT_EQ(canvas.index_at({2, 1}), 0) << "index 0 with a true colour is drawn";
  EXPECT_EQ(canvas.colour_at({2, 1}), formats::pack_true_colour({1, 2, 3}));
  EXPECT_EQ(canvas.index_at({2, 6}), 50) << "max_rows 3 at scale 2 draws 6 image rows";
  opt.max_rows = -1;
  opt.transparent_zero = false;
  opt.mirrored = true;
  std::array<std::uint8_t, 256> remap{};
  // Each entry but 7 maps to itself, so a 17 on the canvas can only come from the table.
  for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<std::uint8_t>(i);
  remap[7] = 17;
  opt.remap = remap.data();
  canvas.reset({0, 0, 4, 8}, 2, 50);
  canvas.blit(img, {1, 0}, {0, 0, 4, 8}, opt);
  EXPECT_EQ(canvas.index_at({2, 0}), 17) << "mirrored: column 1 drawn first, remapped 7 -> 17";
  EXPECT_EQ(canvas.index_at({3, 0}), 0);
  EXPECT_EQ(canvas.index_at({2, 15}), 0) << "all rows with max_rows -1";
}

// The reference palette turns a change of index into a change of colour. Going from 5 to 6 adds
// (10, -10, 150), so (50, 5, 60) becomes (60, -5, 210) with green held at 0. Without a reference
// that difference is unknown and the pixel is left to its index.
TEST(HdCanvasTest, RemapMovesTrueColourAlongTheReferencePalette) {
  Palette ref;
  ref.colors[5] = {100, 100, 100};
  ref.colors[6] = {110, 90, 250};
  std::array<std::uint8_t, 256> remap{};
  for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<std::uint8_t>(i);
  remap[5] = 6;
  HdCanvas canvas;
  canvas.reset({0, 0, 1, 1}, 1, 0);
  HdCanvas::BlitOptions opt;
  opt.remap = remap.data();
  opt.reference = &ref;
  canvas.blit(image(1, 1, 1, 5, formats::pack_true_colour({50, 5, 60})), {0, 0}, {0, 0, 1, 1}, opt);
  EXPECT_EQ(canvas.index_at({0, 0}), 6);
  EXPECT_EQ(canvas.colour_at({0, 0}), formats::pack_true_colour({60, 0, 210}));
  opt.reference = nullptr;
  canvas.blit(image(1, 1, 1, 5, formats::pack_true_colour({50, 5, 60})), {0, 0}, {0, 0, 1, 1}, opt);
  EXPECT_EQ(canvas.colour_at({0, 0}), 0u) << "without a reference the colour is dropped";
}

TEST(HdCanvasTest, BlitOfAnotherScaleWarnsAndDrawsNothing) {
  HdCanvas canvas;
  canvas.reset({0, 0, 4, 4}, 3, 1);
  const testing::LogCapture log;
  canvas.blit(image(6, 6, 2, 9), {0, 0}, {0, 0, 4, 4}, {});
  EXPECT_EQ(log.count("HD blit: image 6x6 at scale 2 does not fit the canvas scale 3; skipped"), 1u);
  for (const auto v : canvas.indices()) ASSERT_EQ(v, 1);
  // Scale and size are right this time, but one of the 9 indices is missing, so drawing it would
  // read past the data. The count matches part of the message and therefore includes the first
  // warning.
  HdImage short_one = image(3, 3, 3, 9);
  short_one.indices.pop_back();
  canvas.blit(short_one, {0, 0}, {0, 0, 4, 4}, {});
  EXPECT_EQ(log.count("does not fit the canvas scale 3"), 2u);
}

// Expects the largest available scale that divides the density, or 1 when none does: 4 does not
// divide 6, so 3 wins. In the last case 8 divides 8 but lies above the canvas limit of 4, which
// leaves 2.
TEST(HdCanvasTest, ChooseArtScaleTakesTheLargestDivisor) {
  struct Case {
    int density;
    std::vector<std::int32_t> available;
    int expected;
  };
  const std::vector<Case> cases{{6, {2, 3, 4}, 3}, {4, {2, 4}, 4}, {4, {3}, 1},  {8, {2, 4}, 4},
                                {3, {2, 4}, 1},    {8, {}, 1},     {8, {2, 8}, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(choose_art_scale(c.density, c.available), c.expected) << c.density;
  }
}

// The arguments are the pixel, its entry in the reference palette and the same entry in the
// current one. A darker entry scales the pixel, 110 * 50 / 100 = 55; a brighter one adds the
// difference, 110 + 50 = 160. In the last case red would reach 505 and is cut to 255.
TEST(HdCanvasTest, HdPixelColourScalesOnlyForADarkerPalette) {
  EXPECT_EQ(hd_pixel_colour({10, 20, 30}, {40, 40, 40}, {40, 40, 40}), (Rgb{10, 20, 30}));
  EXPECT_EQ(hd_pixel_colour({110, 100, 100}, {100, 100, 100}, {50, 50, 50}), (Rgb{55, 50, 50}));
  EXPECT_EQ(hd_pixel_colour({110, 90, 100}, {100, 100, 100}, {150, 150, 150}), (Rgb{160, 140, 150}));
  EXPECT_EQ(hd_pixel_colour({255, 0, 0}, {0, 200, 0}, {250, 250, 250}), (Rgb{255, 50, 250})) << "clamped";
}

TEST(HdCanvasTest, TrueColourLookupAgreesWithHdPixelColour) {
  std::mt19937 rng(36);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 4; ++round) {
    const Palette now = random_palette(rng);
    const Palette ref = round == 3 ? now : random_palette(rng);
    // The current palette comes first here, but the reference entry comes first in
    // hd_pixel_colour(); swapping them would still compile.
    TrueColourLookup lookup(now, ref);
    for (int i = 0; i < 256; ++i) {
      for (int n = 0; n < 16; ++n) {
        const Rgb c{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                    static_cast<std::uint8_t>(byte(rng))};
        const auto index = static_cast<std::uint8_t>(i);
        ASSERT_EQ(lookup.colour(index, c), hd_pixel_colour(c, ref.colors[index], now.colors[index]))
            << "index " << i;
      }
    }
  }
}

TEST(HdCanvasTest, ToRgbaRecoloursTrueColoursAndAppliesRegions) {
  Palette now;
  Palette ref;
  Palette night;
  now.colors[3] = {10, 20, 30};
  ref.colors[3] = {10, 20, 30};
  now.colors[4] = {200, 200, 200};
  ref.colors[4] = {100, 100, 100};
  night.colors[3] = {1, 2, 3};
  HdCanvas canvas;
  canvas.reset({5, 5, 2, 1}, 2, 3);
  canvas.blit(image(2, 2, 2, 4, formats::pack_true_colour({110, 100, 90})), {6, 5}, {0, 0, 100, 100}, {});
  Rgba32Image out;
  // Regions use area coordinates: the first ends before x 6 and covers just the left area pixel.
  // The second covers it too, without a palette, yet the night colour must stay. On the right,
  // entry 4 rose from 100 to 200, so (110, 100, 90) becomes (210, 200, 190).
  const std::vector<PaletteRegion> regions{{{0, 0, 6, 6}, &night}, {{0, 0, 100, 100}, nullptr}};
  to_rgba32(canvas, now, ref, regions, out);
  ASSERT_EQ(out.size, (Size{4, 2}));
  ASSERT_EQ(out.bytes.size(), 32u);
  EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin(), out.bytes.begin() + 4), (std::vector<std::uint8_t>{1, 2, 3, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin() + 8, out.bytes.begin() + 12),
            (std::vector<std::uint8_t>{210, 200, 190, 255}));
  // A part conversion touches only its rectangle; a wrongly sized output is converted whole.
  std::fill(out.bytes.begin(), out.bytes.end(), 0);
  // Parts are in canvas pixels. This one hangs over the edge and leaves a single pixel, (3, 1),
  // inside the 4x2 canvas.
  const std::vector<Rect> parts{{3, 1, 5, 5}};
  to_rgba32_part(canvas, now, ref, parts, out);
  EXPECT_EQ(out.bytes[0], 0);
  EXPECT_EQ(out.bytes[(1 * 4 + 3) * 4], 210);
  Rgba32Image fresh;
  to_rgba32_part(canvas, now, ref, parts, fresh);
  EXPECT_EQ(fresh.bytes[0], 10);
}

TEST(HdCanvasTest, ShiftMovesRowsAndKeepsUncoveredStrips) {
  HdCanvas canvas;
  canvas.reset({0, 0, 3, 3}, 1, 0);
  for (int y = 0; y < 3; ++y) {
    // Tens give the row and units the column, so a value tells where it came from.
    for (int x = 0; x < 3; ++x) canvas.put({x, y}, static_cast<std::uint8_t>(10 * y + x));
  }
  canvas.shift({0, 1});
  EXPECT_EQ(canvas.index_at({1, 0}), 1) << "top row keeps its content";
  EXPECT_EQ(canvas.index_at({1, 1}), 1);
  EXPECT_EQ(canvas.index_at({2, 2}), 12);
  // The bottom row goes from 10, 11, 12 to 11, 12, 12.
  canvas.shift({-1, 0});
  EXPECT_EQ(canvas.index_at({0, 2}), 11);
  EXPECT_EQ(canvas.index_at({2, 2}), 12) << "right column uncovered";
  canvas.shift({3, 0});
  EXPECT_EQ(canvas.index_at({0, 2}), 11) << "a shift by the whole width does nothing";

  Rgba32Image img{{2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}, 8};
  shift(img, {1, 0});
  EXPECT_EQ(img.bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(HdCanvasTest, UpscaleCopiesTheFrameBufferInsideAreaAndFrame) {
  Framebuffer8 fb({4, 4}, 0);
  fb.put({1, 1}, 42);
  fb.put({3, 3}, 43);
  HdCanvas canvas;
  // The area starts at (1, 1), so frame buffer pixel (3, 3) fills canvas pixels 4 and 5 on both
  // axes. Row and column 4 of the area lie past the 4x4 frame buffer and must keep what the blit
  // drew.
  canvas.reset({1, 1, 4, 4}, 2, 9);
  const std::uint32_t c = formats::pack_true_colour({5, 5, 5});
  canvas.blit(image(8, 8, 2, 1, c), {1, 1}, {1, 1, 4, 4}, {});
  canvas.upscale(fb, {0, 0, 10, 10});
  EXPECT_EQ(canvas.index_at({1, 1}), 42);
  EXPECT_EQ(canvas.colour_at({1, 1}), 0u);
  EXPECT_EQ(canvas.index_at({5, 5}), 43);
  EXPECT_EQ(canvas.index_at({6, 6}), 1) << "canvas pixel (4, 4) lies outside the frame buffer";
  EXPECT_EQ(canvas.colour_at({6, 6}), c);
}

}  // namespace
}  // namespace vlk::render
