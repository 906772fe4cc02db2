// One mod bound into a host context: the API check, the main script, hook registration, texts,
// logging, the integer check, deprecation shims, the read API and the list of bound names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <vlk/scripting/convert.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/testing/support.hpp>

#include "api_bind.hpp"
#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

using detail::ModState;

// Collects what load() needs before binding. Each setter returns the object itself, so a test can
// chain calls on a temporary inside the load() call.
struct ModSetup {
  Context context = Context::sim;
  ApiConfig api = default_api();
  std::optional<mods::ApiVersion> declared;
  std::map<std::string, std::string, std::less<>> texts;
  // Held as a bare pointer and handed on to the ModState, so the WorldView passed to seeing() must
  // outlive every script call made on the loaded mod.
  const WorldView* world = nullptr;
  std::string id = "m";

  ModSetup& in(Context c) { context = c; return *this; }
  ModSetup& host(ApiConfig a) { api = a; return *this; }
  ModSetup& declaring(std::optional<mods::ApiVersion> v) { declared = v; return *this; }
  ModSetup& text(std::string key, std::string value) { texts[std::move(key)] = std::move(value); return *this; }
  ModSetup& seeing(const WorldView& w) { world = &w; return *this; }
  ModSetup& named(std::string name) { id = std::move(name); return *this; }
};

// Builds just enough mod info for check_api: the id, which the refusal text quotes, and the
// declared version.
ModInfo declaring(std::uint32_t major, std::uint32_t revision) {
  ModInfo info;
  info.id = "m";
  info.api = mods::ApiVersion{major, revision};
  return info;
}

// Keeps the mod, its script files and both call results together for as long as a test evaluates
// chunks. `main` stays default-constructed when binding fails, so a test that expects a refusal
// looks at `bound` instead.
struct Loaded {
  std::unique_ptr<ModState> m = std::make_unique<ModState>();
  testkit::Files files;
  CallResult bound;
  CallResult main;
};

// Binds a mod whose main.lua is `script` and runs it.
std::unique_ptr<Loaded> load(std::string script, const ModSetup& setup = {}) {
  auto out = std::make_unique<Loaded>();
  out->files.files["main.lua"] = std::move(script);
  ModState& m = *out->m;
  m.info.id = setup.id;
  m.info.version = "1.0.0";
  m.info.api = setup.declared;
  m.info.source = out->files.source();
  // With no texts given, the lookup function is left unset, as for a mod without texts.
  if (!setup.texts.empty()) {
    // The map is captured by value because `setup` is usually a temporary that is gone once load()
    // returns, while the lookup is used by later eval() calls. The transparent comparator
    // std::less<> lets find() take the string_view without building a string.
    m.info.text = [texts = setup.texts](std::string_view key) -> std::optional<std::string> {
      const auto it = texts.find(key);
      if (it == texts.end()) return std::nullopt;
      return it->second;
    };
  }
  m.context = setup.context;
  m.api = setup.api;
  m.world = setup.world;
  // Id, source, texts, context, API and world are all in place before this call. What a test
  // changes afterwards, such as m.state, has to be something the API reads at call time.
  out->bound = detail::bind_mod(m, {}, {});
  if (out->bound.ok()) out->main = detail::run_main(m, "main.lua");
  return out;
}

// Runs a chunk in the mod's own sandbox after its main script, so globals the script set, such as
// `summary` or `seen`, can be read back. It dereferences m.box and therefore needs a mod whose
// binding succeeded.
testkit::Eval eval(ModState& m, std::string_view chunk) { return testkit::eval(*m.box, chunk); }

TEST(ModApiCheck, DeclaredVersionsAgainstTheHostRevision) {
  // check_api returns an empty string for an accepted mod and the full refusal text otherwise. A
  // declared revision may equal the host's, as 1.2 does on revision 2, but may not exceed it, as
  // 1.1 does on revision 0.
  EXPECT_EQ(detail::check_api(declaring(1, 0), default_api()), "");
  EXPECT_EQ(detail::check_api(declaring(1, 2), ApiConfig{2, {}}), "");
  EXPECT_EQ(detail::check_api(declaring(1, 1), default_api()),
            "mod 'm' needs Lua API 1.1, this Velkor provides 1.0");

  const vlk::testing::LogCapture log;
  const auto refused = load("", ModSetup().declaring(mods::ApiVersion{2, 0}));
  EXPECT_EQ(refused->bound.outcome, Outcome::error);
  EXPECT_EQ(refused->bound.message, "mod 'm' needs Lua API 2.0, this Velkor provides 1.0");
  // A refused mod gets no sandbox at all, which is why nothing is evaluated on it here.
  EXPECT_EQ(refused->m->box, nullptr);
  EXPECT_EQ(log.count("mod 'm' needs Lua API 2.0, this Velkor provides 1.0; the mod is not loaded"), 1U);

  const auto plain = load("", ModSetup().host(ApiConfig{3, {}}));
  ASSERT_TRUE(plain->main.ok()) << plain->main.message;
  // A mod that declares no version counts as written for the host's current revision, here 3, and
  // so passes the check.
  EXPECT_EQ(plain->m->declared_revision, 3U);
  EXPECT_EQ(eval(*plain->m, "return vlk.API_MAJOR .. '.' .. vlk.API_REVISION").text, "1.3");
}

