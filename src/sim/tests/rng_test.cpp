#include <gtest/gtest.h>

#include <vlk/sim/rng.hpp>
#include <vlk/testing/support.hpp>


namespace vlk::sim {
namespace {

// The generator's sequence from seed 1, computed independently of the class.
std::vector<int> reference_sequence(std::uint32_t seed, int n) {
  std::vector<int> out;
  std::uint64_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = (state * 214013 + 2531011) % 4294967296ULL;
    out.push_back(static_cast<int>((state >> 16) & 0x7FFF));
  }
  return out;
}

TEST(SimRng, RandFollowsTheLinearCongruentialSequence) {
  Rng rng(1, TermSource::game_clock);
  const auto expected = reference_sequence(1, 1000);
  EXPECT_EQ(expected[0], 41);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(rng.rand(), expected[static_cast<std::size_t>(i)]) << i;
  Rng other(123456789u, TermSource::game_clock);
  other.rand();
  EXPECT_EQ(other.state(), 123456789u * 214013u + 2531011u);
}

TEST(SimRng, RandomRangeMixesCounterAndTerm) {
  Rng rng(1, TermSource::game_clock);
  EXPECT_EQ(rng.random_range(1, 100, 0), 42);  // r = 41: 1 + 41 mod 99
  // Second draw: r2 from the sequence, counter 5, term 7 -> 1 + (7 + 5 + r2 mod 100) mod 99.
  const int r2 = reference_sequence(1, 2)[1];
  rng.set_action_counter(5);
  EXPECT_EQ(rng.random_range(1, 100, 7), 1 + (7 + 5 + r2 % 100) % 99);
  // A negative counter counts negatively.
  Rng neg(1, TermSource::game_clock);
  neg.set_action_counter(-7);
  EXPECT_EQ(neg.random_range(0, 1000, 0), (41 - 7) % 1000);
  // A negative sum is mirrored: term 0, counter -99, r = 41 -> |-58| = 58.
  Rng mirrored(1, TermSource::game_clock);
  mirrored.set_action_counter(-99);
  EXPECT_EQ(mirrored.random_range(0, 1000, 0), 58);
}

TEST(SimRng, EmptyAndDegenerateRangesStillStep) {
  Rng rng(1, TermSource::game_clock);
  EXPECT_EQ(rng.random_range(5, 5, 0), 5);
  EXPECT_EQ(rng.state(), 1u * 214013u + 2531011u);
  EXPECT_EQ(rng.random_range(9, 2, 0), 9);
  vlk::testing::LogCapture watch;
  EXPECT_EQ(rng.random_range(-32768, 32767, 0), -32768);
  EXPECT_EQ(watch.count("Rng::random_range: degenerate range lo=-32768 hi=32767 (diff -1), returning lo"), 1u);
}

TEST(SimRng, TermSources) {
  EXPECT_EQ(Rng::game_clock_term(23, 311), 23 * 312 + 311);
  EXPECT_EQ(Rng::nominal_clock_term(720), 7);
  EXPECT_EQ(Rng::nominal_clock_term(102), 0);
  EXPECT_EQ(Rng::nominal_clock_term(103), 1);
  Rng nominal(1, TermSource::nominal_clock);
  nominal.set_session_ticks(720);
  EXPECT_EQ(nominal.term(999), 7);
  nominal.advance_session_tick();
  EXPECT_EQ(nominal.session_ticks(), 721u);
  Rng game(1, TermSource::game_clock);
  EXPECT_EQ(game.term(999), 999);
  Rng real(1, TermSource::real_time);
  EXPECT_LT(real.term(999), 18);  // well under a second since it was made
  real.set_source(TermSource::game_clock);
  EXPECT_EQ(real.term(3), 3);
}

TEST(SimRng, RealTimeTicksStayExactOverYearsOfLife) {
  // floor(us x 182065 / 10^10) mod 65536, worked out in exact arithmetic.
  struct Case {
    std::uint64_t us;
    std::uint16_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {54925, 0},
      {54926, 1},                  // one tick is 54925.4 us
      {10000000000u, 50993},       // 182065 ticks, cut to 16 bits
      {101320000000000u, 40788},   // about 3.2 years: the plain product has left 64 bits
      {315576000000000u, 58860},   // ten years of 365.25 days
      {UINT64_MAX, 31624},
  };
  for (const Case& c : cases) EXPECT_EQ(Rng::real_time_ticks(c.us), c.ticks) << c.us;
}

TEST(SimRng, TraceRecordsEveryDrawAndCountersPersist) {
  Rng rng(77, TermSource::game_clock);
  std::vector<RngDraw> trace;
  rng.set_trace(&trace);
  const auto a = rng.random_range(0, 10, 5);
  const auto b = rng.random_range(3, 3, 5);
  rng.set_trace(nullptr);
  rng.random_range(0, 10, 5);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0], (RngDraw{0, 10, a}));
  EXPECT_EQ(trace[1], (RngDraw{3, 3, b}));
  rng.note_action();
  rng.note_action();
  EXPECT_EQ(rng.action_counter(), 2);
  // Same state, counter and ticks give the same draws.
  Rng copy(0, TermSource::game_clock);
  copy.set_state(rng.state());
  copy.set_action_counter(rng.action_counter());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(copy.random_range(-50, 50, 17), rng.random_range(-50, 50, 17));
}

}  // namespace
}  // namespace vlk::sim
