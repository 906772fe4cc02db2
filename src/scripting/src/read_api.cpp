// The read API of both script contexts (date, money, loans, accounts, rules, options, stations,
// bus stops, vehicles, map cells, stocks, subsidiaries, economy) and the list of bound names.
#include <algorithm>
#include <array>
#include <stdexcept>

#include <lauxlib.h>

#include <vlk/core/format.hpp>
#include <vlk/scripting/convert.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/sim/transport/network.hpp>

#include "api_bind.hpp"
#include "sandbox_impl.hpp"

namespace vlk::scripting::detail {

namespace {

// Map layers are stored row by row, so the cell (x, y) is at y * 128 + x, and both coordinates run
// from 0 to 127.
constexpr int kMapSide = 128;
// The bound keys of the root table have depth 0, so a listed name has at most five keys after
// "vlk". The limit also ends the walk when tables refer to each other in a cycle.
constexpr int kDeepestTable = 4;

// Null both without a world and for a world without a network. The list readers answer that with
// an empty table, while lua_cell raises an error.
const sim::transport::Network* network(const ModState& m) noexcept {
  return m.world != nullptr ? m.world->net : nullptr;
}

// The common frame of the readers: the ModState comes from the closure that set_function built,
// and body returns how many Lua results it left on the stack.
template <typename F>
int read_function(lua_State* L, F&& body) {
  return bound_call(L, [&] { return body(upvalue<ModState>(L)); });
}

int lua_date(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    const sim::GameState& s = need_state(m, "vlk.date");
    // The two numbers only presize the array and hash parts. A further field still works if 7 is
    // not raised, at the cost of a rehash.
    lua_createtable(L, 0, 7);
    set_integer(L, "year", s.year);
    set_integer(L, "month", s.month);
    set_integer(L, "day", s.day);
    set_integer(L, "hour", s.hour);
    set_integer(L, "weekday", s.weekday);
    set_integer(L, "season", s.season);
    set_integer(L, "day_type", s.day_type);
    return 1;
  });
}

int lua_cash(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    lua_pushinteger(L, need_state(m, "vlk.cash").cash);
    return 1;
  });
}

int lua_loans(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    const sim::GameState& s = need_state(m, "vlk.loans");
    lua_newtable(L);
    lua_Integer n = 0;
    for (std::size_t slot = 0; slot < s.loan_slots.size(); ++slot) {
      const sim::Loan& loan = s.loan_slots[slot];
      // A zero amount marks a free slot. Free slots are skipped so that the result has no holes:
      // loans in slots 0 and 2 become entries 1 and 2, whose "slot" fields still say 0 and 2.
      if (loan.amount == 0) continue;
      lua_createtable(L, 0, 6);
      set_integer(L, "slot", static_cast<std::int64_t>(slot));
      set_integer(L, "amount", loan.amount);
      set_integer(L, "rate", loan.rate);
      // The due date is packed into one integer, with the year above bit 16, the month in bits 8
      // to 15 and the day in the low byte: 0x07C6030F is year 1990, month 3, day 15.
      set_integer(L, "due_year", loan.due >> 16);
      set_integer(L, "due_month", (loan.due >> 8) & 0xFFu);
      set_integer(L, "due_day", loan.due & 0xFFu);
      lua_rawseti(L, -2, ++n);
    }
    return 1;
  });
}

// Matches the whole word, case included, and returns N when there is none, so a caller must
// compare the result with the array's size before using it as an index.
template <std::size_t N>
std::size_t word_index(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::size_t i = 0; i < N; ++i) {
    if (words[i] == word) return i;
  }
  return N;
}