TEST(ModApiMain, MissingFailingAndReturningScripts) {
  const vlk::testing::LogCapture log;
  // Built by hand because load() would put in a main.lua. Binding succeeds without one, since the
  // script is looked up only when run_main asks for it.
  auto missing = std::make_unique<Loaded>();
  missing->m->info.id = "m";
  missing->m->info.source = missing->files.source();
  ASSERT_TRUE(detail::bind_mod(*missing->m, {}, {}).ok());
  const CallResult none = detail::run_main(*missing->m, "main.lua");
  EXPECT_EQ(none.outcome, Outcome::error);
  EXPECT_EQ(none.message, "mod 'm': main script 'main.lua' not found");

  const auto broken = load("local x = ");
  EXPECT_EQ(broken->main.outcome, Outcome::error);
  EXPECT_EQ(log.count("mod 'm': main script 'main.lua' failed: main.lua:1: unexpected symbol near <eof>; the mod is "
                      "not loaded"),
            1U);
  // The registering flag must drop even when the script fails, or hooks could still be registered
  // on a mod that was not loaded.
  EXPECT_FALSE(broken->m->registering);

  // Values returned by the main script are ignored, however many there are.
  EXPECT_TRUE(load("return 1, 2, 3")->main.ok());
}

TEST(ModApiModTable, IdVersionAndSettingsByKind) {
  // ModSetup has no field for settings, so this test fills in the ModState itself and follows the
  // same order as load(): info first, then bind, then main.
  auto loaded = std::make_unique<Loaded>();
  loaded->files.files["main.lua"] =
      "local s = vlk.mod.settings "
      "summary = vlk.mod.id .. ' ' .. vlk.mod.version .. ' ' .. tostring(s.flag) .. ' ' .. math.type(s.count) .. ' ' "
      ".. s.count .. ' ' .. s.mode";
  ModState& m = *loaded->m;
  m.info.id = "m";
  m.info.version = "1.2.3";
  m.info.source = loaded->files.source();
  m.info.settings = {{"flag", SettingValue(true)}, {"count", SettingValue(std::int64_t{-4})},
                     {"mode", SettingValue(std::string("fast"))}};
  ASSERT_TRUE(detail::bind_mod(m, {}, {}).ok());
  ASSERT_TRUE(detail::run_main(m, "main.lua").ok());
  EXPECT_EQ(eval(m, "return summary").text, "m 1.2.3 true integer -4 fast");
}

// One vlk.on call and the state it must leave behind. The mask and the number of names are
// compared exactly, so a call that sets an extra bit or records an extra name fails too.
struct Registration {
  Context context;
  const char* call;
  std::uint64_t mask;
  const char* named;  // the name added to `named`, or ""
  // Compared as a prefix of the message, so a row may give just the beginning of a long refusal.
  const char* error;  // the refusal, or "" when accepted
};

// The longest accepted name: 2 characters of prefix plus 126 makes 128. The test appends one more
// character to get 129, which is refused.
const std::string kName128 = "a." + std::string(126, 'x');

