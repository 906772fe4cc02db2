/*
 * Checks how the legend of a map overlay is worded, measured, drawn and placed, and which rows the
 * overlay's icon has. overlay_legend supplies texts and colour levels, draw_overlay_legend turns
 * them into pixels and returns the box size, and place_legend_box takes such a size and looks for
 * a free spot. The size and drawing tests share one layout: a margin of 4 pixels, the title at y +
 * 4, the note at y + 14, then the bar or the items from y + 24. A change to that layout has to be
 * carried into both.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/map_overlay.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>

namespace vlk::app {
namespace {

using render::OverlayKind;
using render::Rect;

// The width is that of the widest text, bar or item, plus 4 pixels on either side. The pixel
// counts below follow from 6 per character and 3 per blank: 26 * 6 + 4 * 3 = 168, and 168 + 8 =
// 176. An item adds 22 to its text for the swatch and the gap: 99 + 22 + 8 = 129.
TEST(OverlayLegendSize, FollowsTheTextsTheBarAndTheItems) {
  const formats::BitmapFont font = ui::fixtures::font8(formats::FontVariant::small);
  const formats::Palette palette = render::fixtures::palette();
  render::Framebuffer8 fb({640, 480}, 0);
  ui::Canvas canvas(fb);
  struct Case {
    OverlayKind kind;
    Language language;
    bool picked;
    render::Size size;
  };
  const Case cases[] = {
      // "PRICE CLASS PER CELL, RELATIVE": 26 characters and 4 blanks, 168 pixels.
      {OverlayKind::land_value, Language::en, false, {176, 46}},
      // "PREISKLASSE PRO FELD, RELATIV": 26 characters and 3 blanks, 165 pixels.
      {OverlayKind::land_value, Language::de, false, {173, 46}},
      // "PASSENGERS, BLOCK" (99 pixels) + 22.
      {OverlayKind::catchment, Language::en, false, {129, 46}},
      // "STATION UNDER THE MOUSE": 20 characters and 3 blanks, 129 pixels.
      {OverlayKind::catchment, Language::en, true, {137, 56}},
      // "PILES AND SOURCES" (96 pixels) beats the bar and "FACTORY" + 22.
      {OverlayKind::material, Language::en, false, {104, 56}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The last argument asks for a dry run, so one canvas can serve the whole table. Item rows are
    // 10 pixels apart: catchment with two items is 46 high, with the third one 56.
    EXPECT_EQ(draw_overlay_legend(canvas, font, palette, {0, 0}, c.kind, c.language, c.picked, true), c.size);
  }
  // A dry run draws nothing.
  EXPECT_TRUE(std::all_of(fb.pixels().begin(), fb.pixels().end(), [](std::uint8_t p) { return p == 0; }));
}

// The number of an item is the colour level, the same one the drawing test passes to
// overlay_colour. Whole vectors are compared, so a changed order of the items fails too.
TEST(OverlayLegendContent, CatchmentListsTheFreightRadiusOnlyForAPickedStation) {
  const OverlayLegend all = overlay_legend(OverlayKind::catchment, Language::de, false);
  EXPECT_EQ(all.title, "EINZUGSGEBIET");
  EXPECT_EQ(all.note, "ALLE STATIONEN");
  // An empty low text goes with a legend that has no bar; its items then start where the bar would
  // be.
  EXPECT_TRUE(all.low.empty());
  const std::vector<std::pair<int, std::string>> all_items{{5, "FAHRGÄSTE, BLOCK"}, {6, "STATION"}};
  EXPECT_EQ(all.items, all_items);

  const OverlayLegend picked = overlay_legend(OverlayKind::catchment, Language::en, true);
  EXPECT_EQ(picked.note, "STATION UNDER THE MOUSE");
  const std::vector<std::pair<int, std::string>> picked_items{
      {3, "FREIGHT, RADIUS 18"}, {5, "PASSENGERS, BLOCK"}, {6, "STATION"}};
  EXPECT_EQ(picked.items, picked_items);

  const OverlayLegend demand = overlay_legend(OverlayKind::demand, Language::en, false);
  EXPECT_EQ(demand.title, "PASSENGER DEMAND");
  EXPECT_EQ(demand.low, "LOW");
  EXPECT_EQ(demand.high, "PEAK");
  const OverlayLegend none = overlay_legend(OverlayKind::none, Language::en, false);
  EXPECT_TRUE(none.title.empty() && none.note.empty() && none.items.empty());
}

// Samples single pixels: 187 is the frame and the text ink, 15 the ground inside the frame, and 0
// the framebuffer nobody has drawn on.
TEST(OverlayLegendDrawing, FrameBarSwatchesAndItemsInTheNearestColours) {
  const formats::BitmapFont font = ui::fixtures::font8(formats::FontVariant::small);
  const formats::Palette palette = render::fixtures::palette();
  render::Framebuffer8 fb({640, 480}, 0);
  ui::Canvas canvas(fb);
  const render::Point at{100, 50};
  const render::Size size =
      draw_overlay_legend(canvas, font, palette, at, OverlayKind::land_value, Language::en, false, false);
  ASSERT_EQ(size, (render::Size{176, 46}));
  EXPECT_EQ(fb.at({at.x, at.y}), 187);
  // The last pixel inside is (100 + 176 - 1, 50 + 46 - 1) = (275, 95). The 0 checks below look
  // just past it, at x = 276 and y = 96.
  EXPECT_EQ(fb.at({at.x + size.w - 1, at.y + size.h - 1}), 187);
  EXPECT_EQ(fb.at({at.x + 1, at.y + 1}), 15);
  EXPECT_EQ(fb.at({at.x + size.w, at.y}), 0);
  EXPECT_EQ(fb.at({at.x, at.y + size.h}), 0);
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    const std::uint8_t want = nearest_palette_entry(palette, render::overlay_colour(OverlayKind::land_value, level));
    // The five fields are 18 wide and 8 high and join without a gap, so level 5 starts at 100 + 4
    // + 72 = 176 and ends at 193. Opposite corners are sampled to pin down both the start and the
    // end of a field.
    const std::int32_t x = at.x + 4 + 18 * (level - 1);
    EXPECT_EQ(fb.at({x, at.y + 24}), want);
    EXPECT_EQ(fb.at({x + 17, at.y + 31}), want);
  }
  // Some ink of the title, the note and the bar's words.
  const auto ink_in = [&](std::int32_t y0) {
    // The search starts 4 pixels inside the box because the frame has the ink's colour 187 and
    // would otherwise count as text.
    for (std::int32_t y = y0; y < y0 + 8; ++y)
      for (std::int32_t x = at.x + 4; x < at.x + 60; ++x)
        if (fb.at({x, y}) == 187) return true;
    return false;
  };
  EXPECT_TRUE(ink_in(at.y + 4));
  EXPECT_TRUE(ink_in(at.y + 14));
  EXPECT_TRUE(ink_in(at.y + 33));

  // Without a bar the first item's swatch starts at y + 24.
  render::Framebuffer8 fb2({640, 480}, 0);
  ui::Canvas canvas2(fb2);
  draw_overlay_legend(canvas2, font, palette, at, OverlayKind::catchment, Language::en, false, false);
  const std::uint8_t five = nearest_palette_entry(palette, render::overlay_colour(OverlayKind::catchment, 5));
  const std::uint8_t six = nearest_palette_entry(palette, render::overlay_colour(OverlayKind::catchment, 6));
  EXPECT_EQ(fb2.at({at.x + 4, at.y + 24}), five);
  EXPECT_EQ(fb2.at({at.x + 21, at.y + 31}), five);
  EXPECT_EQ(fb2.at({at.x + 4, at.y + 34}), six);
}

// The first choice keeps 4 pixels to the right edge and 18 below: 300 - 100 - 4 = 196 and 420 - 50
// - 18 = 352. Next comes the spot above it, 352 - 50 - 4 = 298, and in the third case the lower
// left, 420 - 50 - 4 = 366. With no free spot the first choice is taken although it is covered. A
// box 500 high would start at -98 and is held at 0.
TEST(OverlayLegendPlace, FirstChoiceAboveItSearchAndCoveredFirstChoice) {
  const Rect view{0, 0, 300, 420};
  const render::Size size{100, 50};
  struct Case {
    const char* what;
    std::vector<Rect> blocked;
    Rect want;
  };
  const Case cases[] = {
      {"free", {}, {196, 352, 100, 50}},
      {"an edge that only touches is free", {{296, 352, 20, 20}, {196, 402, 100, 5}}, {196, 352, 100, 50}},
      {"first blocked", {{250, 380, 10, 10}}, {196, 298, 100, 50}},
      {"first and above blocked", {{150, 250, 200, 200}}, {4, 366, 100, 50}},
      {"everything blocked", {{0, 0, 300, 420}}, {196, 352, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(place_legend_box(view, 420, c.blocked, size), c.want);
  }
  // A box taller than the view stays at the top of the view, covered.
  EXPECT_EQ(place_legend_box(view, 420, {}, {100, 500}), (Rect{196, 0, 100, 500}));
}

// The names row2 and row6 count from one, so they are compared with rows[1] and rows[5].
TEST(OverlayIconTable, CurrenciesKindsAndNone) {
  struct Case {
    OverlayKind kind;
    sim::Currency currency;
    std::string_view row2;
    std::string_view row6;
  };
  const Case cases[] = {
      {OverlayKind::land_value, sim::Currency::dm, ".##..#.#", ".##..#.#"},
      {OverlayKind::land_value, sim::Currency::dm_floppy, ".##..#.#", ".##..#.#"},
      {OverlayKind::land_value, sim::Currency::usd, "...###..", "...###.."},
      {OverlayKind::land_value, sim::Currency::gbp, "...##...", "..####.."},
      {OverlayKind::population, sim::Currency::dm, ".....###", "####.###"},
      {OverlayKind::demand, sim::Currency::usd, ".#...#..", "########"},
      {OverlayKind::catchment, sim::Currency::gbp, "...###..", "...###.."},
      {OverlayKind::material, sim::Currency::dm, "........", "########"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const OverlayIcon icon = overlay_icon(c.kind, c.currency);
    EXPECT_EQ(icon.rows[0], "........");
    EXPECT_EQ(icon.rows[1], c.row2);
    EXPECT_EQ(icon.rows[5], c.row6);
    EXPECT_EQ(icon.rows[6], "aabbcdde");
  }
  EXPECT_EQ(overlay_icon(OverlayKind::catchment, sim::Currency::dm).rows[3], "..#.BC#.");
  // A value without an icon, such as none or the number 9, must give empty rows and not fail.
  for (const OverlayKind kind : {OverlayKind::none, static_cast<OverlayKind>(9)}) {
    for (const std::string_view row : overlay_icon(kind, sim::Currency::dm).rows) EXPECT_TRUE(row.empty());
  }
}

}  // namespace
}  // namespace vlk::app
