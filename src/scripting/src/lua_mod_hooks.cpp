/*
 * Runs the Lua handlers of the loaded mods for the simulation, mod by mod in load order. add_mod
 * binds the API, runs the main script and subscribes the hooks in the mod's mask; run_event then
 * collects effects for the sink, and run_filter passes one value through the mods. Handlers run
 * inside the sandbox's protect, and the per-call fields of Mod (state, effects, random_allowed,
 * in_filter) are set before such a call and reset after it. game_init and game_load prepare
 * storage and random state, which game_save puts into records.
 */
#include <vlk/scripting/lua_mod_hooks.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <lauxlib.h>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/scripting/mod_errors.hpp>
#include <vlk/scripting/storage.hpp>

#include "sim_api.hpp"

namespace vlk::scripting {

namespace {

using Mod = LuaModHooks::Mod;

// What a handler call of an event costs the host besides the instructions the handler runs (the
// protected call, the event's table) and what each effect it hands over costs to check, apply and
// dispatch: charged, as instructions, to the budget that the event's chain shares, so that a round
// of events ends within about the time of one budget as one call does. The counts are of calls
// and effects, the same in every run; bench_mod_events measures both against an instruction.
constexpr std::uint64_t kHandlerCallCost = 400;
constexpr std::uint64_t kEffectCost = 50;

// Length limits for strings of a save record before they go into messages or into the suspension
// state. The version limit also serves for the loaded mod's version.
constexpr std::size_t kSavedVersion = 64;
constexpr std::size_t kSavedReason = 1024;
constexpr std::size_t kSavedDate = 32;

void write_log(log::Module& module, log::Level level, std::string_view text) {
  // The text goes in as an argument of a fixed format, so braces in it are not read as
  // placeholders.
  log::detail::write(module, level, std::source_location::current(), "{}", text);
}

void mod_log_at(const Mod& m, log::Level level, std::string_view text) {
  log::Module& module = m.box->log_module();
  if (module.enabled(level)) write_log(module, level, text);
}

std::string safe_id(const Mod& m) { return log::untrusted(m.info.id, 128); }

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) noexcept {
  // Compares with the room that is left, because the sum itself would wrap. With a at 5 below the
  // maximum and b = 10, 10 > 5 gives the maximum. A wrapped total would hand an exhausted chain a
  // new budget.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The suspension date: the game date of the first call after which the mod is suspended.
void note_suspension(Mod& m, const sim::GameState& state) {
  // The empty test keeps the first date when later calls find the mod still suspended. Year 12,
  // month 3, day 4, hour 5 is written as `012-03-04 05:00`.
  if (m.box->suspended() && m.suspended_at.empty()) {
    m.suspended_at = fmt::format("{:03}-{:02}-{:02} {:02}:00", state.year, state.month, state.day, state.hour);
  }
}

// Inside a protected call: the storage text of the mod's vlk.storage.
std::string read_storage(lua_State* L, const Mod& m) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, m.api_ref);
  lua_pushliteral(L, "storage");
  lua_rawget(L, -2);
  std::string text = storage_text(L, -1);
  // Two values are left on the stack: the api table and the storage that replaced the key.
  lua_pop(L, 2);
  return text;
}

// Inside a protected call: vlk.storage becomes the table read from `text`.
void write_storage(lua_State* L, const Mod& m, std::string_view text) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, m.api_ref);
  lua_pushliteral(L, "storage");
  // The new table is built before the assignment, so an error while reading the text leaves the
  // old storage in place.
  push_storage(L, text);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void set_empty_storage(lua_State* L, const Mod& m) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, m.api_ref);
  lua_pushliteral(L, "storage");
  lua_newtable(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Gives no value when the protected call fails, for example because the storage holds something
// that cannot be written as text. Callers choose their own fallback.
std::optional<std::string> serialise(Mod& m) {
  std::string text;
  if (!m.box->protect("<storage>", [&](lua_State* L) { text = read_storage(L, m); }).ok()) return std::nullopt;
  return text;
}

bool restore(Mod& m, std::string_view text) {
  return m.box->protect("<storage>", [&](lua_State* L) { write_storage(L, m, text); }).ok();
}

// Pushes the context table of lifecycle hooks.
void push_context(lua_State* L, const Mod& m) {
  lua_createtable(L, 0, 1);
  detail::set_string(L, "version", m.info.version);
}

// Calls the mod's handlers of a lifecycle hook with the context table and no results.
void call_lifecycle(lua_State* L, const Mod& m, std::string_view hook) {
  if (!detail::push_list(L, m.handlers_ref, hook)) return;
  const int list = lua_gettop(L);
  // The length is read once, so a handler appended to this list during the loop is not called in
  // this round.
  const auto n = static_cast<lua_Integer>(lua_rawlen(L, list));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, i);
    push_context(L, m);
    lua_call(L, 1, 0);
  }
  lua_pop(L, 1);
}