TEST(ModApiRegistration, NamesMasksAndRefusals) {
  const std::string long_ok = "vlk.on('" + kName128 + "', function() end)";
  const std::string too_long = "vlk.on('" + kName128 + "y', function() end)";
  // The accepted rows show three ways a hook is recorded: time.day sets only its mask bit 1,
  // game.init and the ui hook are kept only by name, and another mod's event sets bit 40 and is
  // kept by name as well. The c_str() pointers stay valid because both strings outlive the table.
  const Registration rows[] = {
      {Context::sim, "vlk.on('time.day', function() end)", 1U << 1, "", ""},
      {Context::sim, "vlk.on('game.init', function() end)", 0, "game.init", ""},
      {Context::sim, "vlk.on('other_mod.ready', function() end)", 1ULL << 40, "other_mod.ready", ""},
      {Context::sim, long_ok.c_str(), 1ULL << 40, kName128.c_str(), ""},
      {Context::sim, "vlk.on('economy.bank.rate', function() end)", 0, "",
       "vlk.on: 'economy.bank.rate' is not an event hook (filters use vlk.filter)"},
      {Context::sim, "vlk.on('mod.event', function() end)", 0, "",
       "vlk.on: 'mod.event' is not an event hook (filters use vlk.filter)"},
      {Context::sim, "vlk.on('ready', function() end)", 0, "",
       "vlk.on: unknown hook 'ready' (mod events are named '<mod_id>.<name>')"},
      {Context::sim, "vlk.on('.ready', function() end)", 0, "", "vlk.on: unknown hook '.ready'"},
      {Context::sim, "vlk.on('other_mod.', function() end)", 0, "", "vlk.on: unknown hook 'other_mod.'"},
      {Context::sim, "vlk.on('ui.extra', function() end)", 0, "", "vlk.on: unknown hook 'ui.extra'"},
      {Context::sim, "vlk.on('game.start', function() end)", 0, "", "vlk.on: unknown hook 'game.start'"},
      {Context::sim, too_long.c_str(), 0, "", "vlk.on: unknown hook 'a.xxx"},
      {Context::sim, "vlk.on('time.day')", 0, "", "vlk.on('time.day'): the second argument must be a function"},
      {Context::sim, "vlk.on('time.day', setmetatable({}, {__call = function() end}))", 0, "",
       "vlk.on('time.day'): the second argument must be a function"},
      {Context::ui, "vlk.on('ui.window_opened', function() end)", 0, "ui.window_opened", ""},
      {Context::ui, "vlk.on('time.day', function() end)", 0, "",
       "vlk.on: 'time.day' is not a ui hook (ui.screen_opened, ui.window_opened, ui.message_shown)"},
  };
  for (const Registration& row : rows) {
    const auto loaded = load(row.call, ModSetup().in(row.context));
    ASSERT_TRUE(loaded->bound.ok()) << row.call;
    const ModState& m = *loaded->m;
    if (*row.error == '\0') {
      EXPECT_TRUE(loaded->main.ok()) << row.call << ": " << loaded->main.message;
    } else {
      EXPECT_EQ(loaded->main.outcome, Outcome::error) << row.call;
      // rfind with start position 0 can match only at the very beginning, which makes it a prefix
      // test.
      EXPECT_EQ(loaded->main.message.rfind(row.error, 0), 0U) << row.call << ": " << loaded->main.message;
    }
    // Checked for refused rows too: a refusal must leave the mask at 0 and the name list empty.
    EXPECT_EQ(m.mask, row.mask) << row.call;
    EXPECT_EQ(m.named.size(), *row.named == '\0' ? 0U : 1U) << row.call;
    if (*row.named != '\0') {
      EXPECT_TRUE(detail::has_named(m, row.named)) << row.call;
    }
  }
}

TEST(ModApiRegistration, FiltersAndOrderAndOnlyDuringTheMainScript) {
  // `late` is only defined while the main script runs and is called later, so its vlk.on call
  // happens after registration has closed.
  const auto loaded = load(
      "seen = {} "
      "vlk.on('time.day', function() seen[#seen + 1] = 'a' end) "
      "vlk.on('time.day', function() seen[#seen + 1] = 'b' end) "
      "late = function() vlk.on('time.day', function() end) end");
  ASSERT_TRUE(loaded->main.ok()) << loaded->main.message;
  ModState& m = *loaded->m;
  // The lists are read inside protect(), which turns a Lua error into a CallResult. An ASSERT in
  // the lambda leaves only the lambda and the test goes on, so the outcome is checked again
  // through `seen`.
  const CallResult called = m.box->protect("time.day", [&](lua_State* L) {
    ASSERT_TRUE(detail::push_list(L, m.handlers_ref, "time.day"));
    ASSERT_EQ(lua_rawlen(L, -1), 2U);
    for (lua_Integer i = 1; i <= 2; ++i) {
      // Pushes handler i above the list. lua_call then pops it and asks for no results, so the
      // list is back at index -1 for the next round.
      lua_rawgeti(L, -1, i);
      lua_call(L, 0, 0);
    }
    EXPECT_FALSE(detail::push_list(L, m.handlers_ref, "time.week"));
    // Handlers and filters are kept in separate tables, so an event handler for time.day must not
    // show up among the filters.
    EXPECT_FALSE(detail::push_list(L, m.filters_ref, "time.day"));
  });
  ASSERT_TRUE(called.ok()) << called.message;
  EXPECT_EQ(eval(m, "return table.concat(seen, ',')").text, "a,b");
  // Both handlers ran in the order they were registered, but a registration after the main script
  // is refused even though the hook name is valid.
  EXPECT_EQ(eval(m, "local ok, e = pcall(late) return e").text,
            "vlk.on('time.day'): hooks can only be registered while the main script runs");

  // The filter form, as the simulation-only API registers filters.
  m.registering = true;
  const auto filter = [&](std::string_view name) {
    return m.box->protect("<test>", [&](lua_State* L) {
      luaL_dostring(L, "return function(v) return v end");
      // The function just returned by the chunk is on top of the stack, hence index -1. The final
      // `true` selects the filter form, which refuses event hooks such as time.day.
      detail::register_hook(m, L, name, -1, true);
    });
  };
  EXPECT_TRUE(filter("economy.bank.open").ok());
  EXPECT_EQ(filter("time.day").message, "vlk.filter: 'time.day' is not a filter hook");
  m.registering = false;
  // Events and filters share one mask: bit 1 is left from the time.day handlers and bit 9 comes
  // from the accepted filter, 2 + 512 = 514.
  EXPECT_EQ(m.mask, (1ULL << 1) | (1ULL << 9));
  m.box->protect("<test>", [&](lua_State* L) { EXPECT_TRUE(detail::push_list(L, m.filters_ref, "economy.bank.open")); });
}

