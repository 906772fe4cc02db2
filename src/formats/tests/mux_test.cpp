/*
 * Builds small MUX videos and frame records in memory and checks what the reader, the sound
 * extraction, the palette conversion, the frame drawing and the decoder make of them. Whole files
 * come from mux_file and go through read_mux, whose MuxFile then feeds mux_audio or MuxDecoder.
 * Single records come from mux_frame_record and go through draw, which applies them to a prefilled
 * screen. Refusals are compared by their full error text, so offsets and sizes in the messages are
 * part of what is checked. The fixtures share no state, but within the decoder test each frame is
 * drawn over the result of the one before.
 */
#include <gtest/gtest.h>

#include <vlk/formats/media_fixtures.hpp>
#include <vlk/formats/mux.hpp>

#include "detail.hpp"
#include "media_test_support.hpp"

using vlk::formats::apply_mux_frame;
using vlk::formats::MuxDecoder;
using vlk::formats::MuxFile;
using vlk::formats::read_mux;
using vlk::formats::fixtures::mux_file;
using vlk::formats::fixtures::mux_frame_record;
using vlk::media_test::Bytes;
using vlk::media_test::edited;
using vlk::media_test::error_of;
using vlk::media_test::ErrorCase;
using vlk::media_test::expect_errors;

namespace {

// Writes a control stream the way the decoder reads it: a 32-bit word is placed when the next
// bit is needed and none is left, bytes and nibbles at the position the reader has reached.
class ControlWriter {
 public:
  // Takes the code as text of 0 and 1 and fills each word from its highest bit down. Any other
  // character but 1 counts as a 0 bit.
  void bits(const char* code) {
    for (const char* c = code; *c != 0; ++c) {
      // The word is reserved only when a bit is wanted. After exactly 32 bits a following byte or
      // nibble therefore lands before the next word, which is the order the decoder reads in.
      if (left_ == 0) {
        word_at_ = out_.size();
        out_.insert(out_.end(), 4, 0);
        left_ = 32;
      }
      --left_;
      if (*c == '1') {
        // left_ has already been lowered, so the first bit of a word is bit 31. The loop stores
        // the word little-endian: a leading 1 becomes 0x80 in the fourth byte, and the first three
        // stay 0.
        const std::uint32_t bit = 1u << left_;
        for (int i = 0; i < 4; ++i)
          out_[word_at_ + static_cast<std::size_t>(i)] |= static_cast<std::uint8_t>(bit >> (8 * i));
      }
    }
  }
  void byte(std::uint8_t b) { out_.push_back(b); }
  void nibble(std::uint8_t n) {
    // The first nibble opens a new byte and fills its high half; the second goes into the low half
    // of that same byte, even if words or bytes were appended in between. The saved index makes
    // this possible, as the byte need not be the last one any more.
    if (nibble_at_ == kNone) {
      nibble_at_ = out_.size();
      out_.push_back(static_cast<std::uint8_t>(n << 4));
    } else {
      // A plain OR is enough because the shift by four left the low half zero.
      out_[nibble_at_] |= n;
      nibble_at_ = kNone;
    }
  }
  // A run code with its length, 5 to 275.
  void run(const char* code, std::size_t length) {
    bits(code);
    // Lengths 5 to 19 fit the nibble as 1 to 15. Nibble 0 is thereby free to announce the long
    // form, whose byte covers 20 to 275. A length below 5 must not be passed: 4 would write nibble
    // 0 without the byte that has to follow it.
    if (length < 20) {
      nibble(static_cast<std::uint8_t>(length - 4));
    } else {
      nibble(0);
      byte(static_cast<std::uint8_t>(length - 20));
    }
  }
  const std::vector<std::uint8_t>& bytes() const { return out_; }

