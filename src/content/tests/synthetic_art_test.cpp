// The art of the synthetic edition as the game's readers see it in a written CD folder: fonts
// with a distinct glyph for every character of the code page, a map palette of natural colours,
// and terrain that tiles the map as diamonds.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/lbm.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/system_menu.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/game_tables.hpp>

#include "synthetic/art.hpp"
#include "synthetic_cd_suite.hpp"

namespace {

namespace fs = std::filesystem;
namespace cf = vlk::content::fixtures;

class SyntheticArt : public vlk::content::synthetic_test::SyntheticCdSuite {
 protected:
  static vlk::world::GameTables tables() {
    const auto exe = cf::synthetic_exe();
    const auto known = exe.known();
    return vlk::world::read_exe_tables(vlk::testing::read_file(hd("_.EXE")), "_.EXE", std::span(&known, 1));
  }
};

// The codes that the code page gives a character.
std::vector<std::uint8_t> character_codes() {
  std::vector<std::uint8_t> codes;
  for (unsigned c = 0x21; c < 0x100; ++c) {
    const char byte = static_cast<char>(c);
    if (vlk::formats::game_text_to_utf8(std::string_view(&byte, 1)) != "\xEF\xBF\xBD")
      codes.push_back(static_cast<std::uint8_t>(c));
  }
  return codes;
}

TEST_F(SyntheticArt, FontsHaveADistinctGlyphForEveryCharacter) {
  const std::vector<std::uint8_t> codes = character_codes();
  ASSERT_EQ(codes.size(), 0x5F - 0x20 + 8u);  // the printable ASCII part and the eight others
  struct Case {
    const char* name;
    std::uint32_t rows;
    std::uint8_t free_columns;  // bits that must stay clear so the pen advance does not cut glyphs
  };
  for (const Case& c :
       {Case{"ASC16L.M16", 16, 0}, Case{"ASC16S.M16", 16, 0}, Case{"ASC08L.M08", 8, 0}, Case{"ASC08S.M08", 8, 0x03}}) {
    SCOPED_TRACE(c.name);
    const vlk::formats::FileSource source(hd(c.name));
    const auto variant = vlk::formats::font_variant_from_name(c.name);
    const vlk::formats::BitmapFont font =
        c.rows == 16 ? vlk::formats::read_m16(source, variant) : vlk::formats::read_m08(source, variant);
    EXPECT_TRUE(font.glyph_empty(0));  // the blank
    std::set<std::vector<std::uint8_t>> seen;
    for (const std::uint8_t code : codes) {
      ASSERT_LT(code - 32u, font.glyph_count()) << "code " << int{code};
      const auto rows = font.glyph(code - 32u);
      EXPECT_FALSE(font.glyph_empty(code - 32u)) << "code " << int{code};
      EXPECT_TRUE(seen.insert({rows.begin(), rows.end()}).second) << "code " << int{code} << " repeats a glyph";
      for (const std::uint8_t row : rows) EXPECT_EQ(row & c.free_columns, 0) << "code " << int{code};
    }
  }
}

// The background pixels of a glyph that no path through background reaches from outside the
// cell: the counters of "0", "A" or "8". A glyph whose strokes run together has none.
int enclosed_pixels(std::span<const std::uint8_t> rows) {
  const int h = static_cast<int>(rows.size()) + 2;
  constexpr int kW = 8 + 2;
  // A frame of background around the cell, so every outside pixel links up.
  std::vector<char> ink(static_cast<std::size_t>(kW * h), 0);
  for (int y = 0; y < h - 2; ++y) {
    for (int x = 0; x < 8; ++x)
      ink[static_cast<std::size_t>((y + 1) * kW + x + 1)] = (rows[static_cast<std::size_t>(y)] >> (7 - x) & 1) != 0;
  }
  std::vector<char> reached(ink.size(), 0);
  std::vector<int> todo{0};
  reached[0] = 1;
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    const int x = p % kW;
    const int y = p / kW;
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      const int nx = x + dx;
      const int ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= kW || ny >= h) continue;
      const auto q = static_cast<std::size_t>(ny * kW + nx);
      if (ink[q] != 0 || reached[q] != 0) continue;
      reached[q] = 1;
      todo.push_back(static_cast<int>(q));
    }
  }
  int enclosed = 0;
  for (std::size_t i = 0; i < ink.size(); ++i) enclosed += ink[i] == 0 && reached[i] == 0 ? 1 : 0;
  return enclosed;
}

