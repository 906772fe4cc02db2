/*
 * Tests the path from a sprite directory to a half-size picture. read_tile_dat turns 4096 bytes
 * into a TileDirectory, SpriteSheet cuts the rows of one id out of its file with the offset and
 * height found there, and shrink_half reduces a 32-pixel-wide sprite to 16. The inputs are built
 * in memory by the helpers below, and refusals are compared by their full message, so a reworded
 * error breaks a test.
 */
#include <gtest/gtest.h>

#include <vlk/formats/sprites.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::error_of;
using vlk::formats_test::memory;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Row {
  std::uint32_t id, offset;
  std::uint16_t y_offset, height;
};

// Lays out three tables for 512 ids, little-endian: 4-byte offsets from 0, 2-byte y offsets from
// 2048 and 2-byte heights from 3072. Ids without a row stay all zero. An id must be below 512, or
// its writes run into the next table or past the end.
Bytes tile_dat(const std::vector<Row>& rows) {
  Bytes b(4096, 0);
  for (const Row& r : rows) {
    for (std::uint32_t k = 0; k < 4; ++k) b[r.id * 4 + k] = static_cast<std::uint8_t>(r.offset >> (8 * k));
    b[2048 + r.id * 2] = static_cast<std::uint8_t>(r.y_offset);
    b[2048 + r.id * 2 + 1] = static_cast<std::uint8_t>(r.y_offset >> 8);
    b[3072 + r.id * 2] = static_cast<std::uint8_t>(r.height);
    b[3072 + r.id * 2 + 1] = static_cast<std::uint8_t>(r.height >> 8);
  }
  return b;
}

// The i / 256 term keeps the pattern from repeating after 256 bytes: byte 0 is 0 and byte 256 is
// 1. A cut from the wrong place therefore does not match by chance.
Bytes sheet_bytes(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  return b;
}

TEST(TileDat, ReadsTheThreeTables) {
  Bytes b = tile_dat({{3, 0, 0, 0}, {511, 0x12345678, 0xfffe, 2}});
  // The row of id 5 byte by byte: offset 00 04 00 00, y offset 10 00, height 08 00.
  b[20] = 0x00, b[21] = 0x04, b[2048 + 10] = 0x10, b[3072 + 10] = 0x08;
  const TileDirectory dir = read_tile_dat(memory("TILE.DAT", b));
  EXPECT_EQ(dir.size(), 512u);
  EXPECT_EQ(dir.entry(5).offset, 1024u);
  EXPECT_EQ(dir.entry(5).y_offset, 16);
  EXPECT_EQ(dir.entry(5).height, 8);
  EXPECT_EQ(dir.entry(511).offset, 0x12345678u);
  EXPECT_EQ(dir.entry(511).y_offset, 0xfffe);
  // Ids 5 and 511 count, with heights 8 and 2. Id 3 has a row of its own, but its height is 0.
  EXPECT_EQ(dir.non_empty_count(), 2u);
  // A sheet holds 64 ids, so the 512 ids fill sheets 0 to 7.
  EXPECT_EQ(TileDirectory::sheet_of(63), 0u);
  EXPECT_EQ(TileDirectory::sheet_of(64), 1u);
  EXPECT_EQ(error_of([&] { (void)dir.entry(512); }), "sprite id 512 is out of range (0..511)");
  for (std::size_t size : {4095u, 4097u}) {
    EXPECT_EQ(error_of([&] { (void)read_tile_dat(memory("TILE.DAT", Bytes(size))); }),
              "TILE.DAT: TILE.DAT must be 4096 bytes, size is " + std::to_string(size));
  }
}

TEST(SpriteSheetCut, SpritesThroughTheDirectory) {
  // Sheet 1 (ids 64..127) of 10 rows: id 64 at offset 64 with 2 rows, id 65 ends at the last byte,
  // id 66 one byte further, id 67 has no picture.
  const TileDirectory dir = read_tile_dat(memory("TILE.DAT", tile_dat({{64, 64, 7, 2},
                                                                       {65, 32 * 7, 3, 3},
                                                                       {66, 32 * 7 + 1, 0, 3},
                                                                       {67, 320, 0, 0},
                                                                       {68, 321, 0, 0}})));
  const Bytes file = sheet_bytes(320);
  const SpriteSheet sheet(1, memory("T02.X32", file));
  EXPECT_EQ(sheet.size(), 320u);
  EXPECT_EQ(sheet.name(), "T02.X32");
  const Sprite a = sheet.sprite(dir, 64);
  EXPECT_EQ(a.image.width, 32u);
  EXPECT_EQ(a.image.height, 2u);
  EXPECT_EQ(a.y_offset, 7);
  EXPECT_EQ(a.image.pixels, Bytes(file.begin() + 64, file.begin() + 128));
  // 224 + 3 * 32 = 320 is exactly the file size and still fits; id 66 starts one byte later and
  // ends at 321, which is 0x141.
  EXPECT_EQ(sheet.sprite(dir, 65).image.pixels, Bytes(file.begin() + 224, file.end()));
  EXPECT_EQ(error_of([&] { (void)sheet.sprite(dir, 66); }),
            "T02.X32: sprite 66 at offset 0xe1 with height 3 ends at 0x141, beyond the file size 320");
  // Offset 320 lies at the end of the file, which is allowed for height 0. Id 68 at 321 is refused
  // although it needs no bytes either.
  const Sprite empty = sheet.sprite(dir, 67);
  EXPECT_EQ(empty.image.height, 0u);
  EXPECT_TRUE(empty.image.pixels.empty());
  EXPECT_EQ(error_of([&] { (void)sheet.sprite(dir, 68); }),
            "T02.X32: sprite 68 at offset 0x141 with height 0 ends at 0x141, beyond the file size 320");
  EXPECT_EQ(error_of([&] { (void)sheet.sprite(dir, 128); }), "T02.X32: sprite 128 belongs to sheet 2, this is sheet 1");
  // The directory's range check answers here, not the sheet check, although 600 / 64 = 9 is
  // another sheet too.
  EXPECT_EQ(error_of([&] { (void)sheet.sprite(dir, 600); }), "sprite id 600 is out of range (0..511)");
}

