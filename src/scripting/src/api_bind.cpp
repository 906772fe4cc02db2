/*
 * Builds the global `vlk` table inside a mod's sandbox and runs the mod's main script against it.
 * A host calls bind_mod first, which refuses a mod by its API version, creates the sandbox and
 * fills the table, and then run_main, the only time hooks may be registered. Handlers go into
 * tables kept in the Lua registry, while the hook names and a bit mask on the ModState record what
 * was registered; push_list reads the handlers back. Host functions reach their ModState through a
 * light userdata upvalue, so it must keep its address while scripts can run. The rest are helpers
 * for arguments, charging and texts.
 */
#include "api_bind.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <source_location>
#include <stdexcept>
#include <utility>
#include <variant>

#include <lauxlib.h>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/scripting/convert.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>

#include "sandbox_impl.hpp"

namespace vlk::scripting {

namespace {

constexpr std::size_t kArgText = 4096;
constexpr std::size_t kLogMessage = 4096;
constexpr std::size_t kTextKey = 64;
// Deprecation and missing-text warnings share one set of remembered names; this bound stops only
// the missing-text ones from adding more.
constexpr std::size_t kMaxWarned = 256;
constexpr std::size_t kModEventName = 128;
// Only %1..%9 of a text take arguments.
constexpr int kTextArgs = 9;
constexpr std::uint64_t kApiCallCost = 20;
constexpr std::size_t kApiTextBytes = 4;

// The text goes in as an argument of "{}", so braces written by a mod are not read as format
// fields.
void write_log(log::Module& module, log::Level level, std::string_view text) {
  log::detail::write(module, level, std::source_location::current(), "{}", text);
}

}  // namespace

// Accepts a Lua integer or a float with a whole value, so 3 and 3.0 both give 3, while 2.5 and the
// string "3" are refused. A wrong type or fraction throws invalid_argument, and a whole number
// outside the bounds throws out_of_range.
std::int64_t checked_integer(lua_State* L, int index, std::int64_t min, std::int64_t max, std::string_view what) {
  std::int64_t value = 0;
  const int type = lua_type(L, index);
  if (type == LUA_TNUMBER && lua_isinteger(L, index) != 0) {
    value = lua_tointeger(L, index);
  } else if (type == LUA_TNUMBER) {
    const double number = lua_tonumber(L, index);
    // 2^63 is exact as a double; every whole double below it and not below -2^63 fits.
    constexpr double kLimit = 9223372036854775808.0;
    // The range has to be checked before the cast below, because converting a double that does not
    // fit is undefined in C++. The limits are uneven on purpose: -2^63 fits a signed 64-bit
    // integer and 2^63 does not.
    if (!std::isfinite(number) || std::floor(number) != number || number < -kLimit || number >= kLimit) {
      throw std::invalid_argument(fmt::format("{} must be an integer, got {}", what, number));
    }
    value = static_cast<std::int64_t>(number);
  } else {
    throw std::invalid_argument(
        fmt::format("{} must be an integer, got {}", what, type == LUA_TNONE ? "nil" : lua_typename(L, type)));
  }
  if (value < min || value > max) {
    throw std::out_of_range(fmt::format("{} {} out of range [{}, {}]", what, value, min, max));
  }
  return value;
}

namespace detail {

namespace {

int lua_on(lua_State* L) {
  return bound_call(L, [&] {
    ModState& m = upvalue<ModState>(L);
    const std::string name(name_arg(L, 1));
    register_hook(m, L, name, 2, false);
    return 0;
  });
}

int lua_text(lua_State* L) {
  return bound_call(L, [&] {
    ModState& m = upvalue<ModState>(L);
    const char* key = luaL_checklstring(L, 1, nullptr);
    const int top = lua_gettop(L);
    std::vector<std::string> args;
    // Arguments 2 to 10 become %1 to %9, and any after those are ignored without an error.
    for (int i = 2; i <= top && i <= kTextArgs + 1; ++i) args.push_back(to_text(L, i, kArgText));
    charge(L, kTextCost);
    // strlen ends the key at its first zero byte, even when the Lua string goes on.
    const std::string text = resolve_text(m, std::string_view(key, std::strlen(key)), args);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  });
}

int lua_log(lua_State* L) {
  return bound_call(L, [&] {
    ModState& m = upvalue<ModState>(L);
    const auto level = static_cast<log::Level>(lua_tointeger(L, lua_upvalueindex(2)));
    const int top = lua_gettop(L);
    std::string message;
    for (int i = 1; i <= top; ++i) {
      if (i > 1) {
        // The size is tested before an argument is added, so the message can reach 4095 + 1 + 4096
        // = 8192 bytes here; the limit given when it is written does the final cut.
        if (message.size() > kLogMessage - 1) break;
        message += ' ';
      }
      message += to_text(L, i, kArgText);
    }
    // Charged before the level is looked at, so a script costs the same whether or not its lines
    // are logged.
    charge_log_line(L, top, message.size());
    log::Module& module = m.box->log_module();
    if (module.enabled(level)) write_log(module, level, log::untrusted(message, kLogMessage));
    return 0;
  });
}

// A deprecated name: warns once per mod and name, then forwards everything to the replacement.
int lua_shim(lua_State* L) {
  // Upvalues in order: the ModState, the replacement function, the old name, the new name and the
  // revision that deprecated it. bind_deprecation pushes them in this order.
  return bound_call(L, [&] {
    ModState& m = upvalue<ModState>(L);
    const std::string name = lua_tostring(L, lua_upvalueindex(3));
    if (m.warned.insert("deprecated:" + name).second) {
      ++m.deprecation_warnings;
      log::Module& module = m.box->log_module();
      if (module.enabled(log::Level::warn)) {
        write_log(module, log::Level::warn,
                  fmt::format("mod '{}' (declares API {}.{}) uses '{}', deprecated in API {}.{}: use '{}'",
                              log::untrusted(m.info.id, 128), kApiMajor, m.declared_revision, name, kApiMajor,
                              lua_tointeger(L, lua_upvalueindex(5)), lua_tostring(L, lua_upvalueindex(4))));
      }
    }
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    // The function must lie below its arguments for lua_call. The call removes both, so whatever
    // is on the stack afterwards is exactly the results.
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
  });
}

// The dot-separated components of a name after "vlk.".
std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  name.remove_prefix(4);
  while (true) {
    const std::size_t dot = name.find('.');
    parts.push_back(name.substr(0, dot));
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return parts;
}

// Puts a forwarding function under the old name. The replacement must already be in the table; it
// may be an old name bound by an earlier entry of the list, but not by a later one.
void bind_deprecation(ModState& m, lua_State* L, int vlk, const Deprecation& d) {
  if (!d.name.starts_with("vlk.") || !d.replacement.starts_with("vlk.") || d.name.size() < 4 ||
      d.replacement.size() < 4) {
    throw std::logic_error(fmt::format("deprecation '{}' -> '{}': names must start with vlk.", d.name, d.replacement));
  }
  // The replacement, followed from the vlk table with raw lookups.
  lua_pushvalue(L, vlk);
  if (d.replacement.size() > 4) {
    for (const std::string_view part : components(d.replacement)) {
      // A path that runs through something other than a table ends as nil, which the function
      // check below then reports as not bound.
      if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_pushnil(L);
        break;
      }
      lua_pushlstring(L, part.data(), part.size());
      lua_rawget(L, -2);
      lua_remove(L, -2);
    }
  }
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    throw std::logic_error(fmt::format("deprecation '{}': replacement '{}' is not bound", d.name, d.replacement));
  }
  const int replacement = lua_gettop(L);
  // The tables on the way to the old name; anything that is not a table there is replaced.
  const std::vector<std::string_view> parts = components(d.name);
  lua_pushvalue(L, vlk);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    lua_pushlstring(L, parts[i].data(), parts[i].size());
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, parts[i].data(), parts[i].size());
      lua_pushvalue(L, -2);
      // The stack is parent, new table, key, copy of the new table, so -4 is the parent. The new
      // table itself stays on top for the next step.
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
  }
  lua_pushlstring(L, parts.back().data(), parts.back().size());
  lua_pushlightuserdata(L, &m);
  lua_pushvalue(L, replacement);
  lua_pushlstring(L, d.name.data(), d.name.size());
  lua_pushlstring(L, d.replacement.data(), d.replacement.size());
  lua_pushinteger(L, static_cast<lua_Integer>(d.revision));
  lua_pushcclosure(L, &lua_shim, 5);
  lua_rawset(L, -3);
  // Drops the replacement and everything above it, leaving the stack as it was on entry.
  lua_settop(L, replacement - 1);
}

