/*
 * Checks the naming scheme for replacement files and the rules that replacement art and font
 * sheets must meet. Path functions turn a game number or file name into a path, and
 * parse_hd_art_path goes the other way for HD art. The art checks take a DecodedPng, built in
 * memory here so that one property at a time can be wrong, and return a reason, or nothing when
 * the picture is accepted. Font sheets go through real PNG bytes, because read_font_sheet decodes
 * them itself and throws when it refuses. Many inputs break several rules at once, and the
 * expected text then fixes which rule is tested first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/replacement_paths.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../src/replacements/checks.hpp"

using namespace vlk::content;
using vlk::testing::error_text;
using vlk::testing::read_file;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

namespace {

// A 1-bit sheet 128 pixels wide through pnmtopng: `ink` says which pixels are set.
std::vector<std::uint8_t> sheet_png(const TempDir& dir, std::uint32_t height, const std::function<bool(int, int)>& ink) {
  // A maximum value of 1 leaves two grey levels, so pnmtopng writes 1 bit per pixel, and an inked
  // pixel becomes a set bit.
  std::string pgm = "P2\n128 " + std::to_string(height) + "\n1\n";
  for (std::uint32_t y = 0; y < height; ++y) {
    for (int x = 0; x < 128; ++x) pgm += ink(x, static_cast<int>(y)) ? "1 " : "0 ";
    pgm += "\n";
  }
  dir.write("sheet.pgm", pgm);
  sh("pnmtopng " + shell_quote((dir / "sheet.pgm").string()) + " >" + shell_quote((dir / "sheet.png").string()) +
     " 2>/dev/null");
  // The two files are overwritten by the next call; the caller keeps the bytes, so several sheets
  // can be used side by side.
  return read_file(dir / "sheet.png");
}

// Doesn't compare the pixels with the palette or the size, so a test can pass an index that the
// palette lacks. The alpha list stays empty, which means opaque.
DecodedPng indexed(std::vector<vlk::formats::Rgb> palette, std::vector<std::uint8_t> pixels, std::uint32_t w,
                   std::uint32_t h) {
  DecodedPng png;
  png.color_type = 3;
  png.bit_depth = 8;
  png.palette = std::move(palette);
  png.image = {w, h, std::move(pixels)};
  return png;
}

DecodedPng rgba(std::uint32_t w, std::uint32_t h, std::uint8_t alpha_of_last) {
  DecodedPng png;
  png.color_type = 6;
  png.bit_depth = 8;
  png.image.width = w;
  png.image.height = h;
  // Fills all channels with 255, opaque white. The last byte is the alpha of the bottom right
  // pixel, so a check has to scan the whole picture to find it.
  png.rgba.assign(std::size_t{w} * h * 4, 255);
  png.rgba.back() = alpha_of_last;
  return png;
}

}  // namespace

TEST(ReplacementPaths, FollowTheGameNames) {
  EXPECT_EQ(sprite_replacement_path(0), "sprites/T01.X32/0.png");
  // Each sheet holds 64 sprites; sheets count from 1 and sprites from 0. 70 = 1 * 64 + 6 is number
  // 6 of T02, and 511 = 7 * 64 + 63 is the last of T08.
  EXPECT_EQ(sprite_replacement_path(70), "sprites/T02.X32/6.png");
  EXPECT_EQ(sprite_replacement_path(511), "sprites/T08.X32/63.png");
  EXPECT_EQ(hd_sprite_path(70, 2), "hd/2x/sprites/T02.X32/6.png");
  // Game file names come out in upper case, whatever case the caller used.
  EXPECT_EQ(picture_replacement_path("title.256"), "pictures/TITLE.256.png");
  EXPECT_EQ(hd_picture_path("Title.256", 4), "hd/4x/pictures/TITLE.256.png");
  EXPECT_EQ(palette_replacement_path("game.col"), "palettes/GAME.COL.png");
  // With a number the palette's file name becomes a folder that holds numbered pictures.
  EXPECT_EQ(palette_replacement_path("game.col", 3), "palettes/GAME.COL/3.png");
  EXPECT_EQ(font_replacement_path("asc16l.m16"), "fonts/ASC16L.M16.png");
  EXPECT_EQ(font_metrics_path("ASC16L.M16"), "fonts/ASC16L.M16.json");
  // The order matters: Replacements tries the names of a layer in this order.
  EXPECT_EQ(sound_replacement_paths("click.voc"),
            (std::vector<std::string>{"sounds/CLICK.VOC.wav", "sounds/CLICK.VOC.ogg", "sounds/CLICK.VOC.flac"}));
  // The file number is one higher than the track number given, with two digits at least, as track
  // 1 shows below.
  EXPECT_EQ(music_replacement_paths(12),
            (std::vector<std::string>{"music/TRACK13.wav", "music/TRACK13.ogg", "music/TRACK13.flac"}));
  EXPECT_EQ(music_replacement_paths(1).front(), "music/TRACK02.wav");
  // The result points into the game_fonts() table. Case doesn't matter, but the extension does:
  // without it the result is null.
  EXPECT_EQ(find_game_font("asc16l.m16"), &game_fonts()[0]);
  EXPECT_EQ(find_game_font("ASC16L"), nullptr);
  EXPECT_EQ(game_fonts()[2].glyph_count, 68u);
  // The budget is 640 x 480 = 307200 pixels times the square of the scale: times 4, 9 and 16. A
  // scale of -7 counts as 1, not as 49.
  EXPECT_EQ(hd_art_pixel_budget(2), 1228800u);
  EXPECT_EQ(hd_art_pixel_budget(3), 2764800u);
  EXPECT_EQ(hd_art_pixel_budget(4), 4915200u);
  EXPECT_EQ(hd_art_pixel_budget(-7), 307200u);
}

TEST(ParseHdArtPath, KnowsPicturesAndSpritesOnly) {
  // The reverse of hd_sprite_path: sheet 8, sprite 63 gives 7 * 64 + 63 = 511.
  const auto sprite = parse_hd_art_path("hd/3x/sprites/T08.X32/63.png");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->kind, HdArtPath::Kind::sprite);
  EXPECT_EQ(sprite->scale, 3);
  EXPECT_EQ(sprite->sprite_id, 511u);
  // Folders and extension match in any case, and the file name is returned in upper case.
  const auto picture = parse_hd_art_path("HD/2X/Pictures/title.256.PNG");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->kind, HdArtPath::Kind::picture);
  EXPECT_EQ(picture->file, "TITLE.256");
  EXPECT_EQ(picture->scale, 2);
  EXPECT_EQ(parse_hd_art_path("hd/4x/sprites/T01.X32/7.png")->sprite_id, 7u);
  // Each path breaks one part of the scheme: a leading zero would give sprite 7 a second name,
  // scales end at 4, pictures have no subfolders, sheets end at T08 and sprites at 63, names may
  // not be empty, and the kind folder and the hd prefix are required.
  for (const char* path : {"hd/2x/sprites/T01.X32/07.png", "hd/5x/pictures/X.png", "hd/2x/pictures/A/B.png",
                           "hd/4x/sprites/T09.X32/1.png", "hd/2x/sprites/T01.X32/64.png", "hd/2x/pictures/.png",
                           "hd/2x/sprites/T01.X32/.png", "hd/2x/x.png", "hd/2x/.png", "sprites/T01.X32/1.png"}) {
    EXPECT_FALSE(parse_hd_art_path(path)) << path;
  }
}

TEST(CheckIndexed, ComparesWithTheGamePaletteAtSixBits) {
  vlk::formats::Palette game;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    game.colors[i] = {v, static_cast<std::uint8_t>(255 - v), 0};
  }
  // A PNG may bring fewer than 256 entries, as long as those it has match the game's and no pixel
  // goes beyond them.
  std::vector<vlk::formats::Rgb> sixteen(game.colors.begin(), game.colors.begin() + 16);
  EXPECT_FALSE(detail::check_indexed(indexed(sixteen, {0, 15, 3, 7}, 2, 2), 2, 2, game));
  // 16 is the first index outside a palette of 16 entries.
  EXPECT_EQ(detail::check_indexed(indexed(sixteen, {0, 16, 3, 7}, 2, 2), 2, 2, game),
            "a pixel uses index 16, the PNG palette has only 16 entries");
  EXPECT_EQ(detail::check_indexed(indexed(sixteen, {0}, 1, 1), 2, 2, game), "size 1 x 1, the original is 2 x 2");
  // Entry 0 of the game palette is (0, 255, 0): 252 and 253 match 255, 248 does not; 3 matches 0.
  for (const std::uint8_t g : {std::uint8_t{252}, std::uint8_t{253}, std::uint8_t{255}}) {
    EXPECT_FALSE(detail::check_indexed(indexed({{3, g, 0}}, {0}, 1, 1), 1, 1, game)) << int{g};
  }
  // Six bits drop the lowest two: 252 / 4 and 255 / 4 both give 63, while 248 / 4 gives 62, a
  // visible difference to the game's entry.
  EXPECT_EQ(detail::check_indexed(indexed({{0, 248, 0}}, {0}, 1, 1), 1, 1, game),
            "palette entry 0 is (0, 248, 0), the original palette has (0, 255, 0)");
  DecodedPng rgb = rgba(1, 1, 255);
  EXPECT_EQ(*detail::check_indexed(rgb, 1, 1, game),
            "true-colour PNG; pictures and sprites at the original size must be indexed (colour type 3) with the "
            "original's palette (true colour is for HD art below hd/<k>x/)");
  // Only the colour type changes. The rest of the message is shared, so the start is enough to
  // compare.
  rgb.color_type = 0;
  EXPECT_TRUE(detail::check_indexed(rgb, 1, 1, game)->starts_with("greyscale PNG; "));
}

// Where several rules are broken, the order is scale, then multiple of the scale, then sprite
// width, then alpha; for an indexed picture it is colour type, index range, then alpha.
TEST(CheckHdPng, AppliesItsRulesInOrder) {
  EXPECT_EQ(check_hd_png(rgba(96, 96, 128), 3, true), "pixel (95, 95) has alpha 128; only 0 (transparent) and 255 are allowed");
  EXPECT_FALSE(check_hd_png(rgba(96, 96, 0), 3, true));
  EXPECT_EQ(check_hd_png(rgba(96, 96, 0), 3, false), "pixel (95, 95) has alpha 0; pictures are opaque (alpha 255 everywhere)");
  // 66 and 33 are multiples of 3 and the alpha is wrong as well, so this shows that the width, 32
  // * 3 = 96, is tested before alpha.
  EXPECT_EQ(check_hd_png(rgba(66, 33, 128), 3, true), "width 66; a sprite at 3x is 96 pixels wide");
  EXPECT_EQ(check_hd_png(rgba(64, 32, 128), 3, true), "size 64 x 32 is not a multiple of the scale 3");
  EXPECT_EQ(check_hd_png(rgba(64, 64, 255), 5, false), "scale 5, allowed 2..4");
  // All pixels are opaque here; the flag alone is enough for a refusal.
  DecodedPng keyed = rgba(4, 4, 255);
  keyed.colour_key = true;
  EXPECT_EQ(check_hd_png(keyed, 2, false),
            "RGB PNG with a transparent colour (tRNS); use RGBA with alpha 0 for transparent pixels");
  DecodedPng idx = indexed({{0, 0, 0}, {1, 1, 1}}, std::vector<std::uint8_t>(64 * 64, 1), 64, 64);
  idx.alpha = {0, 255};
  EXPECT_FALSE(check_hd_png(idx, 2, true));
  // No pixel uses index 0, yet a picture is refused: the rule looks at the alpha list, not at the
  // pixels.
  EXPECT_EQ(check_hd_png(idx, 2, false), "palette index 0 has alpha 0; pictures are opaque");
  idx.alpha = {0, 7};
  EXPECT_EQ(check_hd_png(idx, 2, true), "palette index 1 has alpha 7; only index 0 is transparent in a sprite");
  // The alpha 7 is still in place, so the answer shows that indices are tested first.
  idx.image.pixels[5] = 2;
  EXPECT_EQ(check_hd_png(idx, 2, true), "a pixel uses index 2, the PNG palette has only 2 entries");
  idx.color_type = 0;
  EXPECT_TRUE(check_hd_png(idx, 2, true)->starts_with("greyscale PNG; HD art is indexed"));
}

TEST(ReadFontSheet, CutsCellsAndLeavesBlankOnesOut) {
  vlk::testing::require_tools({"pnmtopng"});
  TempDir dir;
  const GameFont& big = *find_game_font("ASC16L.M16");
  // Cells 1..47 inked only where the cell number is odd; the left pixel of each cell's top row.
  const auto bytes = sheet_png(dir, 48, [](int x, int y) {
    // The sheet has 128 / 8 = 16 cells in a row, numbered row by row: pixel (120, 32) lies in cell
    // 2 * 16 + 15 = 47.
    const int cell = (y / 16) * 16 + x / 8;
    return cell % 2 == 1 && x % 8 == 0 && y % 16 == 0;
  });
  // Without metrics, cell n is the glyph of code 32 + n, and a blank cell counts as not drawn,
  // except for the space.
  const FontSheet sheet = read_font_sheet(bytes, nullptr, big, "sheet.png");
  EXPECT_EQ(sheet.glyphs.size(), 1u + 24u);  // the space and the odd cells
  ASSERT_TRUE(sheet.glyphs.contains(0));
  EXPECT_FALSE(sheet.glyphs.contains(2));
  ASSERT_TRUE(sheet.glyphs.contains(47));
  std::vector<std::uint8_t> rows(16, 0);
  // One byte holds a row of a glyph, with the leftmost pixel in the highest bit.
  rows[0] = 0x80;
  EXPECT_EQ(sheet.glyphs.at(47), rows);
  // The space is taken even when blank; 0x66 (the cell 70, beyond the sheet) is missing.
  const auto umlauts = missing_umlauts(sheet, big);
  EXPECT_EQ(umlauts.size(), 4u);
  // The same sheet lacks nothing for this font, so the answer depends on the font as well as on
  // the sheet.
  EXPECT_TRUE(missing_umlauts(sheet, *find_game_font("ASC08S.M08")).empty());
  const auto missing = missing_characters(sheet, big);
  EXPECT_FALSE(missing.empty());
  EXPECT_EQ(missing.front(), "\"");  // code 0x22, cell 2 is blank
  // Code 0x21 is cell 1, which is inked, so it isn't listed.
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "!"), 0);
}

TEST(ReadFontSheet, MetricsPlaceCellsAndRefuseWhatDoesNotFit) {
  vlk::testing::require_tools({"pnmtopng"});
  TempDir dir;
  const GameFont& big = *find_game_font("ASC16S.M16");
  const GameFont& small = *find_game_font("ASC08L.M08");
  const auto bytes = sheet_png(dir, 16, [](int x, int y) { return x < 8 && y == 3; });
  // The cells get the listed characters in order, and 0 leaves the cell height unstated. Cells
  // beyond the list are ignored.
  FontMetrics metrics{0, std::string("AB")};
  const FontSheet sheet = read_font_sheet(bytes, &metrics, big, "s.png");
  EXPECT_EQ(sheet.glyphs.size(), 2u);
  // Glyphs are stored under code - 32, so 'A' is number 33.
  EXPECT_EQ(sheet.glyphs.at('A' - 32)[3], 0xFF);
  EXPECT_EQ(sheet.glyphs.at('B' - 32)[3], 0x00);  // blank, still taken
  metrics.glyphs = "ABA";
  EXPECT_EQ(error_text([&] { read_font_sheet(bytes, &metrics, big, "s.png"); }), "metrics list \"A\" twice");
  // This list repeats "A" as well, so the count is tested before duplicates.
  metrics.glyphs = std::string(17, 'A');
  EXPECT_EQ(error_text([&] { read_font_sheet(bytes, &metrics, big, "s.png"); }), "metrics list 17 characters, the sheet has 16 cells");
  // Code 16 lies below 32, the first code a glyph can have. The position in the message counts
  // from 1.
  metrics.glyphs = std::string("A\x10");
  EXPECT_TRUE(error_text([&] { read_font_sheet(bytes, &metrics, big, "s.png"); })
                  .starts_with("metrics character 2 (\""));
  metrics = {8, std::nullopt};
  EXPECT_EQ(error_text([&] { read_font_sheet(bytes, &metrics, big, "s.png"); }),
            "metrics cell_height 8, the game's ASC16S.M16 has 16");
  // 16 rows of an 8-pixel font fit (2 cell rows; only cell 0 is inked); 48 do not (5 at most is 40).
  EXPECT_EQ(read_font_sheet(bytes, nullptr, small, "s.png").glyphs.size(), 1u);
  // The limit is 5 * 8 rows of 128 pixels = 5120. The label in front shows that the decoder
  // refuses the sheet by its pixel budget.
  const auto tall = sheet_png(dir, 48, [](int, int) { return false; });
  EXPECT_EQ(error_text([&] { read_font_sheet(tall, nullptr, small, "t.png"); }),
            "t.png: size 128 x 48 = 6144 pixels, at most 5120 allowed here");
  // 20 rows keep within the budget but aren't whole cells of 16, so the sheet rule refuses it,
  // without the label.
  const auto odd = sheet_png(dir, 20, [](int, int) { return false; });
  EXPECT_EQ(error_text([&] { read_font_sheet(odd, nullptr, big, "o.png"); }),
            "size 128 x 20; a sheet of ASC16S.M16 is 128 pixels wide and 1 to 8 rows of 16 pixels high (16 to 128 pixels)");
  EXPECT_EQ(error_text([&] { read_font_sheet(bytes, nullptr, GameFont{"X", 0, 0}, "x.png"); }), "x.png: the font has no glyphs");
  sh("convert -size 128x16 gradient:black-white -colorspace Gray -depth 8 -type Grayscale " +
     shell_quote((dir / "grey.png").string()));
  // The tool picks 4 or 8 bits for the 16 grey levels; either is refused.
  EXPECT_TRUE(vlk::testing::matches_pattern(
      error_text([&] { read_font_sheet(read_file(dir / "grey.png"), nullptr, big, "g.png"); }),
      "bit depth {n}; a font sheet is a 1-bit PNG"));
}
