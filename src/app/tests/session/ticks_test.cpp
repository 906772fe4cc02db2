// Ticks of the game session: statistics and checkpoints of Modern runs, the events, rule changes
// in the running game and the per-tick limit of mod commands.
#include <vlk/app/session/game_session.hpp>

#include <gtest/gtest.h>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;

// The loop plays the same span twice, with modern_construction off and then on, so the expected
// differences come from that one rule.
TEST(GameSessionTick, ModernRunsKeepStatisticsAndWeeklyCheckpoints) {
  for (const bool modern : {false, true}) {
    SCOPED_TRACE(modern);
    kit::Start start;
    start.rules.modern_construction = modern;
    const auto s = kit::new_game(start);
    kit::run(*s, 110000);
    EXPECT_EQ(s->ticks(), 110000u);
    EXPECT_EQ(s->insights().empty(), !modern);
    if (!modern) {
      EXPECT_TRUE(s->replay_checkpoints().empty());
      continue;
    }
    // ASSERT stops the test on a wrong count, before the indexing below could read past the end.
    // 110000 ticks cover two intervals of 52416 (2 * 52416 = 104832); the third would end at
    // 157248.
    ASSERT_EQ(s->replay_checkpoints().size(), 2u);
    EXPECT_EQ(s->replay_checkpoints()[0].tick, 52416u);
    EXPECT_EQ(s->replay_checkpoints()[1].tick, 104832u);
    for (const ReplayCheckpoint& c : s->replay_checkpoints()) {
      // The length check is needed beside the digit check, because find_first_not_of also returns
      // npos for an empty string.
      EXPECT_EQ(c.hash.size(), 16u);
      EXPECT_EQ(c.hash.find_first_not_of("0123456789abcdef"), std::string::npos) << c.hash;
    }
    EXPECT_NE(s->replay_checkpoints()[0].hash, s->replay_checkpoints()[1].hash);
    // substr shortens its result when the string is shorter than 16, so this holds only if the
    // state hash has at least 16 characters.
    EXPECT_EQ(s->state_hash().substr(0, 16).size(), 16u);
  }
}

TEST(GameSessionTick, StartEventsComeFirstAndOnce) {
  // The first game of a run fires its news while starting: the first take hands it over, the
  // next one has nothing until the game runs again.
  kit::Start start;
  start.first_of_run = true;
  const auto s = kit::new_game(start);
  const sim::Events first = s->take_events();
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(s->take_events().empty());
  const auto quiet = kit::new_game();
  // A game without first_of_run may still have start events, only fewer. This take also drains
  // them, which the next line relies on.
  EXPECT_LT(quiet->take_events().size(), first.size());
  EXPECT_TRUE(quiet->take_events().empty());
}

TEST(GameSessionRules, RefusalKeepsTheHashAcceptanceRecomputesIt) {
  const sim::OptionInfo* no_tax = sim::find_option("tweak.no_tax");
  const sim::OptionInfo* start_capital = sim::find_option("tweak.start_capital");
  ASSERT_NE(no_tax, nullptr);
  ASSERT_NE(start_capital, nullptr);
  kit::Start start;
  start.rules.modern_construction = true;
  const auto s = kit::new_game(start);
  // A copy, so it still holds the old hash after the rule changes below.
  const std::string before = s->rules_hash();
  {
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    const sim::cmd::Result r = s->change_rule(*start_capital, 1);
    EXPECT_EQ(r.reason, sim::cmd::Reason::rule_locked);
    EXPECT_EQ(s->rules_hash(), before);
    EXPECT_FALSE(s->rules().tweak.start_capital);
    EXPECT_EQ(log.count("rule option tweak.start_capital = 1 refused in the running game: rule_locked (lock "
                        "new_game_only)"),
              1u);
  }
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  // The same game goes on after the refusal, so this also shows that a refused change does not
  // block a later, permitted one.
  const sim::cmd::Result r = s->change_rule(*no_tax, 1);
  EXPECT_EQ(r.reason, sim::cmd::Reason::none);
  EXPECT_TRUE(s->rules().tweak.no_tax);
  EXPECT_NE(s->rules_hash(), before);
  // The tick is 0 because the game has not been run. The refused start_capital is not in the count
  // of 1, and the logged hash must already be the new one.
  EXPECT_EQ(log.count("rule option tweak.no_tax = 1 in the running game (tick 0): 1 active, rules hash " +
                      s->rules_hash()),
            1u);
}

TEST(GameSessionMods, CommandsOfModsAreCutAt256BeforeEachTick) {
  const testing::TempDir tmp;
  mods::kit::write_folder_mod(
      tmp.path(), "flood",
      {{"mod.json", mods::kit::manifest_json("flood", R"("api":"1.0","contents":{"scripts":{"ui":"ui/main.lua"}})")},
       {"ui/main.lua",
        "vlk.on('ui.screen_opened', function(ev) for i = 1, 60 do vlk.commands.set_speed{speed = 40} end end)"}});
  // The session gets only a pointer to these mods through start, so they are declared before it
  // and destroyed after it.
  const GameMods mods(tmp.path(), "en", {});
  kit::Start start;
  start.mods = &mods;
  const auto s = kit::new_game(start);
  ASSERT_NE(s->mods(), nullptr);
  // The second pass shows that running a tick opens the limit again and lets the warning appear
  // anew. The number is that of the tick about to run, so it starts at 1.
  for (const std::uint64_t tick : {1u, 2u}) {
    SCOPED_TRACE(tick);
    const testing::LogSetting levels("mods=warn", log::Level::warn);
    const testing::LogCapture log;
    // Five openings of 60 commands each: 300 before the tick.
    for (int call = 0; call < 5; ++call) s->notify_mod_ui(scripting::UiEvent::screen_opened, "map");
    // Four openings queue 240 commands; the fifth adds 16 to reach 256, and its other 44 are
    // dropped.
    EXPECT_EQ(s->simulation().pending_commands(), GameSession::kMaxModCommandsPerTick);
    EXPECT_EQ(log.count("more than 256 player commands from mods before tick " + std::to_string(tick) +
                        "; mod 'flood' and later ones are dropped until the tick runs"),
              1u);
    // The shorter text matches the warning whatever its tick or mod, so 44 dropped commands must
    // give a single warning.
    EXPECT_EQ(log.count("more than 256 player commands"), 1u);
    // Running the tick empties the queue; otherwise the next pass would start with it already
    // full.
    s->tick();
    EXPECT_EQ(s->simulation().pending_commands(), 0u);
  }
  EXPECT_TRUE(s->take_mod_messages().empty());
  EXPECT_TRUE(s->take_mod_dialogs().empty());
  EXPECT_TRUE(s->mod_changes().empty());
}

// A UI event must be harmless in a session without mods, where mods() is null and callers have to
// check it before use.
TEST(GameSessionMods, WithoutModsTheQueuesAreEmpty) {
  const auto s = kit::new_game();
  s->notify_mod_ui(scripting::UiEvent::window_opened, "bank");
  EXPECT_TRUE(s->take_mod_messages().empty());
  EXPECT_TRUE(s->take_mod_dialogs().empty());
  EXPECT_TRUE(s->take_mod_notices().empty());
  EXPECT_TRUE(s->mod_changes().empty());
  EXPECT_EQ(s->mods(), nullptr);
}

}  // namespace
}  // namespace vlk::app
