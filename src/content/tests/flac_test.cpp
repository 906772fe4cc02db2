// FLAC encoding and decoding over libFLAC, checked against the flac tool in both directions.
#include <vlk/content/flac.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/core/format.hpp>
#include <vlk/testing/disc_tree.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace {

namespace fs = std::filesystem;
using vlk::content::ContentError;
using vlk::content::decode_flac;
using vlk::content::encode_flac;
using vlk::testing::error_text;
using vlk::testing::sh;
using vlk::testing::TempDir;

// Paths become part of a shell command line below, so they have to be quoted.
std::string q(const fs::path& p) { return vlk::testing::shell_quote(p.string()); }

// A sine on both channels with a little noise: compresses like music, not like silence.
std::vector<std::uint8_t> tone(std::size_t frames) {
  // Four bytes make one frame: two channels of 16 bits. The pattern bytes serve as the source of
  // the noise and are overwritten by the samples.
  std::vector<std::uint8_t> pcm = vlk::testing::pattern_bytes(frames * 4, 7);
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < 2; ++c) {
      // The wave is a ramp from -20000 to 19800 that repeats every 200 steps, with channel 0
      // moving 3 steps per frame and channel 1 moving 4. Frame 10 of channel 0 gives (30 - 100) *
      // 200 = -14000.
      const int wave = ((static_cast<int>(i * (3 + c)) % 200) - 100) * 200;
      // The noise adds 0 to 7, so the sum stays within 16 bits. It is read from the same byte that
      // the next statement overwrites, so the order matters.
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(wave + (pcm[i * 4 + c * 2] & 7)));
      // Samples are stored low byte first, the order the flac tool is told to use below.
      pcm[i * 4 + c * 2] = static_cast<std::uint8_t>(v & 0xFF);
      pcm[i * 4 + c * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  }
  return pcm;
}

}  // namespace

TEST(FlacEncode, RefusesPcmThatIsNotWholeStereoFrames) {
  const std::vector<std::uint8_t> pcm(6);
  EXPECT_EQ(error_text<ContentError>([&] { encode_flac(pcm, 5); }),
            "FLAC encode: PCM size 6 is not a multiple of 4 (16-bit stereo frames)");
  // The streaming encoder takes the expected PCM size in bytes and the level. A piece may end
  // inside a frame, so add accepts 5 bytes and only finish can tell that the total is not whole
  // frames.
  vlk::content::FlacStreamEncoder streamed(8, 5);
  streamed.add(std::span(pcm).first(5));
  EXPECT_EQ(error_text<ContentError>([&] { streamed.finish(); }),
            "FLAC encode: PCM size 5 is not a multiple of 4 (16-bit stereo frames)");
}

TEST(FlacEncode, RoundTripsAtEveryLevelAndCapsTheLevelAtEight) {
  const std::vector<std::uint8_t> pcm = tone(4097);  // one block of 4096 frames and one of 1
  for (unsigned level = 0; level <= 8; ++level) {
    const std::vector<std::uint8_t> flac = encode_flac(pcm, level);
    EXPECT_EQ(decode_flac(flac), pcm) << "level " << level;
  }
  // Levels above 8 are treated as 8 rather than refused.
  EXPECT_EQ(encode_flac(pcm, 12), encode_flac(pcm, 8));
  // Empty PCM still gives a stream that can be decoded, to no bytes at all.
  EXPECT_EQ(decode_flac(encode_flac({}, 8)), std::vector<std::uint8_t>());
}

TEST(FlacEncode, StreamedPiecesGiveTheSameStream) {
  const std::vector<std::uint8_t> pcm = tone(10000);
  vlk::content::FlacStreamEncoder streamed(pcm.size(), 8);
  std::span<const std::uint8_t> rest(pcm);
  // The first two pieces hold 3 bytes of a frame, and the third completes it: 1 + 2 + 4097 = 4100
  // bytes, or 1025 frames. The next two end at 4103 and 16103 bytes, inside a frame again, so the
  // encoder has to carry the leftover bytes over between calls.
  for (std::size_t piece : {1u, 2u, 4097u, 3u, 12000u}) {  // pieces that split frames
    streamed.add(rest.first(piece));
    rest = rest.subspan(piece);
  }
  streamed.add(rest);
  EXPECT_EQ(streamed.finish(), encode_flac(pcm, 8));
}