// Leaves the new table on top of the stack, for the caller to store.
void push_settings(lua_State* L, const ModInfo& info) {
  lua_createtable(L, 0, static_cast<int>(info.settings.size()));
  for (const auto& [id, value] : info.settings) {
    lua_pushlstring(L, id.data(), id.size());
    if (const bool* flag = std::get_if<bool>(&value)) {
      lua_pushboolean(L, *flag ? 1 : 0);
    } else if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
      lua_pushinteger(L, *number);
    } else {
      const std::string& text = std::get<std::string>(value);
      lua_pushlstring(L, text.data(), text.size());
    }
    lua_rawset(L, -3);
  }
}

// Runs before any script of the mod, since register_hook needs both registry tables. `extra` adds
// the functions of one kind of host, with the stack index of `vlk`.
void bind_block(ModState& m, lua_State* L, const BindExtra& extra) {
  lua_newtable(L);
  m.handlers_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  m.filters_ref = luaL_ref(L, LUA_REGISTRYINDEX);

  lua_newtable(L);
  const int vlk = lua_gettop(L);
  lua_pushvalue(L, vlk);
  lua_setglobal(L, "vlk");
  set_integer(L, "API_MAJOR", kApiMajor);
  set_integer(L, "API_REVISION", m.api.revision);
  lua_pushliteral(L, "on");
  push_bound(L, &lua_on, &m);
  lua_rawset(L, vlk);

  lua_pushliteral(L, "mod");
  lua_newtable(L);
  set_string(L, "id", m.info.id);
  set_string(L, "version", m.info.version);
  lua_pushliteral(L, "settings");
  push_settings(L, m.info);
  lua_rawset(L, -3);
  lua_rawset(L, vlk);

  lua_pushliteral(L, "text");
  push_bound(L, &lua_text, &m);
  lua_rawset(L, vlk);

  // The position of a name is the number lua_log casts to a level, so reordering this list changes
  // what the functions log.
  static constexpr std::array<const char*, 5> kLevels{"trace", "debug", "info", "warn", "error"};
  lua_pushliteral(L, "log");
  lua_newtable(L);
  for (std::size_t level = 0; level < kLevels.size(); ++level) {
    lua_pushstring(L, kLevels[level]);
    lua_pushlightuserdata(L, &m);
    lua_pushinteger(L, static_cast<lua_Integer>(level));
    lua_pushcclosure(L, &lua_log, 2);
    lua_rawset(L, -3);
  }
  lua_rawset(L, vlk);

  bind_read_api(m, L, vlk);
  if (extra) extra(L, vlk);
  // Comes last because each replacement must exist by now. With the host at revision 3 and a name
  // deprecated in 3, a mod that declares 2 gets the old name and one that declares 3 does not.
  for (const Deprecation& d : m.api.deprecations) {
    if (m.api.revision >= d.revision && m.declared_revision < d.revision) bind_deprecation(m, L, vlk, d);
  }
  lua_pushvalue(L, vlk);
  // A second hold on the table: it remains reachable for the host even if a script assigns
  // something else to the global `vlk`.
  m.api_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_settop(L, vlk - 1);
}