// The named arguments of a hook (at most the first four) as fields of the table on the top.
void set_hook_args(lua_State* L, const sim::HookInfo& info, std::span<const std::int64_t> args) {
  for (std::size_t i = 0; i < args.size() && i < info.args.size(); ++i) {
    if (!info.args[i].empty()) detail::set_integer(L, info.args[i], args[i]);
  }
}

void push_event(lua_State* L, const sim::HookEvent& event, std::string_view hook) {
  // Events sent by mods have no named arguments: the values go into `data`, which counts from 1 as
  // Lua lists do. Engine events get one field for each named argument.
  if (event.id == sim::HookId::mod_event) {
    lua_createtable(L, 0, 2);
    detail::set_string(L, "hook", hook);
    lua_pushliteral(L, "data");
    lua_createtable(L, 4, 0);
    for (std::size_t i = 0; i < event.args.size(); ++i) {
      lua_pushinteger(L, event.args[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
    }
    lua_rawset(L, -3);
    return;
  }
  lua_createtable(L, 0, 5);
  set_hook_args(L, sim::hook_info(event.id), event.args);
  // Set last, so the hook name wins over an argument of the same name.
  detail::set_string(L, "hook", hook);
}

}  // namespace

LuaModHooks::LuaModHooks(Limits limits, ApiConfig api) : limits_(limits), api_(api) {}

LuaModHooks::~LuaModHooks() {
  // The mods go in load order, each with its sandbox.
  for (auto& mod : mods_) mod.reset();
}

// Loaded mods hold a pointer to world_, not a copy. Assigning to the member therefore reaches them
// too, whether attach comes before or after add_mod.
void LuaModHooks::attach(const WorldView& world) { world_ = world; }

CallResult LuaModHooks::add_mod(std::string mod_id, ScriptSource source, std::string_view main) {
  ModInfo info;
  info.id = std::move(mod_id);
  info.version = "0.0.0";
  info.source = std::move(source);
  return add_mod(std::move(info), main);
}

// A mod joins mods_ only after its main script has succeeded. On an earlier return it is destroyed
// together with its sandbox, and no hook has been subscribed for it.
CallResult LuaModHooks::add_mod(ModInfo info, std::string_view main) {
  VLK_LOG_SCOPE("LuaModHooks::add_mod", "mod={} version={} main={}", log::untrusted(info.id, 64),
                log::untrusted(info.version, 32), log::untrusted(main, 128));
  // The id is the key for save records, messages and effects, so a second mod with the same id is
  // refused.
  if (find(info.id) != nullptr) {
    return CallResult{Outcome::error, fmt::format("mod '{}' is already loaded", info.id), {}, 0};
  }
  auto mod = std::make_unique<Mod>();
  mod->info = std::move(info);
  mod->context = Context::sim;
  mod->api = api_;
  mod->world = &world_;
  // The mod lives on the heap, so this pointer stays valid when the unique_ptr moves into mods_
  // and when that vector grows.
  Mod* const raw = mod.get();
  const CallResult bound =
      detail::bind_mod(*mod, limits_, [raw](lua_State* L, int vlk) { detail::SimApi::bind(*raw, L, vlk); });
  if (!bound.ok()) return bound;
  CallResult result = detail::run_main(*mod, main);
  if (!result.ok()) return result;

  std::string hooks;
  const auto append = [&](std::string_view name) {
    if (!hooks.empty()) hooks += ' ';
    hooks += name;
  };
  for (std::size_t id = 0; id < sim::kHookCount; ++id) {
    // The mask has one bit for each HookId, filled while the main script ran. run_event and
    // run_filter test the same bits.
    if (((mod->mask >> id) & 1U) == 0) continue;
    const auto hook = static_cast<sim::HookId>(id);
    subscribe(hook, true);
    append(sim::to_string(hook));
  }
  // Mod event names carry any bytes a script chose.
  for (const std::string& name : mod->named) append(log::untrusted(name, 160));
  // The mod is not in the list yet, hence size() + 1 for its place in the load order.
  VLK_LOG_INFO("mods", "mod '{}' {} loaded (sim, load order {}): hooks {}", safe_id(*mod),
               log::untrusted(mod->info.version, 64), mods_.size() + 1, hooks.empty() ? "none" : hooks);
  mods_.push_back(std::move(mod));
  return result;
}

LuaModHooks::Mod* LuaModHooks::find(std::string_view mod_id) const {
  for (const auto& mod : mods_) {
    if (mod->info.id == mod_id) return mod.get();
  }
  return nullptr;
}

const Sandbox* LuaModHooks::sandbox(std::string_view mod_id) const {
  const Mod* mod = find(mod_id);
  return mod != nullptr ? mod->box.get() : nullptr;
}

std::uint64_t LuaModHooks::deprecation_warnings(std::string_view mod_id) const {
  const Mod* mod = find(mod_id);
  return mod != nullptr ? mod->deprecation_warnings : 0;
}

std::vector<std::string> LuaModHooks::bound_api(std::string_view mod_id) const {
  Mod* mod = find(mod_id);
  return mod != nullptr ? detail::bound_names(*mod) : std::vector<std::string>{};
}

// An unknown mod and a storage that cannot be written as text both give an empty string.
std::string LuaModHooks::storage(std::string_view mod_id) {
  Mod* mod = find(mod_id);
  if (mod == nullptr) return {};
  return serialise(*mod).value_or(std::string());
}

std::vector<UiMessage> LuaModHooks::take_ui_messages() {
  std::vector<UiMessage> out;
  for (sim::ModMessage& message : take_messages()) {
    std::vector<std::string> args;
    for (const std::int64_t value : message.args) args.push_back(fmt::format("{}", value));
    Mod* mod = find(message.mod);
    // Without a loaded mod of that id there are no texts to search, so the key is shown in
    // brackets. The text is resolved before the next line moves the key away.
    std::string text = mod != nullptr ? detail::resolve_text(*mod, message.key, args) : fmt::format("[{}]", message.key);
    out.push_back(UiMessage{std::move(message.mod), std::move(message.key), std::move(text)});
  }
  return out;
}

std::vector<ModSuspension> LuaModHooks::take_suspensions() {
  std::vector<ModSuspension> out;
  for (const auto& mod : mods_) {
    if (auto suspension = mod->box->take_suspension()) out.push_back(std::move(*suspension));
  }
  return out;
}

// Calls the handlers of one event. A mod's effects are gathered in a local list and committed
// before the next mod runs, all of them or none.
void LuaModHooks::run_event(const sim::HookEvent& event, const sim::GameState& state, sim::EffectSink& sink) {
  const bool mod_event = event.id == sim::HookId::mod_event;
  // Mod events are told apart by their name, because they share one HookId; their subscription is
  // looked up by name and not by mask bit.
  const std::string_view hook = mod_event ? std::string_view(event.name) : sim::to_string(event.id);
  const std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(event.id);
  for (const auto& owned : mods_) {
    Mod& m = *owned;
    if (mod_event ? !detail::has_named(m, hook) : (m.mask & bit) == 0) continue;
    std::vector<sim::Effect> effects;
    m.state = &state;
    // Points to a local list, so it has to be cleared below before the list goes out of scope.
    m.effects = &effects;
    m.random_allowed = true;
    auto describe = [&] { return CallDetails{event_args_text(event), game_date_text(state)}; };
    // Outside a flush (chain 0) every call has the whole budget.
    std::uint64_t* spent = event.chain != 0 ? &m.chain_spent[event.chain] : nullptr;
    const CallResult result = m.box->protect(
        hook,
        [&](lua_State* L) {
          if (!detail::push_list(L, m.handlers_ref, hook)) return;
          const int list = lua_gettop(L);
          const auto n = static_cast<lua_Integer>(lua_rawlen(L, list));
          for (lua_Integer i = 1; i <= n; ++i) {
            charge(L, kHandlerCallCost);
            lua_rawgeti(L, list, i);
            push_event(L, event, hook);
            lua_call(L, 1, 0);
          }
          // Charged at the end, when the number of effects is known. Three handlers with ten
          // effects together cost 3 * 400 + 10 * 50 = 1700 on top of their instructions. If this
          // exceeds the budget, the call fails and its effects are dropped.
          charge(L, static_cast<std::uint64_t>(effects.size()) * kEffectCost);
        },
        describe, spent != nullptr ? *spent : 0);
    // Failed calls are counted as well, so a chain cannot win back budget through errors.
    if (spent != nullptr) *spent = saturating_sum(*spent, result.charged);
    m.random_allowed = false;
    m.state = nullptr;
    m.effects = nullptr;
    note_suspension(m, state);
    if (effects.empty()) continue;
    // One failing handler discards the effects of all handlers of this mod for the event,
    // including those that had finished. Other mods are not affected.
    if (!result.ok()) {
      mod_log_at(m, log::Level::warn,
                 fmt::format("mod '{}' handler '{}' failed: its {} effects are discarded", safe_id(m),
                             log::untrusted(hook, 128), effects.size()));
      continue;
    }
    std::string error;
    if (!sink.commit(m.info.id, effects, error)) {
      // A refusal is counted and logged, and the loop goes on with the next mod.
      ++refused_;
      mod_log_at(m, log::Level::error,
                 fmt::format("mod '{}' handler '{}' at {}: effects refused, none applied: {}\n  arguments: {}",
                             safe_id(m), log::untrusted(hook, 128), game_date_text(state), log::untrusted(error, 1024),
                             event_args_text(event)));
    }
  }
}

void LuaModHooks::begin_flush() {
  // Otherwise the totals of the last flush would count against chains that have the same number in
  // the new one.
  for (const auto& mod : mods_) mod->chain_spent.clear();
}

// Each mod gets the value that the mods before it left, and its result counts only if its whole
// call succeeds. With 100 as input, a first mod returning 110 and a second one failing, the result
// is 110.
std::int64_t LuaModHooks::run_filter(sim::HookId id, std::int64_t value, std::span<const std::int64_t> args,
                                     const sim::GameState& state) {
  const sim::HookInfo& info = sim::hook_info(id);
  // The value travels as an integer, and for this one hook Lua sees it as a boolean: 0 is false,
  // anything else is true.
  const bool boolean = id == sim::HookId::economy_bank_open;
  const bool verify = verify_filters();
  const std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(id);
  for (const auto& owned : mods_) {
    Mod& m = *owned;
    if ((m.mask & bit) == 0) continue;
    m.in_filter = true;
    m.state = &state;
    std::int64_t out = value;
    auto describe = [&] {
      const std::string named = hook_args_text(info, args);
      return CallDetails{fmt::format("value={}{}{}", value, named.empty() ? "" : " ", named), game_date_text(state)};
    };
    const CallResult result = m.box->protect(
        info.name,
        [&](lua_State* L) {
          if (!detail::push_list(L, m.filters_ref, info.name)) return;
          const int list = lua_gettop(L);
          // The storage is written out before and after the handlers only when verification is on,
          // since this costs time on each call.
          const std::string before = verify ? read_storage(L, m) : std::string();
          const auto n = static_cast<lua_Integer>(lua_rawlen(L, list));
          for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, list, i);
            if (boolean) {
              lua_pushboolean(L, out != 0 ? 1 : 0);
            } else {
              lua_pushinteger(L, out);
            }
            lua_createtable(L, 0, 4);
            set_hook_args(L, info, args);
            lua_call(L, 2, 1);
            std::int64_t got = 0;
            if (boolean && lua_type(L, -1) == LUA_TBOOLEAN) {
              got = lua_toboolean(L, -1) != 0 ? 1 : 0;
            } else if (lua_type(L, -1) == LUA_TNUMBER && lua_isinteger(L, -1) != 0) {
              got = lua_tointeger(L, -1);
            } else {
              const std::string name(info.name);
              luaL_error(L, "filter '%s' must return %s, got %s", name.c_str(), boolean ? "a boolean" : "an integer",
                         luaL_typename(L, -1));
            }
            lua_pop(L, 1);
            if (got < info.min || got > info.max) {
              throw std::out_of_range(
                  fmt::format("filter '{}' returned {} outside [{}, {}]", info.name, got, info.min, info.max));
            }
            // Set only after the type and range tests, so the next handler of this mod gets a
            // value within the hook's limits.
            out = got;
          }
          if (verify && read_storage(L, m) != before) {
            // The old storage is put back before the error is raised. The error then makes the
            // call fail, so the value returned by this mod is dropped too.
            write_storage(L, m, before);
            throw std::runtime_error(fmt::format("filter '{}' changed vlk.storage (filters are pure)", info.name));
          }
        },
        describe);
    m.state = nullptr;
    m.in_filter = false;
    note_suspension(m, state);
    if (result.ok()) value = out;
  }
  return value;
}

