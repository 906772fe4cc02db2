#include <gtest/gtest.h>

#include <vlk/core/sha256.hpp>
#include <vlk/formats/flic.hpp>
#include <vlk/formats/media_fixtures.hpp>

#include <vlk/testing/support.hpp>

#include "media_test_support.hpp"

using vlk::formats::Flic;
using vlk::formats::FlicChunkSet;
using vlk::formats::FlicDecoder;
using vlk::formats::read_flic;
using vlk::media_test::Bytes;
using vlk::media_test::edited;
using vlk::media_test::error_of;
using vlk::media_test::ErrorCase;
using vlk::media_test::expect_errors;
using vlk::testing::LogCapture;

namespace {

using Image = std::vector<std::uint8_t>;

using Chunk = vlk::formats::fixtures::FlicChunkBytes;
using vlk::formats::fixtures::flic_file;

std::vector<std::uint8_t> record(const std::vector<Chunk>& chunks, std::uint16_t type = 0xF1FA) {
  return vlk::formats::fixtures::flic_record(chunks, type);
}

// ---- a small encoder of the published chunk types, for fixtures that ffmpeg decodes too ----

std::vector<std::uint8_t> color256(const std::vector<std::uint8_t>& rgb, unsigned first) {
  Bytes b;
  b.u16(1).u8(first).u8(static_cast<unsigned>(rgb.size() / 3) & 0xFF).raw(rgb);
  return b.v;
}

// Runs of 3 or more equal bytes become fill runs, the rest literal runs.
void encode_runs(Bytes& out, const std::uint8_t* row, std::size_t width, bool fill_positive) {
  std::size_t x = 0;
  while (x < width) {
    std::size_t same = 1;
    while (x + same < width && row[x + same] == row[x] && same < 127) ++same;
    if (same >= 3) {
      out.u8(fill_positive ? static_cast<std::uint8_t>(same) : static_cast<std::uint8_t>(-static_cast<int>(same)))
          .u8(row[x]);
      x += same;
      continue;
    }
    std::size_t literal = 0;
    while (x + literal < width && literal < 120) {
      const std::size_t at = x + literal;
      if (at + 2 < width && row[at] == row[at + 1] && row[at] == row[at + 2]) break;
      ++literal;
    }
    out.u8(fill_positive ? static_cast<std::uint8_t>(-static_cast<int>(literal)) : static_cast<std::uint8_t>(literal));
    out.v.insert(out.v.end(), row + x, row + x + literal);
    x += literal;
  }
}

std::vector<std::uint8_t> brun(const Image& img, std::size_t w, std::size_t h) {
  Bytes b;
  for (std::size_t y = 0; y < h; ++y) {
    b.u8(0);  // packet count: ignored by readers of the published format
    encode_runs(b, &img[y * w], w, true);
  }
  return b.v;
}

// Byte-oriented delta: every changed row from the first to the last changed one, one packet per
// changed span (fill runs negative, literals positive).
std::vector<std::uint8_t> delta_lc(const Image& prev, const Image& cur, std::size_t w, std::size_t h) {
  std::size_t first = h, last = 0;
  for (std::size_t y = 0; y < h; ++y) {
    if (!std::equal(&prev[y * w], &prev[y * w] + w, &cur[y * w])) {
      first = std::min(first, y);
      last = y;
    }
  }
  Bytes b;
  if (first == h) return b.u16(0).u16(0).v;
  b.u16(static_cast<unsigned>(first)).u16(static_cast<unsigned>(last - first + 1));
  for (std::size_t y = first; y <= last; ++y) {
    Bytes packets;
    unsigned count = 0;
    std::size_t x = 0, done = 0;
    while (x < w) {
      if (prev[y * w + x] == cur[y * w + x]) {
        ++x;
        continue;
      }
      std::size_t end = x;
      while (end < w && end - x < 100 && prev[y * w + end] != cur[y * w + end]) ++end;
      const std::size_t skip = x - done;
      packets.u8(static_cast<unsigned>(skip));
      const std::uint8_t* p = &cur[y * w + x];
      if (std::all_of(p, p + (end - x), [&](std::uint8_t v) { return v == *p; }) && end - x > 1) {
        packets.u8(static_cast<std::uint8_t>(-static_cast<int>(end - x))).u8(*p);
      } else {
        packets.u8(static_cast<unsigned>(end - x)).raw(std::vector<std::uint8_t>(p, p + (end - x)));
      }
      ++count;
      x = done = end;
    }
    b.u8(count).raw(packets.v);
  }
  return b.v;
}

// Word-oriented delta: unchanged rows become line-skip words, changed pairs become packets.
std::vector<std::uint8_t> delta_ss2(const Image& prev, const Image& cur, std::size_t w, std::size_t h) {
  Bytes lines;
  unsigned line_count = 0;
  unsigned skip_rows = 0;
  for (std::size_t y = 0; y < h; ++y) {
    if (std::equal(&prev[y * w], &prev[y * w] + w, &cur[y * w])) {
      ++skip_rows;
      continue;
    }
    if (skip_rows > 0) lines.u16(65536 - skip_rows);
    skip_rows = 0;
    Bytes packets;
    unsigned count = 0;
    std::size_t x = 0, done = 0;
    while (x < w) {
      if (prev[y * w + x] == cur[y * w + x] && prev[y * w + x + 1] == cur[y * w + x + 1]) {
        x += 2;
        continue;
      }
      std::size_t end = x;
      while (end < w && end - x < 60 &&
             (prev[y * w + end] != cur[y * w + end] || prev[y * w + end + 1] != cur[y * w + end + 1])) {
        end += 2;
      }
      packets.u8(static_cast<unsigned>(x - done));
      const std::uint8_t* p = &cur[y * w + x];
      const std::size_t pairs = (end - x) / 2;
      bool repeated = pairs > 1;
      for (std::size_t i = 1; i < pairs && repeated; ++i) repeated = p[2 * i] == p[0] && p[2 * i + 1] == p[1];
      if (repeated) {
        packets.u8(static_cast<std::uint8_t>(-static_cast<int>(pairs))).u8(p[0]).u8(p[1]);
      } else {
        packets.u8(static_cast<unsigned>(pairs)).raw(std::vector<std::uint8_t>(p, p + 2 * pairs));
      }
      ++count;
      x = done = end;
    }
    lines.u16(count).raw(packets.v);
    ++line_count;
  }
  Bytes b;
  return b.u16(line_count).raw(lines.v).v;
}

std::vector<std::uint8_t> run_tool(const std::string& command) {
  const auto r = vlk::testing::run(command);
  EXPECT_EQ(r.exit_code, 0) << command;
  return {r.out.begin(), r.out.end()};
}

TEST(FlicDecoder, GeneratedFilesDecodeLikeFfmpeg) {
  if (!vlk::testing::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  constexpr std::size_t w = 40, h = 24;
  std::vector<Image> images(5, Image(w * h));
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t i = y * w + x;
      images[0][i] = static_cast<std::uint8_t>(x < 20 ? y * 3 : (x * 7 + y * 13) % 256);
      images[1][i] = images[0][i];
      if (y >= 5 && y < 12 && x >= 6 && x < 30) images[1][i] = static_cast<std::uint8_t>(200 + (x & 1));
      if (y == 20) images[1][i] = static_cast<std::uint8_t>(x * 5);
      images[2][i] = images[1][i];
      if (y >= 3 && y < 18 && x >= 10 && x < 14) images[2][i] = 77;
      if (y == 23 && x > 30) images[2][i] = static_cast<std::uint8_t>(x);
      images[3][i] = images[2][i];
      if (y > 15) images[3][i] = static_cast<std::uint8_t>((x / 4) % 2 ? 9 : 250);
      images[4][i] = images[3][i];
      if (y < 2 && x < 8) images[4][i] = 1;
    }
  }
  std::vector<std::uint8_t> palette(768);
  for (std::size_t i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>((i * 37 + i / 3) & 0xFC);
  std::vector<std::uint8_t> tweak(30);
  for (std::size_t i = 0; i < tweak.size(); ++i) tweak[i] = static_cast<std::uint8_t>(252 - 8 * i);

  const std::vector<std::vector<std::uint8_t>> records = {
      record({{4, color256(palette, 0)}, {15, brun(images[0], w, h)}}),
      record({{7, delta_ss2(images[0], images[1], w, h)}, {4, color256(tweak, 100)}}),
      record({{12, delta_lc(images[1], images[2], w, h)}}),
      record({{7, delta_ss2(images[2], images[3], w, h)}}),
      record({{12, delta_lc(images[3], images[4], w, h)}, {15, brun(images[4], w, h)}}),
  };
  const auto bytes = flic_file(records, w, h);
  vlk::testing::TempDir dir;
  const auto path = dir.write("gen.flc", bytes);
  const auto decoded = run_tool("ffmpeg -v error -i " + vlk::testing::shell_quote(path.string()) +
                                " -f rawvideo -pix_fmt pal8 -fps_mode passthrough -");
  constexpr std::size_t kFrameBytes = w * h + 1024;  // indices, then the palette as B, G, R, A
  ASSERT_EQ(decoded.size(), records.size() * kFrameBytes);

  const Flic flic = read_flic(bytes, "gen.flc");
  FlicDecoder decoder(flic, FlicChunkSet::all);
  for (std::size_t f = 0; f < records.size(); ++f) {
    SCOPED_TRACE(f);
    const auto changes = decoder.apply(f);
    EXPECT_TRUE(changes.pixels);
    EXPECT_EQ(changes.palette, f < 2);
    const std::uint8_t* theirs = &decoded[f * kFrameBytes];
    const auto ours = decoder.pixels();
    ASSERT_TRUE(std::equal(ours.begin(), ours.end(), theirs));
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), images[f].begin()));
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint8_t* bgra = theirs + w * h + 4 * i;
      ASSERT_EQ(decoder.dac()[3 * i], bgra[2] >> 2) << "entry " << i;
      ASSERT_EQ(decoder.dac()[3 * i + 1], bgra[1] >> 2) << "entry " << i;
      ASSERT_EQ(decoder.dac()[3 * i + 2], bgra[0] >> 2) << "entry " << i;
    }
  }
}

