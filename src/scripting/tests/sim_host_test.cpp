// The simulation-side mod host: loading, hook events and filters with their effects, the
// simulation-only API, and the mod records that travel in saves.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/scripting/lua_mod_hooks.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/testing/support.hpp>

#include "sandbox_kit.hpp"
#include "sim_api.hpp"

#include "bursting_mod.hpp"

namespace vlk::scripting {
namespace {

using sim::HookId;
using test_mods::bursting_mod;

// Holds copies of the mod id and the effect list, because the sink is handed only a view and a
// span and the tests look at the commits after the call has returned.
struct Commit {
  std::string mod;
  std::vector<sim::Effect> effects;
};

// Records every committed effect list; refuses them when `refusal` is set.
struct RecordingSink : sim::EffectSink {
  std::vector<Commit> commits;
  std::string refusal;
  bool commit(std::string_view mod, std::span<const sim::Effect> effects, std::string& error) override {
    // The list is recorded before the refusal is looked at, so a refused transaction still adds an
    // entry to commits. A test that counts commits must allow for that.
    commits.push_back(Commit{std::string(mod), std::vector<sim::Effect>(effects.begin(), effects.end())});
    // An empty refusal means success: error is then set to the empty string and the call returns
    // true. Any other text goes back as the error, with false.
    error = refusal;
    return refusal.empty();
  }
};

// A host with what it needs around it: script files, message texts, a game state and a recording
// sink. Members are destroyed in reverse order, so files and texts, which stand before hooks,
// outlive the host that was given callbacks into them.
struct SimKit {
  explicit SimKit(Limits limits = {}) : hooks(limits, default_api()) {}

  // Held by pointer so that each Files object keeps its address when a later mod makes the vector
  // grow.
  std::vector<std::unique_ptr<testkit::Files>> files;
  // The transparent comparator lets find take the string_view key without building a string. The
  // one text shows all four message values, so a test can see what fills the unused ones.
  std::map<std::string, std::string, std::less<>> texts{{"v", "%1 %2 %3 %4"}};
  LuaModHooks hooks;
  sim::GameState state;
  RecordingSink sink;

