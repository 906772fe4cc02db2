/*
 * Checks the generated graphics, palette and view tables that make_preview_set() returns, from
 * which a map can be drawn. The first tests look at the parts on their own: repeatable output,
 * sizes, mask shapes, colours and table values. The last one gives the graphics and tables to a
 * MapRenderer and looks at the palette indices it draws, so it fails if the parts do not work
 * together.
 */
#include <vlk/editor_ui/preview_set.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include <vlk/editor_ui/view.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/world/sprite_resolver.hpp>

#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

TEST(PreviewSet, SameOnEveryCall) {
  const PreviewSet a = make_preview_set();
  const PreviewSet b = make_preview_set();
  EXPECT_EQ(a.tables, b.tables);
  EXPECT_EQ(a.palette, b.palette);
  // The loop below indexes both lists, so unequal sizes must stop the test.
  ASSERT_EQ(a.graphics.sprites.size(), b.graphics.sprites.size());
  for (std::size_t i = 0; i < a.graphics.sprites.size(); ++i) {
    EXPECT_EQ(a.graphics.sprites[i].image, b.graphics.sprites[i].image) << i;
    EXPECT_EQ(a.graphics.sprites[i].y_offset, b.graphics.sprites[i].y_offset) << i;
  }
  EXPECT_EQ(a.graphics.masks, b.graphics.masks);
  EXPECT_EQ(a.graphics.masks16, b.graphics.masks16);
  EXPECT_EQ(a.graphics.tv, b.graphics.tv);
  EXPECT_EQ(a.graphics.wide, b.graphics.wide);
}

TEST(PreviewSet, GraphicsHaveTheSizesOfRealGraphics) {
  const PreviewSet s = make_preview_set();
  // sprites, tv and wide have 512 entries. 18432 bytes are 18 masks of 32 x 32, and 4608 bytes are
  // the same 18 at 16 x 16.
  EXPECT_EQ(s.graphics.sprites.size(), 512u);
  EXPECT_EQ(s.graphics.masks.size(), 18432u);
  EXPECT_EQ(s.graphics.tv.size(), 512u);
  EXPECT_EQ(s.graphics.masks16.size(), 4608u);
  EXPECT_EQ(s.graphics.wide.size(), 512u);
  for (const auto& sprite : s.graphics.sprites) {
    EXPECT_EQ(sprite.image.width, 32u);
    EXPECT_EQ(sprite.image.height, 0u);
    EXPECT_TRUE(sprite.image.pixels.empty());
  }
  EXPECT_TRUE(std::all_of(s.graphics.tv.begin(), s.graphics.tv.end(), [](std::uint8_t v) { return v == world::kNoMirror; }));
  EXPECT_TRUE(std::all_of(s.graphics.wide.begin(), s.graphics.wide.end(), [](std::uint8_t v) { return v == 1; }));
}

