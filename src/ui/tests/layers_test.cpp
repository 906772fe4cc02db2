/*
 * Tests LayerPlane, which gives each distinct picture placement a tag and tracks changed cells in
 * a dirty rectangle, and BackgroundStack, which saves canvas rectangles in slots and paints them
 * back. Calling take_dirty() first empties the rectangle, so a later check sees only newer
 * changes. The order tests paint a new value before each save, so the value that returns shows
 * which slot was used.
 */
#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/layers.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;

TEST(LayerPlane, StartsOverAfter4096PlacementsWithNewGeneration) {
  const auto img = fixtures::pattern_image(1, 1);
  LayerPlane plane;
  plane.reset({8, 8});
  const auto gen = plane.generation();
  // Tags start at 2, so 4096 placements reach 4097. x changes each time because an equal placement
  // would get its old tag back.
  for (int i = 0; i < 4096; ++i) EXPECT_EQ(plane.tag_for({&img, {i, 0}, {}, {}, {}}), 2 + i);
  plane.set({3, 3}, 77);
  (void)plane.take_dirty();
  // A reader holding tag 4097 for placement (4095, 0) sees the generation change.
  const std::uint16_t held = 4097;
  ASSERT_EQ(plane.placement(held)->at.x, 4095);
  // x -1 has not been used yet, so this is the 4097th different placement; it forces the restart
  // and gets the first tag again.
  EXPECT_EQ(plane.tag_for({&img, {-1, 0}, {}, {}, {}}), 2);
  EXPECT_EQ(plane.generation(), gen + 1);
  EXPECT_EQ(plane.tag_at({3, 3}), 0);
  EXPECT_EQ(plane.placement_count(), 1u);
  EXPECT_FALSE(plane.placement(held));
  // The restart alone makes the whole plane dirty; no cell was set after the last take_dirty().
  EXPECT_EQ(plane.take_dirty(), (render::Rect{0, 0, 8, 8}));
}

TEST(LayerPlane, EqualPlacementKeepsItsTag) {
  const auto img = fixtures::pattern_image(2, 2);
  const auto other = fixtures::pattern_image(2, 2);
  LayerPlane plane;
  plane.reset({4, 4});
  EXPECT_EQ(plane.tag_for({&img, {1, 1}, {}, {}, {}}), 2);
  EXPECT_EQ(plane.tag_for({&img, {1, 1}, {}, {}, {}}), 2);
  EXPECT_EQ(plane.tag_for({&other, {1, 1}, {}, {}, {}}), 3);  // identity, not content
  EXPECT_EQ(plane.placement_count(), 2u);
  EXPECT_FALSE(plane.placement(0));
  EXPECT_FALSE(plane.placement(1));
}

TEST(LayerPlane, SetSameTagLeavesDirtyAlone) {
  LayerPlane plane;
  plane.reset({4, 4});
  (void)plane.take_dirty();
  plane.set({1, 1}, 0);
  EXPECT_TRUE(plane.dirty().empty());
  plane.set({1, 1}, 5);
  plane.set({2, 3}, 5);
  plane.set({9, 9}, 5);
  // (9, 9) is outside the plane and adds nothing; (1, 1) and (2, 3) span columns 1 to 2 and rows 1
  // to 3.
  EXPECT_EQ(plane.take_dirty(), (render::Rect{1, 1, 2, 3}));
  plane.fill({-2, 0, 4, 2}, 5);
  EXPECT_EQ(plane.take_dirty(), (render::Rect{0, 0, 2, 2}));
  plane.fill({0, 0, 2, 2}, 5);
  EXPECT_TRUE(plane.take_dirty().empty());
}

TEST(LayerPlane, SourcePixelFollowsStretchBand) {
  EXPECT_EQ(extension_source(3, 10, 0, 5, 2), 3);
  // Length 10 plus 4 extra gives positions 0 to 13. Position 5 is the first extra one and reads
  // source 2; 9 lies past them and reads 9 - 4 = 5; 14 is outside.
  EXPECT_EQ(extension_source(5, 10, 4, 5, 2), 2);
  EXPECT_EQ(extension_source(9, 10, 4, 5, 2), 5);
  EXPECT_EQ(extension_source(14, 10, 4, 5, 2), -1);
  EXPECT_EQ(extension_source(-1, 10, 0, 5, 2), -1);
  const auto img = fixtures::pattern_image(10, 10);
  LayerPlane plane;
  plane.reset({40, 40});
  const auto tag = plane.tag_for({&img, {10, 10}, {0, 4}, {0, 5}, {0, 2}});
  // Relative to the placement at (10, 10) this is row 6, an extra row that reads row 2. The next
  // check is row 10, which reads 10 - 4 = 6.
  EXPECT_EQ(plane.source_pixel(tag, {13, 16}), (render::Point{3, 2}));
  EXPECT_EQ(plane.source_pixel(tag, {13, 20}), (render::Point{3, 6}));
  EXPECT_FALSE(plane.source_pixel(tag, {9, 10}));
  EXPECT_FALSE(plane.source_pixel(1, {13, 16}));
}

