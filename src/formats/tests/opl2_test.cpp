#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/formats/opl2.hpp>

using vlk::formats::Opl2;

namespace {

// Sets channel `c` up as a steady sine: instant attack, no decay, held sustain, carrier loud,
// modulator at the lowest level in additive connection.
void sine_voice(Opl2& opl, int c, int fnum, int block, int mult) {
  const int m = c % 3 + 8 * (c / 3);
  opl.write(static_cast<std::uint8_t>(0x20 + m), static_cast<std::uint8_t>(0x20 | mult));
  opl.write(static_cast<std::uint8_t>(0x23 + m), static_cast<std::uint8_t>(0x20 | mult));
  opl.write(static_cast<std::uint8_t>(0x40 + m), 0x3F);
  opl.write(static_cast<std::uint8_t>(0x43 + m), 0x00);
  opl.write(static_cast<std::uint8_t>(0x60 + m), 0xF0);
  opl.write(static_cast<std::uint8_t>(0x63 + m), 0xF0);
  opl.write(static_cast<std::uint8_t>(0x80 + m), 0x0F);
  opl.write(static_cast<std::uint8_t>(0x83 + m), 0x0F);
  opl.write(static_cast<std::uint8_t>(0xC0 + c), 0x01);
  opl.write(static_cast<std::uint8_t>(0xA0 + c), static_cast<std::uint8_t>(fnum & 0xFF));
  opl.write(static_cast<std::uint8_t>(0xB0 + c), static_cast<std::uint8_t>(0x20 | (block << 2) | (fnum >> 8)));
}

std::vector<std::int16_t> render(Opl2& opl, std::size_t n) {
  std::vector<std::int16_t> out(n);
  opl.generate(out);
  return out;
}

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const auto w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wn(1.0);
      for (std::size_t k = 0; k < len / 2; ++k, wn *= w) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The frequency of the strongest spectral peak, refined between bins by a parabola.
double peak_frequency(const std::vector<std::int16_t>& samples) {
  const std::size_t n = samples.size();
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    a[i] = samples[i] * window;
  }
  fft(a);
  std::size_t best = 1;
  for (std::size_t i = 1; i < n / 2; ++i) {
    if (std::abs(a[i]) > std::abs(a[best])) best = i;
  }
  const double l = std::log(std::abs(a[best - 1]) + 1e-9);
  const double c = std::log(std::abs(a[best]) + 1e-9);
  const double r = std::log(std::abs(a[best + 1]) + 1e-9);
  const double shift = 0.5 * (l - r) / (l - 2 * c + r);
  return (static_cast<double>(best) + shift) * Opl2::kSampleRate / static_cast<double>(n);
}

TEST(Opl2Emulator, ResetGivesSilence) {
  Opl2 opl;
  sine_voice(opl, 0, 0x244, 4, 1);
  (void)render(opl, 1000);
  opl.reset();
  auto out = render(opl, 4096);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
  // Registers alone make no sound until a slot is keyed on.
  sine_voice(opl, 0, 0x244, 4, 1);
  opl.write(0xB0, 0x12);
  out = render(opl, 4096);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(Opl2Emulator, SineVoiceSoundsAtTheChipFrequency) {
  struct Case {
    int fnum, block, mult;
  };
  const Case cases[] = {{577, 4, 1}, {400, 2, 2}, {0x200, 3, 10}, {600, 5, 0}, {345, 6, 1}, {1023, 1, 4}};
  const double multiple[] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fnum " << c.fnum << " block " << c.block << " mult " << c.mult);
    Opl2 opl;
    sine_voice(opl, 4, c.fnum, c.block, c.mult);
    const auto out = render(opl, 65536);
    const double expected = c.fnum * 49716.0 * std::pow(2.0, c.block) * multiple[c.mult] / 1048576.0;
    EXPECT_NEAR(peak_frequency(out), expected, expected * 0.005);
    // One slot at full level peaks near 6500.
    const auto loudest = *std::max_element(out.begin(), out.end());
    EXPECT_GT(loudest, 6000);
    EXPECT_LT(loudest, 6600);
  }
}