TEST(ModApiText, LookupPlaceholdersAndMissingKeys) {
  const vlk::testing::LogCapture log;
  const auto loaded = load("", ModSetup().text("hello", "Hello %1 and %2"));
  ASSERT_TRUE(loaded->main.ok());
  ModState& m = *loaded->m;
  // Arguments after the key fill %1, %2 in order and are turned into text, so 5 becomes "5" and
  // true becomes "true".
  EXPECT_EQ(eval(m, "return vlk.text('hello', 5, true)").text, "Hello 5 and true");
  EXPECT_EQ(eval(m, "return vlk.text('missing')").text, "[missing]");
  // Asked twice on purpose: the bracketed key comes back both times, but the log count below must
  // stay at one.
  EXPECT_EQ(eval(m, "return vlk.text('missing')").text, "[missing]");
  EXPECT_EQ(log.count("mod 'm': no text 'missing' in its texts/<lang>.json (\"mod\" member)"), 1U);
  const std::string long_key(100, 'k');
  // The key shown in brackets is cut to 64 characters, so a script cannot produce an arbitrarily
  // long placeholder from a missing key.
  EXPECT_EQ(eval(m, "return vlk.text(string.rep('k', 100))").text, "[" + long_key.substr(0, 64) + "]");
  // A table is not accepted as a key. This is raised as an argument error and is not treated as a
  // missing text.
  EXPECT_EQ(eval(m, "return select(2, pcall(vlk.text, {}))").text.find("bad argument #1"), 0U);
  // The one-time warnings are capped; missing texts still come back bracketed.
  EXPECT_EQ(eval(m, "for i = 1, 300 do vlk.text('gone' .. i) end return vlk.text('gone300')").text, "[gone300]");
  // The missing keys so far are 'missing', the long one and 300 numbered ones, 302 in all, of
  // which 256 are remembered.
  EXPECT_EQ(m.warned.size(), 256U);
}

TEST(ModApiLog, ArgumentsJoinedAndEscaped) {
  // The capture has to exist before load(), because the lines are written while the main script
  // runs.
  const vlk::testing::LogCapture log;
  // The nil in the middle must not cut the argument list short, and a call with no arguments is
  // allowed. The doubled backslash gives Lua the escape \7, a control character that the log must
  // show as \x07.
  const auto loaded = load("vlk.log.info('a', 1, nil, true) vlk.log.warn() vlk.log.error('bell\\7')",
                           ModSetup().named("logger"));
  ASSERT_TRUE(loaded->main.ok()) << loaded->main.message;
  EXPECT_EQ(log.count("a 1 nil true"), 1U);
  EXPECT_EQ(log.count("bell\\x07"), 1U);
  // Writing at error level is ordinary output and must not count as a script error of the mod.
  EXPECT_EQ(loaded->m->box->error_count(), 0);
}

TEST(ModApiCheckedInteger, AcceptsWholeNumbersOnly) {
  struct Row {
    const char* value;
    const char* result;  // the value, or the refusal
  };
  // Each value is a Lua expression. 3.0 is accepted because it is whole, while the string '3' is
  // not converted. The limits are those of int64: 2^63 is one above the maximum and refused, -2^63
  // is exactly the minimum and accepted.
  const Row rows[] = {
      {"3", "3"},
      {"3.0", "3"},
      {"3.5", "x must be an integer, got 3.5"},
      {"'3'", "x must be an integer, got string"},
      {"nil", "x must be an integer, got nil"},
      {"2^63", "x must be an integer, got 9.223372036854776e+18"},
      {"-2^63", "-9223372036854775808"},
      {"1/0", "x must be an integer, got inf"},
      {"12", "x 12 out of range [0, 11]"},
  };
  Sandbox sandbox(testkit::config());
  for (const Row& row : rows) {
    std::string got;
    const std::string chunk = std::string("return ") + row.value;
    // Only the row "12" uses the narrow range 0 to 11. The others get the full int64 range, so
    // their refusals come from the value itself.
    const bool range = std::string_view(row.value) == "12";
    const CallResult result = sandbox.protect("<test>", [&](lua_State* L) {
      luaL_loadstring(L, chunk.c_str());
      lua_call(L, 0, 1);
      // checked_integer reports refusals by throwing. Catching them inside the lambda lets
      // protect() see a normal return, so result.ok() holds for refused values as well.
      try {
        got = std::to_string(checked_integer(L, -1, range ? 0 : INT64_MIN, range ? 11 : INT64_MAX, "x"));
      } catch (const std::invalid_argument& e) {
        got = e.what();
      } catch (const std::out_of_range& e) {
        got = e.what();
      }
    });
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(got, row.result) << row.value;
  }
}