  // Gives each mod its own file set with a single main.lua. The text callback captures this, so
  // the kit has to stay in place for as long as the host may ask for a text; a key that is not in
  // texts yields nullopt.
  ModInfo info(std::string id, std::string script, std::string version = "1.0.0") {
    files.push_back(std::make_unique<testkit::Files>());
    files.back()->files["main.lua"] = std::move(script);
    ModInfo i;
    i.id = std::move(id);
    i.version = std::move(version);
    i.source = files.back()->source();
    i.text = [this](std::string_view key) -> std::optional<std::string> {
      const auto it = texts.find(key);
      if (it == texts.end()) return std::nullopt;
      return it->second;
    };
    return i;
  }
  // Loads the mod at once and passes the result through, so that a test can check a failed load as
  // well as a good one. Repeated calls build up the load order.
  CallResult add(std::string id, std::string script, std::string version = "1.0.0") {
    return hooks.add_mod(info(std::move(id), std::move(script), std::move(version)), "main.lua");
  }
  // Runs the handlers directly, without the queue and the flush. Effects therefore end in
  // sink.commits and an emitted event is recorded there as an effect, not delivered to its
  // listeners; tests that need the delivery use sim::hooks::queue_event and flush.
  void event(HookId id, std::array<std::int64_t, 4> args = {}, std::string name = {}) {
    hooks.run_event(sim::HookEvent{id, args, std::move(name), 0}, state, sink);
  }
  // Takes the value through the filters subscribed to the hook and returns what comes out. The
  // args are the hook's context values in their fixed order, such as economy index and then
  // surcharge for the bank rate.
  std::int64_t filter(HookId id, std::int64_t value, std::vector<std::int64_t> args = {}) {
    return hooks.run_filter(id, value, args, state);
  }
  // Runs a chunk in the mod's state (with the game state attached) and returns its first result.
  std::string eval(std::string_view mod, std::string_view chunk) {
    // The mod must be loaded, since the pointer is used without a check.
    LuaModHooks::Mod* m = hooks.find(mod);
    // The state is attached for this one chunk only and detached again below. The result is taken
    // as text in between, so nothing read from the mod depends on the pointer afterwards; a Lua
    // nil arrives as the text "nil".
    m->state = &state;
    std::string text = testkit::eval(*m->box, chunk).text;
    m->state = nullptr;
    return text;
  }
  std::string error_of(std::string_view mod, std::string_view chunk) {
    return eval(mod, "local ok, e = pcall(function() " + std::string(chunk) + " end) return ok and 'ok' or e");
  }
};

// ---- loading ----

TEST(SimHostLoading, LogLineOrderAndUnknownIds) {
  // Declared before the kit so that it already captures when the first mod loads and writes its
  // log line.
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m", "vlk.on('game.init', function() end) vlk.on('time.day', function() end)").ok());
  // The script subscribes to game.init first, yet the line names time.day first: the list follows
  // the host's own hook order, not the order of the vlk.on calls.
  EXPECT_EQ(log.count("mod 'm' 1.0.0 loaded (sim, load order 1): hooks time.day game.init"), 1U);
  EXPECT_TRUE(kit.hooks.subscribed(HookId::time_day));
  EXPECT_FALSE(kit.hooks.subscribed(HookId::time_hour));

  const CallResult again = kit.add("m", "");
  EXPECT_EQ(again.message, "mod 'm' is already loaded");
  // A script that fails while loading takes no place in the load order: the next good mod, quiet,
  // is logged as number 2, and the count at the end is 3 for m, quiet and odd.
  EXPECT_FALSE(kit.add("broken", "error('x')").ok());
  ASSERT_TRUE(kit.add("quiet", "").ok());
  EXPECT_EQ(log.count("mod 'quiet' 1.0.0 loaded (sim, load order 2): hooks none"), 1U);
  // Lua reads \1 as the byte with value 1. A name that is no built-in hook is listed as a mod
  // event, and the control byte is written out as \x01 so that it does not reach the log raw.
  ASSERT_TRUE(kit.add("odd", "vlk.on('other.\\1bell', function() end)").ok());
  EXPECT_EQ(log.count("hooks mod.event other.\\x01bell"), 1U);
  EXPECT_EQ(kit.hooks.mod_count(), 3U);

  // Queries about a mod that is not loaded answer with zero, an empty list, an empty text or null,
  // so callers may ask without checking first. The sandbox pointer is the one answer they have to
  // test.
  EXPECT_EQ(kit.hooks.deprecation_warnings("nobody"), 0U);
  EXPECT_TRUE(kit.hooks.bound_api("nobody").empty());
  EXPECT_EQ(kit.hooks.storage("nobody"), "");
  EXPECT_EQ(kit.hooks.sandbox("nobody"), nullptr);

  const std::vector<std::string> names = kit.hooks.bound_api("m");
  // Counting to exactly 1 catches a name that is bound twice as well as one that is missing.
  for (const char* name : {"vlk.filter", "vlk.storage", "vlk.random", "vlk.economy.book", "vlk.economy.status",
                           "vlk.bank.set_closed", "vlk.events.emit", "vlk.messages.show", "vlk.news.fire",
                           "vlk.city.add_growth_budget"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  // The simulation host must not offer the interface function; messages from this side go through
  // vlk.messages.show.
  EXPECT_EQ(std::count(names.begin(), names.end(), "vlk.ui.message"), 0);

  LuaModHooks plain(Limits{}, default_api());
  testkit::Files files;
  files.files["main.lua"] = "";
  ASSERT_TRUE(plain.add_mod("bare", files.source(), "main.lua").ok());
  // The overload that takes only an id and a source has no version to pass on, so the mod gets the
  // default one.
  EXPECT_EQ(plain.find("bare")->info.version, "0.0.0");
}

TEST(SimHostLoading, MessagesAndSuspensionsAreHandedOverOnce) {
  SimKit kit;
  ASSERT_TRUE(kit.add("m", "").ok());
  // The outbox is filled by hand here, so no handler is needed. For m the key v has the text "%1
  // %2 %3 %4", and the values -5, 0, 0, 0 turn it into "-5 0 0 0".
  kit.hooks.message_outbox().push_back(sim::ModMessage{"m", "v", {-5, 0, 0, 0}});
  kit.hooks.message_outbox().push_back(sim::ModMessage{"gone", "k", {1, 2, 3, 4}});
  const std::vector<UiMessage> messages = kit.hooks.take_ui_messages();
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[0], (UiMessage{"m", "v", "-5 0 0 0"}));
  // No mod named gone is loaded, so there is no text to look up. The message still comes through,
  // with its key in brackets, and its values are left out.
  EXPECT_EQ(messages[1], (UiMessage{"gone", "k", "[k]"}));
  // Taking the messages empties the outbox, so a second call shows nothing twice.
  EXPECT_TRUE(kit.hooks.take_ui_messages().empty());
  EXPECT_TRUE(kit.hooks.take_suspensions().empty());
}

// ---- dispatch ----

TEST(SimHostDispatch, EventTablesAndModEvents) {
  // The handler collects the keys of its event table and sorts them, because pairs gives them in
  // no fixed order. That way an extra or missing field changes the text.
  SimKit kit;
  ASSERT_TRUE(kit.add("a",
                      "vlk.on('time.month', function(ev) local k = {} for key in pairs(ev) do k[#k + 1] = key end "
                      "table.sort(k) seen = table.concat(k, ',') .. ' ' .. ev.year .. ' ' .. ev.month .. ' ' .. ev.hook "
                      "end) "
                      "vlk.on('m.x', function(ev) got = ev.hook .. ' ' .. table.concat(ev.data, ',') end)")
                  .ok());
  ASSERT_TRUE(kit.add("b", "vlk.on('m.y', function(ev) got = ev.hook end)").ok());
  // The event carries four numbers but time.month names only two, year 7 and month 3. The two 99s
  // must not turn up in the table.
  kit.event(HookId::time_month, {7, 3, 99, 99});
  EXPECT_EQ(kit.eval("a", "return seen"), "hook,month,year 7 3 time.month");
  // All mod events share one HookId, so the name decides who hears them: a listens to m.x and gets
  // it, b listens to m.y and its variable stays nil. The data list has all four slots, zeros
  // included.
  kit.event(HookId::mod_event, {7, 0, 0, 0}, "m.x");
  EXPECT_EQ(kit.eval("a", "return got"), "m.x 7,0,0,0");
  EXPECT_EQ(kit.eval("b", "return got"), "nil");
  // A handler call without effects does not reach the sink at all, not even with an empty list.
  EXPECT_TRUE(kit.sink.commits.empty());
}

TEST(SimHostDispatch, EmittedEventsReachTheirListenersInTheSameFlush) {
  SimKit kit;
  ASSERT_TRUE(kit.add("m", "vlk.on('time.day', function() vlk.events.emit('m.x', 7) end)").ok());
  ASSERT_TRUE(kit.add("listener", "vlk.on('m.x', function(ev) got = ev.hook .. ' ' .. table.concat(ev.data, ',') end)").ok());
  ASSERT_TRUE(kit.add("other", "vlk.on('m.y', function(ev) got = ev.hook end)").ok());
  // Queueing runs no handler; the flush below does. It then goes on with the events that the
  // handlers emit.
  sim::hooks::queue_event(kit.hooks, HookId::time_day, {1, 4, 1, 1});
  const sim::RuleOptions rules;
  // Two events are delivered, the queued time.day and the m.x it emitted. The result counts
  // events, and the mod that listens to m.y gets no call.
  EXPECT_EQ(sim::hooks::flush(kit.hooks, kit.state, rules, sim::EffectTargets{}), 2U);
  EXPECT_EQ(kit.eval("listener", "return got"), "m.x 7,0,0,0");
  EXPECT_EQ(kit.eval("other", "return got"), "nil");
}

// A chain of events that a handler emits is one piece of work of the mod: the calls along it
// share one budget, which starts afresh with every flush; a listener of another mod has its own.
// Each call of m here costs about a fifth of the budget: a chain of three calls fits (in every
// flush), one of nine (the whole emit depth) does not.
TEST(SimHostDispatch, EmittedChainsShareTheBudgetOfTheirFirstCall) {
  Limits limits;
  // Set low enough for a loop of 9000 rounds to use a good part of it, so that the length of the
  // chain decides whether m is suspended.
  limits.instruction_budget = 100000;
  SimKit kit(limits);
  const std::string work = "local function work() local x = 0 for i = 1, 9000 do x = x + i end end\n";
  ASSERT_TRUE(kit.add("m", work + "vlk.on('time.hour', function() work() vlk.events.emit('m.step', 1) end)\n"
                                  "vlk.on('m.step', function(ev) work() steps = (steps or 0) + 1\n"
                                  "  if ev.data[1] < limit then vlk.events.emit('m.step', ev.data[1] + 1) end end)\n")
                  .ok());
  // A fifth of m's work per call: along m's chain the listener stays within its own budget.
  ASSERT_TRUE(kit.add("n",
                      "vlk.on('m.step', function() local x = 0 for i = 1, 2000 do x = x + i end\n"
                      "  heard = (heard or 0) + 1 end)\n")
                  .ok());
  const sim::RuleOptions rules;
  const auto flush = [&] {
    sim::hooks::queue_event(kit.hooks, HookId::time_hour, {1, 4, 1, 0});
    return sim::hooks::flush(kit.hooks, kit.state, rules, sim::EffectTargets{});
  };

  // The limit must be set before the first flush, as m.step compares its data with it. With 2 the
  // chain is time.hour, step 1 and step 2: step 2 is no longer below the limit and emits nothing,
  // which makes three events.
  kit.eval("m", "limit = 2");
  EXPECT_EQ(flush(), 3U);
  EXPECT_EQ(flush(), 3U);
  // Two flushes with two steps each. Six calls of about a fifth each would not fit into one
  // budget, so this also shows that the second flush began with a fresh one.
  EXPECT_EQ(kit.eval("m", "return steps"), "4");
  EXPECT_EQ(kit.eval("n", "return heard"), "4");
  EXPECT_TRUE(kit.hooks.take_suspensions().empty());

  // Outside a flush every call has the whole budget.
  for (int i = 0; i < 9; ++i) kit.event(HookId::mod_event, {8, 0, 0, 0}, "m.step");
  // The data value 8 is not below the limit 2, so these nine calls emit nothing. Together they
  // cost more than one budget, and m stays active only because each is counted for itself.
  EXPECT_TRUE(kit.hooks.take_suspensions().empty());

  kit.eval("m", "limit = 8");
  // The listener also heard the nine direct events and stands at 13 by now, so its count is reset
  // before the long chain.
  kit.eval("n", "heard = 0");
  flush();
  const std::vector<ModSuspension> suspended = kit.hooks.take_suspensions();
  // Only m is suspended. The listener n was called along the same chain, but its calls count
  // against its own budget.
  ASSERT_EQ(suspended.size(), 1U);
  EXPECT_EQ(suspended[0].mod, "m");
  EXPECT_EQ(suspended[0].cause, SuspendCause::budget);
  EXPECT_EQ(suspended[0].hook, "m.step");
  EXPECT_TRUE(suspended[0].message.starts_with("instruction budget of 100000 exceeded by a chain of events ("))
      << suspended[0].message;
  // The listener hears the steps m emitted before its suspension, not the whole chain's eight.
  const int heard = std::stoi(kit.eval("n", "return heard"));
  // The bounds are loose because the exact step at which the budget runs out depends on what the
  // interpreter charges for the loop. At least two steps must have been delivered, and the eighth
  // must not.
  EXPECT_GE(heard, 2);
  EXPECT_LT(heard, 8);
}


// What the mod's calls were charged and how many there were, over the sandbox's life.
std::pair<std::uint64_t, std::uint64_t> charged_calls(const LuaModHooks& hooks, std::string_view mod) {
  std::uint64_t charged = 0;
  std::uint64_t calls = 0;
  for (const HookCost& cost : hooks.sandbox(mod)->hook_costs()) {
    charged += cost.instructions;
    calls += cost.calls;
  }
  return {charged, calls};
}

// Queues one time.hour event, flushes it together with everything the handlers emit on the way,
// and returns how many events were delivered.
std::size_t hour_round(SimKit& kit) {
  const sim::RuleOptions rules;
  sim::hooks::queue_event(kit.hooks, HookId::time_hour, {1, 4, 1, 0});
  return sim::hooks::flush(kit.hooks, kit.state, rules, sim::EffectTargets{});
}

// Every handler call of an event is charged 400 and every effect it hands over 50, besides its
// instructions, to the budget that the round's chain shares: a round at every limit stays within
// the budget of the mods' chains, which bound what the round costs.
TEST(SimHostDispatch, RoundOfChainedEmitsIsChargedWithinItsChainsBudget) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m", bursting_mod("m")).ok());
  for (int round = 0; round < 3; ++round) {
    const auto [charged_before, calls_before] = charged_calls(kit.hooks, "m");
    // The mod keeps emitting until the flush reaches its limit on events. The rest is dropped and
    // logged once, which gives the three log lines for three rounds.
    EXPECT_EQ(hour_round(kit), sim::hooks::kMaxFlushEvents);
    const auto [charged_after, calls_after] = charged_calls(kit.hooks, "m");
    const std::uint64_t calls = calls_after - calls_before;
    const std::uint64_t charged = charged_after - charged_before;
    EXPECT_EQ(calls, sim::hooks::kMaxFlushEvents);
    // The least a round can cost with 16 effects per call: 400 + 16 * 50 = 1200 for each call, so
    // 4096 calls come to 4,915,200 before a single instruction is counted.
    EXPECT_GE(charged, calls * 400 + calls * 16 * 50);
    // A full round has to fit into the default budget. Raising a charge or the event limit without
    // the budget would suspend a mod that merely reaches the limits.
    EXPECT_LE(charged, Limits{}.instruction_budget);
  }
  EXPECT_TRUE(kit.hooks.take_suspensions().empty());
  EXPECT_EQ(log.count("and later emits dropped: 4096 events in one flush"), 3U);
}

// A chain's budget ends it when the round's deliveries cost more than the budget: the calls that
// ran the handlers' few instructions alone (some 100 each) would fit 20,000 times into it, the
// charges for the deliveries and the effects end each mod's chain within a few thousand calls.
TEST(SimHostDispatch, DeliveriesOfAChainRunOutOfItsBudget) {
  Limits limits;
  limits.instruction_budget = 2000000;
  SimKit kit(limits);
  // Each mod's script is built with the ids of the other three, so the chains of the four mods run
  // in the same flush.
  const std::vector<std::string> ids{"a", "b", "c", "d"};
  for (const std::string& id : ids) {
    std::vector<std::string> others;
    for (const std::string& other : ids) {
      if (other != id) others.push_back(other);
    }
    ASSERT_TRUE(kit.add(id, bursting_mod(id, others)).ok());
  }
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> before;
  // The costs so far are noted for each mod, so that the checks below see only what this round
  // added.
  for (const std::string& id : ids) before[id] = charged_calls(kit.hooks, id);
  hour_round(kit);
  const std::vector<ModSuspension> suspended = kit.hooks.take_suspensions();
  // Every one of the four has used up its own budget; a suspended mod does not end the round for
  // the others.
  ASSERT_EQ(suspended.size(), ids.size());
  for (const ModSuspension& s : suspended) {
    EXPECT_EQ(s.cause, SuspendCause::budget) << s.mod;
    EXPECT_TRUE(s.message.starts_with("instruction budget of 2000000 exceeded by a chain of events (")) << s.message;
    const auto [charged_after, calls_after] = charged_calls(kit.hooks, s.mod);
    const std::uint64_t charged = charged_after - before[s.mod].first;
    const std::uint64_t calls = calls_after - before[s.mod].second;
    // The chain's calls with the one that crossed the budget: no more than one call's worth over it.
    EXPECT_LE(charged, limits.instruction_budget + 400 + 256 * 50 + 1000) << s.mod;
    // One call costs at least 400 + 16 * 50 = 1200, and 2,000,000 / 1200 is 1666 in whole numbers.
    // The 2 on top leaves room for the call that crosses the budget.
    EXPECT_LT(calls, 2000000 / (400 + 16 * 50) + 2) << s.mod;
  }
}

TEST(SimHostDispatch, EffectsCommittedFailedOrRefused) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m",
                      "vlk.on('time.day', function() vlk.events.emit('m.x', 7) vlk.economy.book('buses', 'expense', 5) "
                      "if fail then error('late') end end)")
                  .ok());
  kit.event(HookId::time_day);
  ASSERT_EQ(kit.sink.commits.size(), 1U);
  const Commit& c = kit.sink.commits[0];
  EXPECT_EQ(c.mod, "m");
  // Both effects of the one handler call arrive in one list, in the order in which the script made
  // them.
  ASSERT_EQ(c.effects.size(), 2U);
  EXPECT_EQ(c.effects[0].kind, sim::EffectKind::emit);
  EXPECT_EQ(c.effects[0].name, "m.x");
  EXPECT_EQ(c.effects[0].args, (std::array<std::int64_t, 4>{7, 0, 0, 0}));
  EXPECT_EQ(c.effects[1].kind, sim::EffectKind::book);
  // The names become numbers: buses is 1 and expense is 1, followed by the amount 5 and an unused
  // slot.
  EXPECT_EQ(c.effects[1].args, (std::array<std::int64_t, 4>{1, 1, 5, 0}));

  kit.eval("m", "fail = true");
  kit.event(HookId::time_day);
  // The error comes after both effects were made, yet the sink is not called: effects are handed
  // over only when the handler has ended well, so none of them takes hold alone.
  EXPECT_EQ(kit.sink.commits.size(), 1U);
  EXPECT_EQ(log.count("mod 'm' handler 'time.day' failed: its 2 effects are discarded"), 1U);

  kit.eval("m", "fail = false");
  kit.sink.refusal = "growth_budget: site 3 has no station";
  kit.event(HookId::time_day, {1, 4, 2, 1});
  // Here the handler itself succeeds and the sink says no. That is counted as a refused
  // transaction, not logged as a failed handler.
  EXPECT_EQ(kit.hooks.refused_transactions(), 1U);
  // The time in this line comes from the game state, which still stands at the first of the month,
  // while the arguments logged below it carry the event's own day 2.
  EXPECT_EQ(log.count("mod 'm' handler 'time.day' at 001-04-01 00:00 tick 0: effects refused, none applied: "
                      "growth_budget: site 3 has no station"),
            1U);
  EXPECT_EQ(log.count("  arguments: year=1 month=4 day=2 weekday=1"), 1U);
}