TEST(Opl2Emulator, AttackRates) {
  Opl2 opl;
  sine_voice(opl, 0, 0x244, 4, 1);
  (void)render(opl, 1);
  EXPECT_EQ(opl.slot(3).env, 0);  // carrier of channel 0 with attack rate 15
  EXPECT_EQ(opl.slot(3).stage, Opl2::Stage::decay);

  Opl2 slow;
  sine_voice(slow, 0, 0x244, 4, 1);
  slow.write(0x63, 0x00);  // attack rate 0: the envelope never moves
  slow.write(0xB0, 0x00);
  slow.write(0xB0, 0x32);
  (void)render(slow, 20000);
  EXPECT_EQ(slow.slot(3).stage, Opl2::Stage::attack);
  EXPECT_EQ(slow.slot(3).env, 511);
}

TEST(Opl2Emulator, KeyAlreadyOnOnlyChangesTheFrequency) {
  Opl2 opl;
  sine_voice(opl, 0, 0x244, 4, 1);
  (void)render(opl, 100);
  const auto phase = opl.slot(3).phase;
  ASSERT_NE(phase, 0u);
  opl.write(0xB0, 0x31);  // key bit still set, new block
  EXPECT_EQ(opl.slot(3).phase, phase);
  EXPECT_EQ(opl.channel(0).block, 4);
  EXPECT_EQ(opl.slot(3).stage, Opl2::Stage::decay);
}

TEST(Opl2Emulator, UnusedRegistersHaveNoEffect) {
  Opl2 a;
  Opl2 b;
  sine_voice(a, 0, 0x244, 4, 1);
  sine_voice(b, 0, 0x244, 4, 1);
  for (const std::uint8_t reg : std::initializer_list<std::uint8_t>{0x02, 0x03, 0x04, 0x06, 0x07, 0x26, 0x27, 0x36,
                                                                    0x4e, 0xa9, 0xb9, 0xc9, 0xf6}) {
    b.write(reg, 0xFF);
  }
  EXPECT_EQ(render(a, 3000), render(b, 3000));
}

TEST(Opl2Emulator, Waveforms) {
  // Without the wave-select bit every slot plays a sine whatever its waveform.
  Opl2 sine;
  Opl2 plain;
  sine_voice(sine, 0, 0x244, 4, 1);
  sine_voice(plain, 0, 0x244, 4, 1);
  plain.write(0xE3, 0x01);
  plain.write(0xE0, 0x01);
  EXPECT_EQ(render(sine, 3000), render(plain, 3000));

  // With it, waveform 1 is a half sine: nothing below zero.
  Opl2 half;
  half.write(0x01, 0x20);
  sine_voice(half, 0, 0x244, 4, 1);
  half.write(0xE3, 0x01);
  half.write(0xE0, 0x01);
  const auto out = render(half, 3000);
  EXPECT_GE(*std::min_element(out.begin(), out.end()), 0);
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 6000);
}

TEST(Opl2Emulator, RhythmModeKeysPercussionFromRegisterBd) {
  Opl2 opl;
  opl.write(0xBD, 0x20);
  opl.write(0xB7, 0x20);
  EXPECT_FALSE(opl.slot(13).key);
  EXPECT_FALSE(opl.slot(16).key);
  opl.write(0xBD, 0x29);  // snare (bit 3) and hi-hat (bit 0)
  EXPECT_TRUE(opl.slot(13).key);
  EXPECT_TRUE(opl.slot(16).key);
  EXPECT_FALSE(opl.slot(12).key);
  opl.write(0xBD, 0x30);  // bass drum keys both of its slots
  EXPECT_TRUE(opl.slot(12).key);
  EXPECT_TRUE(opl.slot(15).key);
  EXPECT_FALSE(opl.slot(13).key);
  // Leaving the rhythm mode hands channels 6 to 8 back to their own key bits.
  opl.write(0xBD, 0x00);
  EXPECT_FALSE(opl.slot(12).key);
  EXPECT_TRUE(opl.slot(13).key);  // channel 7 was keyed through 0xB7
  EXPECT_TRUE(opl.slot(16).key);
}

TEST(Opl2Emulator, SustainLevels) {
  for (const auto& [sl, level] : {std::pair{15, 496}, std::pair{14, 224}, std::pair{1, 16}}) {
    SCOPED_TRACE(sl);
    Opl2 opl;
    sine_voice(opl, 0, 0x244, 4, 1);
    opl.write(0x63, 0xFF);  // fastest decay
    opl.write(0x83, static_cast<std::uint8_t>(sl << 4));
    opl.write(0xB0, 0x00);
    opl.write(0xB0, 0x32);
    (void)render(opl, 5000);
    EXPECT_EQ(opl.slot(3).stage, Opl2::Stage::sustain);
    EXPECT_EQ(opl.slot(3).env, level);
  }
}

