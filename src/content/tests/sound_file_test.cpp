/*
 * Checks how sound files become PcmSound values and what happens to those values next: limits,
 * conversion to CD format and loudness. The decoding tests write their input with command-line
 * tools into a TempDir, then compare the result with another tool's samples or with an exact
 * message. Most other tests build tiny sounds in memory through sound(), so the expected numbers
 * can be worked out by hand. A check_sound result that tests false means the sound is accepted;
 * otherwise it holds the reason for refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/sound_file.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using namespace vlk::content;
using vlk::formats::PcmSound;
using vlk::testing::error_text;
using vlk::testing::read_file;
using vlk::testing::require_tools;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

namespace {

// Joins byte pairs, low byte first: FF 7F becomes 0x7FFF, 32767. An odd last byte is dropped
// because the size is halved rounding down.
std::vector<std::int16_t> as_samples(const std::string& raw) {
  std::vector<std::int16_t> samples(raw.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Going through uint8_t keeps a signed char from spreading its sign over the high byte: the
    // pair 80 00 must give 128, not -128.
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                                                      static_cast<std::uint8_t>(raw[2 * i + 1]) << 8));
  }
  return samples;
}

PcmSound sound(std::uint32_t rate, std::uint16_t channels, std::vector<std::int16_t> samples) {
  return PcmSound{rate, channels, std::move(samples)};
}

}  // namespace

TEST(SoundFileKind, ComesFromTheExtensionInAnyCase) {
  for (const char* wav : {"x.wav", "X.WAV", "a.b.Wav"}) EXPECT_EQ(sound_file_kind(wav), SoundFileKind::wav) << wav;
  EXPECT_EQ(sound_file_kind("music/TRACK02.flac"), SoundFileKind::flac);
  EXPECT_EQ(sound_file_kind("s.OGG"), SoundFileKind::ogg);
  // The last extension counts, and it needs its dot: "wav" alone has no extension, and "x.wav.txt"
  // is a txt.
  for (const char* none : {"x.fla", "x.mp3", "wav", ".wa", "x.wav.txt"}) EXPECT_FALSE(sound_file_kind(none)) << none;
  EXPECT_EQ(to_string(SoundFileKind::ogg), "Ogg Vorbis");
  EXPECT_EQ(to_string(static_cast<SoundFileKind>(7)), "?");
}

TEST(DecodeSoundFile, DecodesWhatTheToolsWrite) {
  require_tools({"sox", "oggenc", "oggdec", "flac"});
  TempDir dir;
  const auto p = [&](const char* name) { return shell_quote((dir / name).string()); };
  sh("sox -q -n -r 22050 -c 2 -b 16 " + p("s.wav") + " synth 0.5 sine 440 sine 660");
  const PcmSound wav = decode_sound_file(read_file(dir / "s.wav"), SoundFileKind::wav, "s.wav");
  EXPECT_EQ(wav.sample_rate, 22050u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.samples, as_samples(sh("sox " + p("s.wav") + " -t raw -")));
  EXPECT_FALSE(check_sound(wav));

  sh("oggenc -Q " + p("s.wav") + " -o " + p("s.ogg"));
  const PcmSound ogg = decode_sound_file(read_file(dir / "s.ogg"), SoundFileKind::ogg, "s.ogg");
  EXPECT_EQ(ogg.sample_rate, 22050u);
  EXPECT_EQ(ogg.channels, 2);
  // Vorbis is lossy, so the WAV cannot serve as the expected value. The match with oggdec is
  // exact, rounding included.
  EXPECT_EQ(ogg.samples, as_samples(sh("oggdec -Q -R -o - " + p("s.ogg"))));

  sh("sox -q -n -r 44100 -c 2 -b 16 " + p("cd.wav") + " synth 0.3 square 300 sine 500");
  sh("flac -s -o " + p("cd.flac") + " " + p("cd.wav"));
  const PcmSound flac = decode_sound_file(read_file(dir / "cd.flac"), SoundFileKind::flac, "cd.flac");
  EXPECT_EQ(flac.sample_rate, 44100u);
  // FLAC is lossless, so the samples of the source WAV are the expected ones.
  EXPECT_EQ(flac.samples, as_samples(sh("sox " + p("cd.wav") + " -t raw -")));
}

TEST(DecodeSoundFile, RefusesWithTheLabelAndTheReason) {
  require_tools({"sox", "oggenc", "flac"});
  TempDir dir;
  const auto p = [&](const char* name) { return shell_quote((dir / name).string()); };
  sh("sox -q -n -r 96000 -c 1 -b 16 " + p("hi.wav") + " synth 0.1 sine 300 && oggenc -Q " + p("hi.wav") + " -o " + p("hi.ogg"));
  sh("sox -q -n -r 2000 -c 1 -b 16 " + p("lo.wav") + " synth 0.1 sine 300 && oggenc -Q " + p("lo.wav") + " -o " + p("lo.ogg"));
  // The two -s values give the streams different serial numbers, so joining the files below makes
  // one Ogg file with two logical streams.
  sh("sox -q -n -r 8000 -c 1 -b 16 " + p("ok.wav") + " synth 0.1 sine 300 && oggenc -Q -s 1 " + p("ok.wav") + " -o " +
     p("a.ogg") + " && oggenc -Q -s 2 " + p("ok.wav") + " -o " + p("b.ogg"));
  sh("cat " + p("a.ogg") + " " + p("b.ogg") + " >" + p("two.ogg"));
  sh("sox -q -n -r 48000 -c 2 -b 16 " + p("dat.wav") + " synth 0.1 sine 300 && flac -s -o " + p("dat.flac") + " " + p("dat.wav"));
  const auto refusal = [&](const char* file, SoundFileKind kind) {
    return error_text<ContentError>([&] { decode_sound_file(read_file(dir / file), kind, file); });
  };
  EXPECT_EQ(refusal("hi.ogg", SoundFileKind::ogg), "hi.ogg: 96000 Hz, allowed 4000..48000");
  EXPECT_EQ(refusal("lo.ogg", SoundFileKind::ogg), "lo.ogg: 2000 Hz, allowed 4000..48000");
  EXPECT_EQ(refusal("two.ogg", SoundFileKind::ogg), "two.ogg: 2 logical streams; a sound has exactly one");
  // The kind passed in decides which decoder runs, not the label's extension: here a real WAV goes
  // to the Ogg decoder.
  EXPECT_EQ(refusal("hi.wav", SoundFileKind::ogg), "hi.wav: not an Ogg Vorbis stream");
  const std::string flac = refusal("dat.flac", SoundFileKind::flac);
  EXPECT_TRUE(flac.starts_with("dat.flac: ")) << flac;
  // The file differs from CD audio in its rate alone. 48000 Hz is within the general 4000..48000
  // range, but the FLAC path takes 44100 only.
  EXPECT_NE(flac.find("expected CD audio (2, 16, 44100)"), std::string::npos) << flac;
  EXPECT_EQ(refusal("hi.wav", static_cast<SoundFileKind>(9)), "hi.wav: unknown sound file kind");
}

TEST(CheckSound, AppliesItsRulesInOrder) {
  require_tools({"sox"});
  TempDir dir;
  // 700 s of stereo at 22050 Hz is fewer frames than the WAV path's limit: it decodes, and the
  // check refuses it.
  sh("sox -q -n -r 22050 -c 2 -b 16 " + shell_quote((dir / "long.wav").string()) + " synth 700 sine 440");
  const PcmSound long_sound = decode_sound_file(read_file(dir / "long.wav"), SoundFileKind::wav, "long.wav");
  EXPECT_EQ(check_sound(long_sound), "700 s long, at most 600 s");
  // This sound and the next two break one rule each, so each message can come from that rule
  // alone.
  EXPECT_EQ(check_sound(sound(44100, 3, {1, 2, 3})), "3 channels, allowed 1 or 2");
  EXPECT_EQ(check_sound(sound(3999, 1, {1})), "3999 Hz, allowed 4000..48000");
  EXPECT_EQ(check_sound(sound(8000, 1, {})), "no samples");
  // 600.9 seconds rounds down to 600 and passes; 601 does not.
  EXPECT_FALSE(check_sound(sound(4000, 1, std::vector<std::int16_t>(2403600))));
  EXPECT_EQ(check_sound(sound(4000, 1, std::vector<std::int16_t>(2404000))), "601 s long, at most 600 s");
}

TEST(ToCdFormat, InterpolatesLinearlyAndDoublesMono) {
  std::vector<std::int16_t> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(static_cast<std::int16_t>(i * 100 + 1));
  const PcmSound cd = to_cd_format(sound(22050, 1, ten));
  EXPECT_EQ(cd.sample_rate, 44100u);
  EXPECT_EQ(cd.channels, 2);
  ASSERT_EQ(cd.samples.size(), 40u);
  for (std::size_t o = 0; o < 20; ++o) {
    const std::size_t k = o / 2;
    // Doubling the rate puts input k at output 2k and the mean of k and k + 1 between them: output
    // 3 is (101 + 201 + 1) / 2 = 151. Output 19 has no right neighbour and repeats ten[9]; testing
    // for it first keeps ten[10] from being read.
    const int want = o % 2 == 0 ? ten[k] : o == 19 ? ten[9] : (ten[k] + ten[k + 1] + 1) / 2;
    EXPECT_EQ(cd.samples[2 * o], want) << o;
    EXPECT_EQ(cd.samples[2 * o + 1], want) << o;
  }
  const PcmSound same = to_cd_format(sound(44100, 1, {5, -7}));
  EXPECT_EQ(same.samples, (std::vector<std::int16_t>{5, 5, -7, -7}));
  // Three stereo samples are one frame and a half; the half frame is dropped.
  EXPECT_EQ(to_cd_format(sound(44100, 2, {1, 2, 3})).samples, (std::vector<std::int16_t>{1, 2}));
  EXPECT_TRUE(to_cd_format(sound(0, 2, {1, 2})).samples.empty());
}

TEST(NormaliseLoudness, GainIsCappedByPeakTargetAndFour) {
  PcmSound full = sound(8000, 1, {32767, -32768, 0, 0});
  const Loudness l = measure_loudness(full);
  EXPECT_DOUBLE_EQ(l.peak, 1.0);
  EXPECT_NEAR(l.rms, std::sqrt((32767.0 * 32767 + 32768.0 * 32768) / 4) / 32768, 1e-12);
  // The RMS is about 0.707, so the target alone would ask for a gain near 1.27. The peak of 1.0
  // holds it to 0.891: 32767 * 0.891 = 29195.4 is stored as 29195.
  EXPECT_DOUBLE_EQ(normalise_loudness(full, 0.9), 0.891);
  EXPECT_EQ(full.samples, (std::vector<std::int16_t>{29195, -29196, 0, 0}));
  PcmSound silent = sound(8000, 1, {0, 0});
  // Silence has an RMS of 0, so no gain can be derived from it and the result is 1.
  EXPECT_EQ(normalise_loudness(silent, 0.5), 1.0);
  // A quiet square wave: the gain would be 10 and stops at 4.
  PcmSound quiet = sound(8000, 1, {100, -100});
  // The peak bound would allow about 0.891 * 32768 / 100 = 292 here, so the limit of 4 is the one
  // at work.
  EXPECT_DOUBLE_EQ(normalise_loudness(quiet, 0.03), 4.0);
  EXPECT_EQ(quiet.samples, (std::vector<std::int16_t>{400, -400}));
  // A gain within 1 % of 1 leaves the sound as it was.
  PcmSound near = sound(8000, 1, {1000, -1000});
  EXPECT_EQ(normalise_loudness(near, 1005.0 / 32768), 1.0);
  EXPECT_EQ(near.samples, (std::vector<std::int16_t>{1000, -1000}));
  // A target above full scale changes nothing; merely capping the gain would have returned 4.
  EXPECT_EQ(normalise_loudness(near, 1.5), 1.0);
}
