#include <vlk/app/pacing.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vlk::app {
namespace {

TEST(TickPacerAdvance, SixtiethOfASecondAtTopSpeedGivesSeventyFiveTicksAndCarriesTheRest) {
  TickPacer p;
  EXPECT_EQ(p.advance(16667, 80, 10, kMaxTicksPerFrame), 75u);
  EXPECT_EQ(p.budget(), 1670);
  // The carried remainder counts in the next frame: 166,670 + 1,670 = 168,340 = 76 × 2,200 + 1,140.
  EXPECT_EQ(p.advance(16667, 80, 10, kMaxTicksPerFrame), 76u);
  EXPECT_EQ(p.budget(), 1140);
}

TEST(TickPacerAdvance, NegativeElapsedTimeCountsZeroButTheCarryStillCounts) {
  TickPacer p;
  EXPECT_EQ(p.advance(2000, 80, 10, kMaxTicksPerFrame), 9u);  // 20,000 = 9 × 2,200 + 200
  EXPECT_EQ(p.budget(), 200);
  EXPECT_EQ(p.advance(-500000, 80, 10, kMaxTicksPerFrame), 0u);
  EXPECT_EQ(p.budget(), 200);
  EXPECT_EQ(p.advance(200, 80, 10, kMaxTicksPerFrame), 1u);  // 2,000 + 200 = one tick exactly
  EXPECT_EQ(p.budget(), 0);
}

TEST(TickPacerAdvance, MoreThanTheCapRunsTheCapAndDropsTheRemainder) {
  TickPacer p;
  // 2,001 ticks at speed 80: one above the cap.
  EXPECT_EQ(p.advance(2001 * 220 + 100, 80, 10, kMaxTicksPerFrame), kMaxTicksPerFrame);
  EXPECT_EQ(p.budget(), 0);
  // Exactly the cap keeps its remainder.
  EXPECT_EQ(p.advance(2000 * 220 + 100, 80, 10, kMaxTicksPerFrame), kMaxTicksPerFrame);
  EXPECT_EQ(p.budget(), 1000);
  // A stall so long that it cannot be multiplied is still only the cap.
  EXPECT_EQ(p.advance(INT64_MAX, 80, 50, kMaxTicksPerFrame), kMaxTicksPerFrame);
  EXPECT_EQ(p.budget(), 0);
}

TEST(TickPacerAdvance, MultiplierAndSpeedScaleTheTicks) {
  struct Case {
    std::int64_t elapsed;
    int speed;
    int tenths;
    std::uint32_t ticks;
    std::int64_t carry;
  };
  const Case cases[] = {
      {16667, 80, 50, 378, 1750},     // x5: 833,350 = 378 × 2,200 + 1,750
      {16667, 80, 15, 113, 1405},     // x1.5: 250,005 = 113 × 2,200 + 1,405
      {1000000, 0, 10, 44, 47200},    // speed 0: 10,000,000 = 44 × 226,200 + 47,200
      {1000000, -7, 10, 44, 47200},   // below 0 counts as 0
      {1000000, 200, 10, 2000, 0},    // above 80 counts as 80: 4,545 due, capped
      {16667, 80, 3, 75, 1670},       // a multiplier below x1 counts as x1
      {16667, 40, 10, 1, 52470},      // speed 40: P = 114,200
  };
  for (const Case& c : cases) {
    TickPacer p;
    EXPECT_EQ(p.advance(c.elapsed, c.speed, c.tenths, kMaxTicksPerFrame), c.ticks)
        << c.elapsed << " µs, speed " << c.speed << ", " << c.tenths << " tenths";
    EXPECT_EQ(p.budget(), c.carry) << c.elapsed << " µs, speed " << c.speed;
  }
}

TEST(TickPacerAdvance, ResetDropsTheCarry) {
  TickPacer p;
  p.advance(16667, 80, 10, kMaxTicksPerFrame);
  p.reset();
  EXPECT_EQ(p.budget(), 0);
  EXPECT_EQ(p.advance(1000, 80, 10, kMaxTicksPerFrame), 4u);
}

// However the elapsed time is cut into frames, the ticks add up to the ticks of the whole time
// (as long as no frame reaches the cap).
TEST(TickPacerAdvance, AnySplitIntoFramesGivesTheTicksOfTheTotal) {
  std::mt19937_64 rng(20261217);
  for (int round = 0; round < 300; ++round) {
    const int speed = std::uniform_int_distribution<int>(0, 80)(rng);
    const int tenths = turbo_tenths(std::uniform_int_distribution<int>(-1, 6)(rng));
    const int frames = std::uniform_int_distribution<int>(1, 60)(rng);
    std::int64_t total = 0;
    std::uint64_t ticks = 0;
    TickPacer split;
    for (int f = 0; f < frames; ++f) {
      const std::int64_t elapsed = std::uniform_int_distribution<std::int64_t>(0, 40000)(rng);
      total += elapsed;
      ticks += split.advance(elapsed, speed, tenths, kMaxTicksPerFrame);
    }
    TickPacer whole;
    const std::uint64_t expected = whole.advance(total, speed, tenths, UINT32_MAX);
    ASSERT_EQ(ticks, expected) << "round " << round << ": speed " << speed << ", tenths " << tenths;
    ASSERT_EQ(split.budget(), whole.budget()) << "round " << round;
  }
}

TEST(TickPeriod, RunsFromSpeedZeroToEighty) {
  EXPECT_EQ(tick_period_us(0), 226200);
  EXPECT_EQ(tick_period_us(80), 2200);
  EXPECT_EQ(tick_period_us(79), 5000);
  EXPECT_EQ(tick_period_us(-3), 226200);
  EXPECT_EQ(tick_period_us(200), 2200);
}

TEST(TurboSteps, TenthsAndLabels) {
  struct Case {
    int step;
    int tenths;
    const char* label;
  };
  const Case cases[] = {{-1, 10, "X1"}, {0, 10, "X1"}, {1, 15, "X1.5"}, {2, 20, "X2"}, {3, 30, "X3"},
                        {4, 40, "X4"},  {5, 50, "X5"}, {6, 50, "X5"},   {99, 50, "X5"}};
  for (const Case& c : cases) {
    EXPECT_EQ(turbo_tenths(c.step), c.tenths) << "step " << c.step;
    EXPECT_EQ(turbo_label(c.step), c.label) << "step " << c.step;
  }
}

TEST(ClampSpeed, KeepsZeroToEighty) {
  EXPECT_EQ(clamp_speed(200), 80);
  EXPECT_EQ(clamp_speed(-3), 0);
  EXPECT_EQ(clamp_speed(42), 42);
}

}  // namespace
}  // namespace vlk::app
