// The simulation-only Lua API: filter registration, the mod's storage table, its random numbers
// and the functions that queue effects for the running handler call. Effects are applied by the
// simulation after the call, all or none.
#include "sim_api.hpp"

#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include <lauxlib.h>

#include <vlk/core/format.hpp>
#include <vlk/scripting/convert.hpp>

namespace vlk::scripting::detail {

namespace {

using Mod = LuaModHooks::Mod;

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
// Data and message values: plus or minus 2^62 - 1.
constexpr std::int64_t kDataLimit = 4611686018427387903;
// Must not exceed the length of the four-element array that data_values fills, because its loop
// stores one element per argument without another bounds test.
constexpr int kMaxData = 4;
constexpr std::size_t kMaxTextKey = 64;

// Throws unless the mod is inside an event handler call with room for one more effect.
void may_queue(const Mod& m, std::string_view what) {
  // The list pointer alone decides whether effects are allowed; in_filter only picks the wording
  // of the error.
  if (m.effects == nullptr) {
    throw std::runtime_error(fmt::format("{}: {}", what,
                                         m.in_filter ? "effects are not allowed in filters (filters are pure)"
                                                     : "effects are only allowed in event handlers"));
  }
  // A list that already holds the maximum is refused, so the one effect a caller adds after this
  // test can at most fill it.
  if (m.effects->size() >= sim::kMaxEffectsPerCall) {
    throw std::runtime_error(
        fmt::format("{}: more than {} effects in one handler call", what, sim::kMaxEffectsPerCall));
  }
}

// Dereferences m.effects without a test, so may_queue must have passed first. The functions below
// call this as their last step, after all argument checks, so a call that fails on a bad argument
// leaves the list as it was.
void queue(Mod& m, sim::EffectKind kind, std::array<std::int64_t, 4> args, std::string name = {}) {
  m.effects->push_back(sim::Effect{kind, args, std::move(name)});
}

// The integers from stack index `first` on (at most kMaxData), each within the data limit.
std::array<std::int64_t, 4> data_values(lua_State* L, int first, std::string_view what, std::string_view noun,
                                        std::string_view label) {
  // With `first` 2 and five arguments on the stack, 5 - 2 + 1 gives 4 values, the most allowed.
  // With only the name passed it gives 0, and an empty stack would give -1, which max raises to 0.
  const int count = std::max(lua_gettop(L) - first + 1, 0);
  if (count > kMaxData) throw std::invalid_argument(fmt::format("{}: at most {} {}, got {}", what, kMaxData, noun, count));
  // Slots without an argument stay 0, so an effect does not show whether a 0 was passed or left
  // out.
  std::array<std::int64_t, 4> values{};
  for (int i = 0; i < count; ++i) {
    values[static_cast<std::size_t>(i)] = checked_integer(L, first + i, -kDataLimit, kDataLimit, label);
  }
  // Any bad value has thrown by now, so callers get either a complete array or none.
  return values;
}

// Registers a hook and queues nothing, so it has no may_queue test and does not need a running
// handler call.
int lua_filter(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    const std::string name(name_arg(L, 1));
    register_hook(m, L, name, 2, true);
    return 0;
  });
}

// Takes either one bound or two: random(6) draws from 1 to 6, random(-3, 3) from -3 to 3, and a
// nil second argument counts as absent. Refused calls and bad arguments throw before rng.range is
// reached, so they take no draw from the mod's generator.
int lua_random(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    if (!m.random_allowed) {
      throw std::runtime_error(m.in_filter ? "vlk.random: random draws are not allowed in filters (filters are pure)"
                                           : "vlk.random: only in event handlers and game.init");
    }
    // The one-argument form keeps this lo and replaces hi with n, which must be at least 1, so the
    // range holds at least one number.
    std::int64_t lo = 1;
    std::int64_t hi = 0;
    if (lua_isnoneornil(L, 2)) {
      hi = checked_integer(L, 1, 1, kI64Max, "vlk.random: n");
    } else {
      lo = checked_integer(L, 1, kI64Min, kI64Max, "vlk.random: lo");
      hi = checked_integer(L, 2, kI64Min, kI64Max, "vlk.random: hi");
      // Equal bounds pass and leave a single possible result. Bounds as far apart as the smallest
      // and largest 64-bit integers pass too.
      if (hi < lo) throw std::invalid_argument(fmt::format("vlk.random: lo {} is greater than hi {}", lo, hi));
    }
    lua_pushinteger(L, m.rng.range(lo, hi));
    return 1;
  });
}