// Holds the old name, its replacement and the revision that deprecated it; the 2 appears as API
// 1.2 in the warning.
constexpr Deprecation kOldText[] = {{"vlk.old.words", "vlk.text", 2}};

TEST(ModApiDeprecation, ShimsForModsOfOlderRevisions) {
  const vlk::testing::LogCapture log;
  const ApiConfig api{2, kOldText};
  // Declaring 1.1 puts the mod before the deprecating revision 1.2, so the old name is bound for
  // it and forwards to vlk.text.
  const auto old = load("", ModSetup().host(api).declaring(mods::ApiVersion{1, 1}).text("k", "v%1"));
  ASSERT_TRUE(old->main.ok()) << old->bound.message;
  ModState& m = *old->m;
  // Two calls through the shim both work, yet they raise the counter and the log by one only.
  EXPECT_EQ(eval(m, "return vlk.old.words('k', 7) .. vlk.old.words('k', 8)").text, "v7v8");
  EXPECT_EQ(m.deprecation_warnings, 1U);
  EXPECT_EQ(log.count("mod 'm' (declares API 1.1) uses 'vlk.old.words', deprecated in API 1.2: use 'vlk.text'"), 1U);

  // Neither case gets the shim: 1.2 already is the deprecating revision, and no declaration counts
  // as the host's revision. Even the parent table vlk.old is not created.
  for (const auto& declared : {std::optional<mods::ApiVersion>{mods::ApiVersion{1, 2}}, std::optional<mods::ApiVersion>{}}) {
    const auto current = load("", ModSetup().host(api).declaring(declared));
    ASSERT_TRUE(current->main.ok());
    EXPECT_EQ(eval(*current->m, "return vlk.old").text, "nil");
  }

  // A replacement that does not exist is found while binding a mod old enough to need the shim,
  // and it fails the bind instead of leaving a broken function for later.
  constexpr Deprecation kUnbound[] = {{"vlk.old.words", "vlk.nothing.here", 2}};
  const auto broken = load("", ModSetup().host(ApiConfig{2, kUnbound}).declaring(mods::ApiVersion{1, 0}));
  EXPECT_EQ(broken->bound.outcome, Outcome::error);
  EXPECT_EQ(broken->bound.message, "deprecation 'vlk.old.words': replacement 'vlk.nothing.here' is not bound");
}

// ---- read API ----

TEST(ModReadApi, GameStateOnlyInsideCalls) {
  sim::transport::Network net;
  // A nonzero model marks the vehicle slot as in use, so exactly one vehicle is listed.
  net.vehicles[4].model = 9;
  WorldView world;
  world.net = &net;
  // During the main script the world can already be read, but m.state is still null. pcall keeps
  // the vlk.date error from ending the script before it counts the vehicles.
  const auto loaded = load(
      "local ok, e = pcall(vlk.date) date_error = e "
      "vehicles_now = #vlk.vehicles()",
      ModSetup().seeing(world));
  ASSERT_TRUE(loaded->main.ok()) << loaded->main.message;
  ModState& m = *loaded->m;
  EXPECT_EQ(eval(m, "return date_error").text, "vlk.date: no game state here (outside a hook call, or no snapshot yet)");
  EXPECT_EQ(eval(m, "return vehicles_now").text, "1");
  for (const char* name : {"vlk.cash", "vlk.loans", "vlk.stocks", "vlk.economy.status"}) {
    EXPECT_EQ(eval(m, std::string("return select(2, pcall(") + name + "))").text,
              std::string(name) + ": no game state here (outside a hook call, or no snapshot yet)");
  }
  // Missing state is reported before any argument is looked at.
  EXPECT_EQ(eval(m, "return select(2, pcall(vlk.accounts, 'week'))").text,
            "vlk.accounts: no game state here (outside a hook call, or no snapshot yet)");

  sim::GameState state;
  state.year = 3;
  state.day_type = 6;
  state.cash = -42;
  // Setting the pointer is enough for the same functions to start working, without binding again.
  // `state` must stay alive while it is set.
  m.state = &state;
  EXPECT_EQ(eval(m, "local d = vlk.date() return d.year .. '/' .. d.month .. '/' .. d.day_type .. ' ' .. vlk.cash()").text,
            "3/4/6 -42");
}

