// The ui mod host, headless, with a recording command sink: loading, the snapshot, ui events,
// messages, Extras entries, dialogs with their limits and answers, and player commands.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vlk/scripting/mods_ui.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/testing/support.hpp>

#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

using Values = std::vector<std::pair<std::string, std::int64_t>>;

// One call of the command sink: the mod id is copied into a string, because the sink receives just
// a view of it.
struct Issued {
  std::string mod;
  sim::cmd::Command command;
};

// A host with a recording sink; mods get "%1 %2 ..." style texts for the keys in `texts`.
struct UiKit {
  std::vector<Issued> issued;
  std::map<std::string, std::string, std::less<>> texts{{"v", "%1 %2 %3"}, {"err", "%1"}, {"year", "year %1"}};
  // One set of files per mod, held by pointer so that its address stays the same while the vector
  // grows with further mods.
  std::vector<std::unique_ptr<testkit::Files>> files;
  // Declared last, so the host is built after the members its sink and the text lookups use, and
  // destroyed before them. The sink captures the kit's address, which means a kit must not be
  // copied or moved once it exists.
  ModsUi host{[this](std::string_view mod, const sim::cmd::Command& command) {
                issued.push_back(Issued{std::string(mod), command});
              },
              Limits{}, default_api()};

  // Builds the info without loading it, so a test can also hand it to a host of its own. That host
  // must not outlive the kit, because the text lookup captures the kit.
  ModInfo info(std::string id, std::string script) {
    files.push_back(std::make_unique<testkit::Files>());
    files.back()->files["ui.lua"] = std::move(script);
    ModInfo i;
    i.id = std::move(id);
    i.version = "2.0.0";
    i.source = files.back()->source();
    i.text = [this](std::string_view key) -> std::optional<std::string> {
      const auto it = texts.find(key);
      // A key without a text is reported as missing, not as an empty string; the host then shows
      // the key in brackets, for example "[body]".
      if (it == texts.end()) return std::nullopt;
      return it->second;
    };
    return i;
  }
  CallResult add(std::string id, std::string script) { return host.add_mod(info(std::move(id), std::move(script)), "ui.lua"); }
  // Taking the messages empties the queue, so each call returns what arrived since the call before
  // it.
  std::vector<std::string> message_texts() {
    std::vector<std::string> out;
    for (const UiMessage& m : host.take_messages()) out.push_back(m.text);
    return out;
  }
};