TEST(SyntheticArtGlyphs, EnclosedPixelsAreTheCounters) {
  const std::vector<std::uint8_t> ring{0x00, 0x38, 0x44, 0x44, 0x38, 0x00, 0x00, 0x00};  // "o"
  const std::vector<std::uint8_t> blob{0x00, 0x38, 0x7C, 0x7C, 0x38, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> cup{0x00, 0x44, 0x44, 0x44, 0x38, 0x00, 0x00, 0x00};  // "u": open at the top
  const std::vector<std::uint8_t> edge{0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(enclosed_pixels(ring), 6);
  EXPECT_EQ(enclosed_pixels(blob), 0);
  EXPECT_EQ(enclosed_pixels(cup), 0);
  EXPECT_EQ(enclosed_pixels(edge), 0);  // ink at the cell's edges encloses nothing
}

// Every font keeps the counters of the characters drawn with one: a bold stroke that fills the
// hole of "0" makes "10" read as a one and a blot.
TEST_F(SyntheticArt, FontsKeepTheCountersOfTheirCharacters) {
  for (const char* name : {"ASC16L.M16", "ASC16S.M16", "ASC08L.M08", "ASC08S.M08"}) {
    SCOPED_TRACE(name);
    const vlk::formats::FileSource source(hd(name));
    const auto variant = vlk::formats::font_variant_from_name(name);
    const std::string_view file(name);
    const vlk::formats::BitmapFont font =
        file.ends_with(".M16") ? vlk::formats::read_m16(source, variant) : vlk::formats::read_m08(source, variant);
    for (const char c : std::string_view("04689ABDOPQR")) {
      EXPECT_GT(enclosed_pixels(font.glyph(static_cast<std::size_t>(c) - 32u)), 0) << "'" << c << "' has no counter";
    }
  }
}

// The System menu writes the labels of the program's own rows with letters cut out of the menu
// picture, and a letter the picture lacks (M, W, Y among them) with the top ten rows of the small
// 16-row font: such a letter stands as tall as the picture's own capitals, not as a small letter.
TEST_F(SyntheticArt, MenuLettersFromTheFontMatchThePicturesCapitals) {
  const vlk::formats::IndexedImage picture = vlk::formats::read_256(vlk::formats::FileSource(hd("MENUSYS2.256"))).image;
  const vlk::formats::BitmapFont small = vlk::formats::read_m16(vlk::formats::FileSource(hd("ASC16S.M16")),
                                                                vlk::formats::font_variant_from_name("ASC16S.M16"));
  vlk::ui::MenuLetters letters(picture, vlk::ui::german_menu_labels());
  ASSERT_GT(letters.letter_count(), 0u);
  letters.set_fallback(&small);
  for (const std::string label : {"MODS", "REPLAYS"}) {
    SCOPED_TRACE(label);
    const std::vector<vlk::ui::MenuItem> extras{{vlk::ui::kMenuFirstExtra, label, vlk::ui::kMenuFirstItem}};
    const vlk::formats::IndexedImage menu = vlk::ui::compose_system_menu(picture, extras, letters, &small, 0);
    // The first row's text band: rows 16 to 28 of the picture, between its button's edges.
    constexpr int kTop = 16, kRows = 13;
    std::vector<std::pair<int, int>> ink_rows;  // first and last ink row of each letter, left to right
    bool in_letter = false;
    for (int x = 11; x <= 133; ++x) {
      int first = -1, last = -1;
      for (int y = kTop; y < kTop + kRows; ++y) {
        if (menu.pixels[static_cast<std::size_t>(y) * menu.width + static_cast<std::size_t>(x)] != letters.text_index())
          continue;
        if (first < 0) first = y;
        last = y;
      }
      if (first < 0) {
        in_letter = false;
        continue;
      }
      if (!in_letter) ink_rows.emplace_back(first, last);
      in_letter = true;
      ink_rows.back() = {std::min(ink_rows.back().first, first), std::max(ink_rows.back().second, last)};
    }
    ASSERT_EQ(ink_rows.size(), label.size());
    for (std::size_t i = 0; i < ink_rows.size(); ++i) {
      EXPECT_EQ(ink_rows[i], ink_rows[0]) << "letter " << label[i] << " against " << label[0];
    }
  }
}

// The small 16-row font moves its capitals up to the rows the status clock and the System menu
// show of it: a capital umlaut stands on the same baseline as its plain letter (all of it in
// view) and keeps its two dots on its top row.
TEST_F(SyntheticArt, SmallFontKeepsItsUmlautsOnTheBaselineWithTheirDots) {
  const vlk::formats::BitmapFont small = vlk::formats::read_m16(vlk::formats::FileSource(hd("ASC16S.M16")),
                                                                vlk::formats::font_variant_from_name("ASC16S.M16"));
  const auto ink_rows = [&](std::uint8_t code) {
    const auto rows = small.glyph(code - 32u);
    std::size_t top = 0, bottom = rows.size();
    while (top < rows.size() && rows[top] == 0) ++top;
    while (bottom > top && rows[bottom - 1] == 0) --bottom;
    return std::pair{top, bottom};
  };
  // The runs of ink in a glyph row: "..#..#.." has two, "..####.." one.
  const auto runs = [](std::uint8_t row) { return std::popcount(static_cast<unsigned>(row & ~(row >> 1))); };
  for (const auto& [umlaut, letter] : {std::pair{"\xC3\x84", 'A'}, std::pair{"\xC3\x96", 'O'}, std::pair{"\xC3\x9C", 'U'}}) {
    SCOPED_TRACE(letter);
    const std::string code = vlk::formats::utf8_to_game_text(umlaut);
    ASSERT_EQ(code.size(), 1u);
    const auto u = static_cast<std::uint8_t>(code[0]);
    EXPECT_EQ(ink_rows(u).second, ink_rows(static_cast<std::uint8_t>(letter)).second) << "baseline";
    EXPECT_LE(ink_rows(u).second, 10u) << "below the ten rows in view";
    EXPECT_EQ(runs(small.glyph(u - 32u)[ink_rows(u).first]), 2) << "the dots";
  }
}

// The small 8-row font writes the windows' small figures (a model's number, a chart's scale):
// any two of its digits differ in four pixels or more, so that no digit reads as another (a 4
// drawn as a 9 without its bottom stroke reads as a 9, a 0 drawn as an 8 without its waist as an
// 8).
TEST_F(SyntheticArt, SmallFontDigitsDifferFromEachOther) {
  const vlk::formats::BitmapFont small = vlk::formats::read_m08(vlk::formats::FileSource(hd("ASC08S.M08")),
                                                                vlk::formats::font_variant_from_name("ASC08S.M08"));
  for (char a = '0'; a <= '9'; ++a) {
    for (char b = static_cast<char>(a + 1); b <= '9'; ++b) {
      const auto ga = small.glyph(static_cast<std::size_t>(a - 32));
      const auto gb = small.glyph(static_cast<std::size_t>(b - 32));
      int differ = 0;
      for (std::size_t r = 0; r < ga.size(); ++r) differ += std::popcount(static_cast<unsigned>(ga[r] ^ gb[r]));
      EXPECT_GE(differ, 4) << "'" << a << "' and '" << b << "' differ in " << differ << " pixels";
    }
  }
}

TEST_F(SyntheticArt, MapPaletteHoldsNaturalColours) {
  const auto banks = vlk::formats::read_col(vlk::formats::FileSource(hd("PLT1.COL")));
  const vlk::formats::Palette& p = banks.bank(3);
  const auto green = [](vlk::formats::Rgb c) { return c.g > c.r && c.g > c.b; };
  const auto blue = [](vlk::formats::Rgb c) { return c.b > c.r && c.b > c.g; };
  EXPECT_TRUE(green(p.colors[31])) << "grass";
  EXPECT_TRUE(green(p.colors[30])) << "grass grid";
  EXPECT_TRUE(blue(p.colors[103])) << "water";
  EXPECT_TRUE(blue(p.colors[107])) << "water grid";
  EXPECT_GT(p.colors[120].r, p.colors[120].b) << "cut rock";
  EXPECT_EQ(p.colors[46].r, p.colors[46].g) << "rail grey";
  // Slopes of the middle heights are shaded greens, dark to light.
  const vlk::world::ViewTables v = tables().view;
  for (std::size_t j = 0; j < 17; ++j) {
    const vlk::formats::Rgb c = p.colors[v.slope_colours[17 * 2 + j]];
    EXPECT_TRUE(green(c)) << "slope shade " << j;
    if (j > 0) {
      const vlk::formats::Rgb d = p.colors[v.slope_colours[17 * 2 + j - 1]];
      EXPECT_GT(c.g, d.g) << "slope shade " << j;
    }
  }
}

// The contrast of two colours as the eye sees it, from 1 (the same) to 21 (black on white).
double contrast(vlk::formats::Rgb a, vlk::formats::Rgb b) {
  const auto linear = [](std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const auto luminance = [&](vlk::formats::Rgb c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Window text reads on the grounds the window code draws it on: dark text on the red of title
// bars and rule names, red text on the paper and on pressed buttons.
TEST_F(SyntheticArt, WindowTextStandsOutFromItsGround) {
  const auto banks = vlk::formats::read_col(vlk::formats::FileSource(hd("PLT1.COL")));
  const vlk::formats::Palette& p = banks.bank(0);
  struct Case {
    std::uint8_t ink;
    std::uint8_t ground;
    double at_least;
  };
  for (const Case& c : {Case{187, 15, 7.0}, Case{187, 11, 7.0}, Case{187, 191, 3.0}, Case{191, 15, 3.0},
                        Case{191, 187, 3.0}, Case{191, 203, 2.0}}) {
    EXPECT_GE(contrast(p.colors[c.ink], p.colors[c.ground]), c.at_least)
        << "ink " << int{c.ink} << " on " << int{c.ground};
  }
}

TEST_F(SyntheticArt, FlatTerrainTilesTheMapAsDiamonds) {
  const vlk::world::ViewTables v = tables().view;
  const std::vector<std::uint8_t> masks = vlk::testing::read_file(hd("MT.X32"));
  const std::uint16_t flat = v.slope_shape[0];
  ASSERT_EQ(v.shape_y[flat], 0);  // the mask starts at the top corner
  ASSERT_EQ(v.shape_height[flat], 16);
  // Paint the flat mask of every cell of a 6 x 12 patch as the painter does: cells 32 pixels
  // apart, rows 8 apart, odd rows shifted by 16, row by row and left to right, a later cell over
  // an earlier one. Every pixel inside ends up painted by the cell whose diamond holds it, and the
  // grid (value 2) lies on the upper edges of the diamonds only.
  constexpr int kW = 6 * 32 + 16, kH = 12 * 8 + 16;
  std::vector<int> owner(kW * kH, -1);
  std::vector<std::uint8_t> value(kW * kH, 0);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 6; ++x) {
      for (int r = 0; r < 16; ++r) {
        for (int col = 0; col < 32; ++col) {
          const std::uint8_t m = masks[static_cast<std::size_t>(1024 * flat + 32 * r + col)];
          if (m == 0) continue;
          const auto at = static_cast<std::size_t>((8 * y + r) * kW + 32 * x + 16 * (y & 1) + col);
          owner[at] = 6 * y + x;
          value[at] = m;
        }
      }
    }
  }
  for (int py = 16; py < 12 * 8 - 8; ++py) {
    for (int px = 32; px < 5 * 32; ++px) {
      // The diamond of cell (x, y) spans columns 32 x + 16 (y & 1) .. + 32 and rows 8 y .. + 16.
      int expected = -1;
      bool upper_edge = false;
      for (int y = 0; y < 12 && expected < 0; ++y) {
        for (int x = 0; x < 6; ++x) {
          const double dx = px + 0.5 - (32.0 * x + 16.0 * (y & 1) + 16.0);
          const double dy = py + 0.5 - (8.0 * y + 8.0);
          if (std::abs(dx) / 16 + std::abs(dy) / 8 > 1.0) continue;
          expected = 6 * y + x;
          upper_edge = dy < 0 && std::abs(dx) / 16 + (std::abs(dy) + 1) / 8 > 1.0;
          break;
        }
      }
      const auto at = static_cast<std::size_t>(py * kW + px);
      ASSERT_EQ(owner[at], expected) << px << ", " << py;
      if (!upper_edge) {
        ASSERT_EQ(value[at], 1) << "grid inside a diamond at " << px << ", " << py;
      }
    }
  }
}

// The pictures that windows draw at places of their own have the size of those places: the
// online codes screen reaches over its close button, the code field holds eight digits from x 77,
// the model columns hold ten rows of 19 pixels, and a card fits the bus window (232 wide) from x 8.
TEST_F(SyntheticArt, WindowPicturesFitTheirPlaces) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
  };
  for (const Case& c : {Case{"STOCK.256", 640, 480}, Case{"ONLINE.256", 360, 240}, Case{"SELECT.256", 192, 28},
                        Case{"SYARYO1.256", 135, 190}, Case{"SYARYO2.256", 135, 190}, Case{"SYARYO3.256", 134, 190},
                        Case{"SYARYO4.256", 246, 116}, Case{"TCARD00.256", 216, 44}, Case{"TCARD51.256", 216, 44}}) {
    SCOPED_TRACE(c.name);
    const vlk::formats::Image256 picture = vlk::formats::read_256(vlk::formats::FileSource(hd(c.name)));
    EXPECT_EQ(picture.image.width, c.width);
    EXPECT_EQ(picture.image.height, c.height);
    EXPECT_EQ(picture.trailing_bytes, 0u);
    // A drawing with its name written on it, not a flat fill.
    const std::set<std::uint8_t> colours(picture.image.pixels.begin(), picture.image.pixels.end());
    EXPECT_GE(colours.size(), 3u);
  }
}

// The overview's colours by sprite and its stage tables (thumb reach left, right and step, three
// bytes each, four apart): tables inside a transport window that only the overview reads.
constexpr std::uint32_t kSatelliteColours = 0x499E;
constexpr std::uint32_t kSatelliteColoursEnd = kSatelliteColours + 256;
constexpr std::uint32_t kSatelliteStages = 0x4891;
constexpr std::uint32_t kSatelliteStagesEnd = 0x489C;

bool overview_byte(std::uint32_t offset) {
  if (offset >= kSatelliteColours && offset < kSatelliteColoursEnd) return true;
  return offset >= kSatelliteStages && offset < kSatelliteStagesEnd && (offset - kSatelliteStages) % 4 != 3;
}

TEST(SyntheticArtTables, LeaveTheBytesTheSimulationReadsAlone) {
  const vlk::world::fixtures::ExeContent before = vlk::sim::fixtures::city_exe_content();
  vlk::world::fixtures::ExeContent after = before;
  cf::art::apply_view_tables(after);
  for (const auto& ranges : {std::span<const vlk::world::DsRange>(vlk::world::kTransportRanges),
                             std::span<const vlk::world::DsRange>(vlk::world::kCityRanges),
                             std::span<const vlk::world::DsRange>(vlk::world::kPictureRanges),
                             std::span<const vlk::world::DsRange>(vlk::world::kTextRanges)}) {
    for (const vlk::world::DsRange& r : ranges) {
      // Compared byte for byte around the overview's tables.
      for (std::uint32_t offset = r.begin; offset < r.end; ++offset) {
        if (overview_byte(offset)) continue;
        EXPECT_EQ(after.u8(offset), before.u8(offset)) << std::hex << offset << " in " << r.begin << ".." << r.end;
      }
    }
  }
  EXPECT_NE(after.bytes(0x4524, 0x4556), before.bytes(0x4524, 0x4556)) << "the slope shapes are the art's";
  EXPECT_NE(after.bytes(kSatelliteColours, kSatelliteColoursEnd), before.bytes(kSatelliteColours, kSatelliteColoursEnd))
      << "the overview's colours are the art's";
  EXPECT_NE(after.bytes(kSatelliteStages, kSatelliteStagesEnd), before.bytes(kSatelliteStages, kSatelliteStagesEnd))
      << "the overview's stage tables are the art's";
}

// The overview's scroll bar at every stage, the widened one too: the thumb is narrower than the
// bar, and moving it pixel by pixel from the bar's left end to its right end scrolls from column 0
// to a box that shows column 127, never by more columns than the box shows, so that every column
// comes into the box on the way.
TEST_F(SyntheticArt, OverviewBarReachesEveryColumnAtEveryStage) {
  const vlk::world::SatelliteTables t = tables().satellite;
  for (const auto& [stage, wide] :
       {std::pair{1, false}, std::pair{2, false}, std::pair{3, false}, std::pair{3, true}}) {
    SCOPED_TRACE(::testing::Message() << "stage " << stage << (wide ? " widened" : ""));
    const vlk::render::SatelliteGeometry g = vlk::render::satellite_geometry(stage, {480, 16}, wide);
    const vlk::render::SatelliteThumb first = vlk::render::satellite_thumb(g, t, 0);
    EXPECT_EQ(first.x0, g.x1);
    EXPECT_LT(first.x1 - first.x0 + 1, (g.x2 - g.x1 + 1) / 2) << "the thumb fills most of the bar";
    EXPECT_GE(first.x1 - first.x0, 2) << "the thumb has no inside";
    EXPECT_EQ(vlk::render::satellite_scroll_at(g, t, g.x1), 0);
    int before = 0;
    for (std::int32_t x = g.x1; x <= g.x2; ++x) {
      const int scroll = vlk::render::satellite_scroll_at(g, t, x);
      EXPECT_GE(scroll, before) << "x " << x;
      EXPECT_LE(scroll - before, g.columns) << "x " << x;
      before = scroll;
    }
    EXPECT_GE(before + g.columns - 1, 127);
    // The thumb of the last scroll value stands at the bar's right end.
    EXPECT_EQ(vlk::render::satellite_thumb(g, t, before).x1, g.x2);
  }
}

// The overview map shows each cell in the colour of its ground sprite: forest green, water a
// clear blue, fields yellow, town red-brown; none of the grounds the maps use stays without one.
TEST_F(SyntheticArt, OverviewColoursTellTheGroundsApart) {
  const auto banks = vlk::formats::read_col(vlk::formats::FileSource(hd("PLT1.COL")));
  const vlk::formats::Palette& p = banks.bank(3);
  const vlk::world::GameTables t = tables();
  const auto colour = [&](unsigned id) { return p.colors[t.satellite.colour[id]]; };
  const auto green = [](vlk::formats::Rgb c) { return c.g > c.r && c.g > c.b; };
  const auto blue = [](vlk::formats::Rgb c) { return c.b > c.r + 40 && c.b > c.g + 40; };
  const auto yellow = [](vlk::formats::Rgb c) { return c.r > c.b + 60 && c.g > c.b + 60; };
  const auto red = [](vlk::formats::Rgb c) { return c.r > c.g + 40 && c.r > c.b + 40; };
  const auto bright = [](vlk::formats::Rgb c) { return c.r + c.g + c.b >= 180; };
  struct Case {
    unsigned id;
    const char* what;
    bool (*hue)(vlk::formats::Rgb);
  };
  for (const Case& c : {Case{0, "open land", +green}, Case{184, "forest", +green}, Case{52, "water", +blue},
                        Case{53, "river", +blue}, Case{179, "fields", +yellow}, Case{189, "town", +red}}) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(t.satellite.colour[c.id], 0) << "no colour";
    EXPECT_TRUE(c.hue(colour(c.id)));
    EXPECT_TRUE(bright(colour(c.id)));
  }
  EXPECT_FALSE(blue(colour(184))) << "forest drawn like water";
  EXPECT_FALSE(green(colour(52))) << "water drawn like forest";
  // Every ground of the first map, at the level the overview reads (level 3), has a colour.
  const std::vector<std::uint8_t> db = vlk::testing::read_file(cd() / "MAP01/DB.DAT");
  const std::vector<std::uint8_t> mb = vlk::testing::read_file(cd() / "MAP01/MB.DAT");
  const std::set<std::uint8_t> types(mb.begin(), mb.end());
  for (const std::uint8_t type : types) {
    const std::uint8_t id = db[16u * type + 3];
    if (type == 0 || id == 255) continue;
    EXPECT_NE(t.satellite.colour[id], 0) << "cell type " << int{type} << ", sprite " << int{id};
  }
}

