/*
 * Checks the PNG writers from the checksums up to whole files. chunks_of() takes an encoded
 * picture apart, so the tests can compare headers, stored blocks and pixel rows byte by byte,
 * while pinned digests guard the complete output. Where pngcheck and ImageMagick are installed,
 * pictures are also written to disk and read back through them. pattern() and test_palette()
 * supply the shared input, and the pinned digest of the indexed file depends on both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/testing/support.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::bytes_of;
using vlk::formats_test::error_of;
using vlk::testing::have_tool;
using vlk::testing::read_file;
using vlk::testing::run;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

// PNG stores numbers with the highest byte first. The bytes are widened before the shift, and at +
// 3 must lie inside b.
std::uint32_t be32_at(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct PngChunk {
  std::string type;
  Bytes data;
};

// Splits a PNG into its chunks, checking the signature and every CRC on the way.
std::vector<PngChunk> chunks_of(const Bytes& png) {
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
  // besides its data. The length counts the data alone, while the CRC covers type and data.
  std::vector<PngChunk> chunks;
  const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const std::uint32_t length = be32_at(png, pos);
    const auto at = png.begin() + static_cast<std::ptrdiff_t>(pos);
    PngChunk c{std::string(at + 4, at + 8), Bytes(at + 8, at + 8 + length)};
    EXPECT_EQ(be32_at(png, pos + 8 + length),
              crc32(std::span(png).subspan(pos + 4, 4 + length)))
        << c.type;
    chunks.push_back(std::move(c));
    pos += 12 + length;
  }
  // Bytes left over after the last chunk, too few for another, would show up here.
  EXPECT_EQ(pos, png.size());
  return chunks;
}

// The three channels differ in most entries, so swapped channels are noticed. Entry 42 is 42, 213
// and 294 - 256 = 38.
Palette test_palette() {
  Palette p;
  for (std::size_t i = 0; i < Palette::kColors; ++i) {
    p.colors[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
  }
  return p;
}

// Steps of 3 along a row and 5 down a column make a skipped or shifted row change the pixels.
IndexedImage pattern(std::uint32_t width, std::uint32_t height) {
  IndexedImage image{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) image.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5) % 256));
  }
  return image;
}

TEST(PngChecksums, Crc32AndAdler32) {
  const Bytes check = bytes_of("123456789");
  EXPECT_EQ(crc32(check), 0xCBF43926u);
  const std::uint32_t first = crc32(std::span(check).first(4));
  // The result for the first piece is passed in as the start for the next one, and the final value
  // must equal that of the undivided input.
  EXPECT_EQ(crc32(std::span(check).subspan(4), first), 0xCBF43926u);
  EXPECT_EQ(crc32({}, 0x1234u), 0x1234u);
  EXPECT_EQ(adler32({}), 1u);
  EXPECT_EQ(adler32(bytes_of("Wikipedia")), 0x11E60398u);
  // Long input crosses the point where the sums must be reduced (value from Python's zlib).
  EXPECT_EQ(adler32(Bytes(100000, 0xff)), 0x149A302Cu);
}

TEST(PngChecksums, PiecesGiveTheWholeChecksum) {
  Bytes data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + i / 777);
  const std::span<const std::uint8_t> all(data);
  // The start values are the checksums of empty input: 0 for CRC-32 and 1 for Adler-32.
  std::uint32_t crc = 0;
  std::uint32_t adler = 1;
  // 6007 does not divide 200000, so the last piece is shorter, at 1769 bytes.
  for (std::size_t at = 0; at < data.size(); at += 6007) {
    crc = crc32(all.subspan(at, std::min<std::size_t>(6007, data.size() - at)), crc);
    adler = adler32(all.subspan(at, std::min<std::size_t>(6007, data.size() - at)), adler);
  }
  EXPECT_EQ(crc, crc32(all));
  EXPECT_EQ(adler, adler32(all));
}

// The bytes of whole files, pinned: an RGBA picture of three stored blocks and an indexed one
// (digests of the same layout built independently with python's zlib and hashlib). The file
// written to disk holds the same bytes as the one encoded in memory.
TEST(PngLayout, PinnedFilesInMemoryAndOnDisk) {
  // 120 rows of 1 + 1200 bytes make 144120 raw bytes, which is two full blocks of 65535 and a
  // third of 13050.
  Bytes rgba(300 * 120 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
  const IndexedImage indexed = pattern(70, 50);
  const Bytes rgba_png = encode_png_rgba(300, 120, rgba);
  const Bytes indexed_png = encode_png_indexed(indexed, test_palette());
  EXPECT_EQ(vlk::sha256_hex(rgba_png), "7979a08952456f701c3bd90c84e0c29023d3528acfbf27026c2cc9de80340742");
  EXPECT_EQ(vlk::sha256_hex(indexed_png), "d75b3b6efd66f36a0b64ac1eaaf61a4d7e4765392bb8c76532b595389c9ef496");
  TempDir dir;
  write_png_rgba(dir / "rgba.png", 300, 120, rgba);
  write_png_indexed(dir / "indexed.png", indexed, test_palette());
  EXPECT_EQ(read_file(dir / "rgba.png"), rgba_png);
  EXPECT_EQ(read_file(dir / "indexed.png"), indexed_png);
}

TEST(PngLayout, OneIndexedPixel) {
  const Bytes png = encode_png_indexed(IndexedImage{1, 1, {42}}, test_palette());
  const auto chunks = chunks_of(png);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  // Width and height in four bytes each, then bit depth 8 and colour type 3, which means palette
  // indices.
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "PLTE");
  ASSERT_EQ(chunks[1].data.size(), 768u);
  EXPECT_EQ((Bytes(chunks[1].data.begin() + 3 * 42, chunks[1].data.begin() + 3 * 43)), (Bytes{42, 213, 38}));
  EXPECT_EQ(chunks[2].type, "IDAT");
  const Bytes adler{0x00, 0x2c, 0x00, 0x2b};  // of the bytes 0, 42: b = 44, a = 43
  // Two bytes of zlib header, then a stored block: 0x01 marks it as the last one, 0x0002 is its
  // length with the low byte first, and 0xfffd is the complement of that length. The data is the
  // row's filter byte 0 and the pixel 42.
  Bytes idat{0x78, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff, 0x00, 42};
  idat.insert(idat.end(), adler.begin(), adler.end());
  EXPECT_EQ(chunks[2].data, idat);
  EXPECT_EQ(chunks[3].type, "IEND");
  EXPECT_TRUE(chunks[3].data.empty());
}

TEST(PngLayout, StoredBlocksSplitAt65535) {
  // 128 x 128 RGBA: 128 rows of 1 + 512 bytes = 65664 raw bytes.
  const Bytes rgba(128 * 128 * 4, 0x5a);
  const auto chunks = chunks_of(encode_png_rgba(128, 128, rgba));
  // A true-colour picture has no palette chunk, so the image data is chunk 1 here and not chunk 2.
  ASSERT_EQ(chunks.size(), 3u);
  const Bytes& z = chunks[1].data;
  // The zlib header, a full block, a block with the remaining 65664 - 65535 = 129 bytes, and the
  // Adler-32. A stored block has 16 bits for its length, hence the split.
  ASSERT_EQ(z.size(), 2u + 5 + 65535 + 5 + 129 + 4);
  EXPECT_EQ((Bytes(z.begin() + 2, z.begin() + 7)), (Bytes{0x00, 0xff, 0xff, 0x00, 0x00}));
  const std::size_t second = 2 + 5 + 65535;
  // The last-block flag is set here and was clear in the first header. 129 is 0x0081, so its
  // complement is stored as 0x7e, 0xff.
  EXPECT_EQ((Bytes(z.begin() + second, z.begin() + second + 5)), (Bytes{0x01, 129, 0x00, 0x7e, 0xff}));
}

TEST(PngLayout, OneBitRowsFromTheTopBit) {
  // Nine pixels need two bytes per row, which tests the unused bits at the end of a row. A pixel
  // counts as set when it is not zero, so 200 and 3 both give a 1 bit.
  IndexedImage image{9, 2, Bytes(18, 0)};
  image.pixels[0] = 1;
  image.pixels[8] = 200;      // row 0, pixel 8: top bit of the second byte
  image.pixels[9 + 7] = 3;    // row 1, pixel 7: low bit of the first byte
  const auto chunks = chunks_of(encode_png_gray1(image));
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 9, 0, 0, 0, 2, 1, 0, 0, 0, 0}));
  const Bytes& z = chunks[1].data;
  // Skips the 2-byte zlib header and the 5-byte block header in front and the 4-byte Adler-32
  // behind. What remains is a filter byte and two pixel bytes for each row.
  EXPECT_EQ((Bytes(z.begin() + 7, z.end() - 4)), (Bytes{0, 0x80, 0x80, 0, 0x01, 0x00}));
}

TEST(PngLayout, Errors) {
  EXPECT_EQ(error_of([] { (void)encode_png_rgba(7, 0, {}); }), "PNG: image size 7x0 is empty");
  EXPECT_EQ(error_of([] { (void)encode_png_indexed(IndexedImage{0, 3, {}}, Palette{}); }),
            "PNG: image size 0x3 is empty");
  // The RGBA encoder counts four bytes per pixel, the indexed and one-bit ones a single byte.
  EXPECT_EQ(error_of([] { (void)encode_png_rgba(2, 2, Bytes(15)); }), "PNG: 2x2 needs 16 pixel bytes, got 15");
  EXPECT_EQ(error_of([] { (void)encode_png_indexed(IndexedImage{3, 2, Bytes(5)}, Palette{}); }),
            "PNG: 3x2 needs 6 pixel bytes, got 5");
  EXPECT_EQ(error_of([] { (void)encode_png_gray1(IndexedImage{9, 2, Bytes(17)}); }),
            "PNG: 9x2 needs 18 pixels, got 17");
  EXPECT_EQ(error_of([] { (void)to_rgba(IndexedImage{4, 4, Bytes(15)}, Palette{}); }),
            "PNG: 4x4 needs 16 pixels, got 15");
  // An encoding failure writes nothing.
  TempDir dir;
  EXPECT_NE(error_of([&] { write_png_rgba(dir / "x.png", 0, 0, {}); }), "<no error>");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

TEST(PngLayout, ToRgbaIsOpaque) {
  Palette p;
  p.colors[0] = Rgb{1, 2, 3};
  p.colors[9] = Rgb{7, 8, 9};
  EXPECT_EQ(to_rgba(IndexedImage{2, 1, {0, 9}}, p), (Bytes{1, 2, 3, 255, 7, 8, 9, 255}));
}

// ---- what real tools make of the files ----

bool have_png_tools() { return have_tool("pngcheck") && have_tool("convert"); }

// pngcheck's verdict, then the pixels as ImageMagick reads them back (8-bit RGBA).
Bytes check_and_read_back(const std::filesystem::path& path) {
  const auto check = run("pngcheck -v " + shell_quote(path.string()));
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_NE(check.out.find("No errors detected"), std::string::npos) << check.out;
  // ImageMagick writes raw RGBA to its standard output, so palette and one-bit pictures come back
  // as full colours and can be compared with to_rgba().
  const auto back = run("convert " + shell_quote(path.string()) + " -depth 8 rgba:-");
  EXPECT_EQ(back.exit_code, 0);
  return Bytes(back.out.begin(), back.out.end());
}

TEST(PngTools, IndexedRgbaAndOneBitReadBackExactly) {
  // The tools are optional, so their absence skips this test and does not fail it.
  if (!have_png_tools()) GTEST_SKIP() << "pngcheck or ImageMagick is not installed";
  TempDir dir;
  const Palette palette = test_palette();
  // Sizes: a single pixel, odd widths, and one large enough for several stored blocks.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {13, 7}, {300, 250}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const IndexedImage image = pattern(w, h);

    write_png_indexed(dir / "indexed.png", image, palette);
    EXPECT_EQ(read_file(dir / "indexed.png"), encode_png_indexed(image, palette));
    EXPECT_EQ(check_and_read_back(dir / "indexed.png"), to_rgba(image, palette));

    Bytes rgba = to_rgba(image, palette);
    // to_rgba() sets alpha to 255 throughout, which would hide an encoder that drops the alpha
    // channel.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = static_cast<std::uint8_t>(i * 13);  // varied alpha
    write_png_rgba(dir / "rgba.png", w, h, rgba);
    EXPECT_EQ(check_and_read_back(dir / "rgba.png"), rgba);

    vlk::formats::write_file(dir / "gray1.png", encode_png_gray1(image));
    Bytes grey;
    for (std::uint8_t px : image.pixels) {
      // One bit per pixel keeps just zero or not zero, so the picture comes back in pure black and
      // white.
      const std::uint8_t v = px != 0 ? 255 : 0;
      grey.insert(grey.end(), {v, v, v, 255});
    }
    EXPECT_EQ(check_and_read_back(dir / "gray1.png"), grey);
  }
}

}  // namespace