 private:
  // The largest size_t value, which cannot be an index into the stream, marks that no half-filled
  // byte is waiting.
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::uint8_t> out_;
  // Start of the word being filled; it has meaning only while left_ is above 0.
  std::size_t word_at_ = 0;
  int left_ = 0;
  std::size_t nibble_at_ = kNone;
};

// Applies one record to a screen filled with 0xEE and returns the screen, so pixels the record did
// not touch can be told from drawn ones. The name "f" is the prefix of the error texts, and the
// default of 64 pixels is the frame size they quote.
std::vector<std::uint8_t> draw(const std::vector<std::uint8_t>& record, std::size_t screen_size = 64) {
  std::vector<std::uint8_t> screen(screen_size, 0xEE);
  std::vector<std::uint8_t> scratch;
  apply_mux_frame(record, screen, scratch, "f");
  return screen;
}

TEST(MuxReader, HeaderBlocksAndChunks) {
  const auto bytes = mux_file({{{0x65, std::vector<std::uint8_t>(768, 1)}, {0x64, std::vector<std::uint8_t>(13, 8)}},
                               {{0x06, {1, 2}, 3}, {0x42, {9}}, {0x05, {}}}},
                              320, 200, 6, 22050);
  const MuxFile file = read_mux(vlk::formats::MemorySource("v.mux", bytes));
  EXPECT_EQ(file.name, "v.mux");
  EXPECT_EQ(file.header.width, 320);
  EXPECT_EQ(file.header.height, 200);
  EXPECT_EQ(file.header.audio_rate, 22050);
  EXPECT_EQ(file.header.user_id, 0x12345678u);
  EXPECT_EQ(file.header.audio_max_chunk, 4096);
  EXPECT_EQ(file.header.stream_buffer, 65536u);
  EXPECT_EQ(file.header.frame_us(), 60);
  EXPECT_EQ(file.frame_count, 1u);
  ASSERT_EQ(file.chunks.size(), 5u);
  // The offset points at the payload, not at the chunk header: 32 bytes of fixed header, two table
  // entries of 4 bytes, then a 6-byte chunk header.
  EXPECT_EQ(file.chunks[0].offset, 40u + 6);
  EXPECT_EQ(file.chunks[2].type, 0x06);
  EXPECT_EQ(file.chunks[2].param, 3);
  EXPECT_EQ(file.chunks[2].block, 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.payload(file.chunks[2]).begin(), file.payload(file.chunks[2]).end()),
            (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(file.chunks[3].type, 0x42);  // unknown types are kept

  // The timer value is counted in steps of 10 here: 6 gave 60 above, 1 gives 10.
  Bytes one{mux_file({{}}, 8, 4, 1)};
  EXPECT_EQ(read_mux(one.v, "t").header.frame_us(), 10);
}

TEST(MuxReader, BlockTableRules) {
  // A first entry of 0xFFFFFFFF ends the table: no chunks.
  Bytes ended{mux_file({{{0x64, std::vector<std::uint8_t>(13, 0)}}})};
  ended.set_u32(32, 0xFFFFFFFF);
  const auto none = read_mux(ended.v, "e");
  EXPECT_TRUE(none.chunks.empty());
  EXPECT_EQ(none.frame_count, 0u);

  // The top two bits of an entry are ignored; equal offsets make an empty block.
  Bytes flagged{mux_file({{}, {{0x06, {0x80}}}}, 8, 4, 6, 8000)};
  // With two table entries the blocks start at 32 + 2 * 4 = 40. The first block is empty, so both
  // entries point there, and the only chunk must still be credited to block 1.
  flagged.set_u32(32, 0xC0000000u | 40);
  const auto f = read_mux(flagged.v, "f");
  ASSERT_EQ(f.chunks.size(), 1u);
  EXPECT_EQ(f.chunks[0].block, 1u);

  // An end chunk in the first block ends the reading although more blocks follow.
  const auto ended_early = read_mux(mux_file({{{0x06, {1}}, {0x04, {}}, {0x06, {2}}}, {{0x06, {3}}}}), "x");
  // Only the first sound chunk remains. The end chunk itself is not listed, and neither is the
  // chunk behind it in the same block.
  EXPECT_EQ(ended_early.chunks.size(), 1u);
}

TEST(MuxReader, RefusesBrokenFiles) {
  // The file is 45 bytes long: 32 of header, one 4-byte table entry, a 6-byte chunk header at 36
  // and 3 bytes of payload. The edits below rely on this layout; the chunk's size field, for
  // example, sits at 38.
  const auto good = mux_file({{{0x06, {1, 2, 3}}}});
  const std::vector<ErrorCase> cases = {
      {std::vector<std::uint8_t>(31, 0), "m: 31 bytes is too short for a MUX header (32)"},
      {edited(good, [](Bytes& b) { b.set_u32(0, 0x1AA07); }),
       "m: signature 0x1aa07 at offset 0 is not a MUX video (expected 0xaa07)"},
      {edited(good, [](Bytes& b) { b.set_u16(28, 2049); }),
       "m: frame size 2049x4 at offset 0x1c is not valid (1..2048)"},
      {edited(good, [](Bytes& b) { b.set_u16(30, 0); }), "m: frame size 8x0 at offset 0x1c is not valid (1..2048)"},
      {edited(good, [](Bytes& b) { b.set_u16(12, 0); }), "m: timer 0 at offset 0xc gives no frame rate"},
      {edited(good, [](Bytes& b) { b.set_u16(6, 0); }),
       "m: header size 36 (offset 0x4) does not hold 0 block entries in a 45-byte file"},
      {edited(good, [](Bytes& b) { b.set_u16(6, 2); }),
       "m: header size 36 (offset 0x4) does not hold 2 block entries in a 45-byte file"},
      {edited(good, [](Bytes& b) { b.set_u16(4, 46); }),
       "m: header size 46 (offset 0x4) does not hold 1 block entries in a 45-byte file"},
      {edited(good, [](Bytes& b) { b.set_u32(32, 35); }),
       "m: block 0 offset 0x23 (table entry 0x23) is outside 0x24..0x2d or before the previous block"},
      {edited(good, [](Bytes& b) { b.set_u32(32, 46); }),
       "m: block 0 offset 0x2e (table entry 0x2e) is outside 0x24..0x2d or before the previous block"},
      {edited(good, [](Bytes& b) { b.set_u32(38, 4); }),
       "m: chunk type 0x6 at offset 0x24 needs 4 bytes but block 0 has 3 left"},
      {edited(good, [](Bytes& b) { b.v.push_back(0); }),
       "m: block 0 has 1 bytes left at offset 0x2d, too few for a chunk header"},
      {mux_file({{{0x6F, std::vector<std::uint8_t>(12, 0)}}}),
       "m: frame chunk at offset 0x24 has 12 bytes, a frame record needs 13"},
      {mux_file({{{0x70, std::vector<std::uint8_t>(767, 0)}}}),
       "m: palette chunk at offset 0x24 has 767 bytes, expected 768"},
  };
  expect_errors(cases, [](const auto& bytes) { read_mux(bytes, "m"); });
  // Blocks must not go backwards.
  Bytes backwards{mux_file({{{0x06, {1}}}, {{0x06, {2}}}})};
  // Each block takes 7 bytes, so they start at 40 and 47 and the file ends at 54 (0x36). Swapping
  // the entries leaves both inside the file, so only the order rule can refuse them.
  backwards.set_u32(32, 47);
  backwards.set_u32(36, 40);
  EXPECT_EQ(error_of([&] { read_mux(backwards.v, "m"); }),
            "m: block 1 offset 0x28 (table entry 0x28) is outside 0x28..0x36 or before the previous block");
  // A source above the size limit is refused before anything is read.
  class Huge final : public vlk::formats::ByteSource {
   public:
    // Reporting one byte over the limit is enough to test the rule without allocating a file of
    // that size.
    std::uint64_t size() const override { return MuxFile::kMaxFileBytes + 1; }
    const std::string& name() const override { return name_; }
    void read(std::uint64_t, std::span<std::uint8_t>) const override { ADD_FAILURE() << "read of a refused source"; }

   private:
    std::string name_ = "big.mux";
  };
  EXPECT_EQ(error_of([&] { read_mux(Huge()); }),
            "big.mux: 67108865 bytes is larger than any MUX video (limit 67108864)");
}

TEST(MuxAudio, EightBitSoundChunks) {
  const auto file =
      read_mux(mux_file({{{0x06, {0x80, 0xFF}}, {0x64, std::vector<std::uint8_t>(13, 8)}}, {{0x07, {0x00, 0x81}}}}, 8,
                        4, 6, 11025),
               "a");
  const auto sound = vlk::formats::mux_audio(file);
  EXPECT_EQ(sound.sample_rate, 11025u);
  EXPECT_EQ(sound.channels, 1);
  // Unsigned bytes centred on 0x80 become signed 16-bit samples, (b - 128) * 256: 0xFF gives 127 *
  // 256 = 32512 and 0x00 gives -32768. Chunks of types 0x06 and 0x07 are joined in file order, and
  // the frame chunk between them adds nothing.
  EXPECT_EQ(sound.samples, (std::vector<std::int16_t>{0, 32512, -32768, 256}));

  // A rate of 0 means no sound, so the result is empty although a sound chunk is present.
  const auto silent = vlk::formats::mux_audio(read_mux(mux_file({{{0x06, {0x80, 0xFF}}}}, 8, 4, 6, 0), "s"));
  EXPECT_EQ(silent.sample_rate, 0u);
  EXPECT_EQ(silent.channels, 1);
  EXPECT_TRUE(silent.samples.empty());
}

TEST(MuxFrame, RawStreamsAndCodes) {
  // Two 1-pixel codes from a control word of zeros.
  auto screen = draw(mux_frame_record(0, 10, 4, 2, {0, 0, 0, 0, 5, 7}));
  EXPECT_EQ(screen[9], 0xEE);
  EXPECT_EQ(screen[10], 5);
  EXPECT_EQ(screen[11], 7);
  EXPECT_EQ(screen[12], 0xEE);

  // A run with a nibble of 0 reads a further byte: b + 20 pixels.
  ControlWriter long_run;
  long_run.run("10", 23);
  auto control = long_run.bytes();
  auto streams = control;
  streams.push_back(3);
  // Starting at 1, the 23 pixels fill 1 to 23, which leaves 0 and 24 as untouched neighbours on
  // both sides.
  screen = draw(mux_frame_record(0, 1, static_cast<std::uint32_t>(control.size()), 1, streams));
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 3), 23);
  EXPECT_EQ(screen[0], 0xEE);
  EXPECT_EQ(screen[24], 0xEE);

