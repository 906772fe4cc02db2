/*
 * Builds a disc image with one data and one audio track using outside tools, then checks how the
 * audio track is read: chunk sizes, progress calls, bytes and digest. sox and sha256sum supply the
 * expected values independently of the code under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/formats/disc_image.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "audio_hash.hpp"

using namespace vlk::content;
using vlk::testing::sh;
using vlk::testing::shell_quote;
namespace fs = std::filesystem;

TEST(AudioTrack, StreamsInChunksOf446SectorsAndHashesLikeSha256sum) {
  vlk::testing::require_tools({"sox", "xorriso", "sha256sum"});
  vlk::testing::TempDir dir;
  dir.write("tree/A.TXT", "a");
  sh("xorriso -as mkisofs -quiet -o " + shell_quote((dir / "data.iso").string()) + " " +
     shell_quote((dir / "tree").string()) + " 2>/dev/null");
  // 1000 sectors of 588 stereo samples: a sine from sox, written as raw CD audio.
  const fs::path raw = dir / "t02.raw";
  // 588000 samples of two channels at two bytes make 2352000 bytes, which is 1000 sectors of 2352.
  // -D turns dithering off, so no noise is added to the samples.
  sh("sox -D -r 44100 -c 2 -n -b 16 -e signed -t raw " + shell_quote(raw.string()) + " synth 588000s sine 440 vol 0.5");
  ASSERT_EQ(fs::file_size(raw), 1000u * 2352u);
  dir.write("disc.cue",
            "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
            "FILE \"t02.raw\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  const vlk::formats::DiscImage disc = vlk::formats::open_disc_image(dir / "disc.cue");
  const vlk::formats::Track& audio = *disc.find_track(2);

  std::vector<std::size_t> chunks;
  std::vector<std::tuple<std::string, std::string, std::uint64_t, std::uint64_t>> calls;
  // Collects the chunks in arrival order, so that a lost, repeated or swapped one shows in the
  // comparison with the raw file.
  std::vector<std::uint8_t> all;
  detail::read_audio_track(
      disc, audio,
      [&](std::span<const std::uint8_t> c) {
        chunks.push_back(c.size());
        all.insert(all.end(), c.begin(), c.end());
      },
      [&](std::string_view stage, std::string_view item, std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(stage, item, done, total);
      });
  // 446 sectors of 2352 bytes are 1048992 bytes; two such chunks leave 1000 - 892 = 108 sectors,
  // or 254016 bytes.
  EXPECT_EQ(chunks, (std::vector<std::size_t>{1048992, 1048992, 254016}));
  using Call = std::tuple<std::string, std::string, std::uint64_t, std::uint64_t>;
  // Each done value is the sum of the chunks before it, so the last call reports 2097984 and none
  // reports the full total.
  EXPECT_EQ(calls, (std::vector<Call>{{"audio", "track 2", 0, 2352000},
                                      {"audio", "track 2", 1048992, 2352000},
                                      {"audio", "track 2", 2097984, 2352000}}));
  EXPECT_EQ(all, vlk::testing::read_file(raw));
  // sha256sum prints the file name after the digest; the 64 hex digits are all that is compared.
  const std::string expected = sh("sha256sum " + shell_quote(raw.string())).substr(0, 64);
  EXPECT_EQ(detail::audio_pcm_sha256(disc, audio, {}), expected);

  // Track 1 holds data and must be refused. Only the word "audio" is required, so the message may
  // otherwise be reworded.
  const std::string error = vlk::testing::error_text<vlk::formats::FormatError>(
      [&] { (void)detail::audio_pcm_sha256(disc, *disc.find_track(1), {}); });
  EXPECT_NE(error.find("audio"), std::string::npos) << error;
}
