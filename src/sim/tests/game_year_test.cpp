#include <gtest/gtest.h>

#include <thread>

#include <vlk/core/sha256.hpp>

#include <vlk/sim/game_fixtures.hpp>

namespace vlk::sim {
namespace {

using fixtures::FixtureGame;
using fixtures::make_fixture_game;

struct EndState {
  std::vector<std::uint8_t> state;
  std::vector<std::uint8_t> records;
  std::vector<std::uint8_t> map;
  std::vector<std::uint8_t> city;
};

EndState end_state(const FixtureGame& game) {
  return EndState{fixtures::dump_state(game.state), fixtures::dump_records(game.net), fixtures::dump_map(game.net.map),
                  fixtures::dump_city(game.city)};
}

// One hash over the four parts of the end state, in a fixed order.
std::string end_hash(const EndState& e) {
  std::vector<std::uint8_t> all;
  for (const auto* part : {&e.state, &e.records, &e.map, &e.city}) all.insert(all.end(), part->begin(), part->end());
  return sha256_hex(all);
}

TEST(GameYear, SameSeedGivesTheSameYearThroughTheWholeChain) {
  auto a = make_fixture_game(20);
  auto b = make_fixture_game(20);
  ASSERT_EQ(a->run(fixtures::kYearTicks), Outcome::running);
  ASSERT_EQ(b->run(fixtures::kYearTicks), Outcome::running);
  EXPECT_EQ(a->simulation().ticks(), static_cast<std::uint64_t>(fixtures::kYearTicks));
  EXPECT_EQ(a->state.year, 2);
  EXPECT_EQ(a->state.month, 4);
  EXPECT_EQ(a->state.day, 1);
  const EndState ea = end_state(*a);
  const EndState eb = end_state(*b);
  EXPECT_TRUE(ea.state == eb.state);
  EXPECT_TRUE(ea.records == eb.records);
  EXPECT_TRUE(ea.map == eb.map);
  EXPECT_TRUE(ea.city == eb.city);
  // The year as recorded: a faster model must end it in the very same state.
  EXPECT_EQ(end_hash(ea), "ccf7bf111d986e85c06ebe603066378bc629c87aea78ef5baab62e9560d089a4");
  EXPECT_EQ(a->state, b->state);
  EXPECT_EQ(a->city.state, b->city.state);
  EXPECT_EQ(a->rng.state(), b->rng.state());
  EXPECT_EQ(a->events, b->events);
  // The year did real work in every part of the model.
  const fixtures::GameWork& w = a->work;
  EXPECT_GT(w.moves, 0u);
  EXPECT_GT(w.growth_steps, 0u);
  EXPECT_GT(w.news, 0u);
  EXPECT_GT(w.landings, 0u);
  EXPECT_GT(w.ship_voyages, 0u);
  EXPECT_GT(w.trades, 0u);
  EXPECT_GT(a->city.state.counters.factory_units, 0u);
  // A different seed gives a different year.
  auto c = make_fixture_game(21);
  c->run(fixtures::kYearTicks);
  EXPECT_FALSE(end_state(*c).city == ea.city && end_state(*c).map == ea.map);
}

// Two games on two threads share nothing but the process-wide once-built objects; run under
// ThreadSanitizer (scripts/tsan.sh) this shows their first use is race-free.
TEST(GameYearConcurrent, TwoGamesOnTwoThreadsRunAsOneGameAlone) {
  constexpr std::int64_t kTicks = 8 * 24 * 312;
  auto alone = make_fixture_game(5);
  alone->run(kTicks);
  auto a = make_fixture_game(5);
  auto b = make_fixture_game(6);
  std::thread ta([&] { a->run(kTicks); });
  std::thread tb([&] { b->run(kTicks); });
  ta.join();
  tb.join();
  EXPECT_EQ(a->state, alone->state);
  EXPECT_EQ(a->city.state, alone->city.state);
  EXPECT_TRUE(fixtures::dump_map(a->net.map) == fixtures::dump_map(alone->net.map));
  EXPECT_GT(b->work.moves, 0u);
}

}  // namespace
}  // namespace vlk::sim
