/*
 * Checks how a colour is matched to a palette entry and how RGBA or indexed pixels become an
 * HdImage. The tests start from an all-white palette and change a few entries, so those decide the
 * nearest match. In the RGBA results index 0 marks transparent pixels, and the last flag keeps
 * opaque pixels off it.
 */
#include <gtest/gtest.h>

#include <vlk/formats/hd_image.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::error_of;
using Bytes = std::vector<std::uint8_t>;

namespace {

Palette white_palette() {
  Palette p;
  // White is far from the dark targets used below: from black it costs (2 + 4 + 3) * 255 * 255 =
  // 585225.
  for (auto& c : p.colors) c = Rgb{255, 255, 255};
  return p;
}

TEST(HdImageNearest, WeightedDistance) {
  // From black: red 10 costs 2 * 100 = 200, green 7 costs 4 * 49 = 196, blue 8 costs 3 * 64 = 192.
  // Unweighted, the green entry would be nearest.
  Palette p = white_palette();
  p.colors[1] = Rgb{10, 0, 0};
  p.colors[2] = Rgb{0, 7, 0};
  p.colors[3] = Rgb{0, 0, 8};
  EXPECT_EQ(nearest_palette_index(p, Rgb{0, 0, 0}, true), 3);
  // Index 0 now costs 3 * 1 = 3 and beats the 192 of index 3, but it is skipped when the last
  // argument is true.
  p.colors[0] = Rgb{0, 0, 1};
  EXPECT_EQ(nearest_palette_index(p, Rgb{0, 0, 0}, false), 0);
  EXPECT_EQ(nearest_palette_index(p, Rgb{0, 0, 0}, true), 3);
}

TEST(HdImageNearest, EqualDistancesTakeTheLowestIndex) {
  Palette p = white_palette();
  p.colors[20] = Rgb{100, 100, 100};
  p.colors[30] = Rgb{100, 100, 100};
  EXPECT_EQ(nearest_palette_index(p, Rgb{100, 100, 100}, true), 20);
  // Red 10 above (index 5) and 10 below (index 9) are equally far: index 5 wins.
  Palette q = white_palette();
  q.colors[9] = Rgb{90, 100, 100};
  q.colors[5] = Rgb{110, 100, 100};
  EXPECT_EQ(nearest_palette_index(q, Rgb{100, 100, 100}, true), 5);
}

TEST(HdImageMake, RgbaPixels) {
  Palette p = white_palette();
  p.colors[0] = Rgb{255, 0, 0};
  p.colors[7] = Rgb{255, 0, 0};
  p.colors[12] = Rgb{0, 0, 0};
  const Bytes rgba{255, 0, 0, 255, /**/ 0, 0, 0, 1, /**/ 0, 0, 0, 0, /**/ 9, 9, 9, 0, /**/ 255, 0, 0, 128, /**/ 1, 2, 3, 77};
  const HdImage art = make_hd_image(3, 2, rgba, p, 2, false);
  EXPECT_EQ(art.scale, 2);
  EXPECT_EQ(art.width, 3u);
  EXPECT_EQ(art.height, 2u);
  EXPECT_TRUE(art.true_colour());
  // Alpha 0 gives index 0 whatever the colour, and alpha 1 already counts as opaque. Opaque red
  // may take index 0 here, while the sprite below must use its duplicate at 7.
  EXPECT_EQ(art.indices, (Bytes{0, 12, 0, 0, 0, 12}));
  // Opaque pixels are 0x1000000 plus RGB, so alpha 128 and 255 give the same value; transparent
  // ones are 0.
  EXPECT_EQ(art.colours, (std::vector<std::uint32_t>{0x1ff0000, 16777216, 0, 0, 0x1ff0000, 0x1010203}));
  const HdImage sprite = make_hd_image(3, 2, rgba, p, 2, true);
  EXPECT_EQ(sprite.indices, (Bytes{7, 12, 0, 0, 7, 12}));
  EXPECT_EQ(sprite.colours, art.colours);

  const HdImage none = make_hd_image(0, 0, {}, p, 3, true);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(error_of([&] { (void)make_hd_image(2, 2, Bytes(15), p, 2, false); }), "HD image: 15 RGBA bytes for 2 x 2");
  EXPECT_EQ(error_of([&] { (void)make_hd_image(2, 2, Bytes(20), p, 2, false); }), "HD image: 20 RGBA bytes for 2 x 2");
}

TEST(HdImageMake, IndexedPixels) {
  const HdImage art = make_hd_image(IndexedImage{2, 2, {1, 2, 3, 4}}, 4);
  EXPECT_EQ(art.indices, (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(art.true_colour());
  EXPECT_FALSE(art.empty());
  EXPECT_EQ(art.scale, 4);
  EXPECT_EQ(error_of([] { (void)make_hd_image(IndexedImage{4, 4, Bytes(15)}, 2); }), "HD image: 15 pixels for 4 x 4");
}

}  // namespace
