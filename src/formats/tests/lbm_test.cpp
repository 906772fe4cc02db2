/*
 * Tests the readers of LBM pictures (ILBM and PBM forms) and of .256 images. Small builders
 * assemble files byte by byte, so a test can set one header field or cut the file at a chosen
 * byte. Where netpbm is installed, its tools serve as an independent reference for the decoded
 * colours; the other tests state pixels, header fields and messages literally. The error tests
 * compare whole messages, so a change of wording or of the order of checks in the readers shows up
 * here.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <vlk/formats/lbm.hpp>
#include <vlk/testing/support.hpp>

#include "formats_test_util.hpp"

using namespace vlk::formats;
using vlk::formats_test::bytes_of;
using vlk::formats_test::error_of;
using vlk::formats_test::LogCapture;
using vlk::formats_test::memory;
using vlk::testing::have_tool;
using vlk::testing::run;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

// ---- fixtures ----

void put_be16(Bytes& b, unsigned v) {
  // IFF numbers are big-endian, the reverse of the .256 header further down: 513 becomes 02 01.
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put_be32(Bytes& b, std::uint32_t v) {
  put_be16(b, v >> 16);
  put_be16(b, v & 0xffff);
}

// The id is copied into the file without padding or cutting, so it must be exactly four
// characters, as in "PBM " with its space.
struct Chunk {
  std::string id;
  Bytes data;
};

// A FORM of `type` holding the chunks (odd chunks padded); `form_size` overrides the size field.
Bytes iff(const std::string& type, const std::vector<Chunk>& chunks, std::int64_t form_size = -1) {
  Bytes body = bytes_of(type);
  for (const auto& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    // The size field holds the unpadded length, while the pad byte still counts towards the FORM
    // size. A reader must therefore round up to an even offset to find the next chunk.
    put_be32(body, static_cast<std::uint32_t>(c.data.size()));
    body.insert(body.end(), c.data.begin(), c.data.end());
    if (c.data.size() % 2 == 1) body.push_back(0);
  }
  Bytes out = bytes_of("FORM");
  // The FORM size leaves out its own 8 bytes but includes the type. The first chunk header
  // therefore starts at offset 12, the 0xc seen in the error messages.
  put_be32(out, form_size >= 0 ? static_cast<std::uint32_t>(form_size) : static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Chunk bmhd(unsigned width, unsigned height, unsigned planes, unsigned compression, unsigned masking = 0,
           unsigned transparent = 0) {
  // Exactly 20 bytes, the least the reader accepts. Masking is stored before compression, although
  // the parameters come in the other order.
  Bytes b;
  put_be16(b, width);
  put_be16(b, height);
  put_be32(b, 0);  // origin
  b.push_back(static_cast<std::uint8_t>(planes));
  b.push_back(static_cast<std::uint8_t>(masking));
  b.push_back(static_cast<std::uint8_t>(compression));
  b.push_back(0);
  put_be16(b, transparent);
  b.insert(b.end(), {1, 1});  // aspect
  put_be16(b, width);
  put_be16(b, height);
  return {"BMHD", b};
}

struct Ppm {
  unsigned width = 0;
  unsigned height = 0;
  Bytes rgb;
};

Bytes ppm_bytes(const Ppm& p) {
  Bytes out = bytes_of("P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n");
  out.insert(out.end(), p.rgb.begin(), p.rgb.end());
  return out;
}

// Reads a binary PPM with maxval 255 (as netpbm writes it).
Ppm parse_ppm(const Bytes& b) {
  // Starts behind the "P6" magic. Each call of `number` skips white space and moves `pos` on, so
  // width, height and maxval must be read in this order.
  std::size_t pos = 2;
  auto number = [&] {
    while (pos < b.size() && std::isspace(b[pos])) ++pos;
    unsigned v = 0;
    while (pos < b.size() && std::isdigit(b[pos])) v = v * 10 + (b[pos++] - '0');
    return v;
  };
  Ppm p;
  EXPECT_TRUE(b.size() > 2 && b[0] == 'P' && b[1] == '6');
  p.width = number();
  p.height = number();
  EXPECT_EQ(number(), 255u);
  // Just one white-space byte separates maxval from the pixels. Skipping more would eat pixels
  // whose value happens to be a white-space code.
  ++pos;
  // The clamp turns a cut-off header into an empty picture instead of an iterator past the end.
  p.rgb.assign(b.begin() + static_cast<std::ptrdiff_t>(std::min(pos, b.size())), b.end());
  return p;
}

// Resolves indices to colours, because ppmtoilbm may number its palette in another order than the
// test picture; only the colours can be compared.
Bytes colours_of(const Lbm& lbm) {
  Bytes rgb;
  for (std::uint8_t i : lbm.image.pixels) {
    const Rgb& c = lbm.palette.colors[i];
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  return rgb;
}

bool have_netpbm() { return have_tool("ppmtoilbm") && have_tool("ilbmtoppm"); }

// ---- pictures made and read by netpbm ----

TEST(LbmNetpbm, IlbmDecodesToTheColoursIlbmtoppmGives) {
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  struct Case {
    unsigned width, height, colours;
    const char* options;
    unsigned planes, compression;
  };
  // No width is a multiple of 16, so each case has padding in its plane rows: 21 pixels need 3
  // bytes and take 4, 40 need 5 and take 6, 1 needs 1 and takes 2.
  const Case cases[] = {
      {21, 5, 6, "-fixplanes 3 -compress", 3, 1},   // odd width: plane rows padded to 16 bits
      {21, 5, 6, "-fixplanes 3 -nocompress", 3, 0},
      {1, 3, 2, "-fixplanes 1 -nocompress", 1, 0},
      {40, 7, 200, "-aga -fixplanes 8 -compress", 8, 1},
      {17, 9, 200, "-aga -fixplanes 8 -nocompress", 8, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.width));
    Ppm in{c.width, c.height, {}};
    for (unsigned y = 0; y < c.height; ++y) {
      for (unsigned x = 0; x < c.width; ++x) {
        const unsigned k = (x * 7 + y * 13 + x * y) % c.colours;  // long runs and changes alike
        // Tiles five pixels wide alternate between the varying value and 0, which gives the
        // compressor both runs and literals.
        const unsigned i = (x / 5 + y) % 2 == 0 ? k : 0;
        // The green part 255 - i differs for each i below 256, so there are never more colours
        // than `colours`. They fit the fixed plane count and the conversion loses nothing.
        in.rgb.insert(in.rgb.end(), {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                                     static_cast<std::uint8_t>(i * i)});
      }
    }
    const auto ppm = dir.write("in.ppm", ppm_bytes(in));
    const auto lbm_path = dir / "out.lbm";
    ASSERT_EQ(run("ppmtoilbm -quiet " + std::string(c.options) + " " + shell_quote(ppm.string()) + " > " +
                  shell_quote(lbm_path.string()))
                  .exit_code,
              0);
    const auto back = run("ilbmtoppm -quiet " + shell_quote(lbm_path.string()));
    ASSERT_EQ(back.exit_code, 0);
    const Ppm expected = parse_ppm(Bytes(back.out.begin(), back.out.end()));

    const Lbm lbm = read_lbm(FileSource(lbm_path));
    EXPECT_EQ(lbm.form_type, "ILBM");
    EXPECT_EQ(lbm.planes, c.planes);
    EXPECT_EQ(lbm.compression, c.compression);
    EXPECT_TRUE(lbm.has_palette);
    ASSERT_EQ(lbm.image.width, c.width);
    ASSERT_EQ(lbm.image.height, c.height);
    ASSERT_EQ(lbm.image.pixels.size(), std::size_t{c.width} * c.height);
    EXPECT_EQ(expected.width, c.width);
    EXPECT_EQ(colours_of(lbm), expected.rgb);
    // Compared with the input as well, so that an error shared by netpbm's writer and reader can't
    // hide.
    EXPECT_EQ(colours_of(lbm), in.rgb);
  }
}

// PBM rows of the game's pictures are padded to an even length. (netpbm's reader ignores that pad
// byte, so it is compared on an even width only.)
Bytes pbm_file(unsigned width, unsigned height, unsigned compression) {
  const unsigned stride = width + width % 2;
  Bytes rows;
  for (unsigned y = 0; y < height; ++y) {
    // Indices run from 1 to 4, all inside the five-entry palette, so a pad byte of 0xee taken for
    // a pixel stands out.
    for (unsigned x = 0; x < width; ++x) rows.push_back(static_cast<std::uint8_t>(1 + (x + y) % 4));
    if (width % 2 == 1) rows.push_back(0xee);  // padding, not a pixel
  }
  Bytes packed;  // one literal run per row
  for (unsigned y = 0; y < height; ++y) {
    // A literal run stores its length minus one: width 5 has a stride of 6 and writes 5. The pad
    // byte is part of the run. Literal runs end at 128 bytes, so the stride must not exceed that.
    packed.push_back(static_cast<std::uint8_t>(stride - 1));
    packed.insert(packed.end(), rows.begin() + y * stride, rows.begin() + (y + 1) * stride);
  }
  Bytes cmap;
  // Five entries make 15 bytes, an odd chunk. The reader must take the entry count from the size
  // field, not from the padded length.
  for (unsigned i = 0; i < 5; ++i) cmap.insert(cmap.end(), {static_cast<std::uint8_t>(50 * i), 0, 9});
  return iff("PBM ", {bmhd(width, height, 8, compression), {"CMAP", cmap}, {"BODY", compression == 0 ? rows : packed}});
}

TEST(LbmNetpbm, PbmDecodesToTheColoursIlbmtoppmGives) {
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  TempDir dir;
  for (unsigned compression : {0u, 1u}) {
    SCOPED_TRACE(compression);
    const Bytes file = pbm_file(6, 3, compression);
    const Lbm lbm = read_lbm(memory("pic.lbm", file));
    EXPECT_EQ(lbm.form_type, "PBM ");
    EXPECT_EQ(lbm.palette_entries, 5u);
    const auto path = dir.write("pic.lbm", file);
    const auto back = run("ilbmtoppm -quiet " + shell_quote(path.string()));
    ASSERT_EQ(back.exit_code, 0);
    EXPECT_EQ(colours_of(lbm), parse_ppm(Bytes(back.out.begin(), back.out.end())).rgb);
  }
}

TEST(LbmLayout, PbmWithOddWidthSkipsThePadByte) {
  for (unsigned compression : {0u, 1u}) {
    const Lbm lbm = read_lbm(memory("pic.lbm", pbm_file(5, 3, compression)));
    // Three rows of five. If the pad byte were kept, 0xee would appear as the sixth value and
    // shift the rows after it.
    ASSERT_EQ(lbm.image.pixels.size(), 15u);
    EXPECT_EQ(lbm.image.pixels,
              (Bytes{1, 2, 3, 4, 1, /**/ 2, 3, 4, 1, 2, /**/ 3, 4, 1, 2, 3}));
  }
}