// Only the first dot is examined: "a.b" and "a.b." pass, ".b" and "a." do not. The prefixes "ui."
// and "game." are kept from mods.
bool mod_event_name(std::string_view name) noexcept {
  const std::size_t dot = name.find('.');
  return dot != std::string_view::npos && dot != 0 && dot + 1 != name.size() && name.size() <= kModEventName &&
         !name.starts_with("ui.") && !name.starts_with("game.");
}

}  // namespace

bool listed(std::string_view name, std::span<const std::string_view> list) noexcept {
  for (const std::string_view item : list) {
    if (item == name) return true;
  }
  return false;
}

// Counts the whole stack as arguments, so it must run before anything else is pushed. A 10-byte
// string and a number cost 20 + 2 + 10 / 4 = 24.
void charge_api_call(lua_State* L) {
  const int n = lua_gettop(L);
  std::uint64_t count = kApiCallCost + static_cast<std::uint64_t>(n);
  for (int i = 1; i <= n; ++i) {
    if (lua_type(L, i) == LUA_TSTRING) count += lua_rawlen(L, i) / kApiTextBytes;
  }
  charge(L, count);
}

void push_bound(lua_State* L, lua_CFunction function, void* data) {
  lua_pushlightuserdata(L, data);
  lua_pushcclosure(L, function, 1);
}

