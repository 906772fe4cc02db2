/*
 * Draws windows built from small record lists on a 320 by 200 canvas and checks what comes back:
 * pixels at chosen points, the hit table and the number of records skipped. The records become a
 * window table, a renderer is built over it with the rig's fonts and perhaps a source of tile
 * pictures, and each draw call names the window, its place and the options.
 */
#include <gtest/gtest.h>

#include <limits>

#include <vlk/testing/support.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/tile_pictures.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;

// Members are initialised in the order they stand, and that order matters: fmt_fonts holds the
// addresses of members of fonts, and canvas is built over fb. A copied rig would still point at
// the fonts of the first one.
struct Rig {
  fixtures::FontSet fonts;
  FmtFonts fmt_fonts{&fonts.asc16l, &fonts.asc16s, &fonts.asc08l, &fonts.asc08s};
  Framebuffer8 fb{{320, 200}, 0};
  Canvas canvas{fb};
};

// The first x from `from` up to 100 with that index in row y, or -1.
int first_x(const Framebuffer8& fb, int y, std::uint8_t index, int from) {
  for (int x = from; x < 100; ++x) {
    if (fb.at({x, y}) == index) return x;
  }
  return -1;
}

TEST(FmtRenderer, EmptyWindowDrawsNothing) {
  Rig rig;
  const auto fmt = fixtures::FmtText().window(0, 0, 30).read();
  const FmtRenderer r(fmt, rig.fmt_fonts, nullptr);
  const auto drawn = r.draw(rig.canvas, 0, 10, 10, {});
  EXPECT_EQ(drawn.hits, (HitTable{HitEntry{}}));
  EXPECT_TRUE(std::all_of(rig.fb.pixels().begin(), rig.fb.pixels().end(), [](std::uint8_t p) { return p == 0; }));
}

TEST(FmtRenderer, FrameAndCornerDotsByWindowNumber) {
  Rig rig;
  const auto fmt = fixtures::FmtText().pad_to(71, 60, 40).read();
  const FmtRenderer r(fmt, rig.fmt_fonts, nullptr);
  struct Case {
    std::size_t number;
    std::int32_t stage;
    bool top_right, bottom;
  };
  // Number 7 has no bottom dots and number 8 has them, stage 1 takes away the top right dot, and
  // number 70, the last one that pad_to(71) makes, shows only the top left dot.
  for (const Case& c : {Case{7, 3, true, false}, Case{8, 3, true, true}, Case{8, 1, false, true}, Case{70, 3, false, false}}) {
    rig.fb.fill(0);
    FmtDrawOptions o;
    o.satellite_stage = c.stage;
    const auto drawn = r.draw(rig.canvas, c.number, 10, 20, o);
    EXPECT_EQ(drawn.rect, (render::Rect{10, 20, 60, 40}));
    EXPECT_EQ(rig.fb.at({10, 20}), kFrameColour);
    EXPECT_EQ(rig.fb.at({69, 59}), kFrameColour);
    EXPECT_EQ(rig.fb.at({11, 21}), kDotColour);
    EXPECT_EQ(rig.fb.at({30, 30}), kFillColour);
    // The dots lie one pixel inside the frame: 10 + 60 - 2 = 68 on the right, 20 + 40 - 2 = 58 at
    // the bottom. Comparing with a bool checks absent dots as well as present ones.
    EXPECT_EQ(rig.fb.at({68, 21}) == kDotColour, c.top_right) << c.number;
    EXPECT_EQ(rig.fb.at({11, 58}) == kDotColour, c.bottom) << c.number;
    EXPECT_EQ(rig.fb.at({68, 58}) == kDotColour, c.bottom) << c.number;
  }
}