  // Every code of both code sets; the skip code moves the cursor without taking a pixel.
  for (const bool skips : {false, true}) {
    SCOPED_TRACE(skips);
    ControlWriter w;
    w.bits("0");
    w.run("10", 6);
    w.bits("110");
    w.bits("1110");
    // Flag 0x02 selects the code set with skips. There the four-pixel code needs a fifth bit,
    // because 11111 now means skip.
    w.bits(skips ? "11110" : "1111");
    if (skips) {
      w.bits("11111");
      w.byte(3);
    }
    w.bits("0");
    const auto ctl = w.bytes();
    auto s = ctl;
    s.insert(s.end(), {1, 2, 3, 4, 5, 6});
    const auto out = draw(mux_frame_record(skips ? 0x02 : 0x00, 0, static_cast<std::uint32_t>(ctl.size()), 6, s), 32);
    // Each value of the pixel stream is used by one code, so the repeats show the code lengths: 1,
    // a run of 6, then 2, 3, 4 and a final 1.
    std::vector<std::uint8_t> expected = {1, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5};
    // The three skipped pixels keep the fill value, and the last pixel value is still 6, which
    // shows that the skip used up none of the stream.
    if (skips) expected.insert(expected.end(), {0xEE, 0xEE, 0xEE});
    expected.push_back(6);
    expected.resize(32, 0xEE);
    EXPECT_EQ(out, expected);
  }

