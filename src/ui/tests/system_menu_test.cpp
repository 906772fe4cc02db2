/*
 * Checks the System menu from the order of its items down to its pixels. The extra items and the
 * mask of hidden items decide which slot an item takes, and the slot then fixes its hit box, its
 * sub-window position and where its band is copied when the menu picture is composed. Labels of
 * extras are written with letters learned from the picture's own labels, so a MenuLetters object
 * is built from a picture first and then handed to compose_system_menu. Slots start at y 13 and
 * are 20 pixels apart.
 */
#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/system_menu.hpp>

namespace vlk::ui {
namespace {

using Ids = std::vector<std::uint16_t>;

// Pixels are stored row by row. at() throws past the end of the image, but x must stay below the
// width, since a larger one can land in a later row.
std::uint8_t pixel(const formats::IndexedImage& image, std::int32_t x, std::int32_t y) {
  return image.pixels.at(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x));
}

// An extra goes in front of the item its last field names. Extras with the same target keep their
// list order (170 before 169), and one whose target is not in the menu (200) is dropped and has
// slot -1. Bit k of the mask hides item 160 + k, so 0x40 hides 166.
TEST(SystemMenuOrder, ExtrasAndHiddenItems) {
  EXPECT_EQ(system_menu_order({}, 0), (Ids{160, 161, 162, 163, 164, 165, 166, 167}));
  const std::vector<MenuItem> one{{168, "MODS", 163}};
  EXPECT_EQ(system_menu_order(one, 0), (Ids{160, 161, 162, 168, 163, 164, 165, 166, 167}));
  const std::vector<MenuItem> two{{170, "B", 160}, {169, "A", 160}, {171, "LOST", 200}};
  EXPECT_EQ(system_menu_order(two, 0x40), (Ids{170, 169, 160, 161, 162, 163, 164, 165, 167}));
  EXPECT_EQ(system_menu_slot(167, two, 0x40), 8);
  EXPECT_EQ(system_menu_slot(166, two, 0x40), -1);
  EXPECT_EQ(system_menu_slot(171, two, 0), -1);
  // The height is 192, plus 20 for an extra and less 20 for a hidden item: 192 + 2 x 20 = 232, and
  // the two bits of 0x41 give 192 - 40 = 152.
  EXPECT_EQ(system_menu_height(2, 0), 232);
  EXPECT_EQ(system_menu_height(0, 0x41), 152);
}

// Slots are 20 pixels apart but these positions are multiples of 16, so the steps are uneven: 32
// pixels from slot 0 to slot 1, then 16.
TEST(SystemMenuPositions, SlotsOnSixteenPixelGrid) {
  EXPECT_EQ(system_menu_slot_position(0, 248, 0), (render::Point{240, 32}));
  EXPECT_EQ(system_menu_slot_position(1, 248, 0), (render::Point{240, 64}));
  EXPECT_EQ(system_menu_slot_position(2, 248, 0), (render::Point{240, 80}));
  for (std::int32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(system_menu_subwindow_position(static_cast<std::uint16_t>(160 + k), 248, 0),
              system_menu_slot_position(k, 248, 0));
  }
}

TEST(SystemMenuTable, BoxesByGame) {
  const std::vector<MenuItem> extras{{168, "MODS", 163}};
  const auto ids = [](const HitTable& t) {
    Ids out;
    for (const auto& e : t) {
      if (e.kind != 0) out.push_back(static_cast<std::uint16_t>(e.id));
    }
    return out;
  };
  const HitTable title = system_menu_table(false, extras, 0);
  EXPECT_EQ(ids(title), (Ids{160, 161, 168, 163, 165, 167}));
  EXPECT_EQ(title.back().kind, 0);
  // Without a game 162 has no box but keeps its slot, so the third entry lies in the fourth slot:
  // y from 13 + 3 x 20 = 73 to 30 + 3 x 20 = 90.
  EXPECT_EQ(title[2], make_box(2, 168, 8, 73, 135, 90, kHoverSwap));  // slot 3
  const HitTable game = system_menu_table(true, extras, 0x01);
  EXPECT_EQ(ids(game), (Ids{136, 161, 162, 168, 163, 164, 165, 166, 167}));
  EXPECT_EQ(game[0], make_box(2, 136, 8, 172, 135, 191, kHoverSwap));  // a = 20 x (1 - 1)
}

// picture has to be declared before letters: members are initialised in that order, and letters is
// built from the finished picture.
struct German {
  formats::IndexedImage picture = fixtures::menu_picture(german_menu_labels());
  MenuLetters letters{picture, german_menu_labels()};
};

TEST(MenuLetters, LearnsLettersColourAndSpacing) {
  const German g;
  EXPECT_EQ(g.letters.text_index(), 187);
  EXPECT_EQ(g.letters.gap(), 1);
  EXPECT_EQ(g.letters.space(), 6);
  // N E U S P I L A D C H R O T F K G . B
  EXPECT_EQ(g.letters.letter_count(), 19u);
  ASSERT_NE(g.letters.letter('S'), nullptr);
  EXPECT_EQ(g.letters.letter('S')->width, 7);
  EXPECT_EQ(g.letters.letter('M'), nullptr);
  // The letter's ink is the glyph: top row 0x80 | (code << 1 & 0x7E), background -1.
  const auto& ink = g.letters.letter('A')->ink;
  const std::uint8_t top = fixtures::glyph_row('A', 0);
  for (std::int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(ink[static_cast<std::size_t>(i)], (top & (0x80 >> i)) != 0 ? 187 : -1) << i;
  }
}

TEST(MenuLetters, FullStopTouchingLetterYieldsBoth) {
  const German g;
  ASSERT_NE(g.letters.letter('G'), nullptr);
  ASSERT_NE(g.letters.letter('.'), nullptr);
  EXPECT_EQ(g.letters.letter('G')->width, 7);
  EXPECT_EQ(g.letters.letter('.')->width, 2);
  const auto& dot = g.letters.letter('.')->ink;
  EXPECT_EQ(dot[0], -1);
  // The ink is stored row by row and this glyph is 2 wide, so index 10 * 2 is row 10, column 0.
  EXPECT_EQ(dot[static_cast<std::size_t>(10 * 2)], 187);
}

TEST(MenuLetters, WideLabelsTightenThenRefuse) {
  const German g;
  // 15 letters of 7: 105 + 12 gaps of 1 + 2 spaces of 6 = 129 > 124; then gaps 0 and spaces 3.
  EXPECT_EQ(g.letters.width_with("SPIEL SPIEL SPIEL", 1, 6), 129);
  // The pair is the gap and the space: 105 + 0 + 2 x 3 = 111, which fits into 124.
  EXPECT_EQ(g.letters.spacing("SPIEL SPIEL SPIEL"), (std::pair<std::int32_t, std::int32_t>{0, 3}));
  EXPECT_EQ(g.letters.width("SPIEL SPIEL SPIEL"), 111);
  EXPECT_TRUE(g.letters.can_write("SPIEL SPIEL SPIEL"));
  EXPECT_FALSE(g.letters.can_write("SPIELSPIELSPIELSPIEL"));  // 140 even without gaps
  EXPECT_FALSE(g.letters.can_write("MODS"));                  // no M without a fallback
  EXPECT_FALSE(g.letters.can_write(""));
  MenuLetters with_font = g.letters;
  const fixtures::FontSet fonts;
  with_font.set_fallback(&fonts.asc16s);
  EXPECT_TRUE(with_font.can_write("MODS"));
  // M comes from the font and is 8 wide, the learned O, D and S are 7 wide, and three gaps of 1
  // bring the label to 32.
  EXPECT_EQ(with_font.width("MODS"), 8 + 3 * 7 + 3);
}

TEST(MenuLetters, SmallOrEnglishPictureLearnsNothing) {
  testing::LogCapture log;
  const MenuLetters small(fixtures::pattern_image(100, 192), german_menu_labels());
  EXPECT_EQ(log.count("menu picture 100x192 is smaller than 144x192: no letters taken"), 1u);
  EXPECT_EQ(small.letter_count(), 0u);
  const auto english = fixtures::menu_picture(std::vector<std::string_view>{"NEW GAME", "LOAD GAME"});
  const MenuLetters letters(english, {});
  EXPECT_EQ(letters.letter_count(), 0u);
  EXPECT_EQ(letters.text_index(), 187);
  EXPECT_FALSE(letters.can_write("NEW GAME"));
}

TEST(ComposeSystemMenu, TwoExtrasWithLearnedLetters) {
  const German g;
  const std::vector<MenuItem> extras{{168, "SPIEL", 163}, {169, "OPTIONEN", 163}};
  const auto out = compose_system_menu(g.picture, extras, g.letters, nullptr, 0);
  ASSERT_EQ(out.width, 144u);
  ASSERT_EQ(out.height, 232u);
  ASSERT_EQ(out.pixels.size(), 144u * 232u);
  EXPECT_EQ(pixel(out, 5, 12), 30);
  // Eight items and two extras fill ten slots, so this band starts at 13 + 10 x 20 = 213.
  EXPECT_EQ(pixel(out, 5, 213), 41);  // the bottom band follows the last item
  EXPECT_EQ(pixel(out, 5, 231), 40);
  // Bands by their markers: 160 161 162 extra extra 163 ... 167.
  const std::vector<std::uint8_t> markers{100, 101, 102, 103, 103, 103, 104, 105, 106, 107};
  for (std::size_t s = 0; s < markers.size(); ++s) {
    EXPECT_EQ(pixel(out, 2, 13 + 20 * static_cast<std::int32_t>(s)), markers[s]) << "slot " << s;
  }
  // The first extra: band 163 with its text cleared and "SPIEL" centred (39 wide: x 52).
  formats::IndexedImage want = g.picture;
  for (std::int32_t y = 76; y < 89; ++y) {
    for (std::int32_t x = 11; x <= 133; ++x) want.pixels[static_cast<std::size_t>(y) * 144 + static_cast<std::size_t>(x)] = 11;
  }
  fixtures::draw_menu_label(want, "SPIEL", 52, 76);
  // The first extra takes slot 3, where 163 stands in the source picture, so both images can be
  // compared at the same y.
  for (std::int32_t y = 0; y < 20; ++y) {
    for (std::int32_t x = 0; x < 144; ++x) {
      ASSERT_EQ(pixel(out, x, 73 + y), pixel(want, x, 73 + y)) << x << "," << y;
    }
  }
  // The second extra is the picture's own OPTIONEN band, redrawn centred.
  EXPECT_EQ(pixel(out, 2, 93), 103);
}

// With no labels to learn from, the whole word is written in the fallback font: four glyphs of 8
// make the 32 used below. The extra stands before 160, so it takes slot 0 and the menu grows from
// 192 to 212.
TEST(ComposeSystemMenu, EnglishPictureUsesFallbackFont) {
  const auto english = fixtures::menu_picture(std::vector<std::string_view>{"NEW GAME"});
  const fixtures::FontSet fonts;
  MenuLetters letters(english, {});
  letters.set_fallback(&fonts.asc16s);
  const std::vector<MenuItem> extras{{168, "MODS", 160}};
  testing::LogCapture log;
  const auto out = compose_system_menu(english, extras, letters, &fonts.asc16s, 0);
  EXPECT_EQ(log.count("menu item 'MODS' written with ASC16S (letters missing in the menu picture)"), 1u);
  ASSERT_EQ(out.height, 212u);
  // x = (129 - 32) / 2 + 8 = 56, y = 16 + 1; glyph top-left bits are set, the eighth column clear.
  for (std::int32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(pixel(out, 56 + 8 * c, 17), 187) << c;
    EXPECT_EQ(pixel(out, 63 + 8 * c, 17), 11) << c;
  }
  EXPECT_EQ(pixel(out, 56, 27), 11);  // 10 rows only
}

TEST(ComposeSystemMenu, UnchangedOrHiddenItems) {
  const German g;
  EXPECT_EQ(compose_system_menu(g.picture, {}, g.letters, nullptr, 0), g.picture);
  const auto small = fixtures::pattern_image(144, 100);
  // This picture is only 100 high, so it comes back unchanged although bit 0 asks for 160 to be
  // hidden.
  EXPECT_EQ(compose_system_menu(small, {}, g.letters, nullptr, 1), small);
  const auto hidden = compose_system_menu(g.picture, {}, g.letters, nullptr, 0x40);
  ASSERT_EQ(hidden.height, 172u);
  EXPECT_EQ(pixel(hidden, 2, 13 + 20 * 6), 107);  // 167 moved up
  EXPECT_EQ(pixel(hidden, 5, 153), 41);
}

}  // namespace
}  // namespace vlk::ui