TEST(ModReadApi, LoansAccountsStocksAndEconomy) {
  sim::GameState state;
  // The due date is packed into one number with the day in the low byte, the month in bits 8 to 15
  // and the year from bit 16, so this reads back as 7-11-30.
  state.loan_slots[3] = sim::Loan{50000, (7u << 16) | (11u << 8) | 30u, 9};
  // The indices are category, period and age: [1][2][11] is what the script asks for as ('year',
  // 'buses', 11), and [0][0][0] is trains, day, age 0.
  state.income[1][2][11] = 123;
  state.expense[1][2][11] = 45;
  state.income[0][0][0] = 6;
  state.share_price[35] = 77;
  state.share_price2[35] = 70;
  state.shares_held[35] = 3;
  state.economy_index = -5;
  state.flag_loan_surcharge = true;
  const auto loaded = load("");
  ModState& m = *loaded->m;
  m.state = &state;
  // Only the occupied slot is listed, so it is entry 1 of the Lua list while `slot` keeps its
  // zero-based number 3.
  EXPECT_EQ(eval(m, "local l = vlk.loans() return #l .. ' ' .. l[1].slot .. ' ' .. l[1].amount .. ' ' .. l[1].rate .. "
                    "' ' .. l[1].due_year .. '-' .. l[1].due_month .. '-' .. l[1].due_day")
                .text,
            "1 3 50000 9 7-11-30");
  EXPECT_EQ(eval(m, "local a = vlk.accounts('year', 'buses', 11) return a.income .. ' ' .. a.expense").text, "123 45");
  // A nil age means age 0.
  EXPECT_EQ(eval(m, "return vlk.accounts('day', 'trains', nil).income").text, "6");
  const std::pair<const char*, const char*> refusals[] = {
      {"'week', 'trains'", "vlk.accounts: period 'week' is not day, month or year"},
      {"'month', 'ships'", "vlk.accounts: category 'ships' is not trains, buses or subsidiaries"},
      {"'year', 'buses', 12", "vlk.accounts: age 12 out of range [0, 11]"},
  };
  for (const auto& [args, message] : refusals) {
    EXPECT_EQ(eval(m, std::string("return select(2, pcall(vlk.accounts, ") + args + "))").text, message) << args;
  }
  // Companies count from 0 and Lua lists from 1, so company 35 is s[36], the last entry.
  EXPECT_EQ(eval(m, "local s = vlk.stocks() local c = s[36] return #s .. ' ' .. c.company .. ' ' .. c.price .. ' ' .. "
                    "c.last_price .. ' ' .. c.held")
                .text,
            "36 35 77 70 3");
  EXPECT_EQ(eval(m, "local e = vlk.economy.status() return e.index .. ' ' .. tostring(e.bank_closed) .. ' ' .. "
                    "tostring(e.surcharge)")
                .text,
            "-5 false true");
}

TEST(ModReadApi, RulesAndOptions) {
  // The rule set below is made with null pointers for its first two arguments, so the test picks a
  // rule whose source is a constant.
  const sim::RuleDef* constant_rule = nullptr;
  for (const sim::RuleDef& def : sim::RuleSet::catalogue()) {
    if (def.source == sim::RuleSource::constant) {
      constant_rule = &def;
      break;
    }
  }
  ASSERT_NE(constant_rule, nullptr);
  const sim::RuleSet rules = sim::RuleSet::vanilla(nullptr, nullptr, sim::Currency::dm);
  sim::RuleOptions options;
  const sim::OptionInfo* flag = nullptr;
  const sim::OptionInfo* number = nullptr;
  // Takes the first option of each kind from the catalogue, so the test does not depend on
  // particular option names.
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    if (flag == nullptr && row.flag != nullptr) flag = &row;
    if (number == nullptr && row.number != nullptr) number = &row;
  }
  ASSERT_TRUE(flag != nullptr && number != nullptr);
  // Flipped away from its default, so that reading the attached options gives a different answer
  // from reading the defaults.
  flag->flag(options) = !sim::option_flag(sim::RuleOptions{}, *flag);
  WorldView world;
  world.options = &options;
  world.rules = &rules;

  // Without a world the two lookups differ: rules raise an error, while options fall back to the
  // values of a default RuleOptions.
  const auto bare = load("");
  EXPECT_EQ(eval(*bare->m, "return select(2, pcall(vlk.rules.get, 'x'))").text, "vlk.rules.get: no rule set attached");
  EXPECT_EQ(eval(*bare->m, "return tostring(vlk.options.get('" + std::string(flag->id) + "'))").text,
            sim::option_flag(sim::RuleOptions{}, *flag) ? "true" : "false");

  const auto loaded = load("", ModSetup().seeing(world));
  ModState& m = *loaded->m;
  EXPECT_EQ(eval(m, "return vlk.rules.get('" + std::string(constant_rule->key) + "')").text,
            std::to_string(*rules.get(constant_rule->key)));
  EXPECT_EQ(eval(m, "return select(2, pcall(vlk.rules.get, 'no.such.rule'))").text,
            "vlk.rules.get: unknown rule key 'no.such.rule'");
  EXPECT_EQ(eval(m, "return tostring(vlk.options.get('" + std::string(flag->id) + "'))").text,
            sim::option_flag(options, *flag) ? "true" : "false");
  EXPECT_EQ(eval(m, "return math.type(vlk.options.get('" + std::string(number->id) + "'))").text, "integer");
  EXPECT_EQ(eval(m, "return select(2, pcall(vlk.options.get, 'fix.nothing'))").text,
            "vlk.options.get: unknown rule option 'fix.nothing'");
}