void LuaModHooks::game_init(const sim::GameState& state, std::uint64_t game_seed) {
  VLK_LOG_SCOPE("LuaModHooks::game_init", "mods={} seed={}", mods_.size(), game_seed);
  for (const auto& mod : mods_) init_one(*mod, state, game_seed);
}

// Starts a mod from nothing, both for a new game and for a mod that a loaded save does not know.
void LuaModHooks::init_one(Mod& m, const sim::GameState& state, std::uint64_t game_seed) {
  // The state comes from the game seed and the mod id: the same seed repeats the same numbers, and
  // the draws of one mod do not shift those of another.
  m.rng.set_state(ModRng::seed_for(game_seed, m.info.id));
  m.state = &state;
  m.random_allowed = true;
  auto describe = [&] { return CallDetails{fmt::format("seed={}", game_seed), game_date_text(state)}; };
  const CallResult result = m.box->protect(
      "game.init",
      [&](lua_State* L) {
        set_empty_storage(L, m);
        call_lifecycle(L, m, "game.init");
      },
      describe);
  m.random_allowed = false;
  m.state = nullptr;
  note_suspension(m, state);
  if (!result.ok()) {
    mod_log_at(m, log::Level::error, fmt::format("mod '{}': game.init failed: {}", safe_id(m), result.message));
  }
  // Needed at once, because a mod that is suspended later is saved with this text. An empty object
  // stands in when the storage cannot be written.
  m.last_storage = serialise(m).value_or("{}");
}