// Gives an empty view for a missing argument or another type, leaving the refusal to the caller. A
// number is turned into a string in its stack slot, and the view holds only while that value stays
// there.
std::string_view name_arg(lua_State* L, int index) {
  const int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return {};
  std::size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  return {text, size};
}

// An empty result means accepted. The major version must match exactly and the host's revision
// must be at least the mod's; a mod that declares no API passes.
std::string check_api(const ModInfo& info, const ApiConfig& api) {
  if (!info.api) return {};
  if (info.api->major != kApiMajor || api.revision < info.api->revision) {
    return fmt::format("mod '{}' needs Lua API {}.{}, this Velkor provides {}.{}", log::untrusted(info.id, 128),
                       info.api->major, info.api->revision, kApiMajor, api.revision);
  }
  return {};
}

CallResult bind_mod(ModState& m, Limits limits, const BindExtra& extra) {
  const std::string refusal = check_api(m.info, m.api);
  if (!refusal.empty()) {
    VLK_LOG_ERROR("mods", "{}; the mod is not loaded", refusal);
    return CallResult{Outcome::error, refusal, {}, 0};
  }
  // A mod without a declared API counts as written for the current revision, so it gets no
  // deprecated names.
  m.declared_revision = m.info.api ? m.info.api->revision : m.api.revision;
  SandboxConfig config;
  config.mod_id = m.info.id;
  config.version = m.info.version;
  config.context = m.context;
  config.limits = limits;
  config.source = m.info.source;
  try {
    m.box = std::make_unique<Sandbox>(std::move(config));
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("mods", "mod '{}': {}", log::untrusted(m.info.id, 128), e.what());
    return CallResult{Outcome::error, e.what(), {}, 0};
  }
  // Protected because filling the tables allocates Lua memory and can fail; the failure then comes
  // back as a CallResult.
  return m.box->protect("<api>", [&](lua_State* L) { bind_block(m, L, extra); });
}

// Needs a successful bind_mod before it. A failed script may already have registered hooks, and
// they are not taken back here, so the caller has to discard the mod.
CallResult run_main(ModState& m, std::string_view main) {
  std::optional<std::string> script;
  if (m.info.source) script = m.info.source(main);
  if (!script) {
    std::string message =
        fmt::format("mod '{}': main script '{}' not found", log::untrusted(m.info.id, 128), log::untrusted(main, 256));
    VLK_LOG_ERROR("mods", "{}", message);
    return CallResult{Outcome::error, std::move(message), {}, 0};
  }
  m.registering = true;
  CallResult result = m.box->run(main, *script);
  m.registering = false;
  if (!result.ok()) {
    VLK_LOG_ERROR("mods", "mod '{}': main script '{}' failed: {}; the mod is not loaded",
                  log::untrusted(m.info.id, 128), log::untrusted(main, 256), result.message);
  }
  return result;
}