// Every mask of side `side` holds, in rows 0 .. side / 4 - 1, a centred run growing by four per
// row with 2 at its ends and 1 between; every other byte is 0.
void expect_diamond_masks(const std::vector<std::uint8_t>& bytes, std::size_t side) {
  // Without whole masks the division below would drop the remaining bytes unchecked.
  ASSERT_EQ(bytes.size() % (side * side), 0u);
  for (std::size_t m = 0; m < bytes.size() / (side * side); ++m) {
    for (std::size_t y = 0; y < side; ++y) {
      for (std::size_t x = 0; x < side; ++x) {
        std::uint8_t want = 0;
        if (y < side / 4) {
          // For side 32, row 0 runs from 14 to 17 and row 7 from 0 to 31. Rows from side / 4 on
          // skip this block, where the unsigned subtraction would wrap below zero.
          const std::size_t first = side / 2 - 2 - 2 * y;
          const std::size_t last = side / 2 + 1 + 2 * y;
          if (x == first || x == last) want = 2;
          else if (x > first && x < last) want = 1;
        }
        ASSERT_EQ(bytes[m * side * side + y * side + x], want) << "mask " << m << " (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(PreviewSet, MasksAreCentredRuns) {
  const PreviewSet s = make_preview_set();
  expect_diamond_masks(s.graphics.masks, 32);
  expect_diamond_masks(s.graphics.masks16, 16);
  // Row 0 is four bytes wide, row 7 the full row.
  EXPECT_EQ(s.graphics.masks[14], 2);
  // The byte just left of the run in row 0, which starts at 14.
  EXPECT_EQ(s.graphics.masks[13], 0);
  EXPECT_EQ(s.graphics.masks[7 * 32], 2);
  EXPECT_EQ(s.graphics.masks[7 * 32 + 31], 2);
  EXPECT_EQ(s.graphics.masks[8 * 32 + 16], 0);
}

TEST(PreviewSet, PaletteEntries) {
  const PreviewSet s = make_preview_set();
  struct Case {
    std::size_t index;
    formats::Rgb rgb;
  };
  // 128 to 144 is a green ramp of 17 colours, and 145 starts it again; 195 ends a ramp, as (195 -
  // 128) % 17 is 16. Several other entries, such as 127 and 200, are greys equal to their index.
  const Case cases[] = {
      {0, {0, 0, 0}},        {1, {1, 1, 1}},         {30, {70, 120, 60}},   {31, {96, 150, 80}},
      {103, {130, 95, 60}},  {107, {100, 70, 45}},   {119, {60, 90, 55}},   {120, {80, 80, 80}},
      {127, {127, 127, 127}}, {128, {30, 60, 20}},   {144, {78, 156, 52}},  {145, {30, 60, 20}},
      {195, {78, 156, 52}},  {196, {196, 196, 196}}, {200, {200, 200, 200}}, {255, {255, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(s.palette.colors[c.index], c.rgb) << c.index;
}

TEST(PreviewSet, TablesShadeGroundOnly) {
  const PreviewSet s = make_preview_set();
  const world::ViewTables& v = s.tables.view;
  EXPECT_EQ(s.tables.layout_id, "de-cd");
  EXPECT_TRUE(std::all_of(v.slope_shape.begin(), v.slope_shape.end(), [](auto e) { return e == 4; }));
  EXPECT_TRUE(std::all_of(v.shape_height.begin(), v.shape_height.end(), [](auto e) { return e == 8; }));
  EXPECT_EQ(v.wall_left, (std::array<std::int16_t, 5>{24, 20, 16, 12, 8}));
  EXPECT_EQ(v.wall_right, v.wall_left);
  EXPECT_EQ(v.wall_bottom, (std::array<std::int16_t, 5>{32, 28, 24, 20, 16}));
  // Entries 0 and 67 map to 128 and 195, the two ends of the green ramps in the palette.
  EXPECT_EQ(v.slope_colours[0], 128);
  EXPECT_EQ(v.slope_colours[67], 195);
  EXPECT_EQ(v.slope_colour_index[0], 6);   // |0 - 40| % 17
  EXPECT_EQ(v.slope_colour_index[40], 0);
  EXPECT_EQ(v.slope_colour_index[80], 6);
  EXPECT_EQ(v.slope_colour_index[57], 0);  // 17 % 17
  EXPECT_EQ(v.season_shift, 4);
  for (std::size_t i = 0; i < v.rotate_remap.size(); ++i) EXPECT_EQ(v.rotate_remap[i], i);
  // Nothing else: no variant modes, pieces or towers.
  world::GameTables others = s.tables;
  // With view reset, the copy must equal default tables, so a value set anywhere else is noticed.
  others.view = world::ViewTables{};
  EXPECT_EQ(others, world::GameTables{});
  EXPECT_EQ(v.terrain_ids, (world::ViewTables{}.terrain_ids));
}

TEST(PreviewSet, MapRendererDrawsABlankMapInGroundColours) {
  const PreviewSet s = make_preview_set();
  render::MapRenderer renderer(s.graphics, s.tables);
  const auto doc = testkit::blank_document("PREVIEW");
  MapView view;
  view.set_area({0, 0, 640, 480});
  view.centre_on({64, 64});
  // Starts at 0, so pixels that nothing draws on stay black.
  render::Framebuffer8 fb({640, 480}, 0);
  draw_map_picture(renderer, fb, map_data(*doc), view.viewport(), render::MapViewState{});
  std::set<std::uint8_t> used(fb.pixels().begin(), fb.pixels().end());
  // The blank map is flat ground: only the two ground greens and the black outside the map.
  EXPECT_TRUE(used.count(30) == 1 || used.count(31) == 1) << used.size();
  // The cast prints the index as a number, not as a character.
  for (std::uint8_t i : used) EXPECT_TRUE(i == 0 || i == 30 || i == 31) << int(i);
}

}  // namespace
}  // namespace vlk::editor_ui