// Every frame of the benchmark's animation with both chunk sets, pinned by hashes recorded from
// the decoder as it stood.
TEST(FlicDecoder, BenchmarkAnimationDecodesToRecordedFrames) {
  const Flic flic = read_flic(vlk::formats::fixtures::flic_animation(), "bench.fli");
  ASSERT_EQ(flic.frames.size(), 60u);
  const std::pair<FlicChunkSet, std::string> cases[] = {
      {FlicChunkSet::all, "89d52a984dcc0189b2f095a7d437c2339900addaaf68db533613cbd9623e0834"},
      {FlicChunkSet::brannoc, "56c86ee6e0d0b0f64713b8f2ec53c86cc8107e83895d3e96b20cb8aa25badb28"},
  };
  for (const auto& [set, hash] : cases) {
    SCOPED_TRACE(static_cast<int>(set));
    FlicDecoder decoder(flic, set);
    vlk::Sha256 frames;
    for (std::size_t i = 0; i < flic.frames.size(); ++i) {
      (void)decoder.apply(i);
      frames.update(decoder.pixels());
    }
    EXPECT_EQ(vlk::Sha256::to_hex(frames.finish()), hash);
  }
}

TEST(FlicReader, HeaderAndRecordIndex) {
  const auto bytes = flic_file({record({}, 0xF100), record({{4, {1, 0}}, {16, {9}}}), record({})}, 4, 2, true, 2);
  const Flic flic = read_flic(vlk::formats::MemorySource("a.flc", bytes));
  EXPECT_EQ(flic.name, "a.flc");
  EXPECT_TRUE(flic.is_flc);
  EXPECT_EQ(flic.width, 4);
  EXPECT_EQ(flic.height, 2);
  EXPECT_EQ(flic.speed, 70u);
  EXPECT_EQ(flic.first_frame, 128u);
  ASSERT_EQ(flic.frames.size(), 3u);
  EXPECT_EQ(flic.frames[0].magic, 0xF100);  // a prefix record is record 0
  EXPECT_TRUE(flic.frames[0].chunks.empty());
  ASSERT_EQ(flic.frames[1].chunks.size(), 2u);
  EXPECT_EQ(flic.frames[1].offset, 144u);
  EXPECT_EQ(flic.frames[1].chunks[0].type, 4);
  EXPECT_EQ(flic.frames[1].chunks[0].offset, 144u + 16 + 6);
  EXPECT_EQ(flic.frames[1].chunks[0].size, 2u);
  EXPECT_EQ(flic.frames[1].chunks[1].size, 2u);  // padded to even by the writer
  EXPECT_TRUE(flic.frames[2].chunks.empty());    // a 16-byte frame with no chunks
  EXPECT_EQ(flic.data, bytes);
}