void LuaModHooks::game_load(const sim::GameState& state, std::span<const ModRecord> records, std::uint64_t game_seed) {
  VLK_LOG_SCOPE("LuaModHooks::game_load", "mods={} records={}", mods_.size(), records.size());
  for (const auto& owned : mods_) {
    Mod& m = *owned;
    const ModRecord* record = nullptr;
    for (const ModRecord& r : records) {
      // There is no break, so the last record counts if an id occurs twice.
      if (r.mod == m.info.id) record = &r;
    }
    if (record == nullptr) {
      VLK_LOG_INFO("mods", "mod '{}' is new to this save: game.init", safe_id(m));
      init_one(m, state, game_seed);
      continue;
    }
    const std::string saved_version = log::untrusted(record->version, kSavedVersion);
    // Continues the mod's random sequence where the save left it. The error count is carried over
    // in the same way, so reloading does not reset it.
    m.rng.set_state(record->rng);
    m.box->set_error_count(record->errors);
    m.state = &state;
    // The versions are only compared for equality, so an older mod version loaded over a newer
    // save also gets `game.migrate`.
    const bool migrate = record->version != m.info.version && detail::has_named(m, "game.migrate");
    auto describe = [&] {
      return CallDetails{fmt::format("from_version={}", saved_version), game_date_text(state)};
    };
    const CallResult loaded = m.box->protect(
        "game.migrate",
        [&](lua_State* L) {
          push_storage(L, record->storage);
          // This stack slot holds the current storage table. Each migrate handler gets it as the
          // third argument and its result replaces it, so several handlers work one after the
          // other.
          int table = lua_gettop(L);
          if (migrate && detail::push_list(L, m.handlers_ref, "game.migrate")) {
            const int list = lua_gettop(L);
            const auto n = static_cast<lua_Integer>(lua_rawlen(L, list));
            for (lua_Integer i = 1; i <= n; ++i) {
              lua_rawgeti(L, list, i);
              push_context(L, m);
              lua_pushlstring(L, record->version.data(), record->version.size());
              lua_pushvalue(L, table);
              lua_call(L, 3, 1);
              if (lua_type(L, -1) != LUA_TTABLE) {
                luaL_error(L, "game.migrate must return the storage table, got %s", luaL_typename(L, -1));
              }
              lua_replace(L, table);
            }
            lua_pop(L, 1);
          }
          // vlk.storage is replaced only after all handlers have succeeded; an error before this
          // point leaves it untouched.
          lua_rawgeti(L, LUA_REGISTRYINDEX, m.api_ref);
          lua_pushliteral(L, "storage");
          lua_pushvalue(L, table);
          lua_rawset(L, -3);
          lua_settop(L, table - 1);
        },
        describe);
    if (!loaded.ok()) {
      mod_log_at(m, log::Level::error,
                 fmt::format("mod '{}': loading its storage (version {} -> {}) failed: {}; stored data kept as is",
                             safe_id(m), saved_version, log::untrusted(m.info.version, kSavedVersion), loaded.message));
      // Undoes a failed migration by reading the saved text again. If the text itself was the
      // problem, the mod goes on with an empty table.
      if (!restore(m, record->storage)) {
        m.box->protect("<storage>", [&](lua_State* L) { set_empty_storage(L, m); });
      }
    } else if (migrate) {
      mod_log_at(m, log::Level::info,
                 fmt::format("mod '{}': storage migrated from version {} to {}", safe_id(m), saved_version,
                             log::untrusted(m.info.version, kSavedVersion)));
    }
    // The stored text is written back as it was, even when it cannot be read (a later version
    // of the mod or of the program may read it): it is only ever kept as a JSON string.
    const std::string& saved_storage = record->storage;

    // A mod that was suspended in the save stays suspended and gets no `game.load`. Its stored
    // text is kept unchanged for the next save.
    if (!record->suspended.empty()) {
      m.box->suspend(log::untrusted(record->suspended, kSavedReason));
      m.suspended_at = log::untrusted(record->suspended_at, kSavedDate);
      m.state = nullptr;
      m.last_storage = saved_storage;
      continue;
    }
    // The storage is compared as text before and after the handlers, so changes deep inside nested
    // tables are found as well.
    const std::optional<std::string> before = serialise(m);
    auto describe_load = [&] { return CallDetails{{}, game_date_text(state)}; };
    m.box->protect("game.load", [&](lua_State* L) { call_lifecycle(L, m, "game.load"); }, describe_load);
    if (before) {
      const std::optional<std::string> after = serialise(m);
      // A storage that can no longer be written as text counts as changed.
      if (!after || *after != *before) {
        mod_log_at(m, log::Level::error,
                   fmt::format("mod '{}': game.load changed vlk.storage (not allowed); the change is undone", safe_id(m)));
        restore(m, *before);
      }
    }
    m.state = nullptr;
    note_suspension(m, state);
    m.last_storage = before ? *before : saved_storage;
  }
}