TEST(FmtRenderer, CaptionsCentredOrLeftAlignedAndTooWideHidden) {
  Rig rig;
  const auto fmt = fixtures::FmtText()
                       .window(0, 200, 100)
                       .record('B', {20, 10, 40, 20}, "OK")
                       .record('B', {20, 40, 40, 20}, "TOOLONGTEXT")
                       .record('b', {20, 70, 40, 20}, "TOOLONGTEXT")
                       .read();
  const FmtRenderer r(fmt, rig.fmt_fonts, nullptr);
  // Both results fit (width - 8 * letters - 1) / 2 - 1: two letters give (40 - 17) / 2 - 1 = 10.
  // Eleven letters make the difference -49, which wraps to 16 bits before it is halved.
  EXPECT_EQ(FmtRenderer::centred_text_offset(40, 2), 10);
  EXPECT_EQ(FmtRenderer::centred_text_offset(40, 11), 32742);  // (65536 - 49) / 2 - 1
  (void)r.draw(rig.canvas, 0, 0, 0, {});
  EXPECT_EQ(first_x(rig.fb, 13, kTextColour, 21), 31);  // rx + 11
  // The wrapped offset puts the caption far to the right of the canvas, so a centred text too wide
  // for its button is not seen at all.
  EXPECT_EQ(first_x(rig.fb, 43, kTextColour, 20), -1);
  EXPECT_EQ(first_x(rig.fb, 73, kTextColour, 20), 21);  // rx + 1
  EXPECT_EQ(rig.fb.at({20, 10}), kButtonColour);
}

TEST(FmtRenderer, HitIdsCountButtonsAndHitBoxesFromBase) {
  Rig rig;
  const auto fmt = fixtures::FmtText()
                       .window(0, 200, 100)
                       .record('A', {10, 10, 30, 10}, "A")
                       .record('D', {10, 25, 30, 10}, "T")
                       .record('C', {50, 10, 30, 10}, "C")
                       .record('M', {5, 60, 20, 8})
                       .record('c', {50, 30, 30, 10}, "c")
                       .read();
  const FmtRenderer r(fmt, rig.fmt_fonts, nullptr);
  FmtDrawOptions o;
  o.hit_base = 5;
  const auto drawn = r.draw(rig.canvas, 0, 100, 50, o);
  ASSERT_EQ(drawn.hits.size(), 5u);
  // Ids are 1000 + hit_base + a running count, here 1005 to 1008, and the title 'D' uses up no
  // number. The box is relative to the window with inclusive corners, so x 10 and width 30 end at
  // 39.
  EXPECT_EQ(drawn.hits[0], make_box(2, 1005, 10, 10, 39, 19, kHoverSwap));
  EXPECT_EQ(drawn.hits[1].id, 1006);
  EXPECT_EQ(drawn.hits[2], make_box(2, 1007, 5, 60, 24, 67, 0));
  EXPECT_EQ(drawn.hits[3].id, 1008);
  EXPECT_EQ(drawn.hits[4].kind, 0);
  o.hit_origin = render::Point{0, 0};
  // With an origin given, boxes are measured from it: window x 100 plus record x 10 is 110, not
  // the window relative 10.
  EXPECT_EQ(r.draw(rig.canvas, 0, 100, 50, o).hits[0].x1, 110);
  // A button off the clip still gets its entry, a title none.
  o.hit_origin.reset();
  EXPECT_EQ(r.draw(rig.canvas, 0, 400, 50, o).hits.size(), 5u);
}

TEST(FmtRenderer, CornerBoxColourAndModeAndTextsClipped) {
  Rig rig;
  const auto fmt = fixtures::FmtText()
                       .window(0, 100, 60)
                       .record('L', {10, 10, 20, 20, 20, 7})
                       .record('L', {30, 10, 40, 10, 4, 0})
                       .record('P', {0, 0, 5})
                       .read();
  const FmtRenderer r(fmt, rig.fmt_fonts, nullptr);
  const auto drawn = r.draw(rig.canvas, 0, 0, 0, {});
  EXPECT_EQ(rig.fb.at({15, 15}), 20);  // mode limited to box
  // The number 20 above is used as the colour itself, whereas 4 is translated to 144.
  EXPECT_EQ(rig.fb.at({35, 10}), 144);  // colour code 4
  EXPECT_EQ(drawn.skipped_records, 1u);
  // Bar windows: clip to the bar; a "0" text wholly left of it is skipped, a "3" text is handed on.
  const auto bar = fixtures::FmtText()
                       .pad_to(70)
                       .window(70, 300, 40)
                       .record('0', {0, 0}, "AB")
                       .record('3', {0, 20}, "ABCD")
                       .read();
  const FmtRenderer rb(bar, rig.fmt_fonts, nullptr);
  rig.fb.fill(0);
  FmtDrawOptions o;
  // Clip corners are inclusive. Two letters of 8 pixels from x 0 end at 15, one short of the left
  // edge at 16, which is why "AB" does not show.
  o.bar_clip = ClipRect{16, 0, 300, 199};
  (void)rb.draw(rig.canvas, 70, 0, 0, o);
  EXPECT_EQ(first_x(rig.fb, 2, kTextColour, 0), -1);
  EXPECT_EQ(first_x(rig.fb, 20, kTextColour, 0), 16);  // "A" and "B" cut by the clip, "C" shows
  EXPECT_EQ(rig.canvas.clip(), (ClipRect{0, 0, 319, 199}));  // reset afterwards
}