TEST(FlicReader, StatedSizeAndRecordCounts) {
  const LogCapture log;
  // 10 bytes of junk after the stated size are ignored.
  auto bytes = flic_file({record({}), record({})}, 4, 2, false);
  bytes.insert(bytes.end(), 10, 0xEE);
  EXPECT_EQ(read_flic(bytes, "j.fli").frames.size(), 2u);
  // A stated size of 0 reads to the end of the file silently.
  Bytes zero{flic_file({record({})}, 4, 2, false)};
  zero.set_u32(0, 0);
  EXPECT_EQ(read_flic(zero.v, "z.fli").frames.size(), 1u);
  EXPECT_EQ(log.count("z.fli: header says"), 0u);
  // A stated size beyond the file is reported and the file read.
  Bytes beyond{flic_file({record({})}, 4, 2, false)};
  beyond.set_u32(0, 1000);
  EXPECT_EQ(read_flic(beyond.v, "b.fli").frames.size(), 1u);
  EXPECT_EQ(log.count("b.fli: header says 1000 bytes, the file has 144; reading what is there"), 1u);
  // The ring frame of FLI files is one record more than the frame count: no warning.
  const auto ring = read_flic(flic_file({record({}), record({}), record({})}, 4, 2, false, 2), "ring.fli");
  EXPECT_EQ(ring.frames.size(), 3u);
  EXPECT_EQ(log.count("ring.fli: header counts"), 0u);
  // A FLC whose first record offset is the end has no records.
  Bytes empty{flic_file({}, 4, 2, true, 3)};
  const auto none = read_flic(empty.v, "e.flc");
  EXPECT_TRUE(none.frames.empty());
  EXPECT_EQ(log.count("e.flc: header counts 3 frames, the file holds 0 records"), 1u);
  // Depth 0 is accepted like 8; a tail of 15 bytes is ignored.
  Bytes depth0{flic_file({record({})}, 4, 2, false)};
  depth0.set_u16(12, 0);
  depth0.fill(15, 0);
  depth0.set_u32(0, static_cast<std::uint32_t>(depth0.size()));
  EXPECT_EQ(read_flic(depth0.v, "d.fli").frames.size(), 1u);
}

