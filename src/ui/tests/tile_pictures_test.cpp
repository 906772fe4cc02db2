/*
 * Checks how tile pictures are composed, placed and cached, using a recorder in place of a real
 * sprite drawer. The recorder keeps the id, anchor, frame and clip of the sprites drawn, so the
 * tests compare both what is drawn and in which order. Numbers below 512 give a single sprite;
 * from 512 on, ground sprites come first and the cells follow, with the excess over 512 choosing
 * the mode. The later tests place a composed picture in a box and count recorder calls to see when
 * the cache composes again.
 */
#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/tile_pictures.hpp>

namespace vlk::ui {
namespace {

using Call = fixtures::SpriteRecorder::Call;
using render::Framebuffer8;

// The other cells stay empty, so sprites beyond the ground come from this one code; at() throws
// for an index outside the grid.
std::vector<std::uint16_t> one_cell(std::size_t index, std::uint16_t code) {
  std::vector<std::uint16_t> cells(kTileCells, kEmptyCell);
  cells.at(index) = code;
  return cells;
}

TEST(TilePictures, PlainPictureBelow512IsOneSpriteAtOrigin) {
  fixtures::SpriteRecorder rec;
  const auto pic = compose_tile_picture(rec.drawer(), 300, {}, {50, 50});
  EXPECT_EQ(pic.size(), (render::Size{32, 32}));
  ASSERT_EQ(rec.calls().size(), 1u);
  EXPECT_EQ(rec.calls()[0], (Call{300, {0, 0}, 0, {0, 0, 32, 32}}));
  EXPECT_EQ(pic.at({1, 1}), 11);  // background
}

// Code 750 draws sprite 300, 450 less; 850 draws 11 first and then 300, 550 less; 42 draws itself.
// The ground sprites 51 and 52 are taken out before the lists are compared.
TEST(TilePictures, PlainCellCodes) {
  struct Case {
    std::uint16_t code;
    std::vector<std::uint16_t> sprites;
  };
  for (const Case& c : {Case{750, {300}}, Case{850, {11, 300}}, Case{42, {42}}}) {
    fixtures::SpriteRecorder rec;
    (void)compose_tile_picture(rec.drawer(), 512, one_cell(0, c.code), {10, 10});
    auto ids = rec.ids();
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](std::uint16_t id) { return id == 51 || id == 52; }), ids.end());
    EXPECT_EQ(ids, c.sprites) << c.code;
    EXPECT_EQ(rec.calls().back().anchor, (render::Point{96, 0}));
  }
}

TEST(TilePictures, GroundComesFirstWithRowsAndColumnsFromBox) {
  fixtures::SpriteRecorder rec;
  (void)compose_tile_picture(rec.drawer(), 512, one_cell(8, 42), {97, 1});
  // R 6 rows of 2W = 8 columns, then the cell at i 1, j 1.
  ASSERT_EQ(rec.calls().size(), 6u * 8 + 1);
  EXPECT_EQ(rec.calls()[0], (Call{51, {-32, -16}, 0, {0, 0, 192, 112}}));
  EXPECT_EQ(rec.calls()[8].anchor, (render::Point{-16, -8}));
  // Cells run in rows of seven, and the anchors in these tests fit x = 96 + 16(i - j), y = 8(i +
  // j): cell 8 gives (96, 16), and cell 7 with i 1, j 0 gives (112, 8).
  EXPECT_EQ(rec.calls().back(), (Call{42, {96, 16}, 0, {0, 0, 192, 112}}));
  rec.clear();
  (void)compose_tile_picture(rec.drawer(), 512, {}, {130, 34});  // W = 6, R = 12
  EXPECT_EQ(rec.calls().size(), 12u * 12);
  // Extreme box sizes stay bounded.
  rec.clear();
  (void)compose_tile_picture(rec.drawer(), 512, {}, {2147483647, 2147483647});
  // For the largest 32-bit size the test sets a ceiling of 2048 sprites, not an exact count.
  EXPECT_LE(rec.calls().size(), 64u * 32);
}