TEST(SimHostDispatch, FiltersChainAndRefuseBadResults) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("a", "vlk.filter('economy.bank.rate', function(v, ctx) return v + ctx.surcharge end)").ok());
  ASSERT_TRUE(kit.add("b",
                      "vlk.filter('economy.bank.rate', function(v) if mode == 'nil' then return nil end "
                      "if mode == 'float' then return 3.0 end return v * 2 end)")
                  .ok());
  // The filters run in load order, each on the result of the one before: a adds the surcharge, 5 +
  // 1 = 6, and b doubles it to 12. In the other order the result would be 11.
  EXPECT_EQ(kit.filter(HookId::economy_bank_rate, 5, {100, 1}), 12);
  kit.eval("b", "mode = 'nil'");
  // A refused result leaves the value as it was before that filter. The work of a is kept, so 6
  // comes out and not the original 5, and the log names 6 as the value b was given.
  EXPECT_EQ(kit.filter(HookId::economy_bank_rate, 5, {100, 1}), 6);
  EXPECT_EQ(log.count("filter 'economy.bank.rate' must return an integer, got nil"), 1U);
  EXPECT_EQ(log.count("  arguments: value=6 economy_index=100 surcharge=1"), 1U);
  kit.eval("b", "mode = 'float'");
  // 3.0 is a whole number but a Lua float, and only the integer subtype is taken as a result.
  EXPECT_EQ(kit.filter(HookId::economy_bank_rate, 5, {100, 1}), 6);
  EXPECT_EQ(log.count("filter 'economy.bank.rate' must return an integer, got number"), 1U);
  // Unsubscribed hooks and a host without filters give the value back.
  EXPECT_EQ(kit.filter(HookId::economy_bank_limit, 77), 77);
}