int lua_book(lua_State* L) {
  return bound_call(L, [&] {
    // The position in this array is the category number stored in the effect, so reordering the
    // names changes what a queued booking means.
    static constexpr std::array<std::string_view, 3> kCategories{"trains", "buses", "subsidiaries"};
    Mod& m = upvalue<Mod>(L);
    may_queue(m, "vlk.economy.book");
    const std::string_view category_name = name_arg(L, 1);
    std::int64_t category = -1;
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
      if (kCategories[i] == category_name) category = static_cast<std::int64_t>(i);
    }
    // Still -1 when no name matched; the comparison is exact, so "Trains" is refused.
    if (category < 0) {
      throw std::invalid_argument(
          fmt::format("vlk.economy.book: category '{}' is not trains, buses or subsidiaries", category_name));
    }
    const std::string_view kind = name_arg(L, 2);
    if (kind != "income" && kind != "expense") {
      throw std::invalid_argument(fmt::format("vlk.economy.book: kind '{}' is not income or expense", kind));
    }
    const std::int64_t amount = checked_integer(L, 3, 0, sim::hooks::kMaxBooked, "vlk.economy.book: amount");
    // The amount is never negative; the second slot carries the direction. An expense of 500 for
    // buses is queued as {1, 1, 500, 0}.
    queue(m, sim::EffectKind::book, {category, kind == "expense" ? 1 : 0, amount, 0});
    return 0;
  });
}

int lua_set_index(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    may_queue(m, "vlk.economy.set_index");
    // The effect's slot has 64 bits, but the value is held to the 32-bit range here, so narrowing
    // it later loses nothing.
    const std::int64_t value = checked_integer(L, 1, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), "vlk.economy.set_index");
    queue(m, sim::EffectKind::set_economy_index, {value, 0, 0, 0});
    return 0;
  });
}

int lua_set_closed(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    may_queue(m, "vlk.bank.set_closed");
    // Tested by type because lua_toboolean turns everything but nil and false into true: without
    // this, passing 0 or the string "false" would close the bank.
    if (lua_type(L, 1) != LUA_TBOOLEAN) throw std::invalid_argument("vlk.bank.set_closed: argument must be a boolean");
    queue(m, sim::EffectKind::set_bank_closed, {lua_toboolean(L, 1) != 0 ? 1 : 0, 0, 0, 0});
    return 0;
  });
}

int lua_emit(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    may_queue(m, "vlk.events.emit");
    const std::string_view name = name_arg(L, 1);
    const std::string& id = m.info.id;
    // A mod may emit only names under its own id. For the id "abc", "abc.x" has 3 + 2 characters
    // and passes, while "abc." is too short and "abcd.x" has no dot at position 3. The length test
    // has to come first, since it keeps name[id.size()] inside the name.
    const bool own = name.size() >= id.size() + 2 && name.size() <= sim::hooks::kMaxEventName &&
                     name.substr(0, id.size()) == id && name[id.size()] == '.';
    if (!own) {
      throw std::invalid_argument(fmt::format("vlk.events.emit: event name '{}' must be '{}.<name>' (at most {} characters)",
                                              name, id, sim::hooks::kMaxEventName));
    }
    // Copied because the effect is applied after the call and has to own its name, while `name` is
    // only a view.
    std::string event(name);
    const auto data = data_values(L, 2, "vlk.events.emit", "data values", "vlk.events.emit: data");
    queue(m, sim::EffectKind::emit, data, std::move(event));
    return 0;
  });
}

