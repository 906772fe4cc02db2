/*
 * Holds decode_png to two promises: it gives back the pixels that image tools or a python script
 * stored, and it refuses other input with a precise message. The tests build PNG files in a
 * temporary folder, with image tools or chunk by chunk in python, and read them through
 * decode_file or refusal. A DecodedPng carries palette indices or grey levels in image.pixels, or
 * true colour in rgba, and the colour type says which of the two a test has to look at. Messages
 * are compared as text, so a new wording in the decoder needs the same change here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/content/png_decode.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using namespace vlk::content;
using vlk::testing::error_text;
using vlk::testing::matches_pattern;
using vlk::testing::read_file;
using vlk::testing::require_tools;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

namespace {

// Width and height 0 accept any size. The pixel budget 1 << 24 equals 4096 x 4096, the largest
// picture the per-side limit lets through, so it refuses nothing by itself.
constexpr PngExpect kAny{0, 0, 1u << 24};

// Passes the bare file name as the label, so messages start with "over.png: " wherever the
// temporary folder lies.
DecodedPng decode_file(const std::filesystem::path& path, const PngExpect& expect = kAny) {
  return decode_png(read_file(path), path.filename().string(), expect);
}

std::string refusal(const std::filesystem::path& path, const PngExpect& expect = kAny) {
  return error_text<vlk::formats::FormatError>([&] { decode_file(path, expect); });
}

// The decoded picture as 8-bit RGBA, the way an image viewer shows it.
std::vector<std::uint8_t> as_rgba(const DecodedPng& png) {
  // True colour is already stored as four bytes a pixel, with alpha 255 filled in for RGB files.
  if (png.true_colour()) return png.rgba;
  std::vector<std::uint8_t> out;
  // The largest sample of the bit depth: 1 for 1 bit, 15 for 4 bits, 255 for 8 bits.
  const unsigned top = (1u << png.bit_depth) - 1;
  for (const std::uint8_t v : png.image.pixels) {
    if (png.color_type == 3) {
      // at() throws on an index outside the palette instead of reading past its end.
      const auto& c = png.palette.at(v);
      // The alpha list may be shorter than the palette, or empty; an index beyond its end is
      // opaque, as PNG defines for tRNS.
      out.insert(out.end(), {c.r, c.g, c.b, v < png.alpha.size() ? png.alpha[v] : std::uint8_t{255}});
    } else {
      // Stretches the level to 0..255. The division leaves no remainder, since 1, 3, 15 and 255
      // all divide 255: level 7 at 4 bits becomes 7 * 255 / 15 = 119.
      const auto grey = static_cast<std::uint8_t>(v * 255u / top);
      out.insert(out.end(), {grey, grey, grey, 255});
    }
  }
  return out;
}

// Writes PNG files chunk by chunk with python's zlib, for the forms no image tool writes.
void write_python_pngs(const TempDir& dir) {
  // The raw string keeps the backslashes for python, and the quoted 'EOF' stops the shell from
  // expanding anything in the script. Offsets in the expected messages follow from the layout
  // built here: the signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so the next
  // chunk starts at 33; a PLTE of four entries takes 24 more, which puts the one after it at 57.
  // chunk() computes the right CRC unless it is given one, which "bad_crc" uses.
  sh("python3 - " + shell_quote(dir.path().string()) + R"( <<'EOF'
import struct, sys, zlib, os
out = sys.argv[1]
def chunk(t, d, crc=None):
    c = zlib.crc32(t + d) if crc is None else crc
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", c)
def ihdr(w, h, depth, ctype):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, 0))
def idat(raw):
    return chunk(b"IDAT", zlib.compress(raw))
SIG = b"\x89PNG\r\n\x1a\n"
IEND = chunk(b"IEND", b"")
PLTE = chunk(b"PLTE", bytes([10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3]))
files = {
  "rgb2x1": SIG + ihdr(2, 1, 8, 2) + idat(bytes([0, 1, 2, 3, 4, 5, 6])) + IEND,
  "idx2bit": SIG + ihdr(3, 1, 2, 3) + PLTE + idat(bytes([0, 0b00011011])) + IEND,
  "grey4": SIG + ihdr(4, 1, 4, 0) + idat(bytes([0, 0x0F, 0x7A])) + IEND,
  "paeth": SIG + ihdr(2, 2, 8, 0) + idat(bytes([1, 10, 5, 4, 1, 250])) + IEND,
  "over": SIG + ihdr(2, 2, 8, 0) + idat(bytes(100)) + IEND,
  "short": SIG + ihdr(2, 2, 8, 0) + idat(bytes(5)) + IEND,
  "plte_after": SIG + ihdr(1, 1, 8, 3) + PLTE + idat(bytes(2)) + PLTE + IEND,
  "plte_twice": SIG + ihdr(1, 1, 8, 3) + PLTE + PLTE + idat(bytes(2)) + IEND,
  "plte_size": SIG + ihdr(1, 1, 8, 3) + chunk(b"PLTE", bytes(4)) + idat(bytes(2)) + IEND,
  "trns_first": SIG + ihdr(1, 1, 8, 3) + chunk(b"tRNS", bytes(1)) + PLTE + idat(bytes(2)) + IEND,
  "trns_long": SIG + ihdr(1, 1, 8, 3) + PLTE + chunk(b"tRNS", bytes(5)) + idat(bytes(2)) + IEND,
  "key": SIG + ihdr(1, 1, 8, 2) + chunk(b"tRNS", bytes(6)) + idat(bytes(4)) + IEND,
  "filter5": SIG + ihdr(1, 2, 8, 0) + idat(bytes([0, 0, 5, 0])) + IEND,
  "first_plte": SIG + PLTE + ihdr(1, 1, 8, 3) + IEND,
  "two_ihdr": SIG + ihdr(1, 1, 8, 0) + ihdr(1, 1, 8, 0) + IEND,
  "ihdr_size": SIG + chunk(b"IHDR", bytes(12)) + IEND,
  "grey_alpha": SIG + ihdr(1, 1, 8, 4) + IEND,
  "type_5": SIG + ihdr(1, 1, 8, 5) + IEND,
  "claims": SIG + struct.pack(">I", 1000) + b"IHDR" + bytes(17),
  "no_iend": SIG + ihdr(1, 1, 8, 0) + idat(bytes(2)),
  "no_idat": SIG + ihdr(1, 1, 8, 0) + IEND,
  "no_plte": SIG + ihdr(1, 1, 8, 3) + idat(bytes(2)) + IEND,
  "after_iend": SIG + ihdr(1, 1, 8, 0) + idat(bytes([0, 77])) + IEND + b"garbage",
  "bad_crc": SIG + ihdr(1, 1, 8, 0) + chunk(b"tEXt", b"a\0b", crc=1) + idat(bytes(2)) + IEND,
  "split_idat": SIG + ihdr(1, 1, 8, 0) + chunk(b"IDAT", zlib.compress(bytes([0, 9]))[:3]) + chunk(b"zzZz", b"x")
                + chunk(b"IDAT", zlib.compress(bytes([0, 9]))[3:]) + IEND,
  "tiny": SIG + b"\0" * 11,
  "not_png": b"GIF89a" + bytes(20),
}
for name, data in files.items():
    open(os.path.join(out, name + ".png"), "wb").write(data)
EOF)");
}

}  // namespace

// Decodes one file per colour type and bit depth and compares it, converted to RGBA, with what
// convert reads from the same file.
TEST(DecodePng, GivesThePixelsImageToolsShow) {
  require_tools({"convert", "pnmtopng", "pngcheck"});
  TempDir dir;
  const auto d = [&](const char* name) { return shell_quote((dir / name).string()); };
  // The picture holds just red and blue, so pnmtopng can write a palette of 1 bit per pixel. Its 5
  // pixels leave three padding bits in each row's byte, which the decoder must skip.
  sh("printf 'P3\\n5 2\\n255\\n255 0 0 0 0 255 255 0 0 255 0 0 0 0 255\\n0 0 255 0 0 255 255 0 0 255 0 0 255 0 0\\n' >" +
     d("two.ppm"));
  // The last two values pin down the form the tool has to write: 12 colours need 4 bits and 30
  // need 8, as PNG has no depth between them. At 1, 2 and 4 bits the odd widths end a row inside a
  // byte.
  const struct {
    const char* name;
    std::string command;
    int color_type;
    int bit_depth;
  } cases[] = {
      {"pal1.png", "pnmtopng " + d("two.ppm") + " >" + d("pal1.png") + " 2>/dev/null", 3, 1},
      {"pal1t.png", "pnmtopng -transparent =rgb:ff/00/00 " + d("two.ppm") + " >" + d("pal1t.png") + " 2>/dev/null", 3, 1},
      {"pal2.png", "convert -size 7x5 xc:red -fill blue -draw 'point 1,1' -type Palette " + d("pal2.png"), 3, 2},
      {"pal4.png", "convert -size 7x5 plasma:fractal -seed 3 +dither -colors 12 -type Palette " + d("pal4.png"), 3, 4},
      {"pal8.png", "convert -size 7x5 plasma:fractal -seed 3 +dither -colors 30 -type Palette " + d("pal8.png"), 3, 8},
      {"g1.png", "convert -size 7x5 pattern:checkerboard -colorspace Gray -type Bilevel " + d("g1.png"), 0, 1},
      {"g4.png", "convert -size 9x3 gradient:black-white -colorspace Gray -depth 4 -type Grayscale " + d("g4.png"), 0, 4},
      {"g8.png", "convert -size 9x3 gradient:black-white -colorspace Gray -depth 8 -type Grayscale " + d("g8.png"), 0, 8},
      {"rgb.png", "convert -size 5x3 plasma:fractal -seed 2 -depth 8 -define png:color-type=2 " + d("rgb.png"), 2, 8},
      {"rgba.png",
       "convert -size 5x3 plasma:fractal -seed 2 -depth 8 -alpha set -channel A -fx 'i/w' +channel -define png:color-type=6 " +
           d("rgba.png"),
       6, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sh(c.command);
    const DecodedPng png = decode_file(dir / c.name);
    // A tool that picked another form would leave the intended decoder path untested, so the form
    // is checked before the pixels.
    EXPECT_EQ(png.color_type, c.color_type);
    EXPECT_EQ(png.bit_depth, c.bit_depth);
    // convert writes bare RGBA bytes to its standard output, which sh returns as a string; the
    // next line turns its chars back into unsigned bytes.
    const std::string shown = sh("convert " + d(c.name) + " -depth 8 rgba:-");
    EXPECT_EQ(as_rgba(png), std::vector<std::uint8_t>(shown.begin(), shown.end()));
  }
}

TEST(DecodePng, KeepsIndicesAndGreyLevelsAsStored) {
  TempDir dir;
  write_python_pngs(dir);
  const DecodedPng rgb = decode_file(dir / "rgb2x1.png");
  EXPECT_TRUE(rgb.true_colour());
  // The row is a filter byte 0 and the samples 1 to 6; the decoder adds alpha 255 after each
  // triple.
  EXPECT_EQ(rgb.rgba, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  // For true colour the index buffer stays empty, but the size is still given in image.
  EXPECT_TRUE(rgb.image.pixels.empty());
  EXPECT_EQ(rgb.image.width, 2u);
  const DecodedPng idx = decode_file(dir / "idx2bit.png");
  // The byte 0b00011011 holds the samples 0, 1, 2 and 3. The width is 3, so the last one is
  // padding and must not turn up.
  EXPECT_EQ(idx.image.pixels, (std::vector<std::uint8_t>{0, 1, 2}));
  // The palette keeps the entry count of the file and is not filled up to 256; the checks of
  // replacement art compare pixel indices with this count.
  EXPECT_EQ(idx.palette.size(), 4u);
  EXPECT_EQ(idx.palette[3], (vlk::formats::Rgb{1, 2, 3}));
  EXPECT_TRUE(idx.rgba.empty());
  // Grey levels are not stretched to 0..255: the bytes 0x0F and 0x7A give 0, 15, 7 and 10, high
  // half first.
  EXPECT_EQ(decode_file(dir / "grey4.png").image.pixels, (std::vector<std::uint8_t>{0, 15, 7, 10}));
  // Sub on the first row (10, 15), then Paeth, which picks the byte above both times: 1 + 10 and
  // 250 + 15, wrapping at 256 to 9.
  EXPECT_EQ(decode_file(dir / "paeth.png").image.pixels, (std::vector<std::uint8_t>{10, 15, 11, 9}));
  // In an RGB file tRNS names one transparent colour. The decoder accepts the file and sets a
  // flag, which leaves the refusal to check_hd_png.
  EXPECT_TRUE(decode_file(dir / "key.png").colour_key);
  // Reading stops at IEND, so the bytes behind it do no harm.
  EXPECT_EQ(decode_file(dir / "after_iend.png").image.pixels, (std::vector<std::uint8_t>{77}));
  // The zlib stream is cut after 3 bytes, with an unknown chunk between the parts; the decoder has
  // to skip that chunk and join the parts before inflating.
  EXPECT_EQ(decode_file(dir / "split_idat.png").image.pixels, (std::vector<std::uint8_t>{9}));
}

TEST(DecodePng, RefusesWithTheReason) {
  TempDir dir;
  write_python_pngs(dir);
  // {n} stands for a number and {*} for any text. The first is needed for plte_after.png, where
  // the offset depends on how long zlib's output is. In over.png and short.png a 2 x 2 grey
  // picture takes 2 * (1 + 2) = 6 bytes with its filter bytes; status 0 means that output was
  // still to come, status 1 that the stream ended early but properly. In claims.png 17 bytes
  // follow the chunk type, and 4 of them are kept for the CRC, which leaves 13. The 11 bytes of
  // tiny.png are one short of an empty chunk.
  const struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"over.png", "over.png: image data is damaged (zlib status 0, more than 6 bytes, expected 6)"},
      {"short.png", "short.png: image data is damaged (zlib status 1, 5 bytes, expected 6)"},
      {"plte_after.png", "plte_after.png: PLTE at offset {n} comes after the image data"},
      {"plte_twice.png", "plte_twice.png: PLTE at offset 57 is the second PLTE chunk"},
      {"plte_size.png", "plte_size.png: PLTE has 4 bytes, expected 3..768 and a multiple of 3"},
      {"trns_first.png", "trns_first.png: tRNS has 1 entries, the palette 0 (tRNS must follow PLTE and may not be longer)"},
      {"trns_long.png", "trns_long.png: tRNS has 5 entries, the palette 4 (tRNS must follow PLTE and may not be longer)"},
      {"filter5.png", "filter5.png: row 1 has filter type 5, expected 0..4"},
      {"first_plte.png", "first_plte.png: first chunk is PLTE, expected IHDR"},
      {"two_ihdr.png", "two_ihdr.png: second IHDR chunk at offset 33"},
      {"ihdr_size.png", "ihdr_size.png: IHDR has 12 bytes, expected 13"},
      {"grey_alpha.png",
       "grey_alpha.png: colour type 4 (grey + alpha); mod art must be indexed (colour type 3), 1-bit to 8-bit greyscale, "
       "or 8-bit RGB / RGBA (HD art only)"},
      {"type_5.png", "type_5.png: colour type 5 (unknown); {*}"},
      {"claims.png", "claims.png: chunk at offset 8 claims 1000 bytes, only 13 left"},
      {"no_iend.png", "no_iend.png: truncated PNG (no IEND)"},
      {"no_idat.png", "no_idat.png: truncated PNG (no image data)"},
      {"no_plte.png", "no_plte.png: indexed PNG without a PLTE chunk"},
      {"bad_crc.png", "bad_crc.png: chunk tEXt at offset 33 has a wrong CRC"},
      {"tiny.png", "tiny.png: truncated PNG (no IHDR)"},
      {"not_png.png", "not_png.png: not a PNG file"},
  };
  for (const auto& c : cases) EXPECT_TRUE(matches_pattern(refusal(dir / c.file), c.text)) << refusal(dir / c.file);
  // The damaged ancillary chunk is damaged for the reference checker too.
  EXPECT_NE(vlk::testing::run("pngcheck -q " + shell_quote((dir / "bad_crc.png").string())).exit_code, 0);
}

// Covers valid PNG files that the decoder turns away because of their form, their size or the
// caller's expectation.
TEST(DecodePng, RefusesFormsAndSizesOutsideTheArtRules) {
  require_tools({"convert"});
  TempDir dir;
  const auto d = [&](const char* name) { return shell_quote((dir / name).string()); };
  sh("convert -size 3x3 xc:red -interlace PNG " + d("il.png"));
  sh("convert -size 3x3 gradient:black-white -colorspace Gray -depth 16 -type Grayscale " + d("g16.png"));
  sh("convert -size 3x3 plasma:fractal -depth 16 -define png:color-type=2 " + d("rgb16.png"));
  // One pixel more than the 4096 allowed per side.
  sh("convert -size 4097x1 xc:red " + d("wide.png"));
  sh("convert -size 64x64 xc:red " + d("small.png"));
  EXPECT_TRUE(matches_pattern(refusal(dir / "il.png"),
                              "il.png: compression 0, filter 0, interlace 1; expected 0, 0, 0 (interlaced PNG files are "
                              "not supported)"));
  EXPECT_EQ(refusal(dir / "g16.png"), "g16.png: bit depth 16, expected 1, 2, 4 or 8");
  // RGB gets its own wording, since 8 is the one depth allowed there while greyscale may also have
  // 1, 2 or 4 bits.
  EXPECT_EQ(refusal(dir / "rgb16.png"), "rgb16.png: RGB with 16 bits per channel, expected 8");
  // The per-side limit comes before the expected size.
  EXPECT_EQ(refusal(dir / "wide.png", {128, 128, 1u << 24}), "wide.png: size 4097 x 1, allowed 1..4096 per side");
  EXPECT_EQ(refusal(dir / "small.png", {128, 128, 1u << 24}), "small.png: size 64 x 64, expected 128 x 128");
  // A 0 in the expectation frees that side alone and is printed as "any"; the height is still
  // compared.
  EXPECT_EQ(refusal(dir / "small.png", {0, 128, 1u << 24}), "small.png: size 64 x 64, expected any x 128");
  // The budget counts pixels, not bytes: 64 x 64 = 4096 is one too many for 4095. The next check
  // shows that a picture exactly at the budget passes.
  EXPECT_EQ(refusal(dir / "small.png", {64, 0, 4095}), "small.png: size 64 x 64 = 4096 pixels, at most 4095 allowed here");
  EXPECT_EQ(decode_file(dir / "small.png", {64, 64, 4096}).image.height, 64u);
}

// Rows filtered with every filter type in turn (python's own filters), for each pixel size the
// reader handles, with the stream spread over IDAT chunks of 100 bytes: the reader gives back the
// pixels that were filtered.
TEST(DecodePng, UndoesEveryFilterForEveryPixelSize) {
  TempDir dir;
  // Row y uses filter y % 5, so 11 rows bring each filter at least twice, and filters 1 to 4 meet
  // a row above that isn't blank. Filters work on whole bytes, which is why 4-bit grey has a pixel
  // size of 1. The generator starts from a fixed seed, so a failure can be repeated. The .raw file
  // keeps the rows before filtering, as the expected result.
  sh("python3 - " + shell_quote(dir.path().string()) + R"( <<'EOF'
import struct, sys, zlib, os
out = sys.argv[1]
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)
def filtered(rows, bpp):
    raw, prev = b"", bytes(len(rows[0]))
    for y, row in enumerate(rows):
        f = y % 5
        line = bytearray([f])
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
            line.append((x - pred) & 255)
        raw += bytes(line)
        prev = row
    return raw
seed = 7
def byte():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return (seed >> 16) & 255
W, H = 37, 11
for name, ctype, depth, bpp, row_bytes in [("rgb", 2, 8, 3, W * 3), ("rgba", 6, 8, 4, W * 4),
                                           ("grey8", 0, 8, 1, W), ("grey4", 0, 4, 1, (W * 4 + 7) // 8),
                                           ("pal8", 3, 8, 1, W)]:
    rows = [bytes(byte() for _ in range(row_bytes)) for _ in range(H)]
    if depth == 4:  # the unused low bits of each row's last byte stay 0
        rows = [r[:-1] + bytes([r[-1] & 0xF0]) for r in rows]
    stream = zlib.compress(filtered(rows, bpp), 9)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, ctype, 0, 0, 0))
    if ctype == 3:
        data += chunk(b"PLTE", bytes(range(256)) * 3)
    for at in range(0, len(stream), 100):
        data += chunk(b"IDAT", stream[at:at + 100])
    data += chunk(b"IEND", b"")
    open(os.path.join(out, name + ".png"), "wb").write(data)
    open(os.path.join(out, name + ".raw"), "wb").write(b"".join(rows))
EOF)");
  for (const char* name : {"rgb", "rgba", "grey8", "grey4", "pal8"}) {
    SCOPED_TRACE(name);
    const DecodedPng png = decode_file(dir / (std::string(name) + ".png"));
    const std::vector<std::uint8_t> raw = read_file(dir / (std::string(name) + ".raw"));
    std::vector<std::uint8_t> expected;
    if (png.color_type == 2) {
      // The raw rows hold three bytes a pixel, while the decoder's buffer holds four.
      for (std::size_t i = 0; i < raw.size(); i += 3) expected.insert(expected.end(), {raw[i], raw[i + 1], raw[i + 2], 255});
      EXPECT_EQ(png.rgba, expected);
    } else if (png.color_type == 6) {
      EXPECT_EQ(png.rgba, raw);
    } else if (png.bit_depth == 4) {
      // 37 samples of 4 bits are 148 bits, rounded up to 19 bytes; a row starts on a new byte.
      const std::size_t row_bytes = (37 * 4 + 7) / 8;
      for (std::size_t y = 0; y < 11; ++y) {
        for (std::size_t x = 0; x < 37; ++x) {
          // The even pixel sits in the high half: byte 0x7A gives 7, then 10. Pixel 36 comes from
          // the high half of the last byte, whose low half is padding.
          const std::uint8_t b = raw[y * row_bytes + x / 2];
          expected.push_back(static_cast<std::uint8_t>(x % 2 == 0 ? b >> 4 : b & 15));
        }
      }
      EXPECT_EQ(png.image.pixels, expected);
    } else {
      // With 8 bits, grey or indexed, a pixel is one byte, so the unfiltered rows are the pixels.
      EXPECT_EQ(png.image.pixels, raw);
    }
  }
}