  // An unchanged frame reads nothing more and leaves the screen alone.
  EXPECT_EQ(draw(mux_frame_record(0x08, 1000, 99, 99, {})), std::vector<std::uint8_t>(64, 0xEE));
}

TEST(MuxFrame, PackedStreams) {
  // Packed pixel stream: a literal 5, then distance 1 with the count nibble 1 (+2).
  auto screen = draw(mux_frame_record(0x01, 2, 0, 4, {0x05, 0xFF, 0x10, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(screen.begin(), screen.begin() + 7),
            (std::vector<std::uint8_t>{0xEE, 0xEE, 5, 5, 5, 5, 0xEE}));

  // Packed frame data: literal 00, back reference (distance 1, 3 bytes), literal 05 07; the
  // word's lowest set bit marks the end of its three data bits.
  screen = draw(mux_frame_record(0x04, 10, 4, 2, {0x00, 0x00, 0x00, 0xB0, 0x01, 0x00, 0x01, 0x10, 0x05, 0x07}));
  EXPECT_EQ(screen[10], 5);
  EXPECT_EQ(screen[11], 7);
  EXPECT_EQ(screen[12], 0xEE);

  // Overlapping back references repeat a pattern and stop at the end of the output.
  screen = draw(mux_frame_record(0x01, 0, 0, 7, {0x01, 0x02, 0xFE, 0x70, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(screen.begin(), screen.begin() + 8),
            (std::vector<std::uint8_t>{1, 2, 1, 2, 1, 2, 1, 0xEE}));
}

TEST(MuxFrame, RefusesBrokenRecords) {
  // Drawing errors come from codes that cross the end of the screen. The control byte 0xF8 begins
  // with 11111, a skip whose count byte 5 leads from 60 to 65; 0xC0 begins with 110, two pixels at
  // 63 where only one fits.
  const std::vector<ErrorCase> cases = {
      {std::vector<std::uint8_t>(12, 0), "f: frame record has 12 bytes, needs 13"},
      {mux_frame_record(0, 65, 0, 0, {}), "f: start offset 65 is outside the 64-pixel frame"},
      {mux_frame_record(0x01, 0, 0, 65, {}), "f: packed pixel stream of 65 bytes is larger than the frame"},
      {mux_frame_record(0x04, 0, 4000, 225, {}),
       "f: packed streams of 4000 + 225 bytes are too large for a 64-pixel frame"},
      {mux_frame_record(0, 0, 4, 3, {0, 0, 0, 0, 1, 2}),
       "f: control + pixel stream of 4 + 3 bytes, but the record holds 6"},
      {mux_frame_record(0x01, 0, 0, 3, {0x05, 0xFF}),
       "f: the packed pixel stream ends after 2 bytes but 1 more are needed at byte 2"},
      {mux_frame_record(0x01, 0, 0, 3, {0xFF, 0x10}),
       "f: back reference before the start of the output (1) at byte 0 of the packed pixel stream"},
      {mux_frame_record(0x04, 0, 1, 1, {0, 0, 0, 0x40, 0x00, 0x00}),
       "f: back reference before the start of the output (0) at byte 4 of the packed frame data"},
      {mux_frame_record(0x04, 0, 1, 1, {0, 0, 0}),
       "f: the packed frame data ends after 3 bytes but 4 more are needed at byte 0"},
      {mux_frame_record(0, 0, 2, 1, {0, 0, 9}), "f: the control stream ends after 2 bytes but 4 more are needed at byte 0"},
      {mux_frame_record(0x02, 60, 5, 1, {0, 0, 0, 0xF8, 5, 9}), "f: skipping 5 pixels at 60 runs past the 64-pixel frame"},
      {mux_frame_record(0, 63, 4, 2, {0, 0, 0, 0xC0, 1, 2}),
       "f: writing 2 pixels at 63 runs past the 64-pixel frame (pixel stream byte 1 of 2)"},
  };
  expect_errors(cases, [](const auto& record) { draw(record); });
}

TEST(MuxPalette, SixBitValuesScaleToFullIntensity) {
  std::vector<std::uint8_t> bytes(768, 0);
  bytes[0] = 63;
  bytes[1] = 32;
  bytes[2] = 1;
  bytes[765] = 0x7F;  // the DAC keeps the low six bits of a written value
  const auto palette = vlk::formats::mux_palette(bytes, "p");
  // Shifting left by two alone would give 252 for 63 and 128 for 32, so full intensity would not
  // be reached.
  EXPECT_EQ(palette.colors[0], (vlk::formats::Rgb{255, 130, 4}));
  EXPECT_EQ(palette.colors[255], (vlk::formats::Rgb{255, 0, 0}));
  EXPECT_EQ(error_of([] { vlk::formats::mux_palette(std::vector<std::uint8_t>(767, 0), "p"); }),
            "p: palette has 767 bytes, expected 768");
}

TEST(MuxDecoder, FramesInOrderWithPalettes) {
  std::vector<std::uint8_t> palette(768, 0);
  palette[3] = 63;
  palette[767] = 21;
  const auto bytes = mux_file(
      {{{0x65, palette},
        {0x64, mux_frame_record(0, 0, 4, 2, {0, 0, 0, 0, 5, 7})},
        {0x06, {0x80}},
        {0x6F, mux_frame_record(0x08, 0, 0, 0, {})}},
       {{0x64, mux_frame_record(0, 2, 4, 1, {0, 0, 0, 0, 9})}, {0x64, mux_frame_record(0, 40, 4, 1, {0, 0, 0, 0, 9})}}},
      8, 4);
  const MuxFile file = read_mux(bytes, "v.mux");
  // Reading counts frame chunks of both types, 0x64 and 0x6F, and does not judge their contents:
  // the last record, with its start outside the picture, is only refused when it is decoded.
  EXPECT_EQ(file.frame_count, 4u);
  MuxDecoder decoder(file);
  EXPECT_EQ(decoder.frame(), -1);
  // The decoder refers to the caller's MuxFile and does not hold a copy, so the file has to
  // outlive it.
  EXPECT_EQ(&decoder.file(), &file);
  ASSERT_TRUE(decoder.next_frame());
  EXPECT_EQ(decoder.frame(), 0);
  EXPECT_EQ(decoder.palette().colors[1], (vlk::formats::Rgb{255, 0, 0}));
  EXPECT_EQ(decoder.palette().colors[255], (vlk::formats::Rgb{0, 0, 85}));
  // The picture starts out as zeros, unlike the 0xEE screen that draw uses.
  std::vector<std::uint8_t> expected(32, 0);
  expected[0] = 5;
  expected[1] = 7;
  EXPECT_EQ(std::vector<std::uint8_t>(decoder.pixels().begin(), decoder.pixels().end()), expected);
  ASSERT_TRUE(decoder.next_frame());  // unchanged frames count as frames
  EXPECT_EQ(decoder.frame(), 1);
  ASSERT_TRUE(decoder.next_frame());  // drawn over the frame before
  // Pixels 0 and 1 keep the values of the first frame, because this record starts at offset 2 and
  // writes a single pixel.
  expected[2] = 9;
  EXPECT_EQ(std::vector<std::uint8_t>(decoder.pixels().begin(), decoder.pixels().end()), expected);
  const auto last = file.chunks.back().offset;
  EXPECT_EQ(error_of([&] { decoder.next_frame(); }), "v.mux frame 3 (offset " + vlk::formats::detail::hex(last) +
                                                         "): start offset 40 is outside the 32-pixel frame");
  // The refused frame counts as consumed: the next call reports the end of the video and does not
  // raise the same error again.
  EXPECT_FALSE(decoder.next_frame());
}

}  // namespace
