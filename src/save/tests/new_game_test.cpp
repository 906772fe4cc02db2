/*
 * Checks that starting a new game turns a map set into a save, with the scenario's numbers, the
 * start date and the cash written to the AV file, and that refused input leaves the set alone. The
 * tests that need a set build a blank map, plant values in it, call start_new_game directly or
 * through start, and read the set back. The last two tests cover the lookups by folder name and
 * scenario number, which work without a set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/testing/support.hpp>

#include "map_set.hpp"

namespace vlk::save {
namespace {

using testing::blank_map_set;
using vlk::testing::error_text;

// For tests that need no world and no hooks; set itself is changed by the call.
NewGameResult start(SaveSet& set, unsigned scenario, const StartOverrides& overrides = {}) {
  return start_new_game(set, scenario, sim::null_world(), LoadHooks{}, sim::RuleOptions{}, overrides);
}

TEST(NewGame, ScenarioWordsAreWrittenIntoTheSave) {
  struct Case {
    unsigned scenario;
    std::uint16_t outside;
  };
  for (const Case c : {Case{1, 0}, Case{3, 3000}, Case{7, 4000}, Case{10, 4000}}) {
    SaveSet set = blank_map_set();
    // Planted so that the zeros checked after the start prove these places were cleared and were
    // not merely zero in the blank map.
    set.file(SaveFile::av)[20] = 0x55;
    set.file(SaveFile::av)[24] = 0x66;
    set.file(SaveFile::ci)[5] = 9;
    int rebuilt = 0;
    LoadHooks hooks;
    hooks.rebuild_city_blocks = [&] { ++rebuilt; };
    const NewGameResult result =
        start_new_game(set, c.scenario, sim::null_world(), hooks, sim::RuleOptions{}, StartOverrides{});
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(set.is_save());
    EXPECT_EQ(set.file(SaveFile::ci)[5], 0);
    const AvImage written = set.av();
    EXPECT_EQ(written.word(0), c.scenario);
    EXPECT_EQ(written.word(22), c.outside);
    EXPECT_EQ(written.word(20), 0);
    EXPECT_EQ(written.word(24), 0);
    EXPECT_EQ(written.name(), "Testland");
    // Written canonically: the check word of the finished file stands at 70.
    EXPECT_EQ(written.word(70), av_check_value(written));
    // The state decoded from the file must equal the returned one. The map's own date, 3 May of
    // year 2, gives way to 1 April of year 1.
    EXPECT_EQ(written.state, result.av.state);
    EXPECT_EQ(result.av.state.year, 1);
    EXPECT_EQ(result.av.state.month, 4);
    EXPECT_EQ(result.av.state.day, 1);
    EXPECT_EQ(result.av.state.shares_held[0], scenario_share_count(c.scenario));
    EXPECT_EQ(result.av.state.cash, sim::RuleParams{}.newgame_cash);
  }
}

TEST(NewGame, RefusalsLeaveTheSetUntouched) {
  struct Case {
    unsigned scenario;
    std::optional<std::array<std::uint32_t, 3>> date;
    std::string error;
  };
  // Dates are year, month, day. The message quotes the date as given, but the year it judges is
  // capped at 65535; plain truncation to 16 bits would have turned 70000 into 4464.
  const Case cases[] = {
      {0, std::nullopt, "new game: scenario 0 outside 1..10"},
      {11, std::nullopt, "new game: scenario 11 outside 1..10"},
      {1, std::array<std::uint32_t, 3>{5, 13, 1}, "new game: start date 5-13-1: month 13 outside 1..12"},
      {1, std::array<std::uint32_t, 3>{70000, 4, 1}, "new game: start date 70000-4-1: year 65535 outside 1..999"},
  };
  for (const Case& c : cases) {
    SaveSet set = blank_map_set();
    // A successful start clears bytes of this file, so the mark shows whether a refusal came
    // before anything was written.
    set.file(SaveFile::ci)[0] = 1;
    const SaveSet before = set;
    StartOverrides overrides;
    overrides.date = c.date;
    EXPECT_EQ(error_text<formats::FormatError>([&] { start(set, c.scenario, overrides); }), c.error);
    EXPECT_EQ(set.file(SaveFile::ci), before.file(SaveFile::ci));
    EXPECT_EQ(set.file(SaveFile::av), before.file(SaveFile::av));
    EXPECT_FALSE(set.is_save());
    EXPECT_FALSE(set.has_sidecar());
  }
}

TEST(NewGame, OverridesSetTheStart) {
  SaveSet set = blank_map_set();
  StartOverrides overrides;
  overrides.cash = 777000;
  overrides.date = std::array<std::uint32_t, 3>{5, 4, 1};
  const NewGameResult result = start(set, 2, overrides);
  EXPECT_EQ(result.av.state.year, 5);
  EXPECT_EQ(result.av.state.month, 4);
  EXPECT_EQ(result.av.state.day, 1);
  EXPECT_EQ(result.av.state.cash, 777000);
  EXPECT_EQ(set.av().state.year, 5);
}

TEST(NewGame, MapProfileBeyondI32IsSaturatedForTheSetUp) {
  SaveSet set = blank_map_set();
  AvImage map = set.av();
  map.state.profit = 3000000000;
  set.set_av(map, AvWriteMode::preserve);
  // The test means something only if the set really holds a profit above 2147483647, the largest
  // 32-bit value.
  ASSERT_EQ(set.av().state.profit, 3000000000);
  // The set-up scales the map's profit and then asks the world for its list: the profit seen there
  // is what the set-up was given, divided.
  struct ProfitWorld : sim::World {
    // Copied during the callback, so the check does not depend on what happens to the state later.
    std::int64_t seen = 0;
    void on_new_game_list(sim::GameState& state) override { seen = state.profit; }
  } world;
  start_new_game(set, 1, world, LoadHooks{}, sim::RuleOptions{}, StartOverrides{});
  EXPECT_EQ(world.seen, 2147483647 / sim::RuleParams{}.newgame_map_divisor);
  // The start leaves no kMoney64Key entry in the sidecar, so the map's wide profit is not carried
  // into the save.
  EXPECT_FALSE(set.sidecar().unknown.find(kMoney64Key));
}

TEST(NewGame, ScenarioFromFolderName) {
  struct Case {
    std::string name;
    unsigned scenario;
  };
  // Slashes and backslashes at the end are ignored, and a name that does not fit gives 0. MAP42
  // gives 42: the range 1..10 is not applied here, but start_new_game refuses such a number.
  const Case cases[] = {{"MAP07", 7},  {"MAP07/", 7}, {"MAP07\\\\", 7}, {"maps/MAP10", 10}, {"MAP7X", 0},
                        {"7", 0},      {"", 0},       {"MAP00", 0},     {"MAP42", 42},      {"//", 0}};
  for (const Case& c : cases) EXPECT_EQ(scenario_from_folder_name(c.name), c.scenario) << c.name;
}

TEST(NewGame, ProfilesAndTheirDescription) {
  const ScenarioProfile five = scenario_profile(5);
  EXPECT_EQ(five, (ScenarioProfile{5, 4000, 4000, 7, true}));
  EXPECT_EQ(describe_profile(five),
            (std::vector<std::string>{"outside Tarvo holder: 4000 shares", "Tarvo shares held at the start: 4000",
                                      "volume divisor: 7", "news 10 and 34 are switched off"}));
  EXPECT_EQ(scenario_profile(1), (ScenarioProfile{1, 0, 6000, 5, false}));
  EXPECT_EQ(scenario_profile(4), (ScenarioProfile{4, 2000, 4500, 3, false}));
  EXPECT_EQ(scenario_profile(10), (ScenarioProfile{10, 4000, 500, 5, false}));
  // Scenario 5 has four lines; here the news line is left out.
  EXPECT_EQ(describe_profile(scenario_profile(2)).size(), 3u);
  // Unlike the two calls below, this lookup answers for a scenario outside 1..10 instead of
  // throwing.
  EXPECT_EQ(scenario_outside_holder(0), 4000);
  EXPECT_EQ(error_text<formats::FormatError>([] { scenario_profile(11); }), "scenario 11 outside 1..10");
  EXPECT_EQ(error_text<formats::FormatError>([] { scenario_share_count(0); }), "scenario 0 outside 1..10");
}

}  // namespace
}  // namespace vlk::save