TEST(SimHostDispatch, BooleanBankFilter) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m",
                      "vlk.filter('economy.bank.open', function(v) seen = v if answer == 2 then return 2 end "
                      "return answer end)")
                  .ok());
  kit.eval("m", "answer = false");
  // The hook's value crosses into Lua as a boolean and back as a number: 1 is seen as true, and
  // the answer false becomes 0.
  EXPECT_EQ(kit.filter(HookId::economy_bank_open, 1), 0);
  EXPECT_EQ(kit.eval("m", "return seen"), "true");
  kit.eval("m", "answer = 1");
  // The integers 0 and 1 are accepted as answers as well as booleans.
  EXPECT_EQ(kit.filter(HookId::economy_bank_open, 0), 1);
  EXPECT_EQ(kit.eval("m", "return seen"), "false");
  kit.eval("m", "answer = 2");
  // An answer outside the range is refused and the value that went in, 1, is given back.
  EXPECT_EQ(kit.filter(HookId::economy_bank_open, 1), 1);
  EXPECT_EQ(log.count("filter 'economy.bank.open' returned 2 outside [0, 1]"), 1U);
}

TEST(SimHostDispatch, VerifiedFiltersMayNotTouchStorage) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m", "vlk.filter('economy.bank.rate', function(v) vlk.storage.n = (vlk.storage.n or 0) + 1 "
                           "return v + 1 end)")
                  .ok());
  kit.hooks.game_init(kit.state, 1);
  // Without verification the write goes through: the filter returns 5 + 1 and the counter in
  // storage stands at 1.
  EXPECT_EQ(kit.filter(HookId::economy_bank_rate, 5), 6);
  EXPECT_EQ(kit.hooks.storage("m"), R"({"s:n":1})");
  kit.hooks.set_verify_filters(true);
  // With verification on, the same filter loses both its result and its write: the value stays 5
  // and the counter stays at 1 instead of going to 2.
  EXPECT_EQ(kit.filter(HookId::economy_bank_rate, 5), 5);
  EXPECT_EQ(kit.hooks.storage("m"), R"({"s:n":1})");
  EXPECT_EQ(log.count("filter 'economy.bank.rate' changed vlk.storage (filters are pure)"), 1U);
}

