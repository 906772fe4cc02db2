#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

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
    SCOPED_TRACE(testing::Message() << "fnum " << c.fnum << " block " << c.block << " mult " << c.mult);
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

}  // namespace