// A stream handed to a FlacOutput (as the importer writes it into its file) is byte for byte the
// stream kept in memory, header rewrite included.
TEST(FlacEncode, OutputGetsTheSameStreamAsMemory) {
  // Stands in for a file that can be written at any offset. A write that does not start at the
  // current end counts as a rewrite, so the offset has to be compared before the vector grows. The
  // vector never shrinks, which keeps the frames when the header at the front is written again.
  struct Collect final : vlk::content::FlacOutput {
    std::vector<std::uint8_t> bytes;
    int rewrites = 0;
    void write_at(std::uint64_t offset, std::span<const std::uint8_t> piece) override {
      if (offset != bytes.size()) ++rewrites;
      if (bytes.size() < offset + piece.size()) bytes.resize(offset + piece.size());
      std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
  } output;
  const std::vector<std::uint8_t> pcm = tone(70000);
  vlk::content::FlacStreamEncoder encoder(pcm.size(), 8, &output);
  // 12345 leaves a remainder of 1 when divided by 4, so this piece also splits a frame.
  encoder.add(std::span(pcm).first(12345));
  encoder.add(std::span(pcm).subspan(12345));
  // With an output given, finish has no stream to return, as the bytes have gone to the output;
  // size still tells their full length.
  EXPECT_TRUE(encoder.finish().empty());
  EXPECT_EQ(encoder.size(), output.bytes.size());
  // Without a rewrite the comparison below would not show that writes back into the header are
  // placed correctly.
  EXPECT_GT(output.rewrites, 0);
  EXPECT_EQ(output.bytes, encode_flac(pcm, 8));
}

TEST(FlacEncode, FlacToolAgreesBothWays) {
  vlk::testing::require_tools({"flac"});
  TempDir dir;
  const std::vector<std::uint8_t> pcm = tone(30000);
  // The tool tests and decodes a stream made here, then a stream made by the tool is decoded here.
  // An error shared by both sides of this library would pass the round-trip tests but not this
  // one.
  vlk::testing::write_file(dir / "ours.flac", encode_flac(pcm, 5));
  sh("flac -s -t " + q(dir / "ours.flac"));
  sh("flac -s -d --force-raw-format --endian=little --sign=signed -o " + q(dir / "ours.raw") + " " +
     q(dir / "ours.flac"));
  EXPECT_EQ(vlk::testing::read_file(dir / "ours.raw"), pcm);

  vlk::testing::write_file(dir / "in.raw", pcm);
  // Raw PCM has no header, so the command line has to state its whole shape.
  sh("flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o " +
     q(dir / "tool.flac") + " " + q(dir / "in.raw"));
  EXPECT_EQ(decode_flac(vlk::testing::read_file(dir / "tool.flac")), pcm);
}

TEST(FlacDecode, RefusesStreamsThatAreNotCdAudio) {
  vlk::testing::require_tools({"flac"});
  TempDir dir;
  // 3000 frames are 12000 bytes, which divide evenly by the frame sizes used below: 4, 2 and 6
  // bytes.
  vlk::testing::write_file(dir / "in.raw", tone(3000));  // whole frames of every shape below
  struct Case {
    std::string options;
    std::string shape;
  };
  for (const Case& c : {Case{"--channels=2 --bps=16 --sample-rate=22050", "2 channels, 16 bits, 22050 Hz"},
                        Case{"--channels=1 --bps=16 --sample-rate=44100", "1 channels, 16 bits, 44100 Hz"},
                        Case{"--channels=2 --bps=24 --sample-rate=44100", "2 channels, 24 bits, 44100 Hz"}}) {
    // The option -f lets each pass overwrite the x.flac of the pass before.
    sh("flac -s -f --force-raw-format --endian=little --sign=signed " + c.options + " -o " + q(dir / "x.flac") + " " +
       q(dir / "in.raw"));
    const std::string error = error_text<ContentError>([&] { decode_flac(vlk::testing::read_file(dir / "x.flac")); });
    EXPECT_TRUE(error.starts_with("FLAC decode failed: stream is " + c.shape +
                                  "; expected CD audio (2, 16, 44100); state FLAC__STREAM_DECODER_ABORTED"))
        << error;
  }
}

TEST(FlacDecode, FrameLimitHoldsExactly) {
  const std::vector<std::uint8_t> pcm = tone(5000);
  const std::vector<std::uint8_t> flac = encode_flac(pcm, 8);
  // The limit is inclusive and counts sample frames, not bytes: 5000 frames pass a limit of 5000,
  // and one less fails.
  EXPECT_EQ(decode_flac(flac, 5000), pcm);
  const std::string error = error_text<ContentError>([&] { decode_flac(flac, 4999); });
  EXPECT_TRUE(error.starts_with("FLAC decode failed: stream is longer than the limit of 4999 sample frames; state "
                                "FLAC__STREAM_DECODER_ABORTED"))
      << error;
}

TEST(FlacDecode, BadChecksumAndDamageAreReported) {
  const std::vector<std::uint8_t> pcm = tone(5000);
  std::vector<std::uint8_t> flac = encode_flac(pcm, 8);
  // "fLaC", the block header and 18 bytes of stream info come before the MD5 sum.
  std::vector<std::uint8_t> bad_md5 = flac;
  // The offset is 4 + 4 + 18 = 26, the first byte of the sum. The audio frames are untouched, so
  // all of them decode and only the comparison at the end fails.
  bad_md5[26] ^= 0xFF;
  EXPECT_EQ(error_text<ContentError>([&] { decode_flac(bad_md5); }),
            "FLAC decode failed: MD5 mismatch: the decoded audio differs from the stream's checksum");

  std::vector<std::uint8_t> damaged = flac;
  // The middle of the stream lies in the audio frames, so the decoder itself must notice the
  // damage. Which of its error statuses it gives is left open, hence the check of the beginning
  // only.
  damaged[damaged.size() / 2] ^= 0x55;
  const std::string error = error_text<ContentError>([&] { decode_flac(damaged); });
  EXPECT_TRUE(error.starts_with("FLAC decode failed: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_")) << error;

  // These bytes have no "fLaC" marker, so not even a header can be read.
  EXPECT_TRUE(error_text<ContentError>([&] { decode_flac(std::vector<std::uint8_t>(100, 0x42)); })
                  .starts_with("FLAC decode failed: "));
}

TEST(FlacDecode, StreamingSinkSeesEveryByteAndItsErrorsPassThrough) {
  const std::vector<std::uint8_t> pcm = tone(9000);
  const std::vector<std::uint8_t> flac = encode_flac(pcm, 8);
  std::vector<std::uint8_t> seen;
  vlk::content::decode_flac_stream(flac, vlk::content::kNoFrameLimit, [&](std::span<const std::uint8_t> chunk) {
    seen.insert(seen.end(), chunk.begin(), chunk.end());
  });
  EXPECT_EQ(seen, pcm);
  // An exception of the sink reaches the caller with its own text, without the "FLAC decode
  // failed" prefix, so a caller can tell its own write errors from a bad stream.
  EXPECT_EQ(error_text<std::runtime_error>([&] {
              vlk::content::decode_flac_stream(flac, vlk::content::kNoFrameLimit,
                                               [](std::span<const std::uint8_t>) { throw std::runtime_error("sink"); });
            }),
            "sink");
}

// A file of the flac tool, cut short or damaged in a frame, is reported as what happened to it,
// never as an MD5 mismatch; a wrong MD5 alone is. The same through a reader that hands the stream
// over piece by piece, whose own errors pass through.
TEST(FlacDecode, ErrorsNameWhatWentWrongNotTheMd5) {
  vlk::testing::require_tools({"flac"});
  TempDir dir;
  const std::vector<std::uint8_t> pcm = tone(60000);
  vlk::testing::write_file(dir / "in.raw", pcm);
  sh("flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o " +
     q(dir / "tool.flac") + " " + q(dir / "in.raw"));
  const std::vector<std::uint8_t> flac = vlk::testing::read_file(dir / "tool.flac");
  const auto decode_in_pieces = [](const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    std::vector<std::uint8_t> out;
    // The reader fills at most the given buffer and returns the number of bytes; 0 means the end
    // of the stream. The cap of 1000 bytes makes the decoder ask again and again, and the position
    // is captured by reference so that it survives between the calls.
    vlk::content::decode_flac_stream(
        [&](std::span<std::uint8_t> buffer) {
          const std::size_t n = std::min({buffer.size(), bytes.size() - at, std::size_t{1000}});
          std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
          at += n;
          return n;
        },
        vlk::content::kNoFrameLimit, [&](std::span<const std::uint8_t> chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); });
    return out;
  };
  EXPECT_EQ(decode_in_pieces(flac), pcm);

  std::vector<std::uint8_t> truncated = flac;
  // Cutting at 60 percent keeps the header, which still announces 60000 frames. That number is how
  // the missing rest can be named as truncation.
  truncated.resize(flac.size() * 6 / 10);
  // The two lambdas have different types; std::function lets one loop run both the decoder in
  // memory and the one with a reader.
  for (const auto& decode : {std::function<void()>([&] { decode_flac(truncated); }),
                             std::function<void()>([&] { decode_in_pieces(truncated); })}) {
    const std::string error = error_text<ContentError>(decode);
    EXPECT_TRUE(error.starts_with("FLAC decode failed: ")) << error;
    EXPECT_NE(error.find("of its 60000 sample frames (truncated)"), std::string::npos) << error;
    EXPECT_EQ(error.find("MD5"), std::string::npos) << error;
  }

  std::vector<std::uint8_t> corrupted = flac;
  // Sixteen damaged bytes in a row in the middle of the stream must be reported as a decoder
  // error, although the decoded audio could no longer match the MD5 sum either.
  for (std::size_t i = flac.size() / 2; i < flac.size() / 2 + 16; ++i) corrupted[i] ^= 0xA5;
  const std::string damaged = error_text<ContentError>([&] { decode_flac(corrupted); });
  EXPECT_TRUE(damaged.starts_with("FLAC decode failed: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_")) << damaged;
  EXPECT_EQ(damaged.find("MD5"), std::string::npos) << damaged;

  std::vector<std::uint8_t> bad_md5 = flac;
  bad_md5[26] ^= 0x01;  // "fLaC", the block header and 18 bytes of stream info come first
  EXPECT_EQ(error_text<ContentError>([&] { decode_in_pieces(bad_md5); }),
            "FLAC decode failed: MD5 mismatch: the decoded audio differs from the stream's checksum");

  EXPECT_EQ(error_text<std::runtime_error>([&] {
              // The return type has to be written out, since a lambda that only throws would be
              // deduced to return void.
              vlk::content::decode_flac_stream([](std::span<std::uint8_t>) -> std::size_t { throw std::runtime_error("read"); },
                                               vlk::content::kNoFrameLimit, [](std::span<const std::uint8_t>) {});
            }),
            "read");
}