// ---- simulation-only API ----

TEST(SimHostApi, WhereEffectsAndDrawsAreAllowed) {
  SimKit kit;
  ASSERT_TRUE(kit.add("m",
                      "local ok, e = pcall(vlk.news.fire, 3) main_error = e "
                      "vlk.filter('economy.bank.rate', function(v) "
                      "local ok1, e1 = pcall(vlk.bank.set_closed, true) local ok2, e2 = pcall(vlk.random, 6) "
                      "filter_errors = e1 .. ' / ' .. e2 return v end) "
                      "vlk.on('game.load', function() local ok, e = pcall(vlk.random, 6) load_error = e end) "
                      "vlk.on('time.day', function() "
                      "for i = 1, 256 do vlk.news.fire(1) end "
                      "local ok, e = pcall(vlk.news.fire, 1) overflow = e end)")
                  .ok());
  // The main script called vlk.news.fire while it was loading, outside any handler, and kept the
  // error in a global.
  EXPECT_EQ(kit.eval("m", "return main_error"), "vlk.news.fire: effects are only allowed in event handlers");
  kit.filter(HookId::economy_bank_rate, 5);
  EXPECT_EQ(kit.eval("m", "return filter_errors"),
            "vlk.bank.set_closed: effects are not allowed in filters (filters are pure) / "
            "vlk.random: random draws are not allowed in filters (filters are pure)");
  // The record has the mod's id and version, so the mod counts as part of this save and its
  // game.load handler runs. Without a record it would be treated as new and get game.init.
  kit.hooks.game_load(kit.state, std::vector<ModRecord>{ModRecord{"m", "1.0.0", "{}", 1, "", "", 0}}, 1);
  EXPECT_EQ(kit.eval("m", "return load_error"), "vlk.random: only in event handlers and game.init");
  kit.event(HookId::time_day);
  EXPECT_EQ(kit.eval("m", "return overflow"), "vlk.news.fire: more than 256 effects in one handler call");
  ASSERT_EQ(kit.sink.commits.size(), 1U);
  // The 257th effect raises an error, but the script catches it with pcall. The handler therefore
  // ends well and its first 256 effects are committed.
  EXPECT_EQ(kit.sink.commits[0].effects.size(), 256U);
}