int lua_show(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    may_queue(m, "vlk.messages.show");
    const std::string key(name_arg(L, 1));
    // Unlike an event name, the key does not have to start with the mod's id; only its length is
    // tested here.
    if (key.empty() || key.size() > kMaxTextKey) {
      throw std::invalid_argument(
          fmt::format("vlk.messages.show: text key '{}' must have 1..{} characters", key, kMaxTextKey));
    }
    const auto values = data_values(L, 2, "vlk.messages.show", "values", "vlk.messages.show: value");
    queue(m, sim::EffectKind::message, values, key);
    return 0;
  });
}

int lua_news(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    may_queue(m, "vlk.news.fire");
    // Ids start at 1, so 0 is refused.
    const std::int64_t id = checked_integer(L, 1, 1, sim::hooks::kMaxNewsId, "vlk.news.fire: news id");
    queue(m, sim::EffectKind::news_fire, {id, 0, 0, 0});
    return 0;
  });
}

int lua_growth(lua_State* L) {
  return bound_call(L, [&] {
    Mod& m = upvalue<Mod>(L);
    may_queue(m, "vlk.city.add_growth_budget");
    // The site is a zero-based index, hence the - 1 in the upper bound. The amount is signed, with
    // the same limit both ways, so a mod can also take growth budget away.
    const std::int64_t site =
        checked_integer(L, 1, 0, sim::hooks::kGrowthSites - 1, "vlk.city.add_growth_budget: site");
    const std::int64_t amount = checked_integer(L, 2, -sim::hooks::kMaxGrowthChange, sim::hooks::kMaxGrowthChange,
                                                "vlk.city.add_growth_budget: amount");
    queue(m, sim::EffectKind::growth_budget, {site, amount, 0, 0});
    return 0;
  });
}

// `table` must be an absolute stack index, because the name and the function are pushed before
// lua_rawset uses it. The function is bound to the address of `m`, so the record must stay at that
// address for as long as Lua can call the function.
void set_function(lua_State* L, int table, const char* name, lua_CFunction function, Mod& m) {
  lua_pushstring(L, name);
  push_bound(L, function, &m);
  lua_rawset(L, table);
}

// `vlk[table_name]`, created when it is not a table yet, left on the stack.
int table_field(lua_State* L, int vlk, const char* table_name) {
  lua_pushstring(L, table_name);
  lua_rawget(L, vlk);
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, table_name);
    // lua_rawset consumes the name and this copy, so the new table itself stays on top, just as an
    // existing one does.
    lua_pushvalue(L, -2);
    lua_rawset(L, vlk);
  }
  return lua_gettop(L);
}

// Leaves the stack as it found it. The second function for "economy" finds the table made for the
// first, so both end up in the same one.
void set_in(lua_State* L, int vlk, const char* table_name, const char* name, lua_CFunction function, Mod& m) {
  const int table = table_field(L, vlk, table_name);
  set_function(L, table, name, function, m);
  lua_pop(L, 1);
}

}  // namespace

// `vlk` must be an absolute stack index, since values are pushed above it before it is used.
// Subtables that already exist in it are extended, not replaced.
void SimApi::bind(Mod& mod, lua_State* L, int vlk) {
  set_function(L, vlk, "filter", &lua_filter, mod);
  // Storage starts as a new empty table, which replaces any earlier field of that name; saved
  // content has to be put in after this.
  lua_pushliteral(L, "storage");
  lua_newtable(L);
  lua_rawset(L, vlk);
  set_function(L, vlk, "random", &lua_random, mod);
  set_in(L, vlk, "economy", "book", &lua_book, mod);
  set_in(L, vlk, "economy", "set_index", &lua_set_index, mod);
  set_in(L, vlk, "bank", "set_closed", &lua_set_closed, mod);
  set_in(L, vlk, "events", "emit", &lua_emit, mod);
  set_in(L, vlk, "messages", "show", &lua_show, mod);
  set_in(L, vlk, "news", "fire", &lua_news, mod);
  set_in(L, vlk, "city", "add_growth_budget", &lua_growth, mod);
}

}  // namespace vlk::scripting::detail
