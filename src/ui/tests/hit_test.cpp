/*
 * Looks points up in hit tables and draws hover highlights on a 6 by 6 buffer, then checks the id
 * and box found or the pixels left behind. Lookups walk a list of tables in order, each up to its
 * end entry, and an origin can carry over from one table to the next. Highlight styles are applied
 * and undone, after which the pixels must match those from before.
 */
#include <gtest/gtest.h>

#include <array>

#include <vlk/ui/canvas.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;
using render::Point;

std::optional<HitResult> hit(const std::vector<const HitTable*>& tables, Point p, Point offset = {}) {
  return hit_test(tables, p, offset);
}

TEST(HitTest, GridReportsKindPlusCellAndGapsMiss) {
  HitEntry grid;
  grid.kind = 10;
  grid.columns = 3;
  grid.rows = 2;
  grid.cell_w = grid.cell_h = 10;
  grid.gap_x = grid.gap_y = 2;
  // The added 1000 makes the position absolute: the offset of 500, 500 below does not move the
  // grid. Cells repeat every 12 pixels, so 63 - 50 = 13 is column 1 and 75 - 60 = 15 is row 1,
  // whose corner is 62, 72.
  grid.x0 = 1000 + 50;
  grid.y0 = 1000 + 60;
  grid.flags = 0x2000;
  const HitTable t{grid, HitEntry{}};
  const auto r = hit({&t}, {63, 75}, {500, 500});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, 10 + 250);
  EXPECT_EQ(r->rect, (render::Rect{62, 72, 10, 10}));
  // 60 - 50 = 10 falls in the gap, as a cell spans 0 to 9.
  EXPECT_FALSE(hit({&t}, {60, 60}));
  EXPECT_FALSE(hit({&t}, {50 + 36, 60}));  // past the third column
  // A relative grid follows origin and offset.
  HitTable rel = t;
  rel[0].x0 = 5;
  rel[0].y0 = 6;
  EXPECT_EQ(hit({&rel}, {105 + 13, 206 + 15}, {100, 200})->id, 260);
}

TEST(HitTest, BoxEdgesAndTableEnd) {
  const HitTable t{make_box(1, 42, 10, 10, 20, 15, 0), HitEntry{}, make_box(1, 43, 0, 0, 100, 100, 0)};
  EXPECT_EQ(hit({&t}, {20, 15})->id, 42);
  EXPECT_FALSE(hit({&t}, {21, 15}));
  EXPECT_FALSE(hit({&t}, {20, 16}));
  EXPECT_FALSE(hit({&t}, {50, 50}));  // after the end entry
  const HitTable empty{HitEntry{}, make_box(1, 1, 0, 0, 9, 9, 0)};
  EXPECT_FALSE(hit({&empty}, {1, 1}));
  // Entries of kind -1 and 3 and a null table are passed over without ending the search.
  HitTable disabled{make_box(-1, 5, 0, 0, 9, 9, 0), make_box(3, 6, 0, 0, 9, 9, 0), make_box(1, 7, 0, 0, 9, 9, 0)};
  EXPECT_EQ(hit({nullptr, &disabled}, {1, 1})->id, 7);
}

TEST(HitTest, OriginMarkerCarriesIntoNextTableAndKind2AddsOffset) {
  const HitTable first{make_origin(100, 50), HitEntry{}};
  const HitTable second{make_box(1, 7, 0, 0, 9, 9, 0), make_box(2, 8, 20, 0, 29, 9, 0), HitEntry{}};
  EXPECT_EQ(hit({&first, &second}, {105, 55})->id, 7);
  EXPECT_FALSE(hit({&second}, {105, 55}));
  // Kind 2 adds the offset to the origin: 128 - 100 - 3 = 25 lies in 20 to 29.
  EXPECT_EQ(hit({&first, &second}, {100 + 3 + 25, 50 + 4 + 5}, {3, 4})->id, 8);
}

TEST(HoverHighlight, StylesAndTheirUndo) {
  Framebuffer8 fb({6, 6}, 11);
  fb.put({1, 1}, 40);
  Canvas c(fb);
  const auto before = std::vector<std::uint8_t>(fb.pixels().begin(), fb.pixels().end());
  // Swap: 11 becomes 183, other pixels untouched both ways.
  apply_hover(c, {0, 0, 3, 3}, 0x2000, false, {});
  EXPECT_EQ(fb.at({0, 0}), 183);
  EXPECT_EQ(fb.at({1, 1}), 40);
  EXPECT_EQ(fb.at({3, 3}), 11);
  apply_hover(c, {0, 0, 3, 3}, 0x2000, true, {});
  EXPECT_TRUE(std::equal(before.begin(), before.end(), fb.pixels().begin()));
  // XOR outline: the inside stays.
  apply_hover(c, {0, 0, 3, 3}, 0x1000 | 0x0F, false, {});
  EXPECT_EQ(fb.at({0, 0}), 11 ^ 0x0F);
  EXPECT_EQ(fb.at({1, 1}), 40);
  EXPECT_EQ(fb.at({2, 2}), 11 ^ 0x0F);
  apply_hover(c, {0, 0, 3, 3}, 0x1000 | 0x0F, true, {});
  // Invert, with a kept area.
  const std::array<render::Rect, 1> keep{render::Rect{0, 0, 1, 1}};
  apply_hover(c, {-2, -2, 4, 4}, 0x0001, false, keep);
  EXPECT_EQ(fb.at({0, 0}), 11);
  EXPECT_EQ(fb.at({1, 1}), static_cast<std::uint8_t>(~40));
  // Inverting is its own undo, so the kept area must be the same both times; without it the undo
  // would flip pixel 0, 0, which was never inverted.
  apply_hover(c, {-2, -2, 4, 4}, 0x0001, true, keep);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), fb.pixels().begin()));
}

TEST(HoverHighlight, UpdateDrawsOnceAndFlagsZeroClears) {
  Framebuffer8 fb({6, 6}, 11);
  Canvas c(fb);
  HoverHighlight h;
  const HitResult r{5, 0x0001, {0, 0, 2, 2}};
  h.update(c, r, true);
  h.update(c, r, true);  // a second draw would invert it back
  EXPECT_EQ(fb.at({0, 0}), static_cast<std::uint8_t>(~11));
  EXPECT_TRUE(h.active());
  h.update(c, HitResult{5, 0, {0, 0, 2, 2}}, true);
  EXPECT_FALSE(h.active());
  EXPECT_EQ(fb.at({0, 0}), 11);
  h.update(c, r, true);
  // Suspend takes the highlight off the canvas but remembers it, so resume needs no hit result.
  EXPECT_TRUE(h.suspend(c));
  EXPECT_EQ(fb.at({0, 0}), 11);
  h.resume(c, true);
  EXPECT_EQ(fb.at({0, 0}), static_cast<std::uint8_t>(~11));
  h.update(c, r, false);  // a hidden cursor shows no highlight
  EXPECT_EQ(fb.at({0, 0}), 11);
}

}  // namespace
}  // namespace vlk::ui
