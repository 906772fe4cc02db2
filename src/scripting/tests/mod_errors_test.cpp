// The texts of failed script calls: log module names, the error record and the describers.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/scripting/mod_errors.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>

namespace vlk::scripting {
namespace {

// Each id is checked byte by byte, not character by character: in "a b\xC3\xA4" the space gives
// one underscore and the two bytes of the single letter give two, so the result is "mods.a_b__".
// An empty id becomes "_", so the part after the dot is not empty.
TEST(ModLogName, ReplacesEveryByteOutsideTheAllowedSet) {
  EXPECT_EQ(mod_log_name("my_mod-2.x"), "mods.my_mod-2.x");
  EXPECT_EQ(mod_log_name("a b\xC3\xA4"), "mods.a_b__");
  EXPECT_EQ(mod_log_name(""), "mods._");
  // Compares addresses: asking twice for one id must return the same logger object, not an equal
  // second one.
  EXPECT_EQ(&mod_log("same"), &mod_log("same"));
  EXPECT_EQ(mod_log("same").name(), "mods.same");
}

// Version, date, details and traceback stay unset here, so each shows its fallback: "?", "(no game
// date)", "(none)" and "(no Lua traceback)".
TEST(FormatModError, EmptyRecordHasItsFallbacks) {
  ModErrorRecord record;
  record.mod = "m";
  record.context = Context::ui;
  record.hook = "ui.screen_opened";
  record.message = "boom";
  record.errors = 1;
  record.max_errors = 3;
  record.instructions = 12;
  record.budget = 100;
  record.memory = 2048;
  record.memory_cap = 4096;
  EXPECT_EQ(format_mod_error(record),
            "mod 'm' ? (ui) hook 'ui.screen_opened' (no game date): error 1 of 3: boom\n"
            "  arguments: (none)\n"
            "  counters: 12 of 100 instructions, 2048 of 4096 bytes\n"
            "  (no Lua traceback)");
}

// The outcome decides the wording: errors is 1 of 3, yet the abort text takes the place of the
// count. The first detail is printed as the arguments, the second as the game date.
TEST(FormatModError, AbortIsSuspendedAtOnceAndTracebackIsIndented) {
  ModErrorRecord record;
  record.mod = "m";
  record.version = "1.2.0";
  record.hook = "time.day";
  record.outcome = Outcome::budget_exceeded;
  record.message = "instruction budget of 100 exceeded";
  // The empty line in the middle keeps its two spaces of indent, while the final newline adds no
  // further line.
  record.traceback = "stack traceback:\n\tmain.lua:1: in main chunk\n\nlast\n";
  record.details = {"year=1 month=4", "001-04-01 07:00 tick 3"};
  record.errors = 1;
  record.max_errors = 3;
  EXPECT_EQ(format_mod_error(record),
            "mod 'm' 1.2.0 (sim) hook 'time.day' at 001-04-01 07:00 tick 3: instruction budget exceeded (suspended at "
            "once): instruction budget of 100 exceeded\n"
            "  arguments: year=1 month=4\n"
            "  counters: 0 of 0 instructions, 0 of 0 bytes\n"
            "  stack traceback:\n"
            "  \tmain.lua:1: in main chunk\n"
            "  \n"
            "  last");
}

TEST(GameDateText, PadsTheFields) {
  sim::GameState state;
  state.year = 7;
  state.month = 3;
  state.day = 9;
  state.hour = 5;
  state.sub_tick = 311;
  EXPECT_EQ(game_date_text(state), "007-03-09 05:00 tick 311");
  // Three digits is a minimum width for the year, so 1994 is not cut.
  state.year = 1994;
  EXPECT_EQ(game_date_text(state), "1994-03-09 05:00 tick 311");
}

// The hook's argument names decide how many values appear: vehicle_sold names two, so 7 and 8 are
// dropped, and market_weekly names none. A span shorter than the names ends the text early instead
// of being read past its end.
TEST(HookArgsText, NamesOnlyTheNamedArguments) {
  const std::array<std::int64_t, 4> args{5, -6, 7, 8};
  EXPECT_EQ(hook_args_text(sim::hook_info(sim::HookId::vehicle_sold), args), "slot=5 price=-6");
  EXPECT_EQ(hook_args_text(sim::hook_info(sim::HookId::market_weekly), args), "");
  EXPECT_EQ(hook_args_text(sim::hook_info(sim::HookId::time_hour), std::span<const std::int64_t>(args.data(), 2)),
            "year=5 month=-6");
}

TEST(EventArgsText, ModEventNameIsMadeSafe) {
  sim::HookEvent event;
  event.id = sim::HookId::mod_event;
  event.name = "m.ping\x01";
  event.args = {1, 2, 3, 4};
  EXPECT_EQ(event_args_text(event), "name=m.ping\\x01 data=[1, 2, 3, 4]");
  // The name is cut by log::untrusted at 128, which keeps the whole text below 200 bytes for a
  // name of 300.
  event.name = std::string(300, 'n');
  EXPECT_EQ(event_args_text(event), "name=" + log::untrusted(event.name, 128) + " data=[1, 2, 3, 4]");
  EXPECT_LT(event_args_text(event).size(), 200U);
  sim::HookEvent hour;
  hour.id = sim::HookId::time_hour;
  hour.args = {1, 4, 2, 7};
  EXPECT_EQ(event_args_text(hour), "year=1 month=4 day=2 hour=7");
}

}  // namespace
}  // namespace vlk::scripting
