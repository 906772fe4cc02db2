/*
 * Tests the VOC reader, the WAV writer and the WAV reader, which share PcmSound with its
 * interleaved 16-bit samples. Most inputs are built byte by byte with the chained calls of Bytes,
 * so offsets and lengths in the expected errors can be worked out from the calls. Where sox or
 * ffmpeg is installed, files made by them are read and compared with what sox decodes; otherwise
 * those checks are skipped. Further tests hold the VOC reader to its limits on samples, text and
 * replayed blocks.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <vlk/formats/voc.hpp>
#include <vlk/formats/wav.hpp>

#include <vlk/testing/support.hpp>

#include "media_test_support.hpp"

using vlk::formats::MemorySource;
using vlk::formats::PcmSound;
using vlk::formats::read_voc;
using vlk::formats::read_wav;
using vlk::media_test::Bytes;
using vlk::media_test::edited;
using vlk::media_test::error_of;
using vlk::media_test::ErrorCase;
using vlk::media_test::expect_errors;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;

namespace {

// A Creative Voice header (26 bytes) to which the test appends blocks.
Bytes voc_header(unsigned header_size = 26) {
  // The signature takes 19 bytes and the rest 7, so the first block lies at 26, or 0x1a. The last
  // word belongs to the version: the complement of 0x010a, 0xfef5, plus 0x1234 is 0x1129 in 16
  // bits.
  Bytes b;
  b.str("Creative Voice File").u8(0x1a).u16(header_size).u16(0x010a).u16(0x1129);
  return b;
}

// Writes a 4-byte block header, one byte of type and three of length, and then the payload. The
// length comes from the payload and so cannot be false; tests of wrong lengths write raw bytes
// instead. The terminator is a lone zero byte without a length and is not made with this.
Bytes& block(Bytes& b, unsigned type, const std::vector<std::uint8_t>& payload) {
  return b.u8(type).u24(static_cast<unsigned>(payload.size())).raw(payload);
}

// A type-1 block: time constant, codec 0, 8-bit samples.
Bytes& sound_block(Bytes& b, std::uint8_t time_constant, const std::vector<std::uint8_t>& samples) {
  // The two bytes in front count as payload, so a block with 3 samples has length 5.
  std::vector<std::uint8_t> payload{time_constant, 0};
  payload.insert(payload.end(), samples.begin(), samples.end());
  return block(b, 1, payload);
}

vlk::formats::Voc voc_of(const Bytes& b) { return read_voc(MemorySource("t.voc", b.v)); }

// Goes through uint8_t because a negative char would spread its sign over the high byte: fe ff has
// to become 0xfffe, which is -2. An odd last byte is dropped.
std::vector<std::int16_t> le16_samples(const std::string& raw) {
  std::vector<std::int16_t> out(raw.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                       (static_cast<std::uint8_t>(raw[2 * i + 1]) << 8));
  }
  return out;
}

std::string sox_raw(const std::filesystem::path& file) {
  // The -D switch turns off sox's dither, which would add noise and spoil an exact comparison.
  const auto r = vlk::testing::run("sox -D " + vlk::testing::shell_quote(file.string()) + " -t raw -e signed -b 16 -");
  // A failure is only noted here, since the ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_EQ(r.exit_code, 0);
  return r.out;
}

TEST(VocReader, SoxFilesDecodeLikeSox) {
  if (!vlk::testing::have_tool("sox")) GTEST_SKIP() << "sox is not installed";
  struct Case {
    const char* options;
    std::uint32_t rate;
    std::uint16_t channels;
  };
  const Case cases[] = {
      {"-r 8000 -c 1 -b 8 -e unsigned-integer", 8000, 1},
      {"-r 22050 -c 2 -b 16 -e signed-integer", 22050, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir dir;
    const auto voc_path = dir / "x.voc";
    // sox writes the length of a 16-bit block 8 bytes short and reads the file by that length;
    // a silent tail makes the 8 bytes it leaves behind read as a terminator here too.
    const auto made =
        vlk::testing::run(std::string("sox -D -n ") + c.options + " " + vlk::testing::shell_quote(voc_path.string()) +
                          " synth 0.2 sine 300:2000 vol 0.8 pad 0 0.01 >/dev/null");
    ASSERT_EQ(made.exit_code, 0);
    const auto voc = read_voc(vlk::formats::FileSource(voc_path));
    EXPECT_EQ(voc.sound.sample_rate, c.rate);
    EXPECT_EQ(voc.sound.channels, c.channels);
    const auto expected = le16_samples(sox_raw(voc_path));
    // Keeps two empty results from passing as equal. The smaller case has about 0.21 s at 8000 Hz,
    // some 1680 samples.
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(voc.sound.samples, expected);
  }
}

TEST(VocReader, TimeConstantAndEightBitSamples) {
  Bytes b = voc_header();
  sound_block(b, 166, {0x80, 0x00, 0xff});
  b.u8(0);
  const auto voc = voc_of(b);
  EXPECT_EQ(voc.version, 0x010a);
  // The rate is 1000000 / (256 - 166) = 1000000 / 90, cut to 11111.
  EXPECT_EQ(voc.sound.sample_rate, 11111u);
  EXPECT_EQ(voc.sound.channels, 1);
  // An unsigned 8-bit sample s becomes (s - 128) * 256, so 0xff gives 127 * 256 = 32512 and never
  // reaches 32767.
  EXPECT_EQ(voc.sound.samples, (std::vector<std::int16_t>{0, -32768, 32512}));
  ASSERT_EQ(voc.blocks.size(), 2u);
  // A list entry holds type, offset and payload size. The next block follows at 26 + 4 + 5 = 35,
  // and the terminator is listed too.
  EXPECT_EQ(voc.blocks[0], (vlk::formats::VocBlock{1, 26, 5}));
  EXPECT_EQ(voc.blocks[1], (vlk::formats::VocBlock{0, 35, 0}));
}

TEST(VocReader, ExtendedBlockGivesStereoRate) {
  Bytes b = voc_header();
  block(b, 8, {0x75, 0xd2, 0, 1});  // time constant 53877, packing 0, stereo
  sound_block(b, 0, {0x80, 0x81, 0x82, 0x83});
  const auto voc = voc_of(b);
  // The extended block overrides the time constant 0 of the sound block, which alone would mean
  // 3906 Hz. Its own gives 256000000 / (65536 - 53877) = 21957 values a second, shared by two
  // channels: 10978 Hz.
  EXPECT_EQ(voc.sound.sample_rate, 10978u);
  EXPECT_EQ(voc.sound.channels, 2);
  EXPECT_EQ(voc.sound.samples.size(), 4u);
  EXPECT_EQ(voc.blocks.size(), 2u);  // no terminator: the list ends at the end of the file

  // Only mono and stereo sounds exist downstream: a mode beyond stereo is refused like in block 9.
  Bytes four = voc_header();
  block(four, 8, {0x75, 0xd2, 0, 3});
  sound_block(four, 0, {0x80, 0x81, 0x82, 0x83});
  // The mode is one less than the channel count, so 3 means four channels and a quarter of the
  // 21957, 5489 Hz. The offset is that of the extended block, not of the sound block after it.
  EXPECT_EQ(error_of([&] { voc_of(four); }), "t.voc: block type 8 at offset 0x1a has 5489 Hz, 4 channels, 8 bits, codec 0");
}

TEST(VocReader, SilenceBlocks) {
  // First in the file, the silence sets the rate.
  Bytes first = voc_header();
  // The length field holds one less than the count: 0x03e7 is 999, so 1000 frames. Time constant
  // 156 gives 1000000 / 100 = 10000 Hz.
  block(first, 3, {0xe7, 0x03, 156});
  const auto alone = voc_of(first);
  EXPECT_EQ(alone.sound.sample_rate, 10000u);
  EXPECT_EQ(alone.sound.samples, std::vector<std::int16_t>(1000, 0));

  // After an 11111 Hz block it lasts as long at that rate.
  Bytes after = voc_header();
  sound_block(after, 166, {0x90});
  block(after, 3, {0xe7, 0x03, 156});
  const auto voc = voc_of(after);
  // The silence is 1000 / 10000 = 0.1 s long, which is 1111 frames at 11111 Hz, after the one
  // sample of the sound block.
  EXPECT_EQ(voc.sound.samples.size(), 1u + 1111u);

  // A later sound block at another rate is refused, also when the rate came from a silence.
  sound_block(first, 166, {0x80});
  EXPECT_EQ(error_of([&] { voc_of(first); }),
            "t.voc: block at offset 0x21 changes the format to 11111 Hz/1 ch (file started with 10000 Hz/1 ch)");
}

TEST(VocReader, RepeatBlocks) {
  auto with_repeat = [](unsigned count) {
    Bytes b = voc_header();
    block(b, 6, {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
    sound_block(b, 166, {0x81, 0x82});
    block(b, 7, {});
    return voc_of(b);
  };
  // The count says how often the part is played again, so 2 gives three passes and 0 gives one.
  EXPECT_EQ(with_repeat(2).sound.samples, (std::vector<std::int16_t>{256, 512, 256, 512, 256, 512}));
  EXPECT_EQ(with_repeat(0).sound.samples.size(), 2u);
  const LogCapture log;
  // 0xffff stands for an endless repeat and is played once. The warning names offset 0x28, where
  // the closing block lies: 26 + 6 for the repeat block + 8 for the sound block.
  EXPECT_EQ(with_repeat(0xffff).sound.samples.size(), 2u);
  EXPECT_EQ(log.count("t.voc: infinite repeat block at offset 0x28 is played once"), 1u);

  // An end block without a repeat before it is passed over, and the sound is kept.
  Bytes lone_end = voc_header();
  sound_block(lone_end, 166, {0x81});
  block(lone_end, 7, {});
  EXPECT_EQ(voc_of(lone_end).sound.samples.size(), 1u);
}

TEST(VocReader, NewFormatBlock) {
  auto block9 = [](std::uint32_t rate, std::uint8_t bits, std::uint8_t channels, std::uint16_t codec) {
    Bytes payload;
    // Twelve bytes of format come before the samples, with the rate in plain Hz instead of a time
    // constant. Two 16-bit samples follow.
    payload.u32(rate).u8(bits).u8(channels).u16(codec).u32(0).u16(0x1234).u16(0xfffe);
    Bytes b = voc_header();
    block(b, 9, payload.v);
    return b;
  };
  const auto voc = voc_of(block9(22050, 16, 2, 4));
  EXPECT_EQ(voc.sound.sample_rate, 22050u);
  EXPECT_EQ(voc.sound.channels, 2);
  EXPECT_EQ(voc.sound.samples, (std::vector<std::int16_t>{0x1234, -2}));
  // Codec and sample size must agree: codec 4 is accepted with 16 bits above but refused with 8.
  EXPECT_EQ(error_of([&] { voc_of(block9(22050, 8, 2, 4)); }),
            "t.voc: block type 9 at offset 0x1a has 22050 Hz, 2 channels, 8 bits, codec 4");
  EXPECT_EQ(error_of([&] { voc_of(block9(22050, 16, 2, 1)); }),
            "t.voc: unsupported codec 1 in block type 9 at offset 0x1a");
  // Only mono and stereo sounds exist downstream.
  EXPECT_EQ(error_of([&] { voc_of(block9(22050, 8, 3, 0)); }),
            "t.voc: block type 9 at offset 0x1a has 22050 Hz, 3 channels, 8 bits, codec 0");
}

TEST(VocReader, RefusesBrokenFiles) {
  // Appends bytes as they are, so a block can claim a length it does not have.
  auto header_then = [](std::initializer_list<std::uint8_t> tail) {
    Bytes b = voc_header();
    b.v.insert(b.v.end(), tail);
    return b.v;
  };
  Bytes short_file;
  short_file.str("Creative Voice File");
  // The header size at 0x14 must be neither below 26 nor beyond the end of the file, so 25 and 27
  // both fail. Three bytes cannot hold a 4-byte block header. The last case is well formed, a
  // marker and a terminator, but a file without sound is refused all the same.
  const std::vector<ErrorCase> cases = {
      {short_file.v, "t.voc: 19 bytes is too short for a Creative Voice header (26)"},
      {edited(voc_header().v, [](Bytes& b) { b.v[0] = 'c'; }),
       "t.voc: missing 'Creative Voice File' signature at offset 0"},
      {voc_header(27).v, "t.voc: header size 27 at offset 0x14 is not valid for a 26-byte file"},
      {voc_header(25).v, "t.voc: header size 25 at offset 0x14 is not valid for a 26-byte file"},
      {voc_header().v, "t.voc: no sound data blocks"},
      {header_then({1, 2, 0}), "t.voc: block header at offset 0x1a is cut off by the end of the file"},
      {header_then({1, 5, 0, 0, 166, 0}), "t.voc: block type 1 at offset 0x1a needs 5 payload bytes but only 2 remain"},
      {header_then({3, 2, 0, 0, 1, 2}), "t.voc: block type 3 at offset 0x1a has 2 payload bytes, needs at least 3"},
      {header_then({1, 2, 0, 0, 166, 1}), "t.voc: unsupported codec 1 in block type 1 at offset 0x1a"},
      {header_then({2, 1, 0, 0, 0x80}), "t.voc: continuation block at offset 0x1a without a preceding sound block"},
      {header_then({4, 2, 0, 0, 1, 2, 0}), "t.voc: no sound data blocks"},
  };
  expect_errors(cases, [](const auto& bytes) { read_voc(MemorySource("t.voc", bytes)); });
}

TEST(VocReader, CraftedFilesFailFastInsteadOfExhaustingMemoryOrTime) {
  const auto started = std::chrono::steady_clock::now();
  const std::string exceeds = "t.voc: decoded sound exceeds 33554432 samples (runaway repeat block?)";

  // A 4 GHz format makes one silence block ask for about 6.7e10 frames; nothing is allocated.
  Bytes silence = voc_header();
  Bytes fast;
  // These 12 bytes set the format and bring no samples, so the silence block is what asks for the
  // memory. It lasts 65536 / 3906.25 s, nearly 17 s, at 4000000000 Hz. The limit has to be checked
  // before the samples are added.
  fast.u32(4000000000u).u8(8).u8(1).u16(0).u32(0);
  block(silence, 9, fast.v);
  block(silence, 3, {0xff, 0xff, 0});
  EXPECT_EQ(error_of([&] { voc_of(silence); }), exceeds);

  // A repeat of 32258 passes around a sound block and a silence block of 5100 frames: 55 bytes of
  // blocks that would decode to 166 million samples (332 MB).
  Bytes repeated = voc_header();
  // Bytes 02 7e are 0x7e02 = 32258. A pass adds 32 + 5100 = 5132 samples, so the limit of 33554432
  // is crossed in pass 6539 and most of the passes are never decoded.
  block(repeated, 6, {0x02, 0x7e});
  sound_block(repeated, 166, std::vector<std::uint8_t>(32, 0x80));
  block(repeated, 3, {0x00, 0x07, 0x00});
  block(repeated, 7, {});
  EXPECT_EQ(error_of([&] { voc_of(repeated); }), exceeds);

  // Nested near-endless repeats around a marker add no samples but would run 65535^3 blocks.
  Bytes markers = voc_header();
  // 0xfffe is the highest count that is still taken literally; 0xffff would be played once and the
  // test would show nothing. As no samples or text are added, only the limit on replayed blocks
  // can stop this file.
  for (int i = 0; i < 3; ++i) block(markers, 6, {0xfe, 0xff});
  block(markers, 4, {});
  for (int i = 0; i < 3; ++i) block(markers, 7, {});
  EXPECT_EQ(error_of([&] { voc_of(markers); }),
            "t.voc: repeat blocks replay more than 1048576 blocks (runaway repeat block?)");

  // A text block inside a repeat grows the text on every pass.
  Bytes text = voc_header();
  sound_block(text, 166, {});
  // One repeat is not enough: 65535 passes of 200 bytes make 13107000, still below 16777216. With
  // the second around it the limit falls at pass 83887, long before the limit on replayed blocks
  // is reached.
  block(text, 6, {0xfe, 0xff});
  block(text, 6, {0xfe, 0xff});
  block(text, 5, std::vector<std::uint8_t>(200, 'x'));
  block(text, 7, {});
  block(text, 7, {});
  EXPECT_EQ(error_of([&] { voc_of(text); }), "t.voc: text blocks exceed 16777216 bytes (runaway repeat block?)");

  // A wide bound for slow machines, taken from a clock that does not jump when the system time is
  // set.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(VocReader, TextBlocksAreJoined) {
  Bytes b = voc_header();
  block(b, 5, {'a', 'b'});
  sound_block(b, 166, {0x80});
  block(b, 5, {'c', 0});
  // The sound block between the two texts does not separate them, and the NUL is kept as part of
  // the text. That is why the expected string is given with its length.
  EXPECT_EQ(voc_of(b).text, std::string("abc\0", 4));
}

TEST(WavWriter, HeaderFieldsAndSamples) {
  const PcmSound sound{22050, 1, {1, -2, 0x1234}};
  const auto bytes = vlk::formats::encode_wav(sound);
  ASSERT_EQ(bytes.size(), 50u);
  Bytes expected;
  // The RIFF size is the whole file less its first 8 bytes, 50 - 8 = 42. The byte rate is 22050 *
  // 2 = 44100, for one channel of 2-byte samples.
  expected.str("RIFF").u32(42).str("WAVEfmt ").u32(16).u16(1).u16(1).u32(22050).u32(44100).u16(2).u16(16);
  expected.str("data").u32(6).u16(1).u16(0xfffe).u16(0x1234);
  EXPECT_EQ(bytes, expected.v);
  // A sound without samples is valid and gives the bare 44-byte header, while a rate or channel
  // count of 0 is refused.
  EXPECT_EQ(vlk::formats::encode_wav(PcmSound{8000, 2, {}}).size(), 44u);
  EXPECT_EQ(error_of([] { vlk::formats::encode_wav(PcmSound{0, 1, {1}}); }), "WAV: sound has 0 Hz and 1 channels");
  EXPECT_EQ(error_of([] {
              vlk::formats::encode_wav(PcmSound{8000, 0, {1}});
            }),
            "WAV: sound has 8000 Hz and 0 channels");
}

TEST(WavWriter, SoxAcceptsWrittenFilesAndTheyReadBackEqual) {
  PcmSound sound{44100, 2, {}};
  // The values run well past 16 bits and wrap in the cast, the first from -70000 to -4464, so both
  // signs and large amplitudes occur.
  for (int i = 0; i < 4000; ++i) sound.samples.push_back(static_cast<std::int16_t>(i * 37 - 70000 / (i % 7 + 1)));
  const auto bytes = vlk::formats::encode_wav(sound);
  EXPECT_EQ(read_wav(bytes, "x.wav"), sound);
  TempDir dir;
  const auto path = dir / "x.wav";
  vlk::formats::write_wav(path, sound);
  EXPECT_EQ(vlk::testing::read_file(path), bytes);
  // The round trip and the written file are checked before this, so they are tested on machines
  // without sox as well.
  if (!vlk::testing::have_tool("soxi")) GTEST_SKIP() << "sox is not installed";
  const auto q = vlk::testing::shell_quote(path.string());
  EXPECT_EQ(vlk::testing::run("soxi -r " + q).out, "44100\n");
  EXPECT_EQ(vlk::testing::run("soxi -c " + q).out, "2\n");
  // The count is per channel: 4000 interleaved values are 2000 stereo frames.
  EXPECT_EQ(vlk::testing::run("soxi -s " + q).out, "2000\n");
  EXPECT_EQ(le16_samples(sox_raw(path)), sound.samples);
}

TEST(WavReader, ReadsFilesOfRealTools) {
  if (!vlk::testing::have_tool("ffmpeg") || !vlk::testing::have_tool("sox")) GTEST_SKIP() << "ffmpeg or sox missing";
  TempDir dir;
  // ffmpeg adds a LIST chunk before the data; 8-bit stereo exercises the unsigned conversion.
  const auto path = dir / "u8.wav";
  const auto made = vlk::testing::run(
      "ffmpeg -v error -f lavfi -i 'sine=frequency=500:duration=0.1' -ac 2 -ar 11025 "
      "-c:a pcm_u8 -y " +
      vlk::testing::shell_quote(path.string()));
  // Stops here if the file could not be made; reading it would only give misleading failures after
  // that.
  ASSERT_EQ(made.exit_code, 0);
  const auto sound = read_wav(vlk::testing::read_file(path), "u8.wav");
  EXPECT_EQ(sound.sample_rate, 11025u);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.samples, le16_samples(sox_raw(path)));
}

TEST(WavReader, ChunkWalkEdgeCases) {
  // Extensible header whose sub-format starts with 1, an odd LIST chunk with its pad byte,
  // and a partial stereo frame at the end of the data.
  Bytes b;
  // The RIFF size is left at 0 and the file must still be read, so the walk goes by the chunks and
  // the real length.
  b.str("RIFF").u32(0).str("WAVE");
  b.str("fmt ").u32(40).u16(0xfffe).u16(2).u32(8000).u32(32000).u16(4).u16(16).u16(22).u16(16).u32(3);
  b.u16(1).fill(14, 0);
  // The length says 3 while 4 bytes follow. A walk without the pad byte would look for the data
  // chunk one byte too early.
  b.str("LIST").u32(3).str("abc").u8(0);
  // Ten bytes hold two frames of 4 bytes, and the 2 left over are dropped: the value 5 is missing
  // from the result.
  b.str("data").u32(10).u16(1).u16(2).u16(3).u16(0xffff).u16(5);
  const auto sound = read_wav(b.v, "ext.wav");
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.sample_rate, 8000u);
  EXPECT_EQ(sound.samples, (std::vector<std::int16_t>{1, 2, 3, -1}));

  Bytes u8;
  u8.str("RIFF").u32(0).str("WAVE").str("fmt ").u32(16).u16(1).u16(2).u32(8000).u32(16000).u16(2).u16(8);
  u8.str("data").u32(4).u8(255).u8(0).u8(128).u8(129);
  // Same conversion as for 8-bit VOC samples: 129 becomes (129 - 128) * 256 = 256.
  EXPECT_EQ(read_wav(u8.v, "u8.wav").samples, (std::vector<std::int16_t>{32512, -32768, 0, 256}));
}

TEST(WavReader, RefusesBrokenFiles) {
  auto riff = [](std::initializer_list<Bytes> chunks) {
    Bytes b;
    b.str("RIFF").u32(0).str("WAVE");
    for (const auto& c : chunks) b.raw(c.v);
    return b.v;
  };
  auto fmt = [](unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
    Bytes c;
    // Byte rate and block size are written as 0. The expected errors name other fields, so they
    // must not depend on these two.
    c.str("fmt ").u32(16).u16(tag).u16(channels).u32(rate).u32(0).u16(0).u16(bits);
    return c;
  };
  Bytes data;
  data.str("data").u32(2).u16(7);
  Bytes big;
  big.str("data").u32(100).u16(7);
  Bytes short_fmt;
  // With 14 bytes the chunk ends before the bits-per-sample field, which is why 16 is the least
  // that is accepted.
  short_fmt.str("fmt ").u32(14).fill(14, 0);
  // The RIFX file is long enough at 20 bytes, so its signature is what fails, unlike the 4-byte
  // one. A data chunk without a format counts as a missing fmt chunk. In the chunk of 100 bytes,
  // offset 36 is 12 bytes of RIFF header plus 24 of fmt chunk.
  const std::vector<ErrorCase> cases = {
      {{'R', 'I', 'F', 'F'}, "w: not a RIFF/WAVE file (4 bytes)"},
      {Bytes{}.str("RIFX").u32(0).str("WAVE").u32(0).u32(0).v, "w: not a RIFF/WAVE file (20 bytes)"},
      {riff({}), "w: no fmt chunk"},
      {riff({data}), "w: no fmt chunk"},
      {riff({fmt(1, 1, 8000, 16)}), "w: no data chunk"},
      {riff({fmt(1, 1, 8000, 16), big}), "w: chunk at offset 36 claims 100 bytes, only 2 left"},
      {riff({short_fmt, data}), "w: fmt chunk has 14 bytes, expected at least 16"},
      {riff({fmt(3, 1, 8000, 32), data}),
       "w: format 3, 32 bit, 1 channel(s), 8000 Hz; expected PCM (format 1), 8 or 16 bit, 1 or 2 channels"},
      {riff({fmt(1, 3, 8000, 16), data}),
       "w: format 1, 16 bit, 3 channel(s), 8000 Hz; expected PCM (format 1), 8 or 16 bit, 1 or 2 channels"},
      {riff({fmt(1, 1, 0, 16), data}),
       "w: format 1, 16 bit, 1 channel(s), 0 Hz; expected PCM (format 1), 8 or 16 bit, 1 or 2 channels"},
  };
  expect_errors(cases, [](const auto& bytes) { read_wav(bytes, "w"); });
}

}  // namespace