TEST(ModReadApi, CellsStopsAndVehiclesOfTheNetwork) {
  sim::transport::Network net;
  // Cells are stored row by row, so (x 0, y 127) is index 127 * 128 + 0; a lookup with x and y
  // swapped would read another cell. The value holds land class 2 from bit 10 up and track 0x155,
  // which is 341, below it.
  net.map.mr[127 * 128 + 0] = static_cast<std::uint16_t>((2u << 10) | 0x155u);
  net.map.mh[127 * 128 + 0] = 9;
  net.stations.set_byte(5, 0, 30);
  net.stations.set_byte(5, 1, 31);
  net.stations.set_byte(5, 2, 2);
  net.stations.set_byte(5, 3, 0xBF);  // size 3 in bits 4..6; the low bits and the top bit are other data
  // Statistic 4 is read back as growth and 10 as freight. Passengers were not set and read as 0.
  net.stations.set_stat(5, 4, 1000);
  net.stations.set_stat(5, 10, 7);
  net.stations.set_byte(6, 1, 40);  // x = 0: not in use
  net.bus_stops.set_byte(39, 0, 1);
  net.vehicles[61].model = 43;
  net.vehicles[61].flags = sim::transport::Vehicle::kOnMap;
  // The stored 9 reads back as 5 cars in the check below, so `cars` is not a plain copy of this
  // field. The vehicle's x and y come from its first car.
  net.vehicles[61].cars_n = 9;
  net.vehicles[61].cars[0] = sim::transport::Car{12, 13, 0};
  net.vehicles[61].station = 4;
  WorldView world;
  world.net = &net;
  const auto loaded = load("", ModSetup().seeing(world));
  ModState& m = *loaded->m;

  EXPECT_EQ(eval(m, "local c = vlk.cell(0, 127) return c.height .. ' ' .. c.landclass .. ' ' .. c.track .. ' ' .. "
                    "c.ground_level")
                .text,
            "9 2 341 " + std::to_string(net.map.ground_level(0, 127)));
  EXPECT_TRUE(eval(m, "return vlk.cell(127, 0)").result.ok());
  // 128 is the first coordinate outside the 128-wide map.
  EXPECT_EQ(eval(m, "local ok, e = pcall(vlk.cell, 128, 0) return tostring(ok) .. ' ' .. e").text,
            "false vlk.cell: x 128 out of range [0, 127]");
  EXPECT_EQ(eval(m, "return select(2, pcall(vlk.cell, 1.5, 0))").text, "vlk.cell: x must be an integer, got 1.5");

  EXPECT_EQ(eval(m, "local s = vlk.stations() local t = s[1] return #s .. ' ' .. t.index .. ' ' .. t.x .. ' ' .. t.y "
                    ".. ' ' .. t.level .. ' ' .. t.size .. ' ' .. t.growth .. ' ' .. t.passengers .. ' ' .. t.freight")
                .text,
            "1 5 30 31 2 3 1000 0 7");
  EXPECT_EQ(eval(m, "local s = vlk.bus_stops() return #s .. ' ' .. s[1].index").text, "1 39");
  EXPECT_EQ(eval(m, "local v = vlk.vehicles()[1] return v.slot .. ' ' .. v.model .. ' ' .. v.cars .. ' ' .. "
                    "tostring(v.on_map) .. ' ' .. v.x .. ' ' .. v.y .. ' ' .. v.station")
                .text,
            "61 43 5 true 12 13 4");

  const auto no_map = load("");
  // Both arguments are invalid, so the message shows that the missing map is reported before they
  // are looked at. The list functions below return empty lists instead of raising an error.
  EXPECT_EQ(eval(*no_map->m, "return select(2, pcall(vlk.cell, 500, 'x'))").text, "vlk.cell: no map attached");
  EXPECT_EQ(eval(*no_map->m, "return #vlk.stations() + #vlk.bus_stops() + #vlk.vehicles() + #vlk.subsidiaries()").text,
            "0");
}

