#include <gtest/gtest.h>

#include <vlk/formats/font.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::error_of;
using vlk::formats_test::LogCapture;
using vlk::formats_test::memory;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An 8-row font of `glyphs` glyphs: the blank (code 32) empty, "A" (code 65) solid, "B" (66) a
// single ink column at the left, every other glyph empty.
BitmapFont font8(FontVariant variant, std::size_t glyphs = 68) {
  Bytes rows(glyphs * 8, 0);
  for (std::size_t y = 0; y < 8; ++y) {
    rows[(65 - 32) * 8 + y] = 0xff;
    rows[(66 - 32) * 8 + y] = 0x80;
  }
  return BitmapFont("ASC08.M08", variant, 8, rows);
}

BitmapFont font16() {
  Bytes rows(128 * 16, 0);
  for (std::size_t y = 0; y < 16; ++y) {
    for (int code : {'A', 'B', 'C', 'D'}) rows[static_cast<std::size_t>(code - 32) * 16 + y] = 0xff;
  }
  return BitmapFont("ASC16L.M16", FontVariant::large, 16, rows);
}

// One picture row as text: '#' for the foreground 1, '.' for the background 0.
std::string row_text(const IndexedImage& image, std::uint32_t y) {
  std::string s;
  for (std::uint32_t x = 0; x < image.width; ++x) s += image.pixels[y * image.width + x] == 1 ? '#' : '.';
  return s;
}

TEST(FontFiles, M08Records) {
  Bytes bytes(544);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const BitmapFont font = read_m08(memory("ASC08S.M08", bytes), FontVariant::small);
  EXPECT_EQ(font.glyph_count(), 68u);
  EXPECT_EQ(font.cell_height(), 8u);
  EXPECT_EQ(font.variant(), FontVariant::small);
  EXPECT_EQ(font.name(), "ASC08S.M08");
  const auto g = font.glyph(67);
  EXPECT_EQ(Bytes(g.begin(), g.end()), Bytes(bytes.begin() + 536, bytes.end()));
  for (std::size_t size : {545u, 0u, 7u}) {
    EXPECT_EQ(error_of([&] { (void)read_m08(memory("ASC08S.M08", Bytes(size)), FontVariant::small); }),
              "ASC08S.M08: a font file must be a non-zero multiple of 8 bytes, size is " + std::to_string(size));
  }
}

TEST(FontFiles, M16RecordsHoldTwoGlyphs) {
  Bytes record(32);
  for (std::size_t k = 0; k < 16; ++k) record[2 * k] = 0xff, record[2 * k + 1] = 0;
  // A second record whose left glyph has its row k = k and right glyph row k = 100 + k.
  for (int k = 0; k < 16; ++k) {
    record.push_back(static_cast<std::uint8_t>(k));
    record.push_back(static_cast<std::uint8_t>(100 + k));
  }
  const BitmapFont font = read_m16(memory("ASC16L.M16", record), FontVariant::large);
  ASSERT_EQ(font.glyph_count(), 4u);
  EXPECT_EQ(Bytes(font.glyph(0).begin(), font.glyph(0).end()), Bytes(16, 0xff));
  EXPECT_TRUE(font.glyph_empty(1));
  EXPECT_FALSE(font.glyph_empty(0));
  EXPECT_EQ(font.glyph(2)[5], 5);
  EXPECT_EQ(font.glyph(3)[15], 115);
  EXPECT_EQ(error_of([&] { (void)font.glyph(4); }), "ASC16L.M16: glyph 4 requested but the font has 4 glyphs");
  EXPECT_EQ(error_of([&] { (void)font.glyph_empty(4); }), "ASC16L.M16: glyph 4 requested but the font has 4 glyphs");
  for (std::size_t size : {16u, 0u, 48u}) {
    EXPECT_EQ(error_of([&] { (void)read_m16(memory("F.M16", Bytes(size)), FontVariant::large); }),
              "F.M16: a font file must be a non-zero multiple of 32 bytes, size is " + std::to_string(size));
  }
}

TEST(FontFiles, ConstructorRefusesPartialGlyphs) {
  EXPECT_EQ(error_of([] { BitmapFont("mod font", FontVariant::large, 0, {}); }),
            "mod font: 0 glyph bytes do not fit cell height 0");
  EXPECT_EQ(error_of([] { BitmapFont("mod font", FontVariant::large, 8, Bytes(17)); }),
            "mod font: 17 glyph bytes do not fit cell height 8");
  EXPECT_EQ(BitmapFont("mod font", FontVariant::small, 12, Bytes(36)).glyph_count(), 3u);
}