TEST(BackgroundStack, RestoreAllPaintsInReverseOrder) {
  Framebuffer8 fb({10, 4}, 0);
  Canvas c(fb);
  BackgroundStack stack;
  // Each save overlaps the next at column 3; what comes back there shows the order.
  fb.put({3, 0}, 1);
  ASSERT_TRUE(stack.save(c, 100, 0, 0, 4, 1));  // A holds 1
  fb.put({3, 0}, 2);
  ASSERT_TRUE(stack.save(c, 200, 3, 0, 4, 1));  // B holds 2
  fb.put({3, 0}, 3);
  ASSERT_TRUE(stack.save(c, 300, 2, 0, 4, 1));  // C holds 3
  fb.put({3, 0}, 9);
  // At column 3, C paints 3, then B 2, then A 1; the opposite order would leave 3.
  stack.restore_all(c);
  EXPECT_EQ(fb.at({3, 0}), 1);  // A painted last
  EXPECT_EQ(stack.used(), 0u);
}

TEST(BackgroundStack, SaveOffLeftEdgeRestoresOnlyOnScreenColumns) {
  Framebuffer8 fb({8, 4}, 5);
  LayerPlane plane;
  plane.reset({8, 4});
  plane.fill({0, 0, 8, 4}, 6);
  Canvas c(fb);
  c.set_layers(&plane);
  BackgroundStack stack;
  ASSERT_TRUE(stack.save(c, 1, -3, 1, 5, 2));
  const auto* slot = stack.find(1);
  ASSERT_NE(slot, nullptr);
  // The off-screen columns -3 to -1 are stored as 0, which keeps each saved row five wide.
  EXPECT_EQ(slot->pixels, (std::vector<std::uint8_t>{0, 0, 0, 5, 5, 0, 0, 0, 5, 5}));
  EXPECT_EQ(slot->tags, (std::vector<std::uint16_t>{0, 0, 0, 6, 6, 0, 0, 0, 6, 6}));
  c.box(0, 0, 7, 3, 9);
  plane.fill({0, 0, 8, 4}, 7);
  (void)plane.take_dirty();
  ASSERT_TRUE(stack.restore(c, 1, -3, 1));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool back = x < 2 && (y == 1 || y == 2);
      EXPECT_EQ(fb.at({x, y}), back ? 5 : 9) << x << "," << y;
      EXPECT_EQ(plane.tag_at({x, y}), back ? 6 : 7) << x << "," << y;
    }
  }
  // The reported rectangle is the full saved one, not cut to the screen.
  EXPECT_EQ(plane.take_dirty(), (render::Rect{-3, 1, 5, 2}));
  EXPECT_EQ(stack.used(), 0u);
}

TEST(BackgroundStack, SameIdRestoresLowerSlotFirst) {
  Framebuffer8 fb({4, 1}, 1);
  Canvas c(fb);
  BackgroundStack stack;
  ASSERT_TRUE(stack.save(c, 7, 0, 0, 1, 1));
  fb.put({0, 0}, 2);
  ASSERT_TRUE(stack.save(c, 7, 0, 0, 1, 1));
  fb.put({0, 0}, 3);
  // Both slots have id 7, and the older save, holding 1, comes back first.
  ASSERT_TRUE(stack.restore(c, 7, 0, 0));
  EXPECT_EQ(fb.at({0, 0}), 1);
  ASSERT_TRUE(stack.restore(c, 7, 0, 0));
  EXPECT_EQ(fb.at({0, 0}), 2);
}

TEST(BackgroundStack, FullStackEmptyRectAndMissingIdFail) {
  Framebuffer8 fb({4, 4}, 1);
  Canvas c(fb);
  BackgroundStack stack;
  testing::LogCapture log;
  // An empty rectangle fails without using a slot, as the twenty saves after it still succeed.
  EXPECT_FALSE(stack.save(c, 1, 0, 0, 0, 3));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(stack.save(c, i, 0, 0, 2, 2));
  EXPECT_FALSE(stack.save(c, 99, 1, 2, 2, 2));
  EXPECT_EQ(log.count("background save failed: id=99 rect=1,2 2x2 slots_used=20"), 1u);
  EXPECT_FALSE(stack.restore(c, 55, 3, 4));
  EXPECT_EQ(log.count("background restore: no slot with id=55 (position 3,4)"), 1u);
  EXPECT_TRUE(stack.discard(3));
  EXPECT_FALSE(stack.has(3));
  EXPECT_EQ(stack.used(), 19u);
}

TEST(BackgroundStack, FootprintSinceSequence) {
  Framebuffer8 fb({20, 20}, 1);
  Canvas c(fb);
  BackgroundStack stack;
  ASSERT_TRUE(stack.save(c, 1, 0, 0, 2, 2));
  const auto mark = stack.next_sequence();
  ASSERT_TRUE(stack.save(c, 2, 5, 5, 2, 2));
  ASSERT_TRUE(stack.save(c, 3, 10, 8, 3, 3));
  // The mark is the number the save of id 2 receives, so id 1 is left out. The union runs from (5,
  // 5) to (13, 11), hence 8 x 6.
  EXPECT_EQ(stack.footprint_since(mark), (render::Rect{5, 5, 8, 6}));
  EXPECT_EQ(stack.footprint_since(stack.next_sequence()), (render::Rect{}));
}

}  // namespace
}  // namespace vlk::ui