// The map editor draws its maps with the mesh word of the program file added to the sprites of
// open and own land (0 and 1): the sprites it names exist, so a new map shows its land.
TEST_F(SyntheticArt, EditorMeshNamesSpritesOfTheEdition) {
  const std::uint16_t mesh = tables().view.season_shift;
  EXPECT_TRUE(mesh == 0 || mesh == 4) << "mesh word " << mesh;
  const vlk::formats::TileDirectory tiles = vlk::formats::read_tile_dat(vlk::formats::FileSource(hd("TILE.DAT")));
  for (const unsigned id : {0u + mesh, 1u + mesh}) EXPECT_GT(tiles.entry(id).height, 0u) << "sprite " << id;
}

// How far apart two colours lie in RGB.
double distance(vlk::formats::Rgb a, vlk::formats::Rgb b) {
  const auto d = [](std::uint8_t x, std::uint8_t y) { return static_cast<double>(x) - y; };
  return std::sqrt(d(a.r, b.r) * d(a.r, b.r) + d(a.g, b.g) * d(a.g, b.g) + d(a.b, b.b) * d(a.b, b.b));
}

// Cars (sprites 320 to 395; orientations 12 to 15 are the slope variants) are large enough to
// see at a glance, and every model's body and roof colours are vivid and stand out from track
// ballast and grass.
TEST_F(SyntheticArt, VehiclesStandOutOnTheirTrack) {
  const vlk::formats::TileDirectory tiles = vlk::formats::read_tile_dat(vlk::formats::FileSource(hd("TILE.DAT")));
  const vlk::formats::SpriteSheet t06(5, vlk::formats::FileSource(hd("T06.X32")));
  const vlk::formats::SpriteSheet t07(6, vlk::formats::FileSource(hd("T07.X32")));
  for (std::uint32_t id = 320; id <= 395; ++id) {
    if (((id - 320) & 15) >= 12) continue;
    SCOPED_TRACE(id);
    const vlk::formats::IndexedImage image = (id < 384 ? t06 : t07).sprite(tiles, id).image;
    std::size_t ink = 0;
    std::uint32_t top = image.height, bottom = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        if (image.pixels[y * image.width + x] == 0) continue;
        ++ink;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_GE(ink, 210u);
    EXPECT_GE(bottom + 1 - top, 17u) << "rows";
  }
  const auto banks = vlk::formats::read_col(vlk::formats::FileSource(hd("PLT1.COL")));
  const vlk::formats::Palette& p = banks.bank(3);
  const vlk::world::ViewTables v = tables().view;
  for (std::uint8_t model = 0; model < 54; ++model) {
    for (const std::uint8_t pixel : {std::uint8_t{18}, std::uint8_t{238}}) {
      SCOPED_TRACE(testing::Message() << "model " << int{model} << " pixel " << int{pixel});
      const vlk::formats::Rgb c = p.colors[vlk::render::recolour_vehicle_pixel(v, model, pixel)];
      EXPECT_GE(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 60) << "a grey or dull colour";
      EXPECT_GE(distance(c, p.colors[cf::art::colour::kTrackGrey]), 90.0) << "against ballast";
      EXPECT_GE(distance(c, p.colors[cf::art::colour::kGrass]), 90.0) << "against grass";
    }
  }
}