void register_hook(ModState& m, lua_State* L, std::string_view name, int fn, bool filter) {
  const std::string_view what = filter ? "vlk.filter" : "vlk.on";
  // Made absolute because the pushes below would shift a relative index.
  fn = lua_absindex(L, fn);
  if (!m.registering) {
    throw std::runtime_error(
        fmt::format("{}('{}'): hooks can only be registered while the main script runs", what, name));
  }
  if (lua_type(L, fn) != LUA_TFUNCTION) {
    throw std::invalid_argument(fmt::format("{}('{}'): the second argument must be a function", what, name));
  }
  const sim::HookInfo* row = sim::find_hook(name);
  bool is_named = false;
  int bit = -1;
  int target = m.handlers_ref;
  if (m.context == Context::ui) {
    if (!listed(name, kUiHooks)) {
      throw std::invalid_argument(fmt::format(
          "{}: '{}' is not a ui hook (ui.screen_opened, ui.window_opened, ui.message_shown)", what, name));
    }
    is_named = true;
    if (filter) target = m.filters_ref;
  } else if (filter) {
    if (row == nullptr || row->kind != sim::HookKind::filter) {
      throw std::invalid_argument(fmt::format("{}: '{}' is not a filter hook", what, name));
    }
    bit = static_cast<int>(row->id);
    target = m.filters_ref;
  } else if (listed(name, kLifecycleHooks)) {
    is_named = true;
  } else if (row != nullptr) {
    // The general mod_event row cannot be registered by its own name; mods reach it through
    // '<mod_id>.<name>' below.
    if (row->kind != sim::HookKind::event || row->id == sim::HookId::mod_event) {
      throw std::invalid_argument(fmt::format("{}: '{}' is not an event hook (filters use vlk.filter)", what, name));
    }
    bit = static_cast<int>(row->id);
  } else if (mod_event_name(name)) {
    is_named = true;
    // All mod events share this one bit, so only the set of names tells them apart.
    bit = static_cast<int>(sim::HookId::mod_event);
  } else {
    throw std::invalid_argument(
        fmt::format("{}: unknown hook '{}' (mod events are named '<mod_id>.<name>')", what, name));
  }

  lua_rawgeti(L, LUA_REGISTRYINDEX, target);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, -2);
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_pushvalue(L, fn);
  // Appends at length + 1, so handlers keep their order of registration and a function registered
  // twice is stored twice.
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
  lua_pop(L, 2);

  if (is_named) m.named.emplace(name);
  // Reached only after the handler is stored. Lifecycle and ui hooks keep bit -1 and leave the
  // mask alone; an id of 5 sets the value 32, and ids must stay below 64.
  if (bit >= 0) m.mask |= std::uint64_t{1} << static_cast<unsigned>(bit);
}

bool has_named(const ModState& m, std::string_view name) { return m.named.find(name) != m.named.end(); }

// On true exactly one value, the handler list, is left on the stack; on false nothing is.
bool push_list(lua_State* L, int ref, std::string_view name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, -2);
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 2);
    return false;
  }
  lua_remove(L, -2);
  return true;
}

void set_integer(lua_State* L, std::string_view key, std::int64_t value) {
  lua_pushlstring(L, key.data(), key.size());
  lua_pushinteger(L, value);
  lua_rawset(L, -3);
}

void set_string(lua_State* L, std::string_view key, std::string_view value) {
  lua_pushlstring(L, key.data(), key.size());
  lua_pushlstring(L, value.data(), value.size());
  lua_rawset(L, -3);
}

// May run a script's __tostring, which can raise a Lua error. The cut counts bytes, so it can
// split a UTF-8 character.
std::string to_text(lua_State* L, int index, std::size_t max) {
  index = lua_absindex(L, index);
  std::size_t size = 0;
  const char* text = luaL_tolstring(L, index, &size);
  std::string out(text, size < max ? size : max);
  lua_pop(L, 1);
  return out;
}

const sim::GameState& need_state(const ModState& m, std::string_view what) {
  if (m.state == nullptr) {
    throw std::runtime_error(fmt::format("{}: no game state here (outside a hook call, or no snapshot yet)", what));
  }
  return *m.state;
}

std::string resolve_text(ModState& m, std::string_view key, std::span<const std::string> args) {
  // A longer key is not looked up at all and is treated as missing.
  if (m.info.text && key.size() <= kTextKey) {
    if (const std::optional<std::string> text = m.info.text(key)) return format_text(*text, args);
  }
  const std::string_view k = key.substr(0, kTextKey);
  // Each missing key is noted once, and once the set holds 256 names no more are added or logged.
  // The name is noted before the level is checked, so it is not logged later if the level changes.
  if (m.warned.size() < kMaxWarned && m.warned.insert("text:" + std::string(k)).second && m.box != nullptr &&
      m.box->log_module().enabled(log::Level::warn)) {
    write_log(m.box->log_module(), log::Level::warn,
              fmt::format("mod '{}': no text '{}' in its texts/<lang>.json (\"mod\" member)",
                          log::untrusted(m.info.id, 128), log::untrusted(k, 1024)));
  }
  // The script still gets something to show: a missing "title" becomes "[title]".
  return "[" + std::string(k) + "]";
}

}  // namespace detail
}  // namespace vlk::scripting