TEST(SimHostApi, ArgumentChecks) {
  SimKit kit;
  // The handler calls the global run, which each row replaces, so one loaded mod serves for all
  // the calls and each runs where effects and draws are allowed.
  ASSERT_TRUE(kit.add("m", "vlk.on('time.day', function() run() end)").ok());
  struct Row {
    const char* call;
    std::string error;
  };
  // Some rows fix details that are easy to lose. 2^31 is a float in Lua but a whole one, so it
  // fails on its range, while 2.5 fails on its type. The row with 'ships' and -1 has two wrong
  // arguments and must report the category, the earlier one.
  const Row rows[] = {
      {"vlk.random(0)", "vlk.random: n 0 out of range [1, 9223372036854775807]"},
      {"vlk.random(5, 3)", "vlk.random: lo 5 is greater than hi 3"},
      {"vlk.random(2.5)", "vlk.random: n must be an integer, got 2.5"},
      {"vlk.economy.book('trains', 'income', 1000000000)",
       "vlk.economy.book: amount 1000000000 out of range [0, 999999999]"},
      {"vlk.economy.book('ships', 'income', -1)",
       "vlk.economy.book: category 'ships' is not trains, buses or subsidiaries"},
      {"vlk.economy.book('trains', 'gift', 1)", "vlk.economy.book: kind 'gift' is not income or expense"},
      {"vlk.economy.set_index(2^31)", "vlk.economy.set_index 2147483648 out of range [-2147483648, 2147483647]"},
      {"vlk.bank.set_closed(1)", "vlk.bank.set_closed: argument must be a boolean"},
      {"vlk.news.fire(150)", "vlk.news.fire: news id 150 out of range [1, 149]"},
      {"vlk.city.add_growth_budget(100, 1)", "vlk.city.add_growth_budget: site 100 out of range [0, 99]"},
      {"vlk.city.add_growth_budget(1, -30001)",
       "vlk.city.add_growth_budget: amount -30001 out of range [-30000, 30000]"},
      {"vlk.events.emit('m.')", "vlk.events.emit: event name 'm.' must be 'm.<name>' (at most 128 characters)"},
      {"vlk.events.emit('other.x')",
       "vlk.events.emit: event name 'other.x' must be 'm.<name>' (at most 128 characters)"},
      {"vlk.events.emit('m.x', 1, 2, 3, 4, 5)", "vlk.events.emit: at most 4 data values, got 5"},
      {"vlk.events.emit('m.x', 2^62)",
       "vlk.events.emit: data 4611686018427387904 out of range [-4611686018427387903, 4611686018427387903]"},
      {"vlk.messages.show(string.rep('k', 65))",
       "vlk.messages.show: text key '" + std::string(65, 'k') + "' must have 1..64 characters"},
      {"vlk.messages.show('k', 1, 2, 3, 4, 5)", "vlk.messages.show: at most 4 values, got 5"},
  };
  for (const Row& row : rows) {
    kit.eval("m", std::string("run = function() local ok, e = pcall(function() ") + row.call +
                      " end) result = ok and 'ok' or e end");
    kit.event(HookId::time_day);
    EXPECT_EQ(kit.eval("m", "return result"), row.error) << row.call;
  }
  // A call that fails its checks leaves no effect behind, even though the handler catches the
  // error and ends normally.
  EXPECT_TRUE(kit.sink.commits.empty());

  // The accepted edge cases: a range of one value can only give 1, a nil second argument counts as
  // absent so that 5 is the upper bound, and a message without values gets four zeros.
  kit.eval("m", "run = function() vlk.messages.show('k') a = vlk.random(1) b = vlk.random(5, nil) end");
  kit.event(HookId::time_day);
  ASSERT_EQ(kit.sink.commits.size(), 1U);
  EXPECT_EQ(kit.sink.commits[0].effects[0].kind, sim::EffectKind::message);
  EXPECT_EQ(kit.sink.commits[0].effects[0].name, "k");
  EXPECT_EQ(kit.sink.commits[0].effects[0].args, (std::array<std::int64_t, 4>{}));
  EXPECT_EQ(kit.eval("m", "return a .. ' ' .. tostring(b >= 1 and b <= 5)"), "1 true");
}

// ---- save records ----

TEST(SimHostRecords, GameInitDrawsMatchAPythonReference) {
  if (!vlk::testing::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  SimKit kit;
  ASSERT_TRUE(kit.add("subsidy", "vlk.on('game.init', function() local d = {} for i = 1, 4 do "
                                 "d[i] = vlk.random(1000000) end vlk.storage.draws = table.concat(d, ' ') end)")
                  .ok());
  kit.hooks.game_init(kit.state, 987654321);
  // The same generator written out independently. It hashes the mod id into the seed, which gives
  // each id its own sequence, then steps and mixes the state for each draw. Values at or above the
  // largest multiple of the range are drawn again, as a plain remainder would favour small
  // numbers; 1 is added so that draws start at 1.
  const char* reference = R"(
M = (1 << 64) - 1
def mix(z):
    z ^= z >> 30; z = (z * 0xBF58476D1CE4E5B9) & M
    z ^= z >> 27; z = (z * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)
h = 0xCBF29CE484222325
for b in b'subsidy': h = ((h ^ b) * 0x100000001B3) & M
state = mix(((987654321 ^ h) + 0x9E3779B97F4A7C15) & M)
out = []
for _ in range(4):
    while True:
        state = (state + 0x9E3779B97F4A7C15) & M
        r = mix(state)
        if r < M - (M % 1000000): break
    out.append(str(1 + r % 1000000))
print('{"s:draws":"' + ' '.join(out) + '"}', end='')
)";
  const auto theirs = vlk::testing::run("python3 -c " + vlk::testing::shell_quote(reference));
  ASSERT_EQ(theirs.exit_code, 0);
  // The whole storage text is compared, so the form in which a string key is written, with s:
  // before it, is fixed here too.
  EXPECT_EQ(kit.hooks.storage("subsidy"), theirs.out);
}

const char* const kCounter =
    "vlk.on('game.init', function() vlk.storage.n = vlk.random(100) end) "
    "vlk.on('time.day', function() vlk.storage.n = vlk.storage.n + 1 end)";