TEST(TilePictures, ModesAndBaseSprite) {
  EXPECT_EQ(tile_picture_mode(6), 2);
  EXPECT_EQ(tile_picture_mode(20), 12);
  EXPECT_EQ(tile_picture_mode(32), 11);
  EXPECT_EQ(tile_picture_mode(25), 0);
  EXPECT_EQ(tile_picture_mode(-3), 0);
  const auto sprites = [](int p0, std::uint16_t code) {
    fixtures::SpriteRecorder rec;
    (void)compose_tile_picture(rec.drawer(), p0, one_cell(0, code), {10, 10});
    std::vector<std::uint16_t> ids;
    for (const auto& c : rec.calls()) {
      if (c.anchor.x == 96 && c.id != 51 && c.id != 52) ids.push_back(c.id);
    }
    return ids;
  };
  EXPECT_EQ(sprites(512 + 20, 60), (std::vector<std::uint16_t>{60}));      // mode 12: no base
  EXPECT_EQ(sprites(512 + 33, 61), (std::vector<std::uint16_t>{61}));      // mode 0, 61 has none
  EXPECT_EQ(sprites(512 + 33, 60), (std::vector<std::uint16_t>{4, 60}));   // mode 0, 60 has one
  // Some codes draw several sprites on top of base 4: 288 draws 288 to 292, 293 draws three in a
  // row, and 256 draws itself three times.
  EXPECT_EQ(sprites(512 + 33, 288), (std::vector<std::uint16_t>{4, 288, 289, 290, 291, 292}));
  EXPECT_EQ(sprites(512 + 33, 293), (std::vector<std::uint16_t>{4, 293, 294, 295}));
  EXPECT_EQ(sprites(512 + 33, 256), (std::vector<std::uint16_t>{4, 256, 256, 256}));
  EXPECT_EQ(sprites(512 + 32, 7), (std::vector<std::uint16_t>{4, 63, 63, 7}));  // mode 11
  EXPECT_EQ(sprites(512 + 30, 7), (std::vector<std::uint16_t>{61, 67}));        // mode 9
  // Mode 3 turns by row: frame 3 - i mod 4.
  fixtures::SpriteRecorder rec;
  (void)compose_tile_picture(rec.drawer(), 512 + 21, one_cell(7, 90), {10, 10});
  EXPECT_EQ(rec.calls().back().frame, 2);
  EXPECT_EQ(rec.calls().back().anchor, (render::Point{112, 8}));
}

TEST(TilePictures, BuiltinCells) {
  const auto table = [](std::size_t i) { return static_cast<std::uint8_t>(i == 127 ? 9 : i / 9 + 1); };
  testing::LogCapture log;
  const auto none = builtin_picture_cells(59, table);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](std::uint16_t c) { return c == kEmptyCell; }));
  EXPECT_EQ(log.count("built-in tile picture 59 does not exist (entries 60..74); left empty"), 1u);
  const auto c73 = builtin_picture_cells(73, table);
  // A cell holds 256 plus a table byte. The lambda returns 14 only for indices 117 to 125, which
  // are the nine bytes from 9 x (73 - 60).
  EXPECT_EQ(c73[20], 256 + 14);
  EXPECT_EQ(c73[27], 256 + 14);
  EXPECT_EQ(c73[34], 256 + 14);
  EXPECT_EQ(std::count(c73.begin(), c73.end(), kEmptyCell), 32);
  const auto c74 = builtin_picture_cells(74, table);
  EXPECT_EQ(c74[26], 256 + 15);
  // Entry 74 starts at 9 x 14 = 126, where the lambda gives 15 except for its marker 9 at index
  // 127, so cells 27 and 33 both take the entry's second byte.
  EXPECT_EQ(c74[27], 256 + 9);
  EXPECT_EQ(c74[33], 256 + 9);
}

TEST(TilePictures, PlaceShiftsAndCutsToBox) {
  fixtures::SpriteRecorder rec;
  const auto pic = compose_tile_picture(rec.drawer(), 300, {}, {});  // marker 300 & 255 = 44 at (0, 0)
  Framebuffer8 fb({100, 100}, 0);
  Canvas c(fb);
  place_tile_picture(c, pic, {10, 10, 40, 40}, 103, 5);
  // Centred at 10 + 4 = 14, shifted 3 left and 5 down.
  EXPECT_EQ(fb.at({11, 19}), 44);
  EXPECT_EQ(fb.at({12, 19}), 11);
  // A box smaller than the picture gets only its own area.
  Framebuffer8 small({100, 100}, 0);
  Canvas cs(small);
  place_tile_picture(cs, pic, {10, 10, 8, 8}, 0, 0);
  int painted = 0;
  // The buffer starts at 0 and the picture's pixels count as painted, so 8 x 8 = 64 means a full
  // box with nothing drawn outside it.
  for (auto p : small.pixels()) painted += p != 0 ? 1 : 0;
  EXPECT_EQ(painted, 64);
}

TEST(TilePictures, CacheByKeyAndBoxSize) {
  fixtures::SpriteRecorder rec;
  TilePictures pictures(rec.drawer());
  Framebuffer8 fb({200, 200}, 0);
  Canvas c(fb);
  const int key = 0;
  pictures.draw(c, &key, 300, 0, 0, {}, {0, 0, 40, 40});
  // The recorder grows when a picture is composed: the same key and box size at another place
  // reuse the first picture, while a box one pixel wider needs a second.
  pictures.draw(c, &key, 300, 0, 0, {}, {50, 50, 40, 40});
  EXPECT_EQ(rec.calls().size(), 1u);
  pictures.draw(c, &key, 300, 0, 0, {}, {0, 0, 41, 40});
  EXPECT_EQ(rec.calls().size(), 2u);
  EXPECT_EQ(pictures.cached(), 2u);
  // The margin in the box at (50, 50) is (40 - 32) / 2 = 4, so the reused picture's marker lands
  // at (54, 54).
  EXPECT_EQ(fb.at({54, 54}), 44);
  pictures.clear();
  EXPECT_EQ(pictures.cached(), 0u);
}

}  // namespace
}  // namespace vlk::ui