// Makes one record for each mod in load order. The `game.save` handlers run first, so what they
// put into vlk.storage is part of the record.
std::vector<ModRecord> LuaModHooks::game_save(const sim::GameState& state) {
  std::vector<ModRecord> records;
  for (const auto& owned : mods_) {
    Mod& m = *owned;
    if (!m.box->suspended()) {
      m.state = &state;
      auto describe = [&] { return CallDetails{{}, game_date_text(state)}; };
      m.box->protect("game.save", [&](lua_State* L) { call_lifecycle(L, m, "game.save"); }, describe);
      m.state = nullptr;
      note_suspension(m, state);
    }
    ModRecord record;
    record.mod = m.info.id;
    record.version = m.info.version;
    record.rng = m.rng.state();
    record.errors = m.box->error_count();
    // Tested a second time because the `game.save` call itself may have suspended the mod. Its
    // storage is then not read any more, and the last good text is saved.
    if (m.box->suspended()) {
      record.storage = m.last_storage;
      record.suspended = m.box->suspend_reason();
      record.suspended_at = m.suspended_at;
    } else {
      // last_storage changes only on success, so a storage that cannot be written never replaces
      // good data in the save.
      if (std::optional<std::string> text = serialise(m)) {
        m.last_storage = std::move(*text);
      } else {
        mod_log_at(m, log::Level::error,
                   fmt::format("mod '{}': vlk.storage cannot be saved; the save keeps its last good storage", safe_id(m)));
      }
      record.storage = m.last_storage;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace vlk::scripting