TEST(ModsUiLoading, OneModPerIdAndItsBoundNames) {
  const vlk::testing::LogCapture log;
  UiKit kit;
  ASSERT_TRUE(kit.add("m", "").ok());
  EXPECT_EQ(log.count("mod 'm' 2.0.0 loaded (ui, load order 1)"), 1U);
  const CallResult again = kit.add("m", "");
  EXPECT_EQ(again.outcome, Outcome::error);
  EXPECT_EQ(again.message, "mod 'm' is already loaded");
  EXPECT_EQ(kit.host.mod_count(), 1U);
  // A mod whose main script fails uses up no place in the load order: "n" is loaded after it and
  // still gets number 2.
  EXPECT_FALSE(kit.add("broken", "error('no')").ok());
  ASSERT_TRUE(kit.add("n", "").ok());
  EXPECT_EQ(log.count("mod 'n' 2.0.0 loaded (ui, load order 2)"), 1U);

  const std::vector<std::string> names = kit.host.bound_api("m");
  for (const char* name : {"vlk.ui.message", "vlk.ui.extras_entry", "vlk.ui.dialog", "vlk.commands.<name>", "vlk.date"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  // A ui mod has no storage functions, so the name must be absent from the list.
  EXPECT_EQ(std::count(names.begin(), names.end(), "vlk.storage"), 0);
  // Asking about an id that is not loaded is allowed and gives an empty list or a null pointer.
  EXPECT_TRUE(kit.host.bound_api("nobody").empty());
  ASSERT_NE(kit.host.sandbox("m"), nullptr);
  EXPECT_EQ(kit.host.sandbox("m")->context(), Context::ui);
  EXPECT_EQ(kit.host.sandbox("nobody"), nullptr);
}

// The main script runs before the first refresh, so its date call has no state to read and raises
// an error. The script catches it with pcall and sends the text as a message, which is how the
// test sees it.
TEST(ModsUiSnapshot, StateOnlyFromTheLastRefresh) {
  UiKit kit;
  ASSERT_TRUE(kit.add("m",
                      "local ok, e = pcall(vlk.date) vlk.ui.message('err', e) "
                      "vlk.on('ui.screen_opened', function(ev) vlk.ui.message('year', vlk.date().year) end)")
                  .ok());
  EXPECT_EQ(kit.message_texts(),
            std::vector<std::string>{"vlk.date: no game state here (outside a hook call, or no snapshot yet)"});
  sim::GameState state;
  state.year = 5;
  kit.host.refresh(state, WorldView{});
  // Changed after the refresh, so the next event must still read year 5: handlers see what the
  // last refresh took over, not the caller's live object. Year 6 appears after the second refresh.
  state.year = 6;
  kit.host.notify(UiEvent::screen_opened, "map", 0);
  kit.host.refresh(state, WorldView{});
  kit.host.notify(UiEvent::screen_opened, "map", 0);
  EXPECT_EQ(kit.message_texts(), (std::vector<std::string>{"year 5", "year 6"}));
  EXPECT_TRUE(kit.message_texts().empty());
}

// Handlers of one mod run in the order they were registered, and an error ends that mod's turn:
// the third handler of "first" is not reached. The event still goes on to "second", while "quiet"
// listens to another hook and stays silent.
TEST(ModsUiNotify, HandlersInLoadOrderAndFailuresStayWithTheirMod) {
  UiKit kit;
  ASSERT_TRUE(kit.add("first",
                      "vlk.on('ui.window_opened', function(ev) vlk.ui.message('v', ev.hook, ev.name, ev.id) end) "
                      "vlk.on('ui.window_opened', function(ev) error('first fails') end) "
                      "vlk.on('ui.window_opened', function(ev) vlk.ui.message('v', 'not reached') end)")
                  .ok());
  ASSERT_TRUE(kit.add("quiet", "vlk.on('ui.screen_opened', function(ev) vlk.ui.message('v', 'screen') end)").ok());
  ASSERT_TRUE(kit.add("second", "vlk.on('ui.window_opened', function(ev) vlk.ui.message('v', 'second') end)").ok());
  kit.host.notify(UiEvent::window_opened, "bank\n", 12);
  // The line break in the event name arrives as "?". The text for key 'v' has three placeholders,
  // so a message with one value ends in the two spaces left between the empty ones.
  EXPECT_EQ(kit.message_texts(), (std::vector<std::string>{"ui.window_opened bank? 12", "second  "}));
  // The failure is counted once, for the mod whose handler raised it.
  EXPECT_EQ(kit.host.sandbox("first")->error_count(), 1);
  kit.host.notify(UiEvent::message_shown, "x", 1);
  EXPECT_TRUE(kit.message_texts().empty());
}

// Lua evaluates the table from left to right, so the two dialogs get ids 1 and 2, the Extras entry
// 3 and the last dialog 4.
TEST(ModsUiIds, EntriesAndDialogsShareOneSequence) {
  UiKit kit;
  ASSERT_TRUE(kit.add("m",
                      "ids = {vlk.ui.dialog{title = 'a'}, vlk.ui.dialog{title = 'b'}, "
                      "vlk.ui.extras_entry('entry', function() vlk.ui.message('v', 'picked') end), "
                      "vlk.ui.dialog{title = 'c'}} "
                      "vlk.ui.message('v', ids[1], ids[2], ids[3]) vlk.ui.message('v', ids[4])")
                  .ok());
  EXPECT_EQ(kit.message_texts(), (std::vector<std::string>{"1 2 3", "4  "}));
  ASSERT_EQ(kit.host.extras_entries().size(), 1U);
  EXPECT_EQ(kit.host.extras_entries()[0], (ExtrasEntry{3, "m", "[entry]"}));
  // Dialogs are handed over once and the list is then empty, whereas reading the Extras entries
  // leaves them in place.
  const std::vector<UiDialog> dialogs = kit.host.take_dialogs();
  ASSERT_EQ(dialogs.size(), 3U);
  EXPECT_EQ(dialogs[2].id, 4);
  EXPECT_EQ(dialogs[0].title, "[a]");
  // A dialog that names no buttons gets a single "ok" button, so the player can always close it.
  EXPECT_EQ(dialogs[0].buttons, (std::vector<UiDialogButton>{{"ok", "OK"}}));
  EXPECT_TRUE(kit.host.take_dialogs().empty());

  EXPECT_TRUE(kit.host.activate_extras(3));
  EXPECT_EQ(kit.message_texts(), std::vector<std::string>{"picked  "});
  const vlk::testing::LogCapture log;
  // Id 4 exists, but it belongs to a dialog. With one shared sequence an id cannot mean both, so
  // using it as an entry is refused with a log line and runs nothing.
  EXPECT_FALSE(kit.host.activate_extras(4));
  EXPECT_EQ(log.count("ModsUi::activate_extras: no entry 4"), 1U);
}

TEST(ModsUiDialogs, ButtonsValuesAndClosing) {
  UiKit kit;
  ASSERT_TRUE(kit.add("m",
                      "vlk.ui.dialog{title = 't', text = 'body', "
                      "fields = {{id = 'a', label = 'A', min = 5, max = 10, value = 7}, "
                      "{id = 'b', label = 'B', max = 10, value = 100}, {id = 'c', label = 'C', min = -3}}, "
                      "buttons = {{id = 'yes', label = 'Y'}, {id = 'no', label = 'N'}}, "
                      "on_close = function(button, v) vlk.ui.message('v', button, v.a .. ',' .. v.b, v.c) end}")
                  .ok());
  const std::vector<UiDialog> dialogs = kit.host.take_dialogs();
  ASSERT_EQ(dialogs.size(), 1U);
  const UiDialog& d = dialogs[0];
  EXPECT_EQ(d.text, "[body]");
  ASSERT_EQ(d.fields.size(), 3U);
  // The expected record lists id, label, value, min and max in that order: 7 lies within 5 to 10
  // and stays as it is.
  EXPECT_EQ(d.fields[0], (UiDialogField{"a", "[A]", 7, 5, 10}));
  EXPECT_EQ(d.fields[1].value, 10);  // clamped to max
  EXPECT_EQ(d.fields[2].value, -3);  // defaults to min
  // A field without a max gets 999999999, the largest bound the dialog call accepts.
  EXPECT_EQ(d.fields[2].max, 999999999);

  const vlk::testing::LogCapture log;
  // The answers are fitted to the fields before the handler sees them: a = 99 is lowered to 10,
  // and b = -4 is raised to 0, since b set no min. Field c is not answered and keeps its starting
  // value -3, and "nothing" matches no field and is ignored.
  const Values values{{"a", 99}, {"b", -4}, {"nothing", 1}};
  // An unknown button must leave the dialog open and its handler unused, otherwise the valid close
  // below would find nothing to close.
  EXPECT_FALSE(kit.host.close_dialog(d.id, "maybe", values));
  EXPECT_EQ(log.count("ModsUi::close_dialog: dialog 1 of mod 'm' has no button 'maybe'"), 1U);
  EXPECT_TRUE(kit.message_texts().empty());
  EXPECT_TRUE(kit.host.close_dialog(d.id, "no", values));
  EXPECT_EQ(kit.message_texts(), std::vector<std::string>{"no 10,0 -3"});
  // A dialog can be closed once; after that its id is no longer open and the handler does not run
  // again.
  EXPECT_FALSE(kit.host.close_dialog(d.id, "no", {}));
  EXPECT_EQ(log.count("ModsUi::close_dialog: no open dialog 1"), 1U);
}

TEST(ModsUiDialogs, WithoutHandlerOrWithASuspendedMod) {
  Limits limits;
  // A single error is enough to suspend the mod, so the failing event handler below brings it into
  // that state in one step.
  limits.max_errors = 1;
  UiKit kit;
  // The kit's own host keeps the default limits, so this test needs a second one and uses the kit
  // just to build the mod info. It passes no command sink, as the script issues no commands.
  ModsUi host(nullptr, limits, default_api());
  ASSERT_TRUE(host.add_mod(kit.info("m",
                                    "vlk.ui.dialog{title = 'plain'} "
                                    "vlk.ui.dialog{title = 't', on_close = function() vlk.ui.message('v', 'ran') end} "
                                    "vlk.on('ui.screen_opened', function() error('boom') end)"),
                           "ui.lua")
                  .ok());
  // Without an on_close handler, closing still succeeds; there is simply nothing to run.
  EXPECT_TRUE(host.close_dialog(1, "ok", {}));
  host.notify(UiEvent::screen_opened, "map", 0);
  ASSERT_TRUE(host.sandbox("m")->suspended());
  // A suspension is reported once: the second call returns an empty list although the mod stays
  // suspended.
  EXPECT_EQ(host.take_suspensions().size(), 1U);
  EXPECT_TRUE(host.take_suspensions().empty());
  // The player must be able to get rid of a dialog whose mod was suspended meanwhile. Closing
  // therefore returns true, but the handler is skipped, so its message 'ran' does not appear.
  EXPECT_TRUE(host.close_dialog(2, "ok", {}));
  EXPECT_TRUE(host.take_messages().empty());
}

// Each handler opens the next dialog while the previous one is being closed. The dialog from the
// main script has chain number 0 and each one opened from on_close counts one higher, up to 16;
// the next call raises an error, which pcall turns into a message.
TEST(ModsUiDialogs, ChainsFromOnCloseStopAt16) {
  UiKit kit;
  ASSERT_TRUE(kit.add("m",
                      "local function open() return vlk.ui.dialog{title = 't', on_close = function() "
                      "local ok, e = pcall(open) if not ok then vlk.ui.message('err', e) end end} end "
                      "open()")
                  .ok());
  int opened = 0;
  // Bounded at 20 rounds so that a chain without a limit ends in a wrong count instead of an
  // endless loop. Rounds 0 to 16 each take and close one dialog; the close in round 16 is refused
  // a successor, and round 17 finds none and stops.
  for (int round = 0; round < 20; ++round) {
    const std::vector<UiDialog> dialogs = kit.host.take_dialogs();
    if (dialogs.empty()) break;
    opened += static_cast<int>(dialogs.size());
    ASSERT_TRUE(kit.host.close_dialog(dialogs.back().id, "ok", {}));
  }
  EXPECT_EQ(opened, 17);  // chain numbers 0 to 16
  EXPECT_EQ(kit.message_texts(),
            std::vector<std::string>{
                "vlk.ui.dialog: 17 dialogs in a row from on_close; the player can disable this mod in the mod manager"});
  // A dialog opened outside any handler starts a new chain.
  ASSERT_TRUE(kit.add("n", "vlk.on('ui.screen_opened', function() vlk.ui.dialog{title = 'x'} end)").ok());
  // The event handler is not an on_close handler, so its dialog is not counted as part of a chain.
  kit.host.notify(UiEvent::screen_opened, "map", 0);
  EXPECT_EQ(kit.host.take_dialogs().size(), 1U);
}

// One row of the table: a label for failure output, a main script that must fail, and the complete
// error text expected from it.
struct Limit {
  const char* name;
  const char* script;
  const char* message;
};

// Rows about a count go one past the limit, so the calls before the last one must be accepted. An
// explicit nil counts as a value and is refused, and a table with __call does not pass for a
// function. In the last row the 64 calls refused for their argument and caught by pcall still
// count, which makes bank_open the 65th.
const Limit kLimits[] = {
    {"33rd message", "for i = 1, 33 do vlk.ui.message('k') end",
     "vlk.ui.message: 32 messages already wait for the player"},
    {"10 values", "vlk.ui.message('k', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", "vlk.ui.message: at most 9 values, got 10"},
    {"fraction", "vlk.ui.message('k', 2.0, -7, true, 2.5)", "vlk.ui.message must be an integer, got 2.5"},
    {"nil value", "vlk.ui.message('k', nil)", "vlk.ui.message: values must be integers, strings or booleans, got nil"},
    {"17th entry", "for i = 1, 17 do vlk.ui.extras_entry('e', function() end) end",
     "vlk.ui.extras_entry: at most 16 entries per mod"},
    {"callable table", "vlk.ui.extras_entry('e', setmetatable({}, {__call = function() end}))",
     "vlk.ui.extras_entry: the second argument must be a function"},
    {"5th dialog", "for i = 1, 5 do vlk.ui.dialog{title = 't'} end",
     "vlk.ui.dialog: 4 dialogs of this mod are already open"},
    {"no title", "vlk.ui.dialog{text = 't'}", "vlk.ui.dialog: 'title' must be a string"},
    {"number title", "vlk.ui.dialog{title = 5}", "vlk.ui.dialog: 'title' must be a string"},
    {"9 fields",
     "local f = {} for i = 1, 9 do f[i] = {id = 'f' .. i, label = 'l'} end vlk.ui.dialog{title = 't', fields = f}",
     "vlk.ui.dialog: at most 8 fields"},
    {"5 buttons",
     "local b = {} for i = 1, 5 do b[i] = {id = 'b' .. i, label = 'l'} end vlk.ui.dialog{title = 't', buttons = b}",
     "vlk.ui.dialog: at most 4 buttons"},
    {"33-byte id", "vlk.ui.dialog{title = 't', fields = {{id = string.rep('i', 33), label = 'l'}}}",
     "vlk.ui.dialog: 'id' has 33 bytes, at most 32"},
    {"min above max", "vlk.ui.dialog{title = 't', fields = {{id = 'f', label = 'l', min = 5, max = 3}}}",
     "vlk.ui.dialog: field 'f' has min > max"},
    {"field bound", "vlk.ui.dialog{title = 't', fields = {{id = 'f', label = 'l', max = 1000000000}}}",
     "vlk.ui.dialog: max 1000000000 out of range [-999999999, 999999999]"},
    {"on_close number", "vlk.ui.dialog{title = 't', on_close = 5}", "vlk.ui.dialog: on_close must be a function"},
    {"command number", "vlk.commands.loan_take(5)", "vlk.commands.loan_take: the argument must be a table"},
    {"command list", "vlk.commands.loan_take({1, 2})", "vlk.commands.loan_take: field names must be strings"},
    {"command 2^31", "vlk.commands.loan_take{amount = 2147483648}",
     "vlk.commands.loan_take: amount 2147483648 out of range [-2147483648, 2147483647]"},
    {"command field", "vlk.commands.loan_take{months = 1}",
     "vlk.commands.loan_take: command loan_take: unknown field 'months'"},
    {"65th command", "for i = 1, 64 do pcall(vlk.commands.loan_take, 5) end vlk.commands.bank_open()",
     "vlk.commands.bank_open: at most 64 player commands per call"},
};

// Each row gets a fresh kit, so no count carries over from one to the next. The lists must be
// empty even where earlier calls succeeded: the 16 entries accepted before the 17th go away with
// the failed main script. Messages are left out of the check, because they outlive such a failure.
TEST(ModsUiLimits, EachLimitRefusesWithItsText) {
  for (const Limit& row : kLimits) {
    UiKit kit;
    const CallResult result = kit.add("m", row.script);
    EXPECT_EQ(result.outcome, Outcome::error) << row.name;
    EXPECT_EQ(result.message, row.message) << row.name;
    EXPECT_TRUE(kit.host.extras_entries().empty()) << row.name;
    EXPECT_TRUE(kit.host.take_dialogs().empty()) << row.name;
    EXPECT_TRUE(kit.issued.empty()) << row.name;
  }
}

// A float with a whole value is printed as an integer, so 2.0 becomes "2", and a line break inside
// a string value becomes "?".
TEST(ModsUiMessages, ValueTexts) {
  UiKit kit;
  // Adds a text with four placeholders for this test alone, since the default ones take three at
  // most.
  kit.texts["many"] = "%1|%2|%3|%4";
  ASSERT_TRUE(kit.add("m",
                      "vlk.ui.message('many', 2.0, -7, true, 'line\\nbreak') "
                      "vlk.ui.message('err', string.rep('x', 5000)) vlk.ui.message(42)")
                  .ok());
  const std::vector<UiMessage> messages = kit.host.take_messages();
  ASSERT_EQ(messages.size(), 3U);
  EXPECT_EQ(messages[0], (UiMessage{"m", "many", "2|-7|true|line?break"}));
  // The filled text is cut to 4096 bytes, although the value had 5000.
  EXPECT_EQ(messages[1].text, std::string(4096, 'x'));
  // A number is accepted as the key and turned into the string "42"; no text exists for it, so the
  // bracketed key is shown.
  EXPECT_EQ(messages[2], (UiMessage{"m", "42", "[42]"}));
}

// Both loan tables must give equal commands although their fields are written in a different
// order. Reading set_rule just yields nil, which Lua may store in a variable, so the script still
// loads.
TEST(ModsUiCommands, RecordsInAnyFieldOrderAndNoSetRule) {
  const vlk::testing::LogCapture log;
  UiKit kit;
  ASSERT_TRUE(kit.add("m",
                      "vlk.commands.loan_take{term = 2, amount = 100000} "
                      "vlk.commands.loan_take{amount = 100000, term = 2} "
                      "vlk.commands.bank_open() "
                      "set_rule = vlk.commands.set_rule")
                  .ok());
  ASSERT_EQ(kit.issued.size(), 3U);
  const sim::cmd::Command loan = sim::cmd::LoanTake{100000, 2};
  EXPECT_EQ(kit.issued[0].mod, "m");
  EXPECT_EQ(kit.issued[0].command, loan);
  EXPECT_EQ(kit.issued[1].command, loan);
  EXPECT_TRUE(std::holds_alternative<sim::cmd::BankOpen>(kit.issued[2].command));
  const std::vector<std::string> names = kit.host.bound_api("m");
  EXPECT_EQ(std::count(names.begin(), names.end(), "vlk.commands.<name>"), 1);
  // Each call into the mod has its own 64 commands; an empty sink checks and drops them.
  ModsUi quiet(nullptr, Limits{}, default_api());
  EXPECT_TRUE(quiet.add_mod(kit.info("q", "for i = 1, 64 do vlk.commands.bank_open() end"), "ui.lua").ok());
  // The second host has an empty sink of its own, so its 64 commands do not reach the kit's record
  // and the count stays at 3.
  EXPECT_EQ(kit.issued.size(), 3U);
}

// Follows one command along its whole way: the event runs the handler, the handler calls the sink,
// the sink submits to the simulation, and the next tick carries it out. The simulation is declared
// before the host, whose sink holds a reference to it.
TEST(ModsUiCommands, SinkForwardingToSimulationRunsCommandAtNextTick) {
  sim::RuleOptions rules;
  rules.tweak.bank_always_open = true;  // the default state's clock lies outside office hours
  sim::GameState state;
  state.aktiva.fill(10'000'000);  // room under the loan limit
  // The local state stays at its starting values and serves below as the baseline for the cash
  // comparison.
  sim::Simulation sim(state, sim::null_world(), sim::Rng(7, sim::TermSource::game_clock), rules);
  UiKit kit;
  ModsUi host([&](std::string_view, const sim::cmd::Command& command) { sim.submit(command, false); }, Limits{},
              default_api());
  ASSERT_TRUE(host.add_mod(kit.info("m", "vlk.on('ui.window_opened', function() "
                                          "vlk.commands.loan_take{term = 2, amount = 100000} end)"),
                           "ui.lua")
                  .ok());
  // Ticks 0, 1 and 2 are done after this, so the command must be recorded under tick 3.
  sim.run_ticks(3);
  host.notify(UiEvent::window_opened, "bank", 0);
  // During the event the command is merely queued; nothing is written to the journal before the
  // next tick.
  EXPECT_EQ(sim.pending_commands(), 1U);
  EXPECT_TRUE(sim.journal().empty());
  sim.tick();
  ASSERT_EQ(sim.journal().size(), 1U);
  EXPECT_EQ(sim.journal()[0].tick, 3U);
  EXPECT_EQ(sim.journal()[0].command, (sim::cmd::Command{sim::cmd::LoanTake{100000, 2}}));
  EXPECT_EQ(sim.pending_commands(), 0U);
  // The loan handler took it: the result and the game's books show the loan.
  const std::vector<sim::Simulation::Executed> results = sim.take_results();
  ASSERT_EQ(results.size(), 1U);
  // The reason is also printed as a number, so that a refused loan shows which reason was given.
  EXPECT_EQ(results[0].result.reason, sim::cmd::Reason::none) << static_cast<int>(results[0].result.reason);
  EXPECT_EQ(sim.state().loans, 100000);
  // The amount is paid out less the interest, which the bank takes at once.
  EXPECT_GT(sim.state().cash, state.cash);
  // Strictly below the full amount, because the interest has been held back; together with the
  // line above it the gain lies between 0 and 100000.
  EXPECT_LT(sim.state().cash, state.cash + 100000);
}

TEST(ModsUiCommands, SetRuleIsNotOffered) {
  UiKit kit;
  const CallResult result = kit.add("m", "vlk.commands.set_rule{key = 1, value = 1}");
  EXPECT_EQ(result.outcome, Outcome::error);
  // Searches for a part of the message, because Lua puts the script position in front of its own
  // runtime errors.
  EXPECT_NE(result.message.find("attempt to call a nil value (field 'set_rule')"), std::string::npos) << result.message;
}

// The ids run on across mods: the entry of "keep" is 1, and the failed mod used 2 for its entry
// and 3 for its dialog before it raised its error.
TEST(ModsUiSafety, FailedMainScriptTakesItsEntriesAndDialogsAlong) {
  UiKit kit;
  ASSERT_TRUE(kit.add("keep", "vlk.ui.extras_entry('k', function() vlk.ui.message('v', 'kept') end)").ok());
  const CallResult failed = kit.add("gone",
                                    "vlk.ui.message('v', 'before') "
                                    "vlk.ui.extras_entry('e', function() vlk.ui.message('v', 'never') end) "
                                    "vlk.ui.dialog{title = 't', on_close = function() vlk.ui.message('v', 'never') end} "
                                    "error('late failure')");
  ASSERT_EQ(failed.outcome, Outcome::error);
  EXPECT_EQ(kit.host.mod_count(), 1U);
  ASSERT_EQ(kit.host.extras_entries().size(), 1U);
  EXPECT_EQ(kit.host.extras_entries()[0].mod, "keep");
  EXPECT_TRUE(kit.host.take_dialogs().empty());
  const vlk::testing::LogCapture log;
  // Both ids belonged to the removed mod. They must be refused with a log line, because the
  // handlers behind them went away with it.
  EXPECT_FALSE(kit.host.activate_extras(2));
  EXPECT_FALSE(kit.host.close_dialog(3, "ok", {}));
  EXPECT_EQ(log.count("ModsUi::activate_extras: no entry 2"), 1U);
  EXPECT_EQ(log.count("ModsUi::close_dialog: no open dialog 3"), 1U);
  // Its messages stay queued; the ids it used are not given again.
  EXPECT_EQ(kit.message_texts(), std::vector<std::string>{"before  "});
  // The new dialog gets 4, not 2 or 3, so an id still held by the caller from the failed mod
  // cannot reach something of another mod.
  ASSERT_TRUE(kit.add("next", "vlk.ui.message('v', vlk.ui.dialog{title = 'n'})").ok());
  EXPECT_EQ(kit.message_texts(), std::vector<std::string>{"4  "});
  // The mod loaded before the failure is untouched, and its entry still runs under its old id.
  EXPECT_TRUE(kit.host.activate_extras(1));
  EXPECT_EQ(kit.message_texts(), std::vector<std::string>{"kept  "});
}

}  // namespace
}  // namespace vlk::scripting