int lua_accounts(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    // The order of both word lists is data: a word's position is the index into income and
    // expense, category first and period second. ("month", "buses", 2) reads income[1][1][2], so
    // reordering a list would return other accounts.
    static constexpr std::array<std::string_view, 3> kPeriods{"day", "month", "year"};
    static constexpr std::array<std::string_view, 3> kCategories{"trains", "buses", "subsidiaries"};
    const sim::GameState& s = need_state(m, "vlk.accounts");
    const std::string_view period_name = name_arg(L, 1);
    const std::size_t period = word_index(period_name, kPeriods);
    if (period == kPeriods.size()) {
      throw std::invalid_argument(
          fmt::format("vlk.accounts: period '{}' is not day, month or year", period_name));
    }
    const std::string_view category_name = name_arg(L, 2);
    const std::size_t category = word_index(category_name, kCategories);
    if (category == kCategories.size()) {
      throw std::invalid_argument(fmt::format("{}: category '{}' is not trains, buses or subsidiaries",
                                              "vlk.accounts", category_name));
    }
    const auto age =
        lua_isnoneornil(L, 3) ? std::size_t{0} : static_cast<std::size_t>(checked_integer(L, 3, 0, 11, "vlk.accounts: age"));
    lua_createtable(L, 0, 2);
    set_integer(L, "income", s.income[category][period][age]);
    set_integer(L, "expense", s.expense[category][period][age]);
    return 1;
  });
}

int lua_rules_get(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    if (m.world == nullptr || m.world->rules == nullptr) throw std::runtime_error("vlk.rules.get: no rule set attached");
    const std::string_view key = name_arg(L, 1);
    // An empty optional means an unknown key, which keeps it apart from a rule whose value is 0.
    const std::optional<std::int64_t> value = m.world->rules->get(key);
    if (!value) throw std::invalid_argument(fmt::format("vlk.rules.get: unknown rule key '{}'", key));
    lua_pushinteger(L, *value);
    return 1;
  });
}

int lua_options_get(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    // Stands in when no world or no options are attached, so options can be read at a time when
    // vlk.rules.get raises an error. The id is looked up first, so an unknown one fails in either
    // case.
    static const sim::RuleOptions kDefaults{};
    const std::string_view id = name_arg(L, 1);
    const sim::OptionInfo* row = sim::find_option(id);
    if (row == nullptr) {
      throw std::invalid_argument(fmt::format("vlk.options.get: unknown rule option '{}'", id));
    }
    const sim::RuleOptions& options =
        m.world != nullptr && m.world->options != nullptr ? *m.world->options : kDefaults;
    // The row decides the Lua type. A flag must be pushed as a boolean, because the number 0
    // counts as true in a Lua condition.
    if (row->flag != nullptr) {
      lua_pushboolean(L, sim::option_flag(options, *row) ? 1 : 0);
    } else {
      lua_pushinteger(L, sim::option_number(options, *row));
    }
    return 1;
  });
}

void push_stops(lua_State* L, const sim::transport::StopTable& table) {
  lua_newtable(L);
  lua_Integer n = 0;
  for (std::size_t i = 0; i < table.count(); ++i) {
    // Byte 0 is both the x coordinate and the mark of a used entry, so a stop with x 0 is not
    // listed. "index" keeps the position in the stop table, which differs from the Lua position
    // once an entry is skipped.
    if (table.byte(i, 0) == 0) continue;
    lua_createtable(L, 0, 9);
    set_integer(L, "index", static_cast<std::int64_t>(i));
    set_integer(L, "x", table.byte(i, 0));
    set_integer(L, "y", table.byte(i, 1));
    set_integer(L, "level", table.byte(i, 2));
    // The size is in bits 4 to 6; the mask drops bit 7, so 0x35 and 0xB5 both give 3.
    set_integer(L, "size", (table.byte(i, 3) >> 4) & 7u);
    set_integer(L, "growth", table.stat(i, 4));
    set_integer(L, "passengers", table.stat(i, 6));
    set_integer(L, "revenue", table.stat(i, 8));
    set_integer(L, "freight", table.stat(i, 10));
    lua_rawseti(L, -2, ++n);
  }
}

int lua_stations(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    if (const auto* net = network(m)) {
      push_stops(L, net->stations);
    } else {
      lua_newtable(L);
    }
    return 1;
  });
}

int lua_bus_stops(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    if (const auto* net = network(m)) {
      push_stops(L, net->bus_stops);
    } else {
      lua_newtable(L);
    }
    return 1;
  });
}