TEST(SimHostRecords, SaveLoadSaveGivesEqualRecords) {
  const vlk::testing::LogCapture log;
  SimKit first;
  ASSERT_TRUE(first.add("m", kCounter).ok());
  first.hooks.game_init(first.state, 5);
  first.event(HookId::time_day);
  const std::vector<ModRecord> saved = first.hooks.game_save(first.state);
  ASSERT_EQ(saved.size(), 1U);

  SimKit second;
  ASSERT_TRUE(second.add("m", kCounter).ok());
  ASSERT_TRUE(second.add("fresh", "vlk.on('game.init', function() vlk.storage.new = true end)").ok());
  // The list holds two records for m, and the later one must win: the first would leave n at -1.
  // The record named absent has no loaded mod.
  std::vector<ModRecord> records{ModRecord{"m", "1.0.0", R"({"s:n":-1})", 3, "", "", 0}, saved[0],
                                 ModRecord{"absent", "1.0.0", "{}", 0, "", "", 0}};
  second.hooks.game_load(second.state, records, 5);
  EXPECT_EQ(log.count("mod 'fresh' is new to this save: game.init"), 1U);
  const std::vector<ModRecord> again = second.hooks.game_save(second.state);
  // Records are written for the loaded mods only, m and fresh, so the one for absent is gone from
  // the next save.
  ASSERT_EQ(again.size(), 2U);
  EXPECT_EQ(again[0], saved[0]);
  EXPECT_EQ(again[1].storage, R"({"s:new":true})");
  // The generator goes on where the save left it.
  first.event(HookId::time_day);
  second.event(HookId::time_day);
  EXPECT_EQ(first.hooks.storage("m"), second.hooks.storage("m"));
}

TEST(SimHostRecords, MigrationOfAnotherVersion) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m",
                      "vlk.on('game.migrate', function(ctx, from, old) seen = ctx.version .. ' ' .. from "
                      "if from == '0.9.0' then return nil end return {count = old.n * 10} end)",
                      "2.0.0")
                  .ok());
  ASSERT_TRUE(kit.add("plain", "", "2.0.0").ok());
  const std::vector<ModRecord> records{ModRecord{"m", "1.0.0", R"({"s:n":4})", 0, "", "", 0},
                                       ModRecord{"plain", "1.0.0", R"({"s:n":4})", 0, "", "", 0}};
  kit.hooks.game_load(kit.state, records, 1);
  // The handler sees the running version in its context, 2.0.0, and the stored one as an argument,
  // 1.0.0.
  EXPECT_EQ(kit.eval("m", "return seen"), "2.0.0 1.0.0");
  // The returned table replaces the storage as a whole: 4 * 10 = 40 under count, and the old key n
  // is gone.
  EXPECT_EQ(kit.hooks.storage("m"), R"({"s:count":40})");
  EXPECT_EQ(log.count("mod 'm': storage migrated from version 1.0.0 to 2.0.0"), 1U);
  // A mod without a migration handler gets its storage unchanged, even though the version differs.
  EXPECT_EQ(kit.hooks.storage("plain"), R"({"s:n":4})");

  SimKit nil_result;
  ASSERT_TRUE(nil_result.add("m", "vlk.on('game.migrate', function() return nil end)", "2.0.0").ok());
  nil_result.hooks.game_load(nil_result.state, std::vector<ModRecord>{{"m", "0.9.0", R"({"s:n":4})", 0, "", "", 0}}, 1);
  // Returning nil does not clear the storage. It counts as a failed migration, and the stored data
  // stays.
  EXPECT_EQ(nil_result.hooks.storage("m"), R"({"s:n":4})");
  EXPECT_EQ(log.count("mod 'm': loading its storage (version 0.9.0 -> 2.0.0) failed: game.migrate must return the "
                      "storage table, got nil; stored data kept as is"),
            1U);
}

TEST(SimHostRecords, SuspendedRecordsStaySuspended) {
  SimKit kit;
  ASSERT_TRUE(kit.add("m", "vlk.on('game.load', function() loaded = true end)").ok());
  const ModRecord record{"m", "1.0.0", R"({"s:n":4})", 77, "3 script errors; last in 'time.day': boom",
                         "002-05-06 07:00", 3};
  kit.hooks.game_load(kit.state, std::vector<ModRecord>{record}, 1);
  EXPECT_TRUE(kit.hooks.sandbox("m")->suspended());
  // The suspension was already reported in an earlier session, so loading it must not report it
  // again.
  EXPECT_TRUE(kit.hooks.take_suspensions().empty());
  const std::vector<ModRecord> saved = kit.hooks.game_save(kit.state);
  ASSERT_EQ(saved.size(), 1U);
  // The record passes through unchanged, with its generator state, reason, date and error count.
  // Neither loading nor saving may stamp a new date on an old suspension.
  EXPECT_EQ(saved[0], record);
}

TEST(SimHostRecords, MigrationPastTheBudgetSuspendsAndKeepsTheStoredText) {
  Limits limits;
  limits.instruction_budget = 100000;
  SimKit kit(limits);
  ASSERT_TRUE(kit.add("m", "vlk.on('game.migrate', function() while true do end end)", "2.0.0").ok());
  // A year other than the default shows that the date of the suspension is taken from the game
  // state.
  kit.state.year = 3;
  kit.hooks.game_load(kit.state, std::vector<ModRecord>{{"m", "1.0.0", R"({"s:n":4})", 9, "", "", 0}}, 1);
  ASSERT_TRUE(kit.hooks.sandbox("m")->suspended());
  EXPECT_EQ(kit.hooks.take_suspensions().size(), 1U);
  const std::vector<ModRecord> saved = kit.hooks.game_save(kit.state);
  ASSERT_EQ(saved.size(), 1U);
  // The migration did not finish, so the save keeps the old text and the generator state 9 as they
  // were loaded, and a later session can start from the same data.
  EXPECT_EQ(saved[0].storage, R"({"s:n":4})");
  EXPECT_EQ(saved[0].rng, 9U);
  EXPECT_EQ(saved[0].suspended, "instruction budget exceeded in 'game.migrate'");
  EXPECT_EQ(saved[0].suspended_at, "003-04-01 00:00");
}