TEST(SpriteSheetCut, SheetErrors) {
  // Both the index and the 31-byte size are wrong; the index is reported.
  EXPECT_EQ(error_of([] { SpriteSheet(8, memory("T09.X32", Bytes(31))); }),
            "T09.X32: sheet index 8 is out of range (0..7)");
  for (std::size_t size : {0u, 31u, 65u}) {
    EXPECT_EQ(error_of([&] { SpriteSheet(0, memory("T01.X32", Bytes(size))); }),
              "T01.X32: a sprite sheet must be a non-zero multiple of 32 bytes, size is " + std::to_string(size));
  }
}

// One colour throughout, for tests that look at sizes and offsets rather than at which pixel was
// picked.
Sprite sprite_of(std::uint32_t height, std::uint16_t y_offset, std::uint8_t fill) {
  return Sprite{IndexedImage{32, height, Bytes(std::size_t{32} * height, fill)}, y_offset};
}

TEST(ShrinkHalf, SizesAndOffsets) {
  const Sprite one = shrink_half(sprite_of(1, 0, 5), 0);
  EXPECT_EQ(one.image.width, 16u);
  EXPECT_EQ(one.image.height, 0u);
  EXPECT_TRUE(one.image.pixels.empty());
  // The y offset is halved rounding up, while the height is halved rounding down: offset 3 gives
  // 2, but 5 rows give 2. The last pair shows that 65535 + 1 must not wrap to 0 in 16 bits before
  // the division.
  const std::pair<std::uint16_t, std::uint16_t> offsets[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {65535, 32768}};
  for (const auto& [in, out] : offsets) EXPECT_EQ(shrink_half(sprite_of(5, in, 0), 1).y_offset, out) << in;
  const Sprite five = shrink_half(sprite_of(5, 0, 9), 0);
  EXPECT_EQ(five.image.height, 2u);
  EXPECT_EQ(five.image.pixels, Bytes(32, 9));

  // The first sprite has the wrong width, the second the right width but 63 pixels instead of 32 *
  // 2 = 64. The pixel count has to be checked as well, as rows are read by position.
  EXPECT_EQ(error_of([] { (void)shrink_half(Sprite{IndexedImage{16, 2, Bytes(32)}, 0}, 0); }),
            "shrink_half needs a 32-pixel-wide sprite, got 16x2 with 32 pixels");
  EXPECT_EQ(error_of([] { (void)shrink_half(Sprite{IndexedImage{32, 2, Bytes(63)}, 0}, 0); }),
            "shrink_half needs a 32-pixel-wide sprite, got 32x2 with 63 pixels");
}

TEST(ShrinkHalf, RowsAndKeepRule) {
  // Every source row r holds, in its first two pairs, (5, 46) and (46, 5), then (r, 200 + r), and
  // the keep colour 231 on the right of the last pair.
  Sprite s = sprite_of(8, 0, 0);
  for (std::uint8_t r = 0; r < 8; ++r) {
    std::uint8_t* row = s.image.pixels.data() + r * 32;
    row[0] = 5, row[1] = 46, row[2] = 46, row[3] = 5, row[4] = r, row[5] = static_cast<std::uint8_t>(200 + r);
    row[30] = static_cast<std::uint8_t>(100 + r), row[31] = 231;
  }
  struct Expect {
    unsigned parity;
    std::uint32_t k;
    Bytes first_three;
    std::uint8_t last;
  };
  // Output row k comes from source row 2k + 1 for an even parity and 2k for an odd one. Under the
  // keep rule the right pixel of a pair wins if it is 46 or 231, otherwise the left one stays: (5,
  // 46) gives 46, but (1, 201) gives 1. Source rows 0 and 4 take the left pixel whatever the right
  // one is, so there the same pair gives 5 and the last pair gives 100 or 104 instead of 231.
  const Expect cases[] = {
      {0, 0, {46, 46, 1}, 231},      // source row 1: keep rule
      {0, 1, {46, 46, 3}, 231},      // source row 3
      {2, 3, {46, 46, 7}, 231},      // only bit 0 of the parity counts: source row 7
      {1, 0, {5, 46, 0}, 100},       // source row 0: the left pixel plainly
      {1, 1, {46, 46, 2}, 231},      // source row 2: keep rule
      {1, 2, {5, 46, 4}, 104},       // source row 4: left again
      {3, 3, {46, 46, 6}, 231},
  };
  for (const Expect& c : cases) {
    const Sprite half = shrink_half(s, c.parity);
    ASSERT_EQ(half.image.height, 4u);
    const std::uint8_t* row = half.image.pixels.data() + c.k * 16;
    EXPECT_EQ((Bytes{row[0], row[1], row[2]}), c.first_three) << c.parity << " " << c.k;
    EXPECT_EQ(row[15], c.last) << c.parity << " " << c.k;
  }
}

}  // namespace
