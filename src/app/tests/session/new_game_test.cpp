// New games of the game session on the fixture map: with and without program-file tables, the
// failures, session ids, the first-game greeting, the base prices and the airport count.
#include <vlk/app/session/game_session.hpp>

#include <gtest/gtest.h>

#include <string>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;

TEST(GameSessionNewGame, FixtureMapRunsWithTransportAndCity) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  const auto s = kit::new_game();
  ASSERT_NE(s->network(), nullptr);
  ASSERT_NE(s->city(), nullptr);
  EXPECT_TRUE(s->has_transport());
  EXPECT_EQ(s->scenario(), kit::kScenario);
  EXPECT_EQ(s->ticks(), 0u);
  EXPECT_EQ(s->city()->state.scenario, kit::kScenario);
  EXPECT_FALSE(s->rules_hash().empty());
  EXPECT_EQ(log.count("(scenario 7) from fixture: cash"), 1u);
  EXPECT_EQ(log.count("with transport"), 1u);
  // The caller's options go into the replay origin unchanged; the game runs on the rule set's
  // parameters.
  EXPECT_FALSE(s->replay_origin().from_save);
  EXPECT_EQ(s->replay_origin().scenario, kit::kScenario);
  EXPECT_EQ(s->replay_origin().origin, "fixture");
  // The caller passed default options, so the session's parameters are compared with the plain DM
  // rule set.
  EXPECT_EQ(s->rules().params, sim::RuleSet::vanilla(nullptr, nullptr, sim::Currency::dm).params());
  std::uint64_t vehicles = 0;
  // The list may hold unused slots, so a vehicle counts only if bit 0 of its flags is set and it
  // has a model.
  for (const auto& v : s->network()->vehicles) vehicles += (v.flags & 0x01) != 0 && v.model != 0 ? 1 : 0;
  EXPECT_GT(vehicles, 0u);
}

// A null table pointer is a valid choice and gives a game without network and city, while tables
// that are given but incomplete are an error. Failures are thrown as SessionError.
TEST(GameSessionNewGame, FailuresAndEconomyOnly) {
  const testing::TempDir tmp;
  kit::write_map_folder(tmp.path() / "MAP07");
  world::GameTables incomplete = kit::tables();
  // Works on a copy, since the kit's tables are shared with the other cases.
  incomplete.transport.windows.pop_back();
  struct Case {
    const char* name;
    std::filesystem::path folder;
    std::uint32_t scenario;
    const world::GameTables* tables;
    std::string expected;  // a pattern of the error, or "" for a game that starts
  };
  const std::string folder = log::path_str(tmp.path() / "MAP07");
  const std::string missing = log::path_str(tmp.path() / "NOPE");
  const Case cases[] = {
      {"economy only", tmp.path() / "MAP07", 7, nullptr, ""},
      {"scenario 11", tmp.path() / "MAP07", 11, &kit::tables(), "new game on " + folder + " (scenario 11) failed: {*}"},
      {"missing folder", tmp.path() / "NOPE", 7, &kit::tables(), missing + " cannot be read: {*}"},
      {"incomplete tables", tmp.path() / "MAP07", 7, &incomplete,
       "the executable's transport tables are incomplete (see the log)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    std::unique_ptr<GameSession> s;
    const std::string error = testing::error_text<SessionError>([&] {
      s = GameSession::new_game(c.folder, c.scenario, c.tables, {}, {}, nullptr, nullptr, false);
    });
    if (c.expected.empty()) {
      // This text means that nothing was thrown. It has to be an ASSERT, because s is still null
      // after a failure and is used below.
      ASSERT_EQ(error, "<no error>");
      EXPECT_EQ(s->network(), nullptr);
      EXPECT_EQ(s->city(), nullptr);
      EXPECT_FALSE(s->has_transport());
      EXPECT_EQ(log.count("economy only"), 1u);
      EXPECT_EQ(s->tick(), sim::Outcome::running);
    } else {
      EXPECT_TRUE(testing::matches_pattern(error, c.expected)) << error;
    }
  }
}

TEST(GameSessionNewGame, IdsFollowEachOther) {
  const auto a = kit::new_game();
  const auto b = kit::new_game();
  // The first id is not fixed, as other tests in the same process may have created sessions
  // before; only the step of one is.
  EXPECT_GE(a->id(), 1u);
  EXPECT_EQ(b->id(), a->id() + 1);
}

TEST(GameSessionNewGame, FirstGameOfRunGreetsAndFiresNews) {
  // The run with false shows that the message depends on the flag and does not appear for every
  // new game.
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first);
    const testing::LogSetting levels("app=debug", log::Level::debug);
    const testing::LogCapture log;
    kit::Start start;
    start.first_of_run = first;
    const auto s = kit::new_game(start);
    EXPECT_EQ(log.count("first new game after the start: news 0x38"), first ? 1u : 0u);
    EXPECT_EQ(s->replay_origin().first_of_run, first);
  }
}

TEST(GameSessionNewGame, BasePricesOrZeroSourceWithDefaultSegment) {
  {
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    const auto s = kit::new_game();
    // With no price source given, all fields keep their defaults except the pointer segment. The
    // block ends the log capture before the second game starts.
    EXPECT_EQ(s->city()->bases, sim::city::BasePriceSource{.pointer_segment = 0x7629});
    EXPECT_EQ(log.count("no stock base-price inputs"), 1u);
  }
  // Every value differs from the fallback above, so equality below shows that the given source was
  // used.
  sim::city::BasePriceSource bases{.pointer_offset = 12, .pointer_segment = 0x1234, .day_night = true};
  bases.base_dat[3] = 77;
  kit::Start start;
  start.bases = &bases;
  const auto s = kit::new_game(start);
  EXPECT_EQ(s->city()->bases, bases);
  EXPECT_TRUE(s->replay_origin().day_night);
  // The setting can change during the game, and the city's price source must follow it.
  s->set_day_night(false);
  EXPECT_FALSE(s->city()->bases.day_night);
}

TEST(GameSessionNewGame, AirportWordCountsFurtherAirportsByPlanes) {
  // A copy of the state, because the session it comes from is destroyed at the end of this
  // statement.
  sim::GameState probe = kit::new_game()->state();
  const std::size_t planes = probe.planes.records.size();
  ASSERT_GE(planes, 2u);
  // Fills the fixture up to four planes with copies of the first. This has to happen before the
  // game starts, as the airport count is read without a single tick.
  const auto with_four = [](sim::fixtures::FixtureGame& g) {
    while (g.state.planes.records.size() < 4) g.state.planes.records.push_back(g.state.planes.records.front());
  };
  const auto s = kit::new_game({}, kit::map_set(with_four, {{0xE82, 1}, {0xE83, 0}}));
  ASSERT_EQ(s->state().planes.records.size(), 4u);
  // With four planes and the two map bytes set to 1 and 0, the count comes to 2.
  EXPECT_EQ(s->city()->state.stats.airport, 2u);
}

}  // namespace
}  // namespace vlk::app