TEST(FmtRenderer, StripsGoToTilePicturesOrAreSkipped) {
  Rig rig;
  const auto fmt = fixtures::FmtText()
                       .window(0, 200, 100)
                       .record('I', {10, 10, 40, 40, 300, 0, 0})
                       .record('J', {60, 10, 40, 40, 545, 0, 0, 750, 999})
                       .record('I', {10, 60, 40, 20, 300, 0})
                       .read();
  fixtures::SpriteRecorder rec;
  TilePictures pictures(rec.drawer());
  const FmtRenderer r(fmt, rig.fmt_fonts, &pictures);
  const auto drawn = r.draw(rig.canvas, 0, 0, 0, {});
  // The last 'I' record has six numbers where the first has seven; it is not drawn but still gets
  // its hit entry.
  EXPECT_EQ(drawn.skipped_records, 1u);
  EXPECT_EQ(drawn.hits.size(), 3u);  // two "I" records and the end
  EXPECT_EQ(drawn.hits[0].flags, 0);
  const auto ids = rec.ids();
  EXPECT_EQ(ids.front(), 300);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 999), ids.end());  // beyond the sprites: the drawer decides
  EXPECT_EQ(pictures.cached(), 2u);
  const FmtRenderer none(fmt, rig.fmt_fonts, nullptr);
  // Without a picture source no strip can be drawn, so all three records count as skipped.
  EXPECT_EQ(none.draw(rig.canvas, 0, 0, 0, {}).skipped_records, 3u);
}

TEST(FmtRenderer, ExtremeRecordNumbersStayInsideAndDoNotOverflow) {
  Rig rig;
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  formats::FmtWindow w;
  w.width = std::numeric_limits<std::uint32_t>::max();
  w.height = std::numeric_limits<std::uint32_t>::max();
  for (const char type : {'B', 'C', 'D', 'I', 'M', 'L', '0', '6'}) {
    formats::FmtRecord rec;
    rec.type = type;
    rec.kind = formats::fmt_kind_of(type);
    rec.numbers = {kMax, kMin, kMax, kMax, kMin, kMax, kMax, kMax};
    rec.text = "XY";
    w.records.push_back(rec);
  }
  const formats::T6Fmt fmt({w});
  fixtures::SpriteRecorder recorder;
  TilePictures pictures(recorder.drawer());
  const FmtRenderer r(fmt, rig.fmt_fonts, &pictures);
  FmtDrawOptions o;
  o.hit_base = kMax;
  const auto drawn = r.draw(rig.canvas, 0, kMax, kMin, o);
  // B, C, I and M get entries, saturated rather than wrapped.
  ASSERT_EQ(drawn.hits.size(), 5u);
  // The id and the right edge would pass the largest int and stop at kMax. The bottom edge fits
  // and is exact: kMin + kMax - 1 = -2.
  EXPECT_EQ(drawn.hits[0], make_box(2, kMax, kMax, kMin, kMax, -2, kHoverSwap));
  EXPECT_EQ(drawn.hits.back().kind, 0);
  // Drawn near the screen, the records cover it without writing past the frame buffer.
  (void)r.draw(rig.canvas, 0, -5, -5, o);
  EXPECT_EQ(rig.fb.at({0, 0}), kFillColour);
}

}  // namespace
}  // namespace vlk::ui