int lua_vehicles(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    lua_newtable(L);
    const auto* net = network(m);
    // The empty result table is already on the stack, so a script can loop over the answer without
    // testing for nil.
    if (net == nullptr) return 1;
    lua_Integer n = 0;
    for (std::size_t slot = 0; slot < net->vehicles.size(); ++slot) {
      const sim::transport::Vehicle& v = net->vehicles[slot];
      if (v.model == 0) continue;
      lua_createtable(L, 0, 8);
      set_integer(L, "slot", static_cast<std::int64_t>(slot));
      set_integer(L, "model", v.model);
      set_integer(L, "cars", v.n());
      // Key and value are pushed by hand for a boolean. The table then lies at -3, and lua_rawset
      // pops both, leaving the row on top for the next field.
      lua_pushliteral(L, "on_map");
      lua_pushboolean(L, (v.flags & sim::transport::Vehicle::kOnMap) != 0 ? 1 : 0);
      lua_rawset(L, -3);
      // The position is that of the first car and is reported whatever "on_map" says.
      set_integer(L, "x", v.cars[0].x);
      set_integer(L, "y", v.cars[0].y);
      set_integer(L, "load", v.load);
      set_integer(L, "station", v.station);
      lua_rawseti(L, -2, ++n);
    }
    return 1;
  });
}

int lua_cell(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    const auto* net = network(m);
    if (net == nullptr) throw std::runtime_error("vlk.cell: no map attached");
    // Each coordinate is checked by itself before the index is formed, since x = 128 with y = 0
    // would otherwise give index 128, which is the cell (0, 1).
    const auto x = static_cast<int>(checked_integer(L, 1, 0, kMapSide - 1, "vlk.cell: x"));
    const auto y = static_cast<int>(checked_integer(L, 2, 0, kMapSide - 1, "vlk.cell: y"));
    const auto index = static_cast<std::size_t>(y * kMapSide + x);
    const sim::transport::MapLayers& map = net->map;
    lua_createtable(L, 0, 4);
    set_integer(L, "ground_level", map.ground_level(x, y));
    set_integer(L, "height", map.mh[index]);
    // One map word holds two fields, the track in the low ten bits and the land class in the two
    // above: 0x0C05 gives land class 3 and track 5.
    set_integer(L, "landclass", (map.mr[index] >> 10) & 3u);
    set_integer(L, "track", map.mr[index] & 0x3FFu);
    return 1;
  });
}

int lua_stocks(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    const sim::GameState& s = need_state(m, "vlk.stocks");
    lua_createtable(L, static_cast<int>(s.share_price.size()), 0);
    for (std::size_t company = 0; company < s.share_price.size(); ++company) {
      lua_createtable(L, 0, 4);
      set_integer(L, "company", static_cast<std::int64_t>(company));
      set_integer(L, "price", s.share_price[company]);
      set_integer(L, "last_price", s.share_price2[company]);
      set_integer(L, "held", s.shares_held[company]);
      // No company is skipped, so row 1 is company 0, and so on.
      lua_rawseti(L, -2, static_cast<lua_Integer>(company) + 1);
    }
    return 1;
  });
}

int lua_subsidiaries(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    lua_newtable(L);
    if (m.world == nullptr || m.world->city == nullptr) return 1;
    const sim::city::Subsidiaries& subs = m.world->city->state.subs;
    lua_Integer n = 0;
    for (unsigned c = 0; c < sim::city::Subsidiaries::kCategories; ++c) {
      const unsigned first = subs.first(c);
      // The second bound keeps a count that is too large from reading past the arrays. "index"
      // counts across all categories: a category with first 10 and count 3 yields 10, 11 and 12.
      for (unsigned i = first; i < first + subs.count[c] && i < sim::city::Subsidiaries::kEntries; ++i) {
        lua_createtable(L, 0, 6);
        set_integer(L, "category", c);
        set_integer(L, "index", i);
        set_integer(L, "x", subs.x[i]);
        set_integer(L, "y", subs.y[i]);
        set_integer(L, "counter", subs.counter[i]);
        set_integer(L, "last", subs.last[i]);
        lua_rawseti(L, -2, ++n);
      }
    }
    return 1;
  });
}

