/*
 * Checks audio output first through its API and then through the samples that reach a device. The
 * fixture tests drive one output through play, queue, stop and format changes, and read the effect
 * back from its queue size, format, volume and log lines. The disk test instead runs a probe
 * program as a separate process, lets SDL write the device stream to a file, and has sox trim and
 * measure it. The queue checks compare with bounds, since playback may already have taken samples.
 */
#include <vlk/platform/audio.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::platform {
namespace {

class AudioTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a Platform exists before the test body
  // creates an output and goes away after it.
  Platform platform_{InitOptions{"velkor-test", true}};
};

std::vector<std::int16_t> tone(std::size_t samples) {
  std::vector<std::int16_t> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    // The peak of 8000 stays well inside the 16-bit range of 32767, so the cast cannot overflow.
    out[i] = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 22050.0));
  }
  return out;
}

TEST_F(AudioTest, DefaultFormatAndRefusedFormats) {
  const AudioOutput out;
  EXPECT_EQ(out.format(), (AudioFormat{22050, 1}));
  EXPECT_FALSE(out.device_name().empty());
  EXPECT_EQ(out.volume(), 1.0F);
  struct Case {
    AudioFormat format;
    const char* message;
  };
  // Each refused value lies just outside a limit: 999 and 384001 Hz, 0 and 9 channels. The
  // accepted pairs below sit on the limits themselves, 1000 Hz with 1 channel and 384000 Hz with
  // 8.
  for (const Case& c : {Case{{999, 1}, "unsupported audio format: 999 Hz, 1 channels"},
                        Case{{384001, 2}, "unsupported audio format: 384001 Hz, 2 channels"},
                        Case{{22050, 0}, "unsupported audio format: 22050 Hz, 0 channels"},
                        Case{{22050, 9}, "unsupported audio format: 22050 Hz, 9 channels"}}) {
    // A new capture for each case keeps the count of 1 free of earlier refusals.
    testing::LogCapture log;
    EXPECT_EQ(testing::error_text<PlatformError>([&] { AudioOutput refused(c.format); }), c.message);
    EXPECT_EQ(log.count(c.message), 1u);
  }
  for (const AudioFormat ok : {AudioFormat{1000, 1}, AudioFormat{384000, 8}}) {
    const AudioOutput accepted(ok);
    EXPECT_EQ(accepted.format(), ok);
  }
}

TEST_F(AudioTest, PlayQueueStopAndFormatSwitch) {
  AudioOutput out;
  // Four seconds a block, so the queue cannot drain below one block before the check unless the
  // test stalls for that long.
  const auto samples = tone(22050 * 4);
  out.play(samples, {22050, 1});
  out.queue(samples);
  EXPECT_GT(out.queued_samples(), samples.size());  // both blocks, a little already pulled
  out.stop();
  EXPECT_EQ(out.queued_samples(), 0u);

  testing::LogCapture log;
  const std::vector<std::int16_t> stereo(44100, 100);
  out.play(stereo, {22050, 2});
  // The count covers both channels: 44100 values / 2 channels / 22050 Hz = 1.00 s.
  EXPECT_EQ(log.count("playing 44100 samples (1.00 s)"), 1u);
  EXPECT_EQ(out.format(), (AudioFormat{22050, 2}));
  EXPECT_GT(out.queued_samples(), 0u);
  // A refused format stops nothing.
  EXPECT_THROW(out.play(stereo, {999, 2}), PlatformError);
  EXPECT_GT(out.queued_samples(), 0u);
  // An empty play still replaces what was queued, so it empties the queue, while an empty queue
  // call adds nothing.
  out.play({}, {22050, 2});
  EXPECT_EQ(out.queued_samples(), 0u);
  out.queue({});
  EXPECT_EQ(out.queued_samples(), 0u);
}

TEST_F(AudioTest, GainClamped) {
  AudioOutput out;
  out.set_volume(5.0F);
  EXPECT_EQ(out.volume(), 4.0F);
  out.set_volume(-1.0F);
  EXPECT_EQ(out.volume(), 0.0F);
  out.set_volume(0.5F);
  EXPECT_EQ(out.volume(), 0.5F);
}

// The tone through SDL's disk driver (a real device in everything but the speakers): the file
// holds one second of 440 Hz after the silence around it is cut.
TEST(AudioDisk, ToneReachesTheDevice) {
  testing::require_tools({"sox"});
  const testing::TempDir dir;
  const auto raw = dir / "out.raw";
  const auto wav = dir / "t.wav";
  // The variables apply to the probe's process alone, and 2>&1 puts its log into the text searched
  // for the driver name.
  const auto r = testing::run("SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE=" +
                              testing::shell_quote(raw.string()) + " " + testing::shell_quote(VLK_PLATFORM_PROBE) +
                              " tone 2>&1");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("audio driver 'disk'"), std::string::npos) << r.out;
  // The raw file has no header, so its layout must be spelled out. The silence effect trims only
  // the start, hence the two reversals to cut the end as well.
  testing::sh("sox -t raw -e signed -b 16 -r 44100 -c 2 " + testing::shell_quote(raw.string()) + " -c 1 " +
              testing::shell_quote(wav.string()) + " remix 1 silence 1 1 0.5% reverse silence 1 1 0.5% reverse");
  const std::string stat = testing::sh("sox " + testing::shell_quote(wav.string()) + " -n stat 2>&1");
  // The number after a label of sox's statistics (blanks between them skipped by stod / stoi).
  const auto after = [&](const std::string& label) {
    const std::size_t at = stat.find(label);
    return at == std::string::npos ? std::string() : stat.substr(at + label.size());
  };
  const std::string length = after("Length (seconds):");
  // Stops here if the label is missing, because stod throws on an empty string.
  ASSERT_FALSE(length.empty()) << stat;
  EXPECT_NEAR(std::stod(length), 1.0, 0.02) << stat;
  const std::string rough = after("Rough   frequency:");
  ASSERT_FALSE(rough.empty()) << stat;
  const int frequency = std::stoi(rough);
  EXPECT_GE(frequency, 439) << stat;
  EXPECT_LE(frequency, 441) << stat;
}

}  // namespace
}  // namespace vlk::platform
