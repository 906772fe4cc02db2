/*
 * Checks the Canvas drawing calls, the text helpers and dim_disabled on small frame buffers. Each
 * test fills its buffer with a known index, draws with another, and then counts pixels or reads
 * single ones, so both missing and stray pixels show up. Fonts and the pattern image come from the
 * fixtures, and expected positions follow from their cell sizes. Every test builds its own
 * buffers, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/layers.hpp>

namespace vlk::ui {
namespace {

using formats::FontVariant;
using render::Framebuffer8;

int count(const Framebuffer8& fb, std::uint8_t index) {
  int n = 0;
  for (auto p : fb.pixels()) n += p == index ? 1 : 0;
  return n;
}

// The x of the leftmost pixel of `index` in row y, or -1.
int first_x(const Framebuffer8& fb, int y, std::uint8_t index, int from = 0) {
  for (int x = from; x < fb.width(); ++x) {
    if (fb.at({x, y}) == index) return x;
  }
  return -1;
}

TEST(Canvas, ClipIsCutToFrameBufferAndItsEdgesAreDrawn) {
  Framebuffer8 fb({20, 10}, 0);
  Canvas c(fb);
  // Clip corners are inclusive, so a clip larger than the 20 by 10 buffer ends at 19 and 9, not at
  // 20 and 10.
  c.set_clip({-5, -5, 50, 50});
  EXPECT_EQ(c.clip(), (ClipRect{0, 0, 19, 9}));
  c.set_clip({2, 2, 5, 6});
  // The first pixel lies on the clip's last corner; the next two are one step beyond it to the
  // right and below, and must not be drawn.
  c.pixel(5, 6, 7);
  c.pixel(6, 6, 7);
  c.pixel(5, 7, 7);
  EXPECT_EQ(fb.at({5, 6}), 7);
  EXPECT_EQ(count(fb, 7), 1);
}

// A run of pixels draws what the pixels one by one draw: clipped at both ends and on rows outside
// the clip, each pixel tagged.
TEST(Canvas, PixelsRunEqualsItsPixelsOneByOne) {
  const std::uint8_t run[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The four starts cover the cases of the clip 0..17 by 2..8: wholly inside, three pixels cut on
  // the left, only x 15 to 17 left on the right, and a row above the clip.
  for (const render::Point at : {render::Point{0, 3}, render::Point{-3, 4}, render::Point{15, 5}, render::Point{4, 1}}) {
    Framebuffer8 one({20, 10}, 0);
    Framebuffer8 each({20, 10}, 0);
    LayerPlane one_tags;
    LayerPlane each_tags;
    one_tags.reset({20, 10});
    each_tags.reset({20, 10});
    Canvas a(one);
    Canvas b(each);
    a.set_layers(&one_tags);
    b.set_layers(&each_tags);
    for (Canvas* c : {&a, &b}) {
      c->set_clip({0, 2, 17, 8});
      c->set_tag(9);
    }
    a.pixels(at.x, at.y, run);
    for (int i = 0; i < 9; ++i) b.pixel(at.x + i, at.y, run[i]);
    EXPECT_TRUE(std::ranges::equal(one.pixels(), each.pixels())) << at.x << "," << at.y;
    // Tags are compared separately because equal pixels do not show whether a clipped pixel was
    // tagged.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(one_tags.tag_at({x, at.y}), each_tags.tag_at({x, at.y})) << x;
  }
}

TEST(Canvas, BoxCornersInAnyOrderAndOutsideClipWritesNothing) {
  Framebuffer8 a({16, 16}, 0);
  Framebuffer8 b({16, 16}, 0);
  Canvas ca(a);
  Canvas cb(b);
  ca.box(2, 3, 8, 9, 5);
  cb.box(8, 9, 2, 3, 5);
  EXPECT_EQ(a.pixels()[0], 0);
  EXPECT_TRUE(std::equal(a.pixels().begin(), a.pixels().end(), b.pixels().begin()));
  // Both corners belong to the box: 2 to 8 and 3 to 9 are 7 pixels each.
  EXPECT_EQ(count(a, 5), 7 * 7);
  ca.set_clip({0, 0, 3, 3});
  ca.box(10, 10, 12, 12, 9);
  EXPECT_EQ(count(a, 9), 0);
}

TEST(Canvas, OutlineShapes) {
  struct Case {
    int x1, y1, x2, y2, pixels;
  };
  // A single row and a single column of 6 count each pixel once, two rows give 2 * 6, and the 4 by
  // 4 square gives 16 less the 4 inside.
  for (const Case& k : {Case{1, 1, 6, 1, 6}, Case{1, 1, 6, 2, 12}, Case{3, 1, 3, 6, 6}, Case{1, 1, 4, 4, 12}}) {
    Framebuffer8 fb({10, 10}, 0);
    Canvas c(fb);
    c.outline(k.x1, k.y1, k.x2, k.y2, 4);
    EXPECT_EQ(count(fb, 4), k.pixels) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
  }
  // A one-pixel-wide rectangle is only its left column.
  Framebuffer8 fb({10, 10}, 0);
  Canvas c(fb);
  c.outline(3, 1, 3, 6, 4);
  for (int y = 1; y <= 6; ++y) EXPECT_EQ(fb.at({3, y}), 4);
  // Two adjacent rows have no vertical pixels beyond the two rows.
  Framebuffer8 two({10, 10}, 0);
  Canvas c2(two);
  c2.outline(1, 1, 6, 2, 4);
  // The sum of 8 needs the index 4 in both rows, so neither row can be missing.
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(two.at({x, 1}) + two.at({x, 2}), 8);
}

TEST(Canvas, LineIsBresenhamWithBothEnds) {
  Framebuffer8 fb({10, 10}, 0);
  Canvas c(fb);
  c.line(0, 0, 4, 2, 3);
  // With a slope of one half the line steps down at x 1 and x 3, giving the rows 0, 1, 1, 2, 2.
  for (const render::Point p : {render::Point{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}) EXPECT_EQ(fb.at(p), 3) << p.x;
  EXPECT_EQ(count(fb, 3), 5);
  // Far-reaching lines stop once they leave the clip, and straight ones are clipped at once.
  c.line(0, 8, 2000000000, 1000000008, 8);
  EXPECT_EQ(count(fb, 8), 3);  // (0, 8), then (1, 9) and (2, 9) before it leaves the bottom
  // The x is inside and both ends are far outside, so exactly the 10 rows of the buffer are drawn.
  c.line(3, -2000000000, 3, 2000000000, 2);
  EXPECT_EQ(count(fb, 2), 10);
  // This row covers the earlier pixels of index 8 at (1, 9) and (2, 9), which is why only the one
  // at (0, 8) is counted below.
  c.line(0, 9, 2000000000, 9, 6);
  c.line(50, 50, 70, 60, 1);
  EXPECT_EQ(count(fb, 6), 10);
  EXPECT_EQ(fb.at({0, 8}), 8);
  EXPECT_EQ(count(fb, 8), 1);
  EXPECT_EQ(fb.at({3, 5}), 2);
  EXPECT_EQ(count(fb, 1), 0);
}

TEST(Canvas, GlyphTransparentRespectsTheTextClipEnd) {
  const auto font = fixtures::font16();
  Framebuffer8 fb({64, 20}, 0);
  Canvas c(fb);
  c.set_text_clip(0, 40);
  // A cell at x 34 would pass the clip end of 40 and is refused as a whole, not cut: no pixel is
  // drawn. At x 33 it is accepted, since 33 + 7 is exactly 40.
  EXPECT_FALSE(c.glyph_transparent(font, 'A', 40 - 6, 0, 9, 16));
  EXPECT_EQ(count(fb, 9), 0);
  EXPECT_TRUE(c.glyph_transparent(font, 'A', 40 - 7, 0, 9, 16));
  EXPECT_EQ(fb.at({33, 0}), 9);
  EXPECT_FALSE(c.glyph_transparent(font, 31, 0, 0, 9, 16));
  EXPECT_FALSE(c.glyph_transparent(font, 200, 0, 0, 9, 16));  // past the font's glyphs
}

TEST(Canvas, GlyphInverseDrawsOpaqueCellAndBlankForMissingGlyph) {
  const auto font = fixtures::font8();
  Framebuffer8 fb({16, 16}, 1);
  Canvas c(fb);
  // The arguments after the position are ground 15, 4 rows and ink 0. Only those rows are written,
  // so row 4 keeps the fill index 1.
  c.glyph_inverse(font, 'B', 0, 0, 15, 4, 0);
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 8; ++i) {
      const bool ink = fixtures::glyph_row('B', static_cast<std::uint32_t>(r)) & (0x80 >> i);
      EXPECT_EQ(fb.at({i, r}), ink ? 0 : 15);
    }
  }
  EXPECT_EQ(fb.at({0, 4}), 1);
  // Code 10 has no glyph, yet its cell is still filled with the ground; the check reads the last
  // of its 8 rows.
  c.glyph_inverse(font, 10, 8, 8, 15, 8, 0);
  EXPECT_EQ(count(fb, 15) - 0, count(fb, 15));
  for (int i = 8; i < 16; ++i) EXPECT_EQ(fb.at({i, 15}), 15);
}

// The log holds the glyphs drawn, each with its cell, rows, ink, ground and the clip it met, and
// none that the text clip refused.
TEST(Canvas, GlyphLogRecordsEveryGlyphDrawn) {
  const auto font = fixtures::font16();
  Framebuffer8 fb({64, 20}, 0);
  Canvas c(fb);
  std::vector<DrawnGlyph> log;
  c.glyph_transparent(font, 'A', 0, 0, 9, 16);  // before the log is attached
  c.set_glyph_log(&log);
  c.set_clip({0, 0, 30, 19});
  c.set_text_clip(0, 40);
  draw_text16(c, font, "ABCDE", 2, 1, 9, false);
  // The cell at x 40 lies right of the clip, which ends at 30, and is logged all the same: the
  // clip does not keep a glyph out of the log.
  c.glyph_inverse(font, 'Z', 40, 2, 15, 14, 3);
  // Detaching the log stops the recording, so the Y below must not add a sixth entry.
  c.set_glyph_log(nullptr);
  c.glyph_inverse(font, 'Y', 48, 2, 15, 14, 3);
  ASSERT_EQ(log.size(), 5u);  // A to D, then Z; E at x 34 lies past the text clip
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log[i].code, 'A' + i);
    EXPECT_EQ(log[i].x, 2 + 8 * static_cast<std::int32_t>(i));
    EXPECT_EQ(log[i].y, 1);
    EXPECT_EQ(log[i].rows, 16u);
    EXPECT_EQ(log[i].ink, 9);
    EXPECT_FALSE(log[i].opaque);
    EXPECT_EQ(log[i].font, &font);
    EXPECT_EQ(log[i].clip, (ClipRect{0, 0, 30, 19}));
  }
  EXPECT_EQ(log[4].code, 'Z');
  EXPECT_TRUE(log[4].opaque);
  EXPECT_EQ(log[4].ink, 3);
  EXPECT_EQ(log[4].ground, 15);
  EXPECT_EQ(log[4].rows, 14u);
}

TEST(Canvas, DrawText8AdvancesByVariant) {
  // The step covers the letter and the space: 8 + 5 for the large font and 5 + 4 for the small
  // one.
  for (const auto& [variant, step] : {std::pair{FontVariant::large, 13}, std::pair{FontVariant::small, 9}}) {
    const auto font = fixtures::font8(variant);
    Framebuffer8 fb({80, 12}, 0);
    Canvas c(fb);
    draw_text8(c, font, "a b", 10, 2, 7, false);
    const int first = first_x(fb, 2, 7);
    // The search starts 8 pixels after the first hit, past the cell of the first letter, so it
    // finds the second one.
    const int second = first_x(fb, 2, 7, first + 1 + 7);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(second - first, step);
    EXPECT_EQ(text8_length(font, "a"), variant == FontVariant::large ? 8 : 5);
  }
  EXPECT_EQ(text8_length(fixtures::font8(), ""), 0);
}

TEST(Canvas, DrawText8UmlautGetsTwoDots) {
  const auto font = fixtures::font8(FontVariant::large);
  Framebuffer8 fb({40, 12}, 0);
  Canvas c(fb);
  // The font's code 0x66 is an A with dots here. They land two rows above the text's y, at 2 and 5
  // pixels from its x.
  draw_text8(c, font, std::string(1, '\x66'), 10, 4, 7, false);
  EXPECT_EQ(fb.at({12, 2}), 7);
  EXPECT_EQ(fb.at({15, 2}), 7);
  EXPECT_EQ(fb.at({10, 4}), 7);  // the A's top-left pixel
}

TEST(Canvas, DrawText16StopsAtP) {
  const auto font = fixtures::font16();
  Framebuffer8 stop({64, 16}, 0);
  Framebuffer8 go({64, 16}, 0);
  Canvas cs(stop);
  Canvas cg(go);
  // With the last argument true the text ends before the p, so the cell at x 8 stays empty; with
  // false the p and the B after it are both drawn.
  draw_text16(cs, font, "ApB", 0, 0, 7, true);
  draw_text16(cg, font, "ApB", 0, 0, 7, false);
  EXPECT_EQ(stop.at({0, 0}), 7);
  EXPECT_EQ(stop.at({8, 0}), 0);
  EXPECT_EQ(go.at({8, 0}), 7);
  EXPECT_EQ(go.at({16, 0}), 7);
}

TEST(Canvas, DrawText8VerticalWritesUpwards) {
  const auto font = fixtures::font8();
  Framebuffer8 fb({20, 40}, 0);
  Canvas c(fb);
  draw_text8_vertical(c, font, "AB", 5, 30, 7);
  // Glyph row 0 bit 0 (set in every glyph) becomes (x, y_bottom - pen).
  EXPECT_EQ(fb.at({5, 30}), 7);
  // The second letter starts 9 rows higher, as the pen moves towards smaller y.
  EXPECT_EQ(fb.at({5, 30 - 9}), 7);
}

TEST(Canvas, PictureTagsAndDirtyOnlyWhereTagsChange) {
  const auto img = fixtures::pattern_image(4, 3, 10);
  Framebuffer8 fb({10, 10}, 0);
  LayerPlane plane;
  plane.reset({10, 10});
  Canvas c(fb);
  c.set_layers(&plane);
  (void)plane.take_dirty();
  // Only 2 of the picture's 4 columns fit into the buffer, so the dirty rectangle is 2 wide and 3
  // high.
  c.picture(img, 8, 2);  // hangs off the right edge
  EXPECT_EQ(fb.at({8, 2}), 10);
  EXPECT_EQ(fb.at({9, 3}), 14);
  EXPECT_EQ(plane.tag_at({8, 2}), 2);
  EXPECT_EQ(plane.take_dirty(), (render::Rect{8, 2, 2, 3}));
  // The same picture at the same place sets the same tags, so nothing becomes dirty the second
  // time. The picture's tag is 2, while the canvas's own tag stays 0.
  c.picture(img, 8, 2);
  EXPECT_TRUE(plane.take_dirty().empty());
  EXPECT_EQ(c.tag(), 0);
  ASSERT_TRUE(plane.placement(2));
  EXPECT_EQ(plane.placement(2)->image, &img);
}

TEST(Canvas, PictureKeyedSkipsTransparentPixels) {
  formats::IndexedImage img{2, 1, {5, 0}};
  Framebuffer8 fb({4, 4}, 9);
  Canvas c(fb);
  // The last argument is the index to skip: the second image pixel is 0 and leaves the buffer's 9
  // in place.
  c.picture_keyed(img, 0, 0, 0);
  EXPECT_EQ(fb.at({0, 0}), 5);
  EXPECT_EQ(fb.at({1, 0}), 9);
}

TEST(Canvas, DimDisabledWithOpacityOneKeepsDistinctColours) {
  formats::Palette pal;
  // Red rises and green falls with the index, so all 256 colours differ until the next line makes
  // 20 a copy of 3.
  for (std::size_t i = 0; i < 256; ++i) pal.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 0};
  pal.colors[20] = pal.colors[3];  // index 20 repeats index 3
  Framebuffer8 fb({4, 1}, 0);
  fb.put({0, 0}, 50);
  fb.put({1, 0}, 20);
  fb.put({2, 0}, 7);
  Canvas c(fb);
  // The rectangle is larger than the 4 by 1 buffer. At full opacity colours stay as they are, but
  // 20 becomes 3 because both have the same colour.
  dim_disabled(c, {0, 0, 100, 100}, 7, pal, 1.0);
  EXPECT_EQ(fb.at({0, 0}), 50);
  EXPECT_EQ(fb.at({1, 0}), 3);
  EXPECT_EQ(fb.at({2, 0}), 7);
  // Opacity 0 turns everything into the background's colour.
  dim_disabled(c, {0, 0, 4, 1}, 7, pal, 0.0);
  EXPECT_EQ(fb.at({0, 0}), 7);
}

}  // namespace
}  // namespace vlk::ui
