/*
 * Tests the readers for the text font in ACCRED.EXE and the sprite table in SWITCH.VSC. Two
 * builders, font_file and vsc_file, lay out small valid files whose pixel values reveal which
 * glyph or row they came from. The tests read these files directly, or first damage single bytes
 * and compare the complete error message. Offsets in the expected messages follow from the
 * builders' layout, so a change to a builder also changes those numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <vlk/formats/accred.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::error_of;
using vlk::formats_test::LogCapture;
using vlk::formats_test::memory;

namespace {

// Little-endian; bits above the low 16 of v are dropped.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

struct GlyphSpec {
  std::uint8_t w = 0;
  std::uint8_t h = 0;
  std::uint8_t advance = 0;
  bool pixels = true;  // false: record offset 0
};

// A font block for the codes first..last at `at` in a file of `size` bytes (grown to fit): glyph
// i gets spec i (or a 2 x 3 glyph with advance 4), pixels after the record table numbered
// from 1 so that every copy can be told apart.
std::vector<std::uint8_t> font_file(std::size_t size, std::size_t at, std::uint8_t first, std::uint8_t last,
                                    const std::vector<GlyphSpec>& specs = {}) {
  // Both codes are included, so 0x20 to 0xFF gives 224 glyphs.
  const std::size_t n = std::size_t{last} - first + 1;
  std::vector<std::uint8_t> b(size);
  // Counted from the start of the block, not of the file: an 8-byte header and 10 bytes per
  // record. Three glyphs put the first pixel at 38.
  std::size_t pixel_at = 8 + 10 * n;
  std::vector<std::pair<std::size_t, std::size_t>> areas;
  // The first pass only assigns pixel areas, so that the buffer has its final size before anything
  // is written into it.
  for (std::size_t i = 0; i < n; ++i) {
    const GlyphSpec s = i < specs.size() ? specs[i] : GlyphSpec{2, 3, 4, true};
    areas.emplace_back(s.pixels ? pixel_at : 0, std::size_t{s.w} * s.h);
    if (s.pixels) pixel_at += std::size_t{s.w} * s.h;
  }
  if (b.size() < at + pixel_at) b.resize(at + pixel_at);
  b[at] = 1;
  b[at + 1] = 0;
  b[at + 2] = first;
  b[at + 3] = last;
  for (std::size_t i = 0; i < n; ++i) {
    const GlyphSpec s = i < specs.size() ? specs[i] : GlyphSpec{2, 3, 4, true};
    const std::size_t r = at + 8 + 10 * i;
    put32(b, r, static_cast<std::uint32_t>(areas[i].first));
    b[r + 4] = s.w;
    b[r + 5] = s.h;
    b[r + 6] = 1;
    b[r + 7] = 2;
    b[r + 8] = s.advance;
    // Glyph i starts at value i + 1: a 2 x 3 glyph 0 holds 1 to 6, while glyph 1 starts at 2.
    // Offset 0 means no pixels, and writing there would overwrite the header.
    for (std::size_t k = 0; areas[i].first != 0 && k < areas[i].second; ++k) {
      b[at + areas[i].first + k] = static_cast<std::uint8_t>(i + k + 1);
    }
  }
  return b;
}

struct SpriteSpec {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

// A SWITCH.VSC with its table at 8 and the sprites one after the other; row r of sprite i holds
// the pixels 10 * i + r.
std::vector<std::uint8_t> vsc_file(const std::vector<SpriteSpec>& sprites, std::uint32_t table = 8) {
  // The first sprite follows 4 bytes per table entry and 2 more bytes. With three entries it lies
  // at 8 + 12 + 2 = 22.
  std::vector<std::uint8_t> b(table + 4 * sprites.size() + 2);
  put16(b, 4, table);
  std::size_t at = b.size();
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    // Table entries count from the start of the table, so a sprite at 22 is stored as 14.
    put16(b, table + 4 * i, static_cast<std::uint32_t>(at - table));
    const auto [w, h] = sprites[i];
    // A sprite takes 4 bytes for its size, then per row 4 bytes, w pixels and 1 byte. The bytes
    // around the pixels stay 0xEE, so a reader that is off by one picks up a visibly wrong value.
    b.resize(at + 4 + std::size_t{h} * (w + 5), 0xEE);
    put16(b, at, w);
    put16(b, at + 2, h);
    for (std::uint32_t r = 0; r < h; ++r) {
      for (std::uint32_t x = 0; x < w; ++x) b[at + 8 + r * (w + 5) + x] = static_cast<std::uint8_t>(10 * i + r);
    }
    at = b.size();
  }
  return b;
}

TEST(AccredFont, BlockAtTheKnownOffsetIsReadWithoutSearchOrLog) {
  LogCapture log;
  const auto bytes = font_file(kFontExeOffset, kFontExeOffset, 'A', 'C', {{2, 3, 5}, {0, 0, 3, false}, {1, 1, 2}});
  const FormFont font = read_accred_font(memory("ACCRED.EXE", bytes));
  // The search path logs this text, as the search test below checks; a count of zero shows that
  // the known offset was used.
  EXPECT_EQ(log.count("text font found"), 0u);
  ASSERT_EQ(font.first, 'A');
  ASSERT_EQ(font.last, 'C');
  ASSERT_EQ(font.glyphs.size(), 3u);
  const FormGlyph* a = font.glyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 2);
  EXPECT_EQ(a->height, 3);
  EXPECT_EQ(a->left, 1);
  EXPECT_EQ(a->top, 2);
  EXPECT_EQ(a->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  // A record with offset 0 has no pixels but still advances.
  EXPECT_TRUE(font.glyph('B')->pixels.empty());
  EXPECT_EQ(font.glyph('B')->advance, 3);
  // '@' and 'D' are the codes directly before and after the font's range, so both limits are
  // tested.
  EXPECT_EQ(font.glyph('@'), nullptr);
  EXPECT_EQ(font.glyph('D'), nullptr);
}

TEST(AccredFont, TextWidthCountsAdvanceAndSpacing) {
  const auto bytes = font_file(kFontExeOffset, kFontExeOffset, 'A', 'C', {{2, 3, 5}, {0, 0, 3, false}, {1, 1, 2}});
  const FormFont font = read_accred_font(memory("ACCRED.EXE", bytes));
  EXPECT_EQ(font.text_width(""), 0);
  EXPECT_EQ(font.text_width("A"), 5);
  // One pixel of spacing goes between two glyphs and none after the last one.
  EXPECT_EQ(font.text_width("AB"), 5 + 1 + 3);
  EXPECT_EQ(font.text_width("AxBz"), 5 + 1 + 3);  // unknown characters count nothing
  EXPECT_EQ(font.text_width("xyz"), 0);
}

TEST(AccredFont, SearchSkipsHeadersWhoseRecordsPointOutside) {
  // Two 01 00 20 FF headers: the first one's first record points past the end of the file.
  std::vector<std::uint8_t> bytes(100, 0x55);
  const auto good = font_file(0, 0, 0x20, 0xFF);
  // 18 bytes are the 8-byte header and the first record; the record's pixel offset is at byte 8.
  std::vector<std::uint8_t> bad(good.begin(), good.begin() + 18);
  put32(bad, 8, 0x7FFFFFF0);
  bytes.insert(bytes.begin() + 40, bad.begin(), bad.end());
  // 100 filler bytes, 18 bad ones and a gap of 7 put the good block at 125, so the log must name
  // 0x7d.
  const std::size_t good_at = bytes.size() + 7;
  bytes.resize(good_at, 0x11);
  bytes.insert(bytes.end(), good.begin(), good.end());

  LogCapture log;
  const FormFont font = read_accred_font(memory("EXE", bytes));
  EXPECT_EQ(font.first, 0x20);
  EXPECT_EQ(font.last, 0xFF);
  ASSERT_EQ(font.glyphs.size(), 224u);
  EXPECT_EQ(font.glyph(0x20)->pixels.front(), 1);
  char expected[64];
  std::snprintf(expected, sizeof expected, "EXE: text font found at 0x%zx", good_at);
  EXPECT_EQ(log.count(expected), 1u) << expected;
}

TEST(AccredFont, Errors) {
  const std::string tail = ": no text font header (01 00 20 ff) with a valid glyph table found in ";
  EXPECT_EQ(error_of([] { (void)read_accred_font(memory("E", std::vector<std::uint8_t>(300, 7))); }),
            "E" + tail + "300 bytes");
  EXPECT_EQ(error_of([] {
              (void)read_accred_font(memory("E", {1, 0, 0x20, 0xFF, 0, 0, 0, 0}));
            }),
            "E" + tail + "8 bytes");
  // A header whose record table does not fit.
  auto cut = font_file(0, 0, 0x20, 0xFF);
  // One byte less than the header and 224 records need: 8 + 2240 - 1 = 2247.
  cut.resize(8 + 10 * 224 - 1);
  EXPECT_EQ(error_of([&] { (void)read_accred_font(memory("E", cut)); }), "E" + tail + "2247 bytes");
  // A record pointing into the record table.
  auto inside = font_file(0, 0, 0x20, 0xFF);
  // 2247 is the last byte of the record table; 2248 is the first offset at which pixels can start.
  put32(inside, 8, 8 + 10 * 224 - 1);
  EXPECT_EQ(error_of([&] { (void)read_accred_font(memory("E", inside)); }),
            "E" + tail + std::to_string(inside.size()) + " bytes");
}

TEST(SwitchVsc, ReadsTheSpritesOfTheTable) {
  const auto bytes = vsc_file({{3, 2}, {1, 1}, {4, 3}});
  ASSERT_EQ(bytes[8], 14);  // first table offset: 3 entries
  const SwitchLibrary lib = read_switch_vsc(memory("SWITCH.VSC", bytes));
  ASSERT_EQ(lib.sprites.size(), 3u);
  EXPECT_EQ(lib.sprites[0], (SwitchSprite{3, 2, {0, 0, 0, 1, 1, 1}}));
  EXPECT_EQ(lib.sprites[1], (SwitchSprite{1, 1, {10}}));
  EXPECT_EQ(lib.sprites[2].pixels, (std::vector<std::uint8_t>{20, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22}));
}

TEST(SwitchVsc, Errors) {
  // Takes the file by value, so each case damages its own copy and the cases do not affect one
  // another.
  auto with = [](std::vector<std::uint8_t> b, auto&& change) {
    change(b);
    return error_of([&] { (void)read_switch_vsc(memory("S", b)); });
  };
  const auto three = vsc_file({{3, 2}, {1, 1}, {4, 3}});
  EXPECT_EQ(error_of([] { (void)read_switch_vsc(memory("S", std::vector<std::uint8_t>(7))); }),
            "S: 7 bytes are too short for a SWITCH.VSC header");
  // Byte 6 follows the 16-bit table offset. Setting it makes the offset invalid, although the
  // message still shows only the low part, 0x8.
  EXPECT_EQ(with(three, [](auto& b) { b[6] = 1; }),
            "S: sprite table offset 0x8 is outside the file (" + std::to_string(three.size()) + " bytes)");
  EXPECT_EQ(
      with(three, [](auto& b) { put16(b, 4, static_cast<std::uint32_t>(b.size() - 3)); }),
      "S: sprite table offset 0x" +
          [&] {
            char s[16];
            std::snprintf(s, sizeof s, "%zx", three.size() - 3);
            return std::string(s);
          }() +
          " is outside the file (" + std::to_string(three.size()) + " bytes)");
  // The first sprite offset also tells the number of entries n, as 4 * n + 2. Neither 13 nor 4 has
  // this form; 262 would mean 65 entries, one more than the 64 accepted below.
  for (const std::uint32_t first : {13U, 4U, 262U}) {
    char expected[96];
    std::snprintf(expected, sizeof expected, "S: first sprite offset 0x%x at 0x8 does not fit a sprite table", first);
    EXPECT_EQ(with(three, [&](auto& b) { put16(b, 8, first); }), expected);
  }
  // 258 = 4 * 64 + 2: a table of 64 sprites passes the table test; sprite 0 then lies
  // past the end.
  EXPECT_EQ(with(three, [](auto& b) { put16(b, 8, 258); }), "S: sprite 0 header at 0x10a is outside the file");
  // vsc_file stores all bytes of this sprite, so it is refused for its width and not for missing
  // data.
  EXPECT_EQ(error_of([] {
              (void)read_switch_vsc(memory("S", vsc_file({{1025, 1}})));
            }),
            "S: sprite 0 at 0xe has the size 1025x1");
  // Sprite 0 starts at 22 with its width, so this makes the width zero and leaves the height at 2.
  EXPECT_EQ(with(three, [](auto& b) { put16(b, 22, 0); }), "S: sprite 0 at 0x16 has the size 0x2");
  // A 3 x 2 sprite needs 4 + 2 x 8 = 20 bytes.
  const auto one = vsc_file({{3, 2}});
  ASSERT_EQ(one.size(), 14u + 20u);
  EXPECT_NO_THROW((void)read_switch_vsc(memory("S", one)));
  // The byte removed is the one after the last row's pixels. It counts as part of the sprite, so
  // the file is too short even though no pixel is missing.
  EXPECT_EQ(with(one, [](auto& b) { b.pop_back(); }),
            "S: sprite 0 (3x2 at 0xe) runs past the end of the file (33 bytes)");
}

}  // namespace