TEST(FlicReader, RefusesBrokenFiles) {
  const auto good = flic_file({record({{4, {0, 0}}})}, 4, 2);
  const std::vector<ErrorCase> cases = {
      {std::vector<std::uint8_t>(127, 0), "f: 127 bytes is too short for a FLIC header (128)"},
      {edited(good, [](Bytes& b) { b.set_u16(4, 0xAF13); }),
       "f: magic 0xaf13 at offset 4 is neither FLI (0xaf11) nor FLC (0xaf12)"},
      {edited(good, [](Bytes& b) { b.set_u16(8, 4097); }), "f: frame size 4097x2 is outside 1..4096"},
      {edited(good, [](Bytes& b) { b.set_u16(10, 0); }), "f: frame size 4x0 is outside 1..4096"},
      {edited(good, [](Bytes& b) { b.set_u16(12, 16); }), "f: depth 16 bits per pixel; only 8 is supported"},
      {edited(good, [](Bytes& b) { b.set_u32(80, 100); }),
       "f: first frame offset 100 (header 0x50) is outside 128..152"},
      {edited(good, [](Bytes& b) { b.set_u32(128, 15); }), "f: frame record 0 at 0x80: size 15 is outside 16..24"},
      {edited(good, [](Bytes& b) { b.set_u32(128, 25); }), "f: frame record 0 at 0x80: size 25 is outside 16..24"},
      {edited(good, [](Bytes& b) { b.set_u16(132, 0xF1FB); }),
       "f: frame record 0 at 0x80: magic 0xf1fb is not a frame (0xf1fa)"},
      {edited(good, [](Bytes& b) { b.set_u16(134, 2); }),
       "f: frame 0 at 0x80 declares 2 chunks but chunk 1 header at 0x98 runs past the frame end 0x98"},
      {edited(good, [](Bytes& b) { b.set_u32(144, 9); }),
       "f: frame 0, chunk 0 (type 4) at 0x90: size 9 is outside 6..8"},
      {edited(good, [](Bytes& b) { b.set_u32(144, 5); }),
       "f: frame 0, chunk 0 (type 4) at 0x90: size 5 is outside 6..8"},
  };
  expect_errors(cases, [](const auto& bytes) { read_flic(bytes, "f"); });
}