TEST(ModReadApi, FixtureGameReadsAsItsModels) {
  const auto game = sim::fixtures::make_fixture_game(7);
  // The counts are taken only from a game that is still running after these steps.
  ASSERT_TRUE(game->run(2000) == sim::Outcome::running);
  WorldView world;
  world.net = &game->net;
  world.city = &game->city;
  const auto loaded = load("", ModSetup().seeing(world));
  ModState& m = *loaded->m;
  m.state = &game->state;

  // The expected numbers are counted directly from the models, with the same in-use tests the
  // lists must apply: an active station and a nonzero model.
  std::size_t stations = 0;
  for (std::size_t i = 0; i < game->net.stations.count(); ++i) stations += game->net.stations.active(i) ? 1U : 0U;
  std::size_t vehicles = 0;
  for (const auto& v : game->net.vehicles) vehicles += v.model != 0 ? 1U : 0U;
  const sim::city::Subsidiaries& subs = game->city.state.subs;
  // Without these checks an empty game would pass, since every comparison would then be 0 against
  // 0.
  ASSERT_GT(stations, 0U);
  ASSERT_GT(vehicles, 0U);
  ASSERT_GT(subs.total(), 0U);
  EXPECT_EQ(eval(m, "return #vlk.stations()").text, std::to_string(stations));
  EXPECT_EQ(eval(m, "return #vlk.vehicles()").text, std::to_string(vehicles));
  EXPECT_EQ(eval(m, "return #vlk.subsidiaries()").text, std::to_string(subs.total()));
  // The subsidiaries run through the categories in order, each slot once.
  EXPECT_EQ(eval(m, "local last = -1 for i, s in ipairs(vlk.subsidiaries()) do "
                    "if s.index ~= i - 1 or s.category < last then return 'gap at ' .. i end last = s.category end "
                    "return 'ok'")
                .text,
            "ok");
}

TEST(ModReadApi, SubsidiariesStopAtTheLastSlot) {
  sim::transport::Network net;
  sim::city::City city(net);
  city.state.subs.count[0] = 0;
  city.state.subs.count[2] = 2;
  // The counts 2 and 600 together run past the last slot. The list must stop after 512 entries, at
  // index 511, still inside category 20.
  city.state.subs.count[20] = 600;
  // Slot 1 is the second entry of the Lua list, so its x is read through s[2].
  city.state.subs.x[1] = 17;
  WorldView world;
  world.city = &city;
  const auto loaded = load("", ModSetup().seeing(world));
  EXPECT_EQ(eval(*loaded->m, "local s = vlk.subsidiaries() return #s .. ' ' .. s[1].category .. ' ' .. s[2].x .. ' ' "
                             ".. s[#s].index .. ' ' .. s[#s].category")
                .text,
            "512 2 17 511 20");
}

TEST(ModBoundNames, EveryNameOnceAndVariableTablesByName) {
  // The main script adds its own tables to vlk, one of them nested deep enough to reach the depth
  // at which listing stops.
  const auto loaded = load("vlk.storage = {a = {b = 1}} vlk.extra = {a = {b = {c = {d = {e = 1}}}}}",
                           ModSetup().named("names"));
  ASSERT_TRUE(loaded->main.ok());
  const std::vector<std::string> names = detail::bound_names(*loaded->m);
  for (const char* name : {"vlk.API_MAJOR", "vlk.on", "vlk.log.info", "vlk.rules.get", "vlk.economy.status",
                           "vlk.mod.settings", "vlk.storage", "vlk.extra.a.b.c.d"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  for (const std::string& name : names) {
    // What lies inside storage and settings differs from mod to mod, so those tables appear by
    // their own name and their contents are left out.
    EXPECT_FALSE(name.starts_with("vlk.storage.")) << name;
    EXPECT_FALSE(name.starts_with("vlk.mod.settings.")) << name;
    // The walk ends at vlk.extra.a.b.c.d, which is listed although it is a table; its member e is
    // one level too deep.
    EXPECT_NE(name, "vlk.extra.a.b.c.d.e");
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // A ModState that was never bound gives an empty list instead of failing.
  EXPECT_TRUE(detail::bound_names(*std::make_unique<ModState>()).empty());
}

}  // namespace
}  // namespace vlk::scripting
