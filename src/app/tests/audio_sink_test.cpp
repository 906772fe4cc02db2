/*
 * Checks the sink that passes the sound board's output to SDL. Tests that need a certain audio
 * driver run a separate probe program and read its output, while the refused format is tried in
 * this process. The clip test follows a tone from a file made by sox to the bytes SDL's disk
 * driver wrote.
 */
#include "audio/platform_sink.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <vlk/platform/platform.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::app::audio {
namespace {

// The driver is chosen through environment variables of the child process, so this process keeps
// its own. Standard error is merged in because the checks look for log lines too.
std::string probe(const std::string& environment, const std::string& arguments) {
  const auto r = testing::run("SDL_VIDEO_DRIVER=dummy " + environment + " " + testing::shell_quote(VLK_APP_AUDIO_PROBE) +
                              " " + arguments + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  return r.out;
}

TEST(PlatformAudioSink, UnknownDriverRunsSilently) {
  const std::string out = probe("SDL_AUDIO_DRIVER=nosuchdriver", "silent");
  EXPECT_TRUE(testing::contains_pattern(out, "log: {*}no audio output ({*}); the game runs without sound")) << out;
  EXPECT_NE(out.find("queued effects=0 music=0"), std::string::npos) << out;
}

TEST(PlatformAudioSink, RefusedPlayIsLoggedNotThrown) {
  // Declared before the sink, so it is destroyed after it.
  const platform::Platform platform(platform::InitOptions{"velkor-test", true});
  PlatformAudioSink sink;
  // Four seconds of music, so that the device cannot have taken it all before the checks.
  const std::vector<std::int16_t> samples(44100 * 2 * 4, 500);
  sink.play(Channel::music, samples, 44100, 2);
  EXPECT_GT(sink.queued_samples(Channel::music), 0u);
  const testing::LogCapture log;
  EXPECT_NO_THROW(sink.play(Channel::effects, samples, 999, 1));
  EXPECT_EQ(log.count("audio play failed: unsupported audio format: 999 Hz, 1 channels"), 1u);
  EXPECT_EQ(sink.queued_samples(Channel::effects), 0u);
  // The channels are apart: stopping the effects leaves the music.
  sink.play(Channel::effects, samples, 22050, 1);
  sink.stop(Channel::effects);
  EXPECT_EQ(sink.queued_samples(Channel::effects), 0u);
  EXPECT_GT(sink.queued_samples(Channel::music), 0u);
}

// A clip made by sox, played by the sound board through SDL's disk driver: the output file holds
// the clip's tone.
TEST(PlatformAudioSink, ClipReachesTheDevice) {
  testing::require_tools({"sox"});
  const testing::TempDir dir;
  const auto voc = dir / "x.voc";
  const auto raw = dir / "out.raw";
  const auto wav = dir / "t.wav";
  testing::sh("sox -n -r 22050 -c 1 -b 8 -e unsigned " + testing::shell_quote(voc.string()) + " synth 0.3 sine 880");
  const std::string out = probe("SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE=" + testing::shell_quote(raw.string()),
                                "clip " + testing::shell_quote(voc.string()));
  EXPECT_TRUE(testing::contains_pattern(out, "log: {*}clip X.VOC")) << out;
  // Keeps the left channel and trims silence from the start, then reverses to trim the end the
  // same way, so that the length measured below is the clip's own.
  testing::sh("sox -t raw -e signed -b 16 -r 44100 -c 2 " + testing::shell_quote(raw.string()) + " -c 1 " +
              testing::shell_quote(wav.string()) + " remix 1 silence 1 1 0.5% reverse silence 1 1 0.5% reverse");
  const std::string spectrum = testing::sh("sox " + testing::shell_quote(wav.string()) + " -n stat -freq 2>&1");
  // The strongest line of the spectrum that sox prints as "frequency  power" pairs.
  double peak_frequency = 0;
  // Below any power, so the first valid line is always taken.
  double peak_power = -1;
  std::istringstream lines(spectrum);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    double frequency = 0;
    double power = 0;
    std::string rest;
    // Skips lines that are not exactly two numbers; a third field means it is one of the
    // statistics.
    if (!(fields >> frequency >> power) || (fields >> rest)) continue;
    if (power > peak_power) {
      peak_power = power;
      peak_frequency = frequency;
    }
  }
  EXPECT_NEAR(peak_frequency, 880.0, 25.0) << spectrum.substr(0, 2000);
  const std::string stat = testing::sh("sox " + testing::shell_quote(wav.string()) + " -n stat 2>&1");
  const std::size_t at = stat.find("Length (seconds):");
  ASSERT_NE(at, std::string::npos) << stat;
  // The label is 17 characters long, and stod skips the blanks after it.
  EXPECT_NEAR(std::stod(stat.substr(at + 17)), 0.3, 0.03) << stat;
}

}  // namespace
}  // namespace vlk::app::audio