// ---- layout and decoding rules ----

TEST(LbmLayout, MaskPlaneIsSkipped) {
  // Width 20: plane rows of 4 bytes; 8 planes and a mask make a 36-byte picture row. Byte 3 of a
  // plane row covers x = 24..31, beyond the width: padding.
  Bytes body;
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned p = 0; p < 8; ++p) {
      const bool even = p % 2 == 0;
      // Plane p supplies bit p of a pixel. Row 0 sets pixel 0 in planes 0, 2, 4 and 6, giving
      // 0x55; row 1 sets it in the odd planes, giving 0xaa.
      const std::uint8_t first = (even != (y == 1)) ? 0x80 : 0x00;  // pixel 0
      // Byte 2 covers x = 16..23 with the leftmost pixel in the top bit, so x = 19 is 0x80 >> 3 =
      // 0x10. Only odd planes set it: 0xaa in both rows.
      const std::uint8_t last = even ? 0x00 : 0x10;                  // pixel 19: byte 2, bit 4
      body.insert(body.end(), {first, 0, last, 0xff});
    }
    // All ones, so that a mask row read as picture data would change the pixels of the second row.
    body.insert(body.end(), {0xff, 0xff, 0xff, 0xff});  // the mask plane row
  }
  const Lbm lbm = read_lbm(memory("m.lbm", iff("ILBM", {bmhd(20, 2, 8, 0, 1), {"BODY", body}})));
  ASSERT_EQ(lbm.image.pixels.size(), 40u);
  EXPECT_EQ(lbm.image.pixels[0], 0x55);
  EXPECT_EQ(lbm.image.pixels[1], 0);
  EXPECT_EQ(lbm.image.pixels[19], 0xaa);
  EXPECT_EQ(lbm.image.pixels[20], 0xaa);
  EXPECT_EQ(lbm.image.pixels[21], 0);
  EXPECT_EQ(lbm.image.pixels[39], 0xaa);
  EXPECT_EQ(lbm.masking, 1);
  // Without a CMAP the picture still loads, and its palette stays at the default value.
  EXPECT_FALSE(lbm.has_palette);
  EXPECT_EQ(lbm.palette, Palette{});
}

