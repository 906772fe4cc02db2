#pragma once
// One mod inside a script host: its state record, the binding of its `vlk` table (the members
// common to both contexts, the read API, the host's own members and the shims for deprecated
// names), its main script with the registration of its hooks, and the small services the hosts
// use when they call into it later.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <lauxlib.h>
#include <lua.h>

#include <vlk/scripting/api.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/scripting/sandbox.hpp>

namespace vlk::sim {
struct GameState;
}

namespace vlk::scripting::detail {

inline constexpr std::array<std::string_view, 4> kLifecycleHooks{"game.init", "game.migrate", "game.load",
                                                                 "game.save"};
inline constexpr std::array<std::string_view, 3> kUiHooks{"ui.screen_opened", "ui.window_opened",
                                                          "ui.message_shown"};

// Whether `name` is one of `list`.
bool listed(std::string_view name, std::span<const std::string_view> list) noexcept;

// One loaded mod of a host. Bound Lua functions keep its address: the host keeps it in place
// (by pointer) for as long as its sandbox lives.
struct ModState {
  ModInfo info;
  Context context = Context::sim;
  ApiConfig api;
  std::uint32_t declared_revision = 0;
  std::unique_ptr<Sandbox> box;
  int handlers_ref = LUA_NOREF;
  int filters_ref = LUA_NOREF;
  int api_ref = LUA_NOREF;
  std::uint64_t mask = 0;
  std::set<std::string, std::less<>> named;
  bool registering = false;
  const sim::GameState* state = nullptr;
  const WorldView* world = nullptr;
  std::set<std::string, std::less<>> warned;
  std::uint64_t deprecation_warnings = 0;
};

// Adds the host's own members; receives the Lua state and the absolute index of the `vlk` table.
using BindExtra = std::function<void(lua_State* L, int vlk)>;

// Empty when the host can serve the mod's declared API, else the refusal text.
std::string check_api(const ModInfo& info, const ApiConfig& api);
// Creates the mod's sandbox and its `vlk` table. Never throws for a faulty mod.
CallResult bind_mod(ModState& m, Limits limits, const BindExtra& extra);
// Runs the main script `main` of the mod; hooks can be registered only while it runs.
CallResult run_main(ModState& m, std::string_view main);
// Registers the function at stack index `fn` for the hook `name` (a filter when `filter`);
// throws the refusal (std::runtime_error or std::invalid_argument).
void register_hook(ModState& m, lua_State* L, std::string_view name, int fn, bool filter);
bool has_named(const ModState& m, std::string_view name);
// Pushes the sequence of functions registered for `name` in the table `ref` (handlers_ref or
// filters_ref) and returns true; returns false with the stack unchanged when there is none.
bool push_list(lua_State* L, int ref, std::string_view name);
// Raw-set fields of the table on the stack top.
void set_integer(lua_State* L, std::string_view key, std::int64_t value);
void set_string(lua_State* L, std::string_view key, std::string_view value);
// The value at `index` as Lua's tostring gives it, cut to `max` bytes; the stack is unchanged.
std::string to_text(lua_State* L, int index, std::size_t max);
// The game state the mod may read; throws std::runtime_error "{what}: no game state here ...".
const sim::GameState& need_state(const ModState& m, std::string_view what);
// The mod's text for `key` with %1..%9 filled from `args`; "[key]" and one warning when missing.
std::string resolve_text(ModState& m, std::string_view key, std::span<const std::string> args);

// Adds the read API to the `vlk` table at absolute index `vlk`.
void bind_read_api(ModState& m, lua_State* L, int vlk);
// Every name the mod's `vlk` table holds, sorted; empty without a sandbox.
std::vector<std::string> bound_names(ModState& m);

// What a `vlk` function is charged against the budget besides its own work: the call into the
// host, each argument, and each 4 bytes of a string argument, which the host reads (a key looked
// up, a name checked, a text put into a refusal).
void charge_api_call(lua_State* L);
// Resolving one of the mod's texts (looked up, and its %1..%9 filled in).
inline constexpr std::uint64_t kTextCost = 100;

// Runs the body of a bound Lua function, charged as charge_api_call says. A standard exception
// that leaves it becomes a Lua error whose value is exactly its text (cut to 1024 bytes), without
// a position in front, so that a script's pcall receives the refusal text itself. Lua's own errors
// pass unchanged.
template <typename F>
int bound_call(lua_State* L, F&& body) {
  charge_api_call(L);
  std::string text;
  try {
    return body();
  } catch (const std::exception& e) {
    const std::string_view what = e.what();
    text.assign(what.substr(0, 1024));
  }
  // Raised outside the handler, so that the exception object is gone before Lua unwinds.
  lua_pushlstring(L, text.data(), text.size());
  lua_error(L);
  return 0;
}

// Pushes a C closure whose only upvalue is `data` (a light userdata).
void push_bound(lua_State* L, lua_CFunction function, void* data);
// The light userdata upvalue `n` of the running C closure.
template <typename T>
T& upvalue(lua_State* L, int n = 1) {
  return *static_cast<T*>(lua_touserdata(L, lua_upvalueindex(n)));
}
// A Lua string argument as the API reads names: a number gives its text, anything else "".
std::string_view name_arg(lua_State* L, int index);

}  // namespace vlk::scripting::detail