int lua_economy_status(lua_State* L) {
  return read_function(L, [&](ModState& m) {
    const sim::GameState& s = need_state(m, "vlk.economy.status");
    lua_createtable(L, 0, 5);
    set_integer(L, "index", s.economy_index);
    set_integer(L, "phase", s.economy_phase);
    set_integer(L, "bank_rate", s.bank_rate);
    lua_pushliteral(L, "bank_closed");
    lua_pushboolean(L, s.flag_bank_closed ? 1 : 0);
    lua_rawset(L, -3);
    lua_pushliteral(L, "surcharge");
    lua_pushboolean(L, s.flag_loan_surcharge ? 1 : 0);
    lua_rawset(L, -3);
    return 1;
  });
}

// The table index must be absolute, because two values are pushed before lua_rawset uses it. The
// closure is given the address of m, so m must stay in place while scripts can call the function.
void set_function(lua_State* L, int table, const char* name, lua_CFunction function, ModState& m) {
  lua_pushstring(L, name);
  push_bound(L, function, &m);
  lua_rawset(L, table);
}

// Sets `vlk[name]` to a new table holding one function.
void set_table(lua_State* L, int vlk, const char* name, const char* member, lua_CFunction function, ModState& m) {
  // A second call with the same name would replace the earlier table together with its member.
  lua_pushstring(L, name);
  lua_newtable(L);
  set_function(L, lua_gettop(L), member, function, m);
  lua_rawset(L, vlk);
}

void walk(lua_State* L, int table, const std::string& prefix, int depth, std::vector<std::string>& names) {
  // The caller may pass -1, which would point at another value after the first push.
  table = lua_absindex(L, table);
  luaL_checkstack(L, 4, "bound names");
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    // Only the key may remain for lua_next. Numeric keys are left out before lua_tolstring, which
    // would change them in place and break the traversal.
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) {
      std::size_t size = 0;
      const char* key = lua_tolstring(L, -1, &size);
      keys.emplace_back(key, size);
    }
  }
  // Lua's traversal order is not specified, so the keys are collected and sorted before any table
  // is entered.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    std::string name = prefix + "." + key;
    // One placeholder stands for all commands. Nothing has been pushed yet, so skipping the pop
    // below keeps the stack balanced.
    if (name == "vlk.commands") {
      names.push_back("vlk.commands.<name>");
      continue;
    }
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, table);
    // Settings and storage are listed as single names without their contents. A table that is
    // entered adds no name of its own, so an empty one leaves no trace in the list.
    if (lua_type(L, -1) != LUA_TTABLE || name == "vlk.mod.settings" || name == "vlk.storage" ||
        depth == kDeepestTable) {
      names.push_back(std::move(name));
    } else {
      walk(L, -1, name, depth + 1, names);
    }
    lua_pop(L, 1);
  }
}

}  // namespace

void bind_read_api(ModState& m, lua_State* L, int vlk) {
  set_function(L, vlk, "date", &lua_date, m);
  set_function(L, vlk, "cash", &lua_cash, m);
  set_function(L, vlk, "loans", &lua_loans, m);
  set_function(L, vlk, "accounts", &lua_accounts, m);
  set_table(L, vlk, "rules", "get", &lua_rules_get, m);
  set_table(L, vlk, "options", "get", &lua_options_get, m);
  set_function(L, vlk, "stations", &lua_stations, m);
  set_function(L, vlk, "bus_stops", &lua_bus_stops, m);
  set_function(L, vlk, "vehicles", &lua_vehicles, m);
  set_function(L, vlk, "cell", &lua_cell, m);
  set_function(L, vlk, "stocks", &lua_stocks, m);
  set_function(L, vlk, "subsidiaries", &lua_subsidiaries, m);
  set_table(L, vlk, "economy", "status", &lua_economy_status, m);
}

// The list is empty without a sandbox, and also when the sandbox is suspended, as protect then
// skips the block. The call's result is not looked at, so an error during the walk leaves the
// names gathered until then.
std::vector<std::string> bound_names(ModState& m) {
  std::vector<std::string> names;
  if (m.box == nullptr) return names;
  m.box->protect("<bound-api>", [&](lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m.api_ref);
    if (lua_type(L, -1) == LUA_TTABLE) walk(L, -1, "vlk", 0, names);
  });
  // The walk sorts each level by itself; this orders the full names, where the dot takes part in
  // the comparison.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vlk::scripting::detail
