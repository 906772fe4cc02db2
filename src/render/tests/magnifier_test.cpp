/*
 * Holds the magnifier's coordinate arithmetic, its enlarging blit and the choice of palette file
 * and bank to hand-worked values. The blit cases start from a canvas filled with 99, a value the
 * source image does not contain, so untouched pixels differ from copied ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include <vlk/render/magnifier.hpp>

namespace vlk::render {
namespace {

// Source sizes round up, so 641 / 2 gives 321. Scale 5 acts as 3, scale 0 as 1, and a negative
// width gives 0. Mapping to the source rounds down: canvas x 31 under a view at 32 is -1, not 0.
TEST(Magnifier, SizesAndPointMapping) {
  EXPECT_EQ((Magnifier{{0, 0, 641, 480}, 2}).source_size(), (Size{321, 240}));
  EXPECT_EQ((Magnifier{{0, 0, 641, 480}, 5}).source_size(), (Size{214, 160}));
  EXPECT_EQ((Magnifier{{0, 0, 641, 480}, 0}).source_size(), (Size{641, 480}));
  EXPECT_EQ((Magnifier{{0, 0, -4, 7}, 2}).source_size(), (Size{0, 4}));
  const Magnifier m{{32, 16, 400, 300}, 2};
  EXPECT_EQ(m.to_source({31, 16}), (Point{-1, 0}));
  EXPECT_EQ(m.to_source({35, 19}), (Point{1, 1}));
  EXPECT_EQ(m.to_canvas(Point{1, 1}), (Point{34, 18}));
  EXPECT_EQ(m.to_canvas(Rect{1, 2, 3, 4}), (Rect{34, 20, 6, 8}));
  EXPECT_EQ((Magnifier{{0, 0, 10, 10}, 9}).scale(), 3);
}

TEST(Magnifier, BlitEnlargesAndClips) {
  Framebuffer8 src({4, 3}, 0);
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) src.put({x, y}, static_cast<std::uint8_t>(10 * y + x + 1));
  }
  Framebuffer8 dst({20, 12}, 99);
  // At scale 3 the 4 x 3 source covers canvas x 2..13 and y 1..9, and the rest of the larger view
  // stays 99.
  blit_magnified(src, dst, {{2, 1, 100, 100}, 3});
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 0; x < 20; ++x) {
      const bool inside = x >= 2 && x < 14 && y >= 1 && y < 10;
      const auto want = static_cast<std::uint8_t>(inside ? 10 * ((y - 1) / 3) + (x - 2) / 3 + 1 : 99);
      ASSERT_EQ(dst.at({x, y}), want) << x << "," << y;
    }
  }
  // A view hanging off the top-left corner and cut by its own size.
  Framebuffer8 cut({20, 12}, 99);
  // The view ends at x = -3 + 7 = 4 and y = -2 + 5 = 3, although source pixels remain for both.
  blit_magnified(src, cut, {{-3, -2, 7, 5}, 2});
  EXPECT_EQ(cut.at({0, 0}), 10 * 1 + 1 + 1);  // canvas (0, 0) is source (1, 1)
  EXPECT_EQ(cut.at({3, 2}), 10 * 2 + 3 + 1);
  EXPECT_EQ(cut.at({4, 2}), 99);
  EXPECT_EQ(cut.at({0, 3}), 99);
  Framebuffer8 none({20, 12}, 99);
  blit_magnified(src, none, {{30, 0, 10, 10}, 2});
  for (const auto v : none.pixels()) ASSERT_EQ(v, 99);
}

TEST(MapPalette, SeasonFileAndBank) {
  // Months wrap by 12: 0 counts as 12, -2 as 10 and 25 as 1.
  const std::vector<std::pair<int, int>> seasons{{1, 3}, {3, 0}, {6, 0}, {7, 1}, {9, 1}, {10, 2}, {11, 2}, {12, 3}, {0, 3}, {-2, 2}, {25, 3}};
  for (const auto& [month, season] : seasons) EXPECT_EQ(season_of_month(month), season) << month;
  EXPECT_EQ(season_palette_file(-1), "PLT1.COL");
  EXPECT_EQ(season_palette_file(1), "PLT1.COL");
  EXPECT_EQ(season_palette_file(2), "PLT2.COL");
  EXPECT_EQ(season_palette_file(9), "PLT3.COL");
  EXPECT_EQ(palette_bank(0, 0, true), 7);
  EXPECT_EQ(palette_bank(12, 3, true), 3);
  EXPECT_EQ(palette_bank(18, 3, true), 5);
  EXPECT_EQ(palette_bank(-1, 2, true), 6);
  EXPECT_EQ(palette_bank(14, 1, false), 3);
  EXPECT_EQ(palette_bank(21, 0, true), 5);
  EXPECT_EQ(palette_bank(21, 2, true), 4);
  EXPECT_EQ(palette_bank(6, 3, true), 0);
  // Month 7 gives season 1, which selects both the file and, with 21, bank 5.
  EXPECT_EQ(map_palette_for(7, 21, true), (MapPaletteChoice{"PLT1.COL", 5, 1}));
  EXPECT_EQ(map_palette_for(11, 21, true), (MapPaletteChoice{"PLT2.COL", 4, 2}));
  EXPECT_EQ(map_palette_for(1, 21, false), (MapPaletteChoice{"PLT3.COL", 3, 3}));
}

}  // namespace
}  // namespace vlk::render
