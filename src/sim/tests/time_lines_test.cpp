// The simulation's log lines that name a game time write it as each line fixes it: the hour, a
// colon and the tick within the hour, padded or plain as that line has always had it, so that
// tools reading the log keep finding it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>

#include "scripted_hooks.hpp"

namespace vlk::sim {
namespace {

// Hour 7 and tick 5 of it: a padded and a plain hour differ ("07" / "7"), and so do a tick padded
// to three digits and a plain one ("005" / "5").
void at_seven_five(GameState& state) {
  state.year = 1;
  state.month = 4;
  state.day = 1;
  state.hour = 7;
  state.sub_tick = 5;
}

TEST(TimeOfDayLines, EachModulesLineWritesTheHourAndTheTickAsItHasAlways) {
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string line;
  };
  const Row rows[] = {
      {"cmd: a rule option set in a running game",
       [] {
         fixtures::Town town;
         RuleOptions rules;
         rules.modern_construction = true;
         town.net.rules = rules;
         at_seven_five(town.state);
         const cmd::Target target{&town.state, &rules, &town.net, &town.city, nullptr, &rules};
         ASSERT_EQ(cmd::apply(cmd::make_set_rule("tweak.no_tax", 1), target, false).reason, cmd::Reason::none);
       },
       "rule option tweak.no_tax = 1 (was 0) at 1-4-1 7:005"},
      {"mods: a flush of the queued events",
       [] {
         fixtures::Town town;
         RuleOptions rules;
         testing::ScriptedHooks hooks;
         rules.hooks = &hooks;
         at_seven_five(town.state);
         std::vector<ModMessage> outbox;
         hooks::flush(hooks, town.state, rules, EffectTargets{&town.net, &town.city, &outbox});
       },
       "flush: 0 events (1-4-1 7:005)"},
      {"mods: a filter's answer",
       [] {
         testing::ScriptedHooks hooks;
         hooks.answers = {12};
         GameState state;
         at_seven_five(state);
         ASSERT_EQ(hooks::run_filter(hooks, HookId::economy_bank_rate, 9, {100, 0}, state), 12);
       },
       "filter economy.bank.rate: 9 -> 12 (1-4-1 7:005)"},
      {"transport: a timetable diagram",
       [] {
         fixtures::Line line;
         line.train(0, 1, 1);
         const transport::Network net = line.network();
         transport::schedule_diagram(net, 7, 5, 0);
       },
       "diagram slot 0 at 7:5: "},
  };
  const vlk::testing::LogSetting logging("trace", log::Level::trace);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const vlk::testing::LogCapture log;
    row.run();
    EXPECT_EQ(log.count(row.line), 1u) << ::testing::PrintToString(log.lines());
  }
}

}  // namespace
}  // namespace vlk::sim