// Decodes one record made of `chunks` on a w x h file with the given chunk set.
struct OneRecord {
  Flic flic;
  FlicDecoder decoder;
  FlicDecoder::Changes changes;
  OneRecord(const std::vector<Chunk>& chunks, unsigned w, unsigned h, FlicChunkSet set)
      : flic(read_flic(flic_file({record(chunks)}, w, h), "one.flc")), decoder(flic, set), changes(decoder.apply(0)) {}
  std::vector<std::uint8_t> pixels() const { return {decoder.pixels().begin(), decoder.pixels().end()}; }
  std::vector<std::uint8_t> entry(std::size_t i) const {
    return {decoder.dac()[3 * i], decoder.dac()[3 * i + 1], decoder.dac()[3 * i + 2]};
  }
};

TEST(FlicDecoder, ColourChunks) {
  struct Case {
    std::uint16_t type;
    FlicChunkSet set;
    std::vector<std::uint8_t> rgb;
  };
  const std::vector<std::uint8_t> packet = {1, 0, 0, 1, 63, 32, 0};
  const std::vector<Case> cases = {
      {11, FlicChunkSet::all, {63, 32, 0}},
      {11, FlicChunkSet::brannoc, {15, 8, 0}},
      {4, FlicChunkSet::all, {15, 8, 0}},
      {4, FlicChunkSet::brannoc, {15, 8, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " set " << int(c.set));
    const OneRecord one({{c.type, packet}}, 4, 2, c.set);
    EXPECT_EQ(one.entry(0), c.rgb);
    EXPECT_TRUE(one.changes.palette);
    EXPECT_FALSE(one.changes.pixels);
  }
  // Skip 255 and count 2: entry 255 is stored, the second colour dropped.
  const OneRecord edge({{11, {1, 0, 255, 2, 1, 2, 3, 4, 5, 6}}}, 4, 2, FlicChunkSet::all);
  EXPECT_EQ(edge.entry(255), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(edge.entry(0), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(FlicDecoder, ByteRunRules) {
  // Published rule: the packet count is ignored and a run never spills into the next row.
  const OneRecord published({{15, {0x01, 0x05, 0x09, 0x07, 0xFE, 1, 2, 0x02, 3}}}, 4, 2, FlicChunkSet::all);
  EXPECT_EQ(published.pixels(), (std::vector<std::uint8_t>{9, 9, 9, 9, 1, 2, 3, 3}));
  EXPECT_TRUE(published.changes.pixels);

  // Line-buffer rule: a row of 0 packets repeats the buffer.
  const OneRecord buffered({{15, {1, 4, 7, 0}}}, 4, 2, FlicChunkSet::brannoc);
  EXPECT_EQ(buffered.pixels(), (std::vector<std::uint8_t>{7, 7, 7, 7, 7, 7, 7, 7}));

  // The buffer carries over between records: the second record's first row writes only x 0..1
  // (a zero-count packet still uses its value byte) and keeps 3, 4 from the record before;
  // runs past the width are dropped.
  const auto bytes =
      flic_file({record({{15, {1, 4, 7, 1, 0xFC, 1, 2, 3, 4}}}), record({{15, {2, 0, 9, 0xFE, 8, 8, 1, 6, 5}}})}, 4, 2);
  const Flic flic = read_flic(bytes, "lb.flc");
  FlicDecoder decoder(flic, FlicChunkSet::brannoc);
  decoder.apply(0);
  EXPECT_EQ(std::vector<std::uint8_t>(decoder.pixels().begin(), decoder.pixels().end()),
            (std::vector<std::uint8_t>{7, 7, 7, 7, 1, 2, 3, 4}));
  decoder.apply(1);
  EXPECT_EQ(std::vector<std::uint8_t>(decoder.pixels().begin(), decoder.pixels().end()),
            (std::vector<std::uint8_t>{8, 8, 3, 4, 5, 5, 5, 5}));

  EXPECT_EQ(error_of([] {
              OneRecord({{15, {0, 0x02, 5, 0x00}}}, 4, 1, FlicChunkSet::all);
            }),
            "one.flc: frame 0, chunk type 15 at offset 0x90: line 0 has a zero-length run at x 2");
}

TEST(FlicDecoder, DeltaChunks) {
  // SS2: skip two lines, set the last pixel of row 2, no packets; the next line is row 3 with
  // one repeated pair and one literal pair.
  const OneRecord ss2({{7, {2, 0, 0xFE, 0xFF, 0x05, 0x80, 0, 0, 2, 0, 0, 0xFF, 4, 6, 0, 1, 7, 8}}}, 4, 4,
                      FlicChunkSet::all);
  EXPECT_EQ(ss2.pixels(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 4, 6, 7, 8}));

  // LC: rows 1..2; row 1 skips 1 and fills 2 with 9, row 2 copies 3 bytes; a run past the
  // width is dropped.
  const OneRecord lc({{12, {1, 0, 2, 0, 1, 1, 0xFE, 9, 1, 2, 3, 1, 2, 3}}}, 4, 3, FlicChunkSet::all);
  EXPECT_EQ(lc.pixels(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 1, 2}));

  // What falls outside the frame is dropped and the data read on: a fill cut at the right edge,
  // a literal that starts past it, and a row below the frame.
  const OneRecord lc_outside({{12, {1, 0, 2, 0, 2, 3, 0xFD, 7, 0, 1, 5, 1, 0, 0xFC, 9}}}, 4, 2, FlicChunkSet::all);
  EXPECT_EQ(lc_outside.pixels(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 7}));
  // The same for SS2: a repeated pair cut at the right edge, a literal pair past it, then a
  // line below the frame.
  const OneRecord ss2_outside(
      {{7, {3, 0, 2, 0, 2, 0xFE, 1, 2, 0, 1, 3, 4, 1, 0, 0, 1, 5, 6, 1, 0, 0, 0xFF, 8, 8}}}, 4, 2, FlicChunkSet::all);
  EXPECT_EQ(ss2_outside.pixels(), (std::vector<std::uint8_t>{0, 0, 1, 2, 5, 6, 0, 0}));

  EXPECT_EQ(error_of([] {
              OneRecord({{7, {1, 0, 0x00, 0x40}}}, 4, 2, FlicChunkSet::all);
            }),
            "one.flc: frame 0, chunk type 7 at offset 0x90: line opcode 0x4000 (bits 15..14 = 01) is undefined");
}

TEST(FlicDecoder, CopyAndBlack) {
  const OneRecord copy({{16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {13, {}}, {16, {4, 3, 2, 1, 8, 7, 6, 5}}}, 4, 2,
                       FlicChunkSet::all);
  EXPECT_EQ(copy.pixels(), (std::vector<std::uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));

  // With the game's chunk set only colour and byte-run chunks count.
  const OneRecord skipped({{12, {0, 0, 1, 0, 1, 0, 2, 1, 1}}, {13, {}}, {16, {4, 3, 2, 1, 8, 7, 6, 5}}, {7, {1, 0}}}, 4,
                          2, FlicChunkSet::brannoc);
  EXPECT_FALSE(skipped.changes.pixels);
  EXPECT_EQ(skipped.pixels(), std::vector<std::uint8_t>(8, 0));

  // FLI_COPY short of one frame fails with the whole frame's size measured from the data start.
  const auto bytes = flic_file({record({{16, std::vector<std::uint8_t>(63998, 1)}})}, 320, 200);
  const Flic flic = read_flic(bytes, "big.flc");
  FlicDecoder decoder(flic, FlicChunkSet::all);
  EXPECT_EQ(
      error_of([&] { decoder.apply(0); }),
      "big.flc: frame 0, chunk type 16 at offset 0x90: data ends at 0xfa94 but 64000 more bytes are needed at 0x96");
  EXPECT_EQ(error_of([&] { decoder.apply(1); }), "big.flc: frame 1 requested but the file has 1 records");
}

TEST(FlicDecoder, ReadsPastTheChunkFail) {
  struct Case {
    Chunk chunk;
    const char* rest;
  };
  const std::vector<Case> cases = {
      {{4, {1}}, "data ends at 0x98 but 1 more bytes are needed at 0x98"},
      {{4, {1, 0, 0, 2, 1, 2, 3}}, "data ends at 0x9e but 6 more bytes are needed at 0x9a"},
      {{12, {0, 0, 1, 0, 1, 0, 5, 1}}, "data ends at 0x9e but 5 more bytes are needed at 0x9d"},
      {{7, {1, 0, 1}}, "data ends at 0x9a but 1 more bytes are needed at 0x9a"},
      {{7, {1, 0}}, "data ends at 0x98 but 2 more bytes are needed at 0x98"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    EXPECT_EQ(error_of([&] { OneRecord({c.chunk}, 4, 2, FlicChunkSet::all); }),
              "one.flc: frame 0, chunk type " + std::to_string(c.chunk.type) + " at offset 0x90: " + c.rest);
  }
}

}  // namespace