TEST(LbmLayout, ByteRun1Runs) {
  struct Case {
    Bytes body;
    Bytes pixels;
  };
  // A control byte n is signed. From 0 to 127 it copies n + 1 bytes; from -127 to -1 it repeats
  // the next byte 1 - n times, so 0xfd (-3) gives four. In the last case 0x11 would ask for 18
  // literals with one byte left, which would fail if decoding went on after the fourth pixel.
  const Case cases[] = {
      {{0xfe, 7, 0x00, 4}, {7, 7, 7, 4}},                    // 0xfe repeats its value three times
      {{0x80, 0x03, 9, 8, 7, 6}, {9, 8, 7, 6}},              // 0x80 produces nothing
      {{0xfd, 3, 0x80, 0x11, 0x22}, {3, 3, 3, 3}},           // bytes after the picture are ignored
  };
  for (const Case& c : cases) {
    const Lbm lbm = read_lbm(memory("r.lbm", iff("PBM ", {bmhd(4, 1, 8, 1), {"BODY", c.body}})));
    EXPECT_EQ(lbm.image.pixels, c.pixels);
  }
}

TEST(LbmLayout, ChunkRules) {
  Bytes cmap9{1, 2, 3, 4, 5, 6, 7, 8, 9};
  Bytes cmap1000(1000, 0x42);
  const Chunk body{"BODY", Bytes{0, 1, 2, 3}};
  Lbm small = read_lbm(memory("c.lbm", iff("PBM ", {bmhd(4, 1, 8, 0), {"CMAP", cmap9}, body})));
  EXPECT_EQ(small.palette_entries, 3u);
  EXPECT_EQ(small.palette.colors[2], (Rgb{7, 8, 9}));
  EXPECT_EQ(small.palette.colors[3], (Rgb{0, 0, 0}));
  Lbm large = read_lbm(memory("c.lbm", iff("PBM ", {bmhd(4, 1, 8, 0), {"CMAP", cmap1000}, body})));
  // 1000 bytes hold 333 whole triples, but 8-bit pixels can address just 256, so the count is
  // capped.
  EXPECT_EQ(large.palette_entries, 256u);
  EXPECT_EQ(large.palette.colors[255], (Rgb{0x42, 0x42, 0x42}));

  // A later BMHD and BODY replace earlier ones; other chunks are skipped.
  const Lbm later = read_lbm(memory(
      "c.lbm", iff("PBM ", {bmhd(2, 1, 8, 0), {"BODY", {9, 9}}, {"ANNO", {1, 2, 3}}, bmhd(4, 1, 8, 0, 0, 513), body})));
  EXPECT_EQ(later.image.pixels, (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(later.transparent_color, 513);

  // A FORM size smaller than the file ends the walk: the CMAP after it is not seen.
  Bytes file = iff("PBM ", {bmhd(4, 1, 8, 0), body, {"CMAP", cmap9}});
  // Form type 4, BMHD 8 + 20, BODY 8 + 4: 44 in all. Counted from offset 8, the form ends at 52,
  // where the CMAP header begins. The value fits the low byte of the size field.
  const std::uint32_t form_end = 4 + 8 + 20 + 8 + 4;
  file[4] = 0, file[5] = 0, file[6] = 0, file[7] = static_cast<std::uint8_t>(form_end);
  EXPECT_FALSE(read_lbm(memory("c.lbm", file)).has_palette);
}

TEST(LbmErrors, Messages) {
  const Chunk body4{"BODY", Bytes{0, 1, 2, 3}};
  Bytes truncated = iff("ILBM", {bmhd(4, 1, 8, 0), {"BODY", Bytes(100)}});
  // One byte short: 12 + 28 + 8 + 100 = 148 bytes, cut to 147. The BODY header sits at 12 + 28 =
  // 0x28.
  truncated.resize(truncated.size() - 1);
  // A form without chunks is 12 bytes, just long enough to get past the length check and reach the
  // test for 'FORM'.
  Bytes riff = iff("ILBM", {});
  riff[0] = 'R';
  // Chunk ids and the FORM type are file bytes: quoted escaped, never as terminal controls.
  Bytes escape_id = iff("ILBM", {{"\x1b[2J", Bytes(10)}});
  escape_id.resize(escape_id.size() - 1);
  struct Case {
    Bytes file;
    std::string message;
  };
  // Most cases break one rule. Where two are broken, the message fixes which check comes first:
  // nine planes of 4x1 would need 18 BODY bytes and get 4, yet the plane count is reported. The
  // literal "\x9b" "2J\x07" is split because a hex escape would otherwise take the 2 as another
  // digit.
  const Case cases[] = {
      {Bytes(11, 0), "p.lbm: 11 bytes is too short for an IFF file"},
      {riff, "p.lbm: not an IFF file (expected 'FORM' at offset 0)"},
      {iff("ACBM", {}), "p.lbm: FORM type 'ACBM' at offset 8 is neither ILBM nor PBM"},
      {truncated, "p.lbm: chunk 'BODY' at offset 0x28 claims 100 bytes but the file ends at 147"},
      {iff("\x9b" "2J\x07", {}), "p.lbm: FORM type '\\x9b" "2J\\x07' at offset 8 is neither ILBM nor PBM"},
      {escape_id, "p.lbm: chunk '\\x1b[2J' at offset 0xc claims 10 bytes but the file ends at 29"},
      {iff("ILBM", {{"BMHD", Bytes(19)}}), "p.lbm: BMHD chunk at 0xc is 19 bytes, needs 20"},
      {iff("ILBM", {body4}), "p.lbm: no BMHD chunk"},
      {iff("ILBM", {bmhd(4, 1, 8, 0)}), "p.lbm: no BODY chunk"},
      {iff("ILBM", {bmhd(16385, 1, 8, 0), body4}), "p.lbm: BMHD size 16385x1 is not plausible"},
      {iff("ILBM", {bmhd(4, 0, 8, 0), body4}), "p.lbm: BMHD size 4x0 is not plausible"},
      {iff("ILBM", {bmhd(4, 1, 8, 2), body4}), "p.lbm: unsupported compression 2 (only 0 and 1)"},
      {iff("ILBM", {bmhd(4, 1, 9, 0), body4}), "p.lbm: 9 bitplanes are not supported (1..8)"},
      {iff("ILBM", {bmhd(4, 1, 0, 0), body4}), "p.lbm: 0 bitplanes are not supported (1..8)"},
      {iff("PBM ", {bmhd(4, 1, 4, 0), body4}), "p.lbm: PBM with 4 planes is not supported (8)"},
      {iff("PBM ", {bmhd(5, 1, 8, 0), {"BODY", Bytes(5)}}), "p.lbm: uncompressed BODY has 5 bytes, expected 6"},
      {iff("PBM ", {bmhd(4, 1, 8, 1), {"BODY", {}}}), "p.lbm: ByteRun1 BODY ends after 0 of 4 bytes"},
      {iff("PBM ", {bmhd(4, 1, 8, 1), {"BODY", {0xff, 1, 0xff}}}), "p.lbm: ByteRun1 repeat at BODY offset 2 has no value byte"},
      {iff("PBM ", {bmhd(4, 1, 8, 1), {"BODY", {0x80, 3, 1, 2}}}),
       "p.lbm: ByteRun1 literal run of 4 bytes at BODY offset 1 runs past the end (4 bytes)"},
      {iff("PBM ", {bmhd(4, 1, 8, 1), {"BODY", {0xff, 1, 0xfe, 2}}}), "p.lbm: ByteRun1 data decodes to 5 bytes, expected 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { (void)read_lbm(memory("p.lbm", c.file)); }), c.message);
  // So is a source name.
  EXPECT_EQ(error_of([&] { (void)read_lbm(memory("p\x1b]0;x\x07.lbm", Bytes(11, 0))); }),
            "p\\x1b]0;x\\x07.lbm: 11 bytes is too short for an IFF file");
}

// A header that claims the largest picture is refused from the BODY's real size, not met with a
// reservation of the header's size.
TEST(LbmErrors, HugeHeaderTinyBody) {
  // 16384 is the largest side accepted. A plane row is 2048 bytes, and 8 planes plus the mask over
  // 16384 rows make 301989888; the BODY decodes to two.
  const Bytes file = iff("ILBM", {bmhd(16384, 16384, 8, 1, 1), {"BODY", {0xff, 0}}});
  EXPECT_EQ(error_of([&] { (void)read_lbm(memory("big.lbm", file)); }),
            "big.lbm: ByteRun1 BODY ends after 2 of 301989888 bytes");
}

// ---- .256 ----

Bytes file256(const std::string& name, unsigned width, unsigned height, unsigned flags, const Bytes& pixels) {
  Bytes b(32, 0);
  std::copy(name.begin(), name.end(), b.begin());
  // A marker right behind the 12-byte name field, used to check that the name stops there and that
  // the raw header is kept.
  b[12] = 0xab;
  b[24] = static_cast<std::uint8_t>(flags), b[25] = static_cast<std::uint8_t>(flags >> 8);
  // Little-endian, with the height stored before the width.
  b[26] = static_cast<std::uint8_t>(height), b[27] = static_cast<std::uint8_t>(height >> 8);
  b[28] = static_cast<std::uint8_t>(width), b[29] = static_cast<std::uint8_t>(width >> 8);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(Image256, ExactAndTrailing) {
  const Bytes pixels{1, 2, 3, 4, 5, 6};
  // Has to exist before the first read, so that the check for no warning on the exact file means
  // something.
  LogCapture log;
  const Image256 exact = read_256(memory("TITLE.256", file256("TITLE", 3, 2, 0x1234, pixels)));
  // The explicit length keeps the zero padding in the comparison; a plain literal would end at the
  // first zero.
  EXPECT_EQ(exact.name, std::string("TITLE\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(exact.flags, 0x1234);
  EXPECT_EQ(exact.raw_header[12], 0xab);
  EXPECT_EQ(exact.image.width, 3u);
  EXPECT_EQ(exact.image.height, 2u);
  EXPECT_EQ(exact.image.pixels, pixels);
  EXPECT_EQ(exact.trailing_bytes, 0u);
  EXPECT_EQ(log.count("unexpected bytes"), 0u);

  Bytes longer = file256("TITLE", 3, 2, 0, pixels);
  longer.push_back(0x1a);
  const Image256 trailing = read_256(memory("TITLE.256", longer));
  EXPECT_EQ(trailing.trailing_bytes, 1u);
  EXPECT_EQ(trailing.image, exact.image);
  EXPECT_EQ(log.count("TITLE.256: 1 unexpected bytes after the 3x2 pixel data (expected size 38, actual 39)"), 1u);
  // A source name reaches the log escaped.
  (void)read_256(memory("T\x1b[2J\xe2\x80\xae.256", longer));
  EXPECT_EQ(log.count("T\\x1b[2J\\xe2\\x80\\xae.256: 1 unexpected bytes after"), 1u);
  EXPECT_EQ(log.count("\x1b"), 0u);
}

TEST(Image256, Errors) {
  EXPECT_EQ(error_of([] { (void)read_256(memory("a.256", Bytes(31))); }),
            "a.256: .256 file is 31 bytes, shorter than its 32-byte header");
  EXPECT_EQ(error_of([] { (void)read_256(memory("a.256", file256("X", 320, 0, 0x12, {}))); }),
            "a.256: header says 320x0 pixels (flags 0x12)");
  // The product 4294836225 doesn't fit a signed 32-bit integer, so the reader needs wider
  // arithmetic to report the total with its 32 header bytes. The file has 32 + 10.
  EXPECT_EQ(error_of([] { (void)read_256(memory("a.256", file256("X", 65535, 65535, 0, Bytes(10)))); }),
            "a.256: header says 65535x65535 = 4294836257 bytes in total, file has only 42");
}

}  // namespace