// The slope tool lays slope pieces 112..115 (rail) and 116..119 (road), climbing in direction 1,
// 5, 7 or 3 by their two low bits. Each is a ramp along that axis: at the cell's low side its way
// lies where the flat piece of the same axis lies, at its high side a quarter level (4 pixels)
// higher, on an embankment that reaches down below the cell.
TEST_F(SyntheticArt, SlopePiecesAreRampsClimbingTowardTheirHighSide) {
  const vlk::formats::TileDirectory tiles = vlk::formats::read_tile_dat(vlk::formats::FileSource(hd("TILE.DAT")));
  const vlk::formats::SpriteSheet t02(1, vlk::formats::FileSource(hd("T02.X32")));
  const vlk::formats::SpriteSheet t03(2, vlk::formats::FileSource(hd("T03.X32")));
  const auto sprite = [&](std::uint32_t id) { return (id < 128 ? t02 : t03).sprite(tiles, id).image; };
  namespace colour = cf::art::colour;
  const std::set<std::uint8_t> rail{colour::kTrackGrey, colour::kSleeper, colour::kRailDark};
  const std::set<std::uint8_t> road{24, 38, 230};
  // The mean row of the way's pixels in a column.
  const auto way_row = [](const vlk::formats::IndexedImage& image, std::uint32_t column,
                          const std::set<std::uint8_t>& way) {
    double sum = 0;
    int n = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      if (way.count(image.pixels[y * image.width + column]) == 0) continue;
      sum += y;
      ++n;
    }
    return n == 0 ? 1e9 : sum / n;
  };
  // Climbing direction, a column near its side and one near the opposite side (where the ramp
  // lies 3.5 and 0.5 pixels above the ground), the flat rail and road pieces of the axis.
  struct Ramp {
    int climbs;
    std::uint32_t high, low, flat_rail, flat_road;
  };
  constexpr std::array<Ramp, 4> kRamps{{{1, 10, 22, 0x43, 0x8D}, {5, 22, 10, 0x43, 0x8D}, {7, 22, 10, 0x41, 0x8C},
                                        {3, 10, 22, 0x41, 0x8C}}};
  for (std::uint32_t id = 112; id <= 119; ++id) {
    const Ramp& r = kRamps[id & 3];
    SCOPED_TRACE(testing::Message() << "piece " << id << " climbing in direction " << r.climbs);
    const bool is_road = id >= 116;
    const std::set<std::uint8_t>& way = is_road ? road : rail;
    const vlk::formats::IndexedImage ramp = sprite(id);
    const vlk::formats::IndexedImage flat = sprite(is_road ? r.flat_road : r.flat_rail);
    ASSERT_EQ(ramp.height, 48u);
    const double high = way_row(flat, r.high, way) - way_row(ramp, r.high, way);
    const double low = way_row(flat, r.low, way) - way_row(ramp, r.low, way);
    EXPECT_GE(high, 2.5) << "the high side";
    EXPECT_LE(high, 4.5) << "the high side";
    EXPECT_GE(low, -0.5) << "the low side";
    EXPECT_LE(low, 1.5) << "the low side";
    // The embankment fills the rows below the cell's bottom corner.
    for (std::uint32_t y = 32; y < 48; ++y) EXPECT_NE(ramp.pixels[y * ramp.width + 16], 0) << "row " << y;
  }
}

}  // namespace