TEST(SimHostRecords, UntrustedRecordsAreEscapedAndUnreadableStorageIsKeptAsStored) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m", "", "2.0.0").ok());
  // Version, reason and date come from the save file and here contain control bytes. They must be
  // written out as text like \x0a, or a line break in the reason could pass for a log line of its
  // own.
  const ModRecord record{"m", "1.0\x1b[31m", "[not storage]", 0, "reason\nforged line", "date\x07", 0};
  kit.hooks.game_load(kit.state, std::vector<ModRecord>{record}, 1);
  EXPECT_EQ(log.count("version 1.0\\x1b[31m -> 2.0.0"), 1U);
  EXPECT_EQ(kit.hooks.sandbox("m")->suspend_reason(), "reason\\x0aforged line");
  const std::vector<ModRecord> saved = kit.hooks.game_save(kit.state);
  ASSERT_EQ(saved.size(), 1U);
  // The suspended mod's stored text goes back exactly as it came, though no reader took it.
  EXPECT_EQ(saved[0].storage, "[not storage]");
  EXPECT_EQ(saved[0].suspended_at, "date\\x07");
  // A second save checks that the first one did not use up the kept text.
  const std::vector<ModRecord> again = kit.hooks.game_save(kit.state);
  ASSERT_EQ(again.size(), 1U);
  EXPECT_EQ(again[0].storage, "[not storage]");

  // A mod that the failed loading itself suspends (its third script error) keeps the text too.
  SimKit failing;
  ASSERT_TRUE(failing.add("m", "", "2.0.0").ok());
  // The record comes with two script errors. The storage that cannot be read counts as the third,
  // and that one suspends the mod during loading.
  failing.hooks.game_load(failing.state, std::vector<ModRecord>{{"m", "2.0.0", "[not storage]", 0, "", "", 2}}, 1);
  ASSERT_TRUE(failing.hooks.sandbox("m")->suspended());
  const std::vector<ModRecord> kept = failing.hooks.game_save(failing.state);
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0].storage, "[not storage]");
}

TEST(SimHostRecords, GameLoadWritesAreUndoneAndUnsavableStorageKeepsTheLastGood) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m",
                      "vlk.on('game.load', function() vlk.storage.n = 99 end) "
                      "vlk.on('game.save', function() if bad then vlk.storage.f = print end end)")
                  .ok());
  kit.hooks.game_load(kit.state, std::vector<ModRecord>{{"m", "1.0.0", R"({"s:n":4})", 0, "", "", 0}}, 1);
  EXPECT_EQ(log.count("mod 'm': game.load changed vlk.storage (not allowed); the change is undone"), 1U);
  // The handler for game.load wrote 99, and the loaded value 4 is back: loading a save and saving
  // it again must not change a mod's data.
  EXPECT_EQ(kit.hooks.storage("m"), R"({"s:n":4})");
  // From now on the save handler puts a function into the storage, which has no form in a save.
  // The last storage that could be written is used instead, so n is still 4 and f is absent.
  kit.eval("m", "bad = true");
  const std::vector<ModRecord> saved = kit.hooks.game_save(kit.state);
  EXPECT_EQ(log.count("mod 'm': vlk.storage cannot be saved; the save keeps its last good storage"), 1U);
  ASSERT_EQ(saved.size(), 1U);
  EXPECT_EQ(saved[0].storage, R"({"s:n":4})");
}

TEST(SimHostRecords, MainScriptStorageDoesNotSurviveGameInit) {
  const vlk::testing::LogCapture log;
  SimKit kit;
  ASSERT_TRUE(kit.add("m", "vlk.storage.early = 1 vlk.on('game.init', function() error('init fails') end)").ok());
  kit.hooks.game_init(kit.state, 1);
  // What the main script puts into storage is dropped when a new game starts. The init handler
  // fails here, so the empty storage does not come from anything it did.
  EXPECT_EQ(kit.hooks.storage("m"), "{}");
  EXPECT_EQ(log.count("mod 'm': game.init failed: main.lua:1: init fails"), 1U);
}

// ---- with the simulation driver ----

struct DriverRun {
  std::vector<std::uint8_t> state;
  std::string storage;
  std::int64_t cash_before = 0;
  std::int64_t cash_after = 0;
  std::int32_t bus_income = 0;
};

// Plays the given number of days with fixed seeds, 7 for the simulation and 42 for the mods, and
// returns what two runs must agree on. It checks with EXPECT because the ASSERT macros can only be
// used in functions that return void.
DriverRun run_days(int days) {
  SimKit kit;
  EXPECT_TRUE(kit.add("m",
                      "vlk.on('game.init', function() vlk.storage.days = 0 end) "
                      "vlk.on('time.day', function(ev) vlk.storage.days = vlk.storage.days + 1 "
                      "vlk.economy.book('buses', 'income', vlk.random(100, 200)) end)")
                  .ok());
  sim::Simulation sim(sim::GameState{}, sim::null_world(), sim::Rng(7, sim::TermSource::game_clock), sim::RuleOptions{});
  // The simulation gets only a pointer to the host. The kit is declared first and so is still
  // there when the simulation is destroyed.
  sim.set_hooks(&kit.hooks);
  // Must come before the first tick: the daily handler adds 1 to storage.days, which would be nil
  // without the init handler.
  kit.hooks.game_init(sim.state(), 42);
  DriverRun run;
  run.cash_before = sim.state().cash;
  // A day is 24 hours of 312 ticks, 7488 in all, so 30 days are 224,640 ticks. The cast comes
  // first to do the whole product in 64 bits.
  sim.run_ticks(static_cast<std::uint64_t>(days) * 24 * 312);
  run.cash_after = sim.state().cash;
  run.bus_income = sim.state().income[1][1][0] + sim.state().income[1][1][1];
  run.storage = kit.hooks.storage("m");
  run.state = sim::fixtures::dump_state(sim.state());
  return run;
}

TEST(SimHostDriver, DailyBookingChangesTheAccountsAndRunsRepeat) {
  const DriverRun first = run_days(30);
  EXPECT_EQ(first.storage, R"({"s:days":30})");
  // One booking a day of 100 to 200, both ends included, gives between 3000 and 6000 in 30 days.
  // The amounts are random, so only the bounds can be checked.
  EXPECT_GE(first.bus_income, 30 * 100);
  EXPECT_LE(first.bus_income, 30 * 200);
  const DriverRun second = run_days(30);
  // The second run builds a new host and a new simulation from the same seeds. A difference in the
  // dumped state would mean that something besides the seeds and the script had an influence.
  EXPECT_EQ(first.state, second.state);
  EXPECT_EQ(first.storage, second.storage);
}

}  // namespace
}  // namespace vlk::scripting
