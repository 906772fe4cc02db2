#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <vlk/save/av_codec.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::save {
namespace {

using sim::fixtures::random_bytes;

// The fixture game with its game state from random AV.DAT bytes and random network records (only
// the date is made valid, so that the state check lets the game start); one month of the whole
// model runs without an exception, and without a sanitizer report in the sanitizer build.
TEST(RandomGame, MonthFromRandomRecordsAndAvBytesRunsWithoutException) {
  constexpr std::int64_t kMonthTicks = 31LL * 24 * 312;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    auto game = sim::fixtures::make_fixture_game(seed);
    sim::GameState& s = game->state;
    s = decode_av(random_bytes(kAvSize, seed)).state;
    s.year = 5;
    s.month = 4;
    s.day = 1;
    s.hour = 0;
    s.sub_tick = 0;
    s.weekday = 1;
    s.season = 0;
    s.vehicle_slot = 0;
    s.ships.current = 0;
    ASSERT_EQ(s.validate(), std::nullopt) << seed;
    ASSERT_TRUE(game->net.load_records(random_bytes(3328, seed + 10), random_bytes(3600, seed + 20),
                                       random_bytes(2080, seed + 30), random_bytes(700, seed + 40),
                                       random_bytes(3450, seed + 50)));
    // The random values may end the game (won, lost or a state the check refuses); the month runs
    // on regardless, so that every part of the model sees them.
    // After an end a fresh driver goes on from the state where the game stopped.
    std::int64_t ticks = 0;
    int ends = 0;
    while (ticks < kMonthTicks) {
      EXPECT_NO_THROW(game->run(kMonthTicks - ticks)) << seed;
      ticks += static_cast<std::int64_t>(game->simulation().ticks());
      if (game->simulation().outcome() == sim::Outcome::running) break;
      game->sim.reset();
      ++ends;
    }
    EXPECT_EQ(ticks, kMonthTicks) << seed << " after " << ends << " ends";
    EXPECT_GT(game->work.moves, 0u) << seed;
  }
}

}  // namespace
}  // namespace vlk::save
