/*
 * Drives the frame pacer with a hand-moved clock, so deadlines, sleeps and rates can be compared
 * exactly and without real waiting. A test sets the time at which a frame ends, calls wait, and
 * then checks the recorded sleeps and the next deadline. The last test uses SDL's real clock and
 * therefore checks only a lower bound on elapsed time.
 */
#include <vlk/platform/frame_pacer.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace vlk::platform {
namespace {

// A clock that only moves when the test advances it or the pacer sleeps.
struct FakeClock {
  std::uint64_t now = 1000000000;
  std::vector<std::uint64_t> sleeps;

  // Both functions hold a pointer to this object, so it must stay in place and outlive the pacer
  // that uses them.
  PacerClock clock() {
    return {[this] { return now; },
            [this](std::uint64_t ns) {
              sleeps.push_back(ns);
              now += ns;
            }};
  }
};

constexpr std::uint64_t kMs = 1000000;

TEST(FramePacerTest, PeriodFollowsTarget) {
  FakeClock fake;
  const std::uint64_t start = fake.now;
  // The period is 1000000000 / 60 in whole nanoseconds, with the fraction dropped.
  EXPECT_EQ(FramePacer(60, fake.clock()).next_deadline_ns() - start, 16666666U);
  EXPECT_EQ(FramePacer(30, fake.clock()).next_deadline_ns() - start, 33333333U);
  // A negative target is stored as 0, which turns pacing off: wait then counts and measures the
  // frame but never sleeps.
  FramePacer off(-5, fake.clock());
  EXPECT_EQ(off.target_fps(), 0);
  fake.now += 3 * kMs;
  off.wait();
  EXPECT_TRUE(fake.sleeps.empty());
  EXPECT_DOUBLE_EQ(off.frame_ms(), 3.0);
  EXPECT_EQ(off.frames(), 1U);
  EXPECT_EQ(off.sleeps(), 0U);
}

TEST(FramePacerTest, EarlyFrameSleepsAndKeepsFixedSchedule) {
  FakeClock fake;
  FramePacer pacer(30, fake.clock());
  const std::uint64_t first = pacer.next_deadline_ns();
  fake.now = first - 5 * kMs;
  pacer.wait();
  ASSERT_EQ(fake.sleeps, (std::vector<std::uint64_t>{5 * kMs}));
  // The next deadline is counted from the previous one, not from the moment of waking, so small
  // errors do not add up.
  EXPECT_EQ(pacer.next_deadline_ns(), first + 33333333U);
  // A frame late by less than a period keeps the schedule: the next one just gets less time.
  fake.now = first + 40 * kMs;
  // The second deadline is at first + 33.3 ms, so this call is about 6.7 ms late: no sleep, and
  // the third deadline stays at first + 66.7 ms.
  pacer.wait();
  EXPECT_EQ(pacer.next_deadline_ns(), first + 2 * 33333333U);
  EXPECT_EQ(fake.sleeps.size(), 1U);
  EXPECT_EQ(pacer.sleeps(), 1U);
  EXPECT_EQ(pacer.frames(), 2U);
}

TEST(FramePacerTest, VeryLateFrameMovesScheduleWithoutCatchUp) {
  FakeClock fake;
  FramePacer pacer(30, fake.clock());
  // At 100 ms late, more than one 33.3 ms period, the old schedule is given up and the next
  // deadline is one period after the call.
  fake.now = pacer.next_deadline_ns() + 100 * kMs;
  const std::uint64_t called = fake.now;
  pacer.wait();
  EXPECT_EQ(pacer.next_deadline_ns(), called + 33333333U);
  fake.now += 1 * kMs;
  pacer.wait();
  ASSERT_EQ(fake.sleeps.size(), 1U) << "the frame after a late one waits instead of bursting";
  EXPECT_EQ(fake.sleeps[0], 32333333U);
}

TEST(FramePacerTest, MeasuresRateOverHalfSecondWindows) {
  FakeClock fake;
  FramePacer pacer(0, fake.clock());
  // Nine frames of 50 ms make 450 ms, short of the half second, so the rate still reads 0. The
  // tenth completes the window: 10 frames / 0.5 s = 20.
  for (int i = 0; i < 9; ++i) {
    fake.now += 50 * kMs;
    pacer.wait();
    EXPECT_EQ(pacer.fps(), 0.0);
  }
  fake.now += 50 * kMs;
  pacer.wait();
  EXPECT_DOUBLE_EQ(pacer.fps(), 20.0);
  fake.now += 50 * kMs;
  pacer.wait();
  EXPECT_DOUBLE_EQ(pacer.fps(), 20.0) << "kept until the next window completes";
  EXPECT_EQ(pacer.frames(), 11U);
}

TEST(FramePacerTest, SetTargetKeepsPendingDeadline) {
  FakeClock fake;
  FramePacer pacer(30, fake.clock());
  const std::uint64_t first = pacer.next_deadline_ns();
  pacer.set_target_fps(60);
  EXPECT_EQ(pacer.next_deadline_ns(), first);
  EXPECT_EQ(pacer.target_fps(), 60);
  // This wait still sleeps the full 30 fps period; the 60 fps period only counts from the deadline
  // after it.
  pacer.wait();
  EXPECT_EQ(fake.sleeps, (std::vector<std::uint64_t>{33333333U}));
  EXPECT_EQ(pacer.next_deadline_ns(), first + 16666666U);
}

TEST(FramePacerTest, SdlClockAdvancesAndSleeps) {
  // Read before the pacer is built, so the measured span includes both of its periods.
  const std::uint64_t start = PacerClock::sdl().now();
  FramePacer pacer(200);
  pacer.wait();
  pacer.wait();
  // The two deadlines lie one and two periods (5 ms each) after construction, or later.
  EXPECT_GE(PacerClock::sdl().now() - start, 10 * kMs);
  EXPECT_EQ(pacer.frames(), 2U);
}

}  // namespace
}  // namespace vlk::platform