TEST(Opl2Emulator, ReleaseFadesToSilence) {
  Opl2 opl;
  sine_voice(opl, 0, 0x244, 4, 1);
  (void)render(opl, 1000);
  opl.write(0xB0, 0x12);  // key off, release rate 15
  (void)render(opl, 5000);
  EXPECT_EQ(opl.slot(3).stage, Opl2::Stage::off);
  const auto out = render(opl, 1000);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(Opl2Emulator, LoudSumsStayWithinRange) {
  Opl2 opl;
  for (int c = 0; c < 9; ++c) sine_voice(opl, c, 0x244, 4, 1);
  const auto out = render(opl, 4000);
  const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
  EXPECT_GT(*hi, 20000);
  EXPECT_LE(*hi, 32767);
  EXPECT_GE(*lo, -32767);
}

// A register write at a given sample.
struct TimedWrite {
  std::uint32_t at;
  std::uint8_t reg;
  std::uint8_t value;
};

// About 1.3 seconds of writes that reach every part of the synthesis: six melodic channels with
// FM and additive connections, feedback 1 to 7, all four waveforms, key scale levels 1 to 3 on
// high blocks, rate key scaling with both note-select settings, deep and shallow tremolo and
// vibrato, a key-off into release and a re-attack; then the rhythm mode with the five percussion
// sounds one by one and together, and the hand-back of channels 6 to 8 to melodic play.
const std::vector<TimedWrite>& register_script() {
  static const std::vector<TimedWrite> script = {
      {0, 0x01, 0x20}, {0, 0xBD, 0xC0},
      // Channel 0: FM, feedback 7, rate key scaling, key scale level 3, decaying envelope.
      {0, 0x20, 0x31}, {0, 0x23, 0x32}, {0, 0x40, 0x1A}, {0, 0x43, 0xC4}, {0, 0x60, 0xF2}, {0, 0x63, 0xC3},
      {0, 0x80, 0x35}, {0, 0x83, 0x47}, {0, 0xC0, 0x0E}, {0, 0xA0, 0x81}, {0, 0xB0, 0x3A},
      // Channel 1: tremolo on the carrier, light feedback.
      {0, 0x21, 0x21}, {0, 0x24, 0xA1}, {0, 0x41, 0x30}, {0, 0x44, 0x00}, {0, 0x61, 0xF0}, {0, 0x64, 0xF0},
      {0, 0x81, 0x0F}, {0, 0x84, 0x0F}, {0, 0xC1, 0x02}, {0, 0xA1, 0x44}, {0, 0xB1, 0x32},
      // Channel 2: vibrato on both slots at the top F-number.
      {0, 0x22, 0x61}, {0, 0x25, 0x61}, {0, 0x42, 0x28}, {0, 0x45, 0x00}, {0, 0x62, 0xF0}, {0, 0x65, 0xF0},
      {0, 0x82, 0x0F}, {0, 0x85, 0x0F}, {0, 0xC2, 0x00}, {0, 0xA2, 0xFF}, {0, 0xB2, 0x2F},
      // Channel 3: additive, waveforms 1 and 2, feedback 3.
      {0, 0x28, 0x22}, {0, 0x2B, 0x24}, {0, 0x48, 0x08}, {0, 0x4B, 0x08}, {0, 0x68, 0xF1}, {0, 0x6B, 0xF1},
      {0, 0x88, 0x1F}, {0, 0x8B, 0x1F}, {0, 0xE8, 0x01}, {0, 0xEB, 0x02}, {0, 0xC3, 0x07}, {0, 0xA3, 0x20},
      {0, 0xB3, 0x2D},
      // Channel 4: key scale levels 1 and 2 at block 7, waveform 3, envelopes that never hold.
      {0, 0x29, 0x03}, {0, 0x2C, 0x01}, {0, 0x49, 0x52}, {0, 0x4C, 0x80}, {0, 0x69, 0xA4}, {0, 0x6C, 0xB2},
      {0, 0x89, 0x24}, {0, 0x8C, 0x34}, {0, 0xE9, 0x03}, {0, 0xC4, 0x04}, {0, 0xA4, 0xC0}, {0, 0xB4, 0x3F},
      // Channel 5: FM with feedback 5, keyed off later.
      {0, 0x2A, 0x21}, {0, 0x2D, 0x21}, {0, 0x4A, 0x20}, {0, 0x4D, 0x02}, {0, 0x6A, 0xF5}, {0, 0x6D, 0xF5},
      {0, 0x8A, 0x13}, {0, 0x8D, 0x13}, {0, 0xC5, 0x0A}, {0, 0xA5, 0x58}, {0, 0xB5, 0x29},
      {8000, 0xB5, 0x09},                     // release
      {12000, 0xBD, 0x00},                    // shallow tremolo and vibrato
      {16000, 0xA2, 0x80}, {16000, 0xB2, 0x36},  // new frequency while keyed
      {16000, 0xB0, 0x1A},
      {18000, 0x08, 0x40}, {18000, 0xB0, 0x3A},  // note select, re-attack from the current level
      // Rhythm channels: bass drum on 6, hi-hat and snare on 7, tom-tom and cymbal on 8.
      {20000, 0x30, 0x01}, {20000, 0x33, 0x01}, {20000, 0x50, 0x0A}, {20000, 0x53, 0x00}, {20000, 0x70, 0xF6},
      {20000, 0x73, 0xF6}, {20000, 0x90, 0x46}, {20000, 0x93, 0x46}, {20000, 0xC6, 0x08}, {20000, 0xA6, 0x57},
      {20000, 0xB6, 0x09}, {20000, 0x31, 0x01}, {20000, 0x34, 0x01}, {20000, 0x51, 0x00}, {20000, 0x54, 0x00},
      {20000, 0x71, 0xF7}, {20000, 0x74, 0xF7}, {20000, 0x91, 0x57}, {20000, 0x94, 0x57}, {20000, 0xA7, 0x01},
      {20000, 0xB7, 0x0A}, {20000, 0x32, 0x05}, {20000, 0x35, 0x01}, {20000, 0x52, 0x00}, {20000, 0x55, 0x00},
      {20000, 0x72, 0xF8}, {20000, 0x75, 0xF5}, {20000, 0x92, 0x38}, {20000, 0x95, 0x35}, {20000, 0xA8, 0x58},
      {20000, 0xB8, 0x15},
      {20000, 0xBD, 0xF0},  // bass drum
      {22000, 0xBD, 0xE8},  // snare
      {24000, 0xBD, 0xE4},  // tom-tom
      {26000, 0xBD, 0xE2},  // cymbal
      {28000, 0xBD, 0xE1},  // hi-hat
      {30000, 0xBD, 0xFF},  // all five
      {36000, 0xBD, 0xE0},
      {40000, 0xBD, 0x3F},  // all five again, shallow modulation
      {50000, 0xBD, 0x00}, {50000, 0xB7, 0x2A},  // melodic again
      {64000, 0x00, 0x00},  // end of the script
  };
  return script;
}

std::vector<std::int16_t> render_script(const std::vector<TimedWrite>& script) {
  Opl2 opl;
  std::vector<std::int16_t> out(script.back().at);
  std::uint32_t done = 0;
  for (const auto& w : script) {
    opl.generate(std::span(out).subspan(done, w.at - done));
    done = w.at;
    opl.write(w.reg, w.value);
  }
  return out;
}

std::string sample_hash(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (const std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return vlk::sha256_hex(bytes);
}

TEST(Opl2Emulator, RegisterScriptRendersRecordedSamples) {
  // Recorded from the emulator as it stood; any change to the synthesis shows here.
  const auto out = render_script(register_script());
  const std::pair<std::size_t, std::int16_t> spots[] = {
      {500, -1340},   {8500, 18466},   {14500, 13583}, {22500, -10014}, {28500, 6333},
      {31500, -27456}, {40500, -7761}, {50500, -7581},  {62500, 14382},
  };
  for (const auto& [at, value] : spots) EXPECT_EQ(out.at(at), value) << "sample " << at;
  EXPECT_EQ(sample_hash(out), "eda44fc55e443a5c73445f441324be434f0823fd4ea586bd168b65187d3387a1");
}

}  // namespace