TEST(FontNames, VariantFromTheLetterBeforeTheDot) {
  const std::pair<const char*, FontVariant> cases[] = {
      {"ASC16S.M16", FontVariant::small}, {"asc08s.m08", FontVariant::small}, {"ASC16L.M16", FontVariant::large},
      {"S", FontVariant::large},          {".S", FontVariant::large},         {"S.", FontVariant::small},
      {"A.S.B", FontVariant::small},      {"", FontVariant::large},
  };
  for (const auto& [name, variant] : cases) EXPECT_EQ(font_variant_from_name(name), variant) << name;
}

TEST(FontRender, WidthsOfTheSpacingRule) {
  struct Case {
    BitmapFont font;
    std::string text;
    std::uint32_t width;
  };
  const Case cases[] = {
      {font8(FontVariant::large), "AB", 18},    // cells end at 8 and 17, the pen stops at 18
      {font8(FontVariant::small), "AB", 14},    // cells end at 8 and 14, the pen stops at 12
      {font8(FontVariant::large), "A  ", 17},   // 9 + 4 + 4
      {font8(FontVariant::small), " A", 11},    // 3 + 8
      {font16(), "AB\x70" "CD", 16},            // 0x70 ends a line in 16-row fonts
      {font16(), "ABC", 24},
      {font16(), "", 0},
      {font8(FontVariant::large), "\x0a" "AB", 0},
      {font8(FontVariant::large), "A\x1f" "B", 9},
  };
  for (const Case& c : cases) {
    const IndexedImage image = render_text(c.font, c.text, TextColors{1, 0});
    EXPECT_EQ(image.width, c.width) << c.text;
    EXPECT_EQ(image.height, c.font.cell_height());
    EXPECT_EQ(image.pixels.size(), std::size_t{c.width} * c.font.cell_height());
  }
  // In an 8-row font 0x70 is an ordinary code: five cells, the pen stops at 45.
  EXPECT_EQ(render_text(font8(FontVariant::large, 96), "AB\x70" "CD", {1, 0}).width, 45u);
}

TEST(FontRender, PixelsAndOverlap) {
  // Small 8-row font: B at pen 6 writes all its eight columns, so its background covers the last
  // two columns of A.
  const IndexedImage small = render_text(font8(FontVariant::small), "AB", TextColors{1, 0});
  EXPECT_EQ(row_text(small, 0), "#######.......");
  EXPECT_EQ(row_text(small, 7), "#######.......");
  // Large: A at 0..7, gap column 8, B's ink column at 9.
  const IndexedImage large = render_text(font8(FontVariant::large), "AB", TextColors{1, 0});
  EXPECT_EQ(row_text(large, 3), "########.#........");
  // 16-row font, the text stops at 0x70: only A and B are drawn.
  const IndexedImage tall = render_text(font16(), "AB\x70" "CD", TextColors{1, 0});
  EXPECT_EQ(row_text(tall, 15), std::string(16, '#'));
  // Colours are the given indices.
  const IndexedImage coloured = render_text(font8(FontVariant::large), "B", TextColors{200, 7});
  EXPECT_EQ(coloured.pixels[0], 200);
  EXPECT_EQ(coloured.pixels[1], 7);
}

TEST(FontRender, MissingGlyphIsBlankWithOneDebugLine) {
  LogCapture log;
  // 68 glyphs draw codes 32..99; 0x70 (112) has none.
  const IndexedImage image = render_text(font8(FontVariant::large), "A\x70" "A", TextColors{1, 0});
  EXPECT_EQ(image.width, 27u);
  EXPECT_EQ(row_text(image, 0), "########" + std::string(10, '.') + "########.");
  EXPECT_EQ(log.count("ASC08.M08: code 0x70 has no glyph (font has 68); drawn blank"), 1u);
  // A byte above 0x7f is a code too.
  EXPECT_EQ(render_text(font8(FontVariant::large), "\xff", TextColors{1, 0}).width, 9u);
  EXPECT_EQ(log.count("code 0xff has no glyph"), 1u);
}

TEST(FontRender, AdvanceTable) {
  EXPECT_EQ(text_advance(font16(), ' '), 8u);
  EXPECT_EQ(text_advance(font16(), 'A'), 8u);
  EXPECT_EQ(text_advance(font8(FontVariant::large), ' '), 4u);
  EXPECT_EQ(text_advance(font8(FontVariant::small), ' '), 3u);
  EXPECT_EQ(text_advance(font8(FontVariant::large), 'A'), 9u);
  EXPECT_EQ(text_advance(font8(FontVariant::small), 'A'), 6u);
}

}  // namespace
