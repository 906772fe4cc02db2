#include <vlk/scripting/sandbox.hpp>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <stdexcept>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/scripting/mod_errors.hpp>

#include "sandbox_impl.hpp"
#include "vlk_lua_det.h"

namespace vlk::scripting {

namespace {

constexpr int kHookInterval = 1000;
constexpr std::size_t kAbortAllowance = 1048576;
constexpr std::size_t kChargeFromBytes = 1024;
// Every byte a call allocates is work the instruction count does not see: creating, interning
// and later collecting an object costs more than an instruction does per byte. The budget
// charges a call one instruction for every kBytesPerInstruction bytes it allocates, so that a
// hook that builds strings or tables ends with the budget's error as a loop does. The count is
// of bytes the Lua state asks for, never of time, so the same calls are charged the same.
constexpr std::size_t kBytesPerInstruction = 2;
// Raising an error unwinds the stack to the catching call and builds the error's message: work
// that a loop of failing protected calls repeats for a few counted instructions each, seconds of
// processor time before a game's budget would run out. Every raised error is charged as this many
// instructions; the count is of errors, never of time.
constexpr std::uint64_t kErrorCost = 1000;
// A throw (an error or a coroutine's yield) unwinds the stack frame by frame to its handler, and
// every nested call through C that it passes (a pcall inside a coroutine, a library function that
// called back into Lua) costs about as much again as a raised error's own unwinding, where the
// script made it with a few counted instructions. Every such level past the first is charged as
// this many instructions; the count is of the levels, the same in every run.
constexpr std::uint64_t kUnwindLevelCost = 500;

// Each step of the pattern matcher (an attempt at a position, an item matched, a capture
// compared) costs about as much as a few instructions.
constexpr std::uint64_t kMatchStepCost = 4;
// A number made a string, in a concatenation or by a library function: an integer with the C
// library's printf, a float with one or two of them and a check that it reads back the same.
constexpr std::uint64_t kIntegerStringCost = 16;
constexpr std::uint64_t kFloatStringCost = 128;

// The sandbox whose call is running on this thread; the comparison callback receives no state.
thread_local Sandbox::Impl* running_call = nullptr;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                     : a * b;
}

void write_mod_log(log::Module& module, log::Level level, std::string_view text) {
  log::detail::write(module, level, std::source_location::current(), "{}", text);
}

void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto& impl = *static_cast<Sandbox::Impl*>(ud);
  const std::size_t old = ptr != nullptr ? osize : 0;
  if (nsize == 0) {
    std::free(ptr);
    impl.used -= old;
    return nullptr;
  }
  const bool retry = impl.memory_refusal_pending && ptr == impl.refused_ptr && osize == impl.refused_old &&
                     nsize == impl.refused_new;
  const bool new_string = ptr == nullptr && osize == LUA_TSTRING;
  std::size_t length = 0;
  if (new_string) {
    impl.last_string_bytes = nsize;
    length = nsize > impl.string_header + 1 ? nsize - impl.string_header - 1 : 0;
  }
  const auto refuse = [&]() -> void* {
    if (retry) {
      impl.memory_refusal_pending = false;
    } else if (impl.abort == Abort::none) {
      impl.abort = Abort::memory;
      impl.memory_refusal_pending = true;
      impl.refused_ptr = ptr;
      impl.refused_old = osize;
      impl.refused_new = nsize;
    }
    return nullptr;
  };
  if (new_string && length > impl.config.limits.max_string) {
    if (impl.abort != Abort::none) {
      if (retry) impl.memory_refusal_pending = false;
      return nullptr;
    }
    impl.refused_string = length;
    return refuse();
  }
  if (nsize > old) {
    const std::size_t cap = impl.config.limits.memory_cap;
    const std::size_t allowance =
        cap + (impl.abort == Abort::memory && !impl.memory_refusal_pending ? kAbortAllowance : 0);
    if (impl.used > allowance || nsize - old > allowance - impl.used) return refuse();
  }
  void* block = std::realloc(ptr, nsize);
  if (block == nullptr) return nullptr;
  impl.used = impl.used - old + nsize;
  if (nsize > old) impl.allocated = saturating_add(impl.allocated, nsize - old);
  if (new_string && length >= kChargeFromBytes) impl.executed = saturating_add(impl.executed, length / 16);
  if (impl.memory_refusal_pending) {
    if (retry) impl.abort = Abort::none;
    impl.memory_refusal_pending = false;
  }
  return block;
}

// What the running call has cost: its instructions and the charges for the memory it allocated
// and the errors it raised.
std::uint64_t own_cost(const Sandbox::Impl& impl) noexcept {
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t errors = impl.raised > most / kErrorCost ? most : impl.raised * kErrorCost;
  return saturating_add(saturating_add(impl.executed, impl.allocated / kBytesPerInstruction), errors);
}

// What the budget counts against the running call: its own cost and that of the work before it
// which it continues.
std::uint64_t call_cost(const Sandbox::Impl& impl) noexcept { return saturating_add(own_cost(impl), impl.spent); }

void count_hook(lua_State* L, lua_Debug* /*ar*/) {
  Sandbox::Impl& impl = *impl_of(L);
  if (impl.abort == Abort::none) {
    impl.executed = saturating_add(impl.executed, kHookInterval);
    impl.counted = saturating_add(impl.counted, kHookInterval);
    if (impl.config.limits.instruction_budget >= call_cost(impl)) return;
    impl.abort = Abort::budget;
  }
  raise_abort(L, impl);
}

// An error of the script, or of a library function it called; the sandbox's own abort is not
// charged. The next count of the hook or the next charge ends the call once the budget is spent.
void error_callback(lua_State* L) {
  if (lua_getallocf(L, nullptr) != &allocate) return;
  Sandbox::Impl& impl = *impl_of(L);
  if (impl.abort == Abort::none) ++impl.raised;
}

// A throw through `levels` nested calls through C; the budget is compared at the next count hook or
// charge, as for an error's charge.
void throw_callback(lua_State* L, int levels) {
  if (levels <= 1 || lua_getallocf(L, nullptr) != &allocate) return;
  Sandbox::Impl& impl = *impl_of(L);
  if (impl.abort != Abort::none) return;
  impl.executed = saturating_add(impl.executed, static_cast<std::uint64_t>(levels - 1) * kUnwindLevelCost);
}

void step_callback(lua_State* L, std::size_t n) {
  if (lua_getallocf(L, nullptr) == &allocate) charge(L, saturating_mul(n, kMatchStepCost));
}

// Work of Lua's own that no instruction shows, while a call of the sandbox runs (host code between
// calls is not charged): a slot that lua_next passed (`next`, `pairs`, a host reading a table) and
// a byte of a string made a number, one instruction each; a number made a string.
void work_callback(lua_State* L, int work, std::size_t n) {
  if (lua_getallocf(L, nullptr) != &allocate) return;
  // Only during a call, and not once its abort is raised (what follows it is the sandbox's).
  if (running_call != impl_of(L) || running_call->abort != Abort::none) return;
  std::uint64_t count = n;
  if (work == VLK_LUA_INTEGER_STRING) count = saturating_mul(n, kIntegerStringCost);
  if (work == VLK_LUA_FLOAT_STRING) count = saturating_mul(n, kFloatStringCost);
  charge(L, count);
}

// A string that takes over a finished buffer is held to the same per-string cap and charge as
// one the allocator creates.
int string_callback(lua_State* L, std::size_t length) {
  if (lua_getallocf(L, nullptr) != &allocate) return 0;
  Sandbox::Impl& impl = *impl_of(L);
  if (length > impl.config.limits.max_string) {
    if (impl.abort == Abort::none) {
      impl.refused_string = length;
      impl.abort = Abort::memory;
    }
    return 1;
  }
  if (length >= kChargeFromBytes) impl.executed = saturating_add(impl.executed, length / 16);
  return 0;
}

void compare_callback(std::size_t n) {
  Sandbox::Impl* impl = running_call;
  if (impl != nullptr && n >= kChargeFromBytes) impl->executed = saturating_add(impl->executed, n / 16);
}

// The text of an error value: numbers as numbers, strings made safe, other values by type.
std::string error_text(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
      if (lua_isinteger(L, index) != 0) return fmt::format("{}", lua_tointeger(L, index));
      return fmt::format("{}", lua_tonumber(L, index));
    case LUA_TSTRING: {
      std::size_t size = 0;
      const char* text = lua_tolstring(L, index, &size);
      return log::untrusted(std::string_view(text, size), 1024);
    }
    default:
      return fmt::format("(error object is a {} value)", luaL_typename(L, index));
  }
}

int panic(lua_State* L) {
  throw std::runtime_error("Lua panic (unprotected error): " + error_text(L, -1));
}

// Makes the work of the sandbox's own code uncharged while it lives (the traceback it builds).
class UnchargedWork {
 public:
  UnchargedWork() noexcept : previous_(std::exchange(running_call, nullptr)) {}
  ~UnchargedWork() { running_call = previous_; }
  UnchargedWork(const UnchargedWork&) = delete;
  UnchargedWork& operator=(const UnchargedWork&) = delete;

 private:
  Sandbox::Impl* previous_;
};

int message_handler(lua_State* L) {
  Sandbox::Impl& impl = *impl_of(L);
  impl.memory_refusal_pending = false;
  {
    const UnchargedWork uncharged;
    luaL_traceback(L, L, nullptr, 1);
  }
  try {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    impl.traceback.assign(text != nullptr ? text : "", text != nullptr ? size : 0);
  } catch (const std::exception&) {
    impl.traceback.clear();
  }
  lua_pop(L, 1);
  return 1;
}

int run_host_block(lua_State* L) {
  const auto* block = static_cast<const HostBlock*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  return guarded(L, 511, [&] {
    (*block)(L);
    return 0;
  });
}

// A Lua traceback made safe for the log line by line (its lines carry names a script chose).
std::string safe_traceback(std::string_view traceback) {
  std::string out;
  while (!traceback.empty()) {
    const std::size_t end = traceback.find('\n');
    if (!out.empty()) out += '\n';
    out += log::untrusted(traceback.substr(0, end), 512);
    if (end == std::string_view::npos) break;
    traceback.remove_prefix(end + 1);
  }
  return out;
}

// Runs the sandbox's calls under the "C" locale of this thread: character classes, case
// mapping and number texts must not follow the player's locale.
class CLocale {
 public:
  CLocale() noexcept {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (c_locale != nullptr) previous_ = uselocale(c_locale);
  }
  ~CLocale() {
    if (previous_ != nullptr) uselocale(previous_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  locale_t previous_ = nullptr;
};

void add_cost(Sandbox::Impl& impl, std::string_view name, std::uint64_t instructions) {
  HookCost* entry = nullptr;
  for (HookCost& cost : impl.costs) {
    if (cost.hook == name) entry = &cost;
  }
  if (entry == nullptr && impl.costs.size() >= Sandbox::kHookCostNames) {
    if (impl.costs.size() == Sandbox::kHookCostNames) impl.costs.push_back(HookCost{"(other hooks)", 0, 0, 0});
    entry = &impl.costs.back();
  }
  if (entry == nullptr) entry = &impl.costs.emplace_back(HookCost{std::string(name), 0, 0, 0});
  ++entry->calls;
  entry->instructions = saturating_add(entry->instructions, instructions);
  if (instructions > entry->most) entry->most = instructions;
}

CallResult finish_call(Sandbox::Impl& impl, std::string_view name, int status, int base, DescribeCall describe) {
  lua_State* L = impl.lua;
  const Limits& limits = impl.config.limits;
  CallResult result;
  result.instructions = impl.executed;
  result.counted = impl.counted;
  result.allocated = impl.allocated;
  result.charged = own_cost(impl);
  const std::uint64_t counted = call_cost(impl);
  add_cost(impl, name, result.charged);
  if (impl.abort == Abort::budget) {
    result.outcome = Outcome::budget_exceeded;
    result.message = impl.spent == 0
                         ? fmt::format("instruction budget of {} exceeded", limits.instruction_budget)
                         : fmt::format(
                               "instruction budget of {} exceeded by a chain of events ({} of it spent by the calls "
                               "before this one in the chain)",
                               limits.instruction_budget, impl.spent);
  } else if (impl.abort == Abort::memory || status == LUA_ERRMEM) {
    result.outcome = Outcome::memory_exceeded;
    result.message = impl.refused_string != 0
                         ? fmt::format("a string of {} bytes was refused: at most {} bytes per string",
                                       impl.refused_string, limits.max_string)
                         : fmt::format("memory cap of {} bytes exceeded", limits.memory_cap);
  } else if (status != LUA_OK) {
    result.outcome = Outcome::error;
    result.message = error_text(L, -1);
  }
  if (result.outcome != Outcome::ok) result.traceback = impl.traceback;

  lua_settop(L, base);
  impl.abort = Abort::none;
  impl.memory_refusal_pending = false;
  impl.refused_string = 0;
  lua_sethook(L, &count_hook, LUA_MASKCOUNT, kHookInterval);

  const std::string& id = impl.config.mod_id;
  if (result.outcome == Outcome::ok) {
    VLK_LOG_TRACE("mods.lua", "mod '{}' ({}) hook '{}': ok, {} instructions, {} bytes", log::untrusted(id, 128),
                  to_string(impl.config.context), log::untrusted(name, 128), result.instructions, impl.used);
    return result;
  }
  if (result.outcome == Outcome::error) ++impl.errors;

  CallDetails details;
  if (describe) {
    try {
      details = describe();
    } catch (const std::exception& e) {
      details = CallDetails{fmt::format("(cannot describe the call: {})", e.what()), {}};
    }
  }
  log::Module& module = *impl.mod_log;
  if (module.enabled(log::Level::error)) {
    const std::string safe_id = log::untrusted(id, 128);
    const std::string safe_version = log::untrusted(impl.config.version, 128);
    const std::string safe_hook = log::untrusted(name, 128);
    const std::string safe_trace = safe_traceback(result.traceback);
    const ModErrorRecord record{safe_id,
                                safe_version,
                                impl.config.context,
                                safe_hook,
                                result.outcome,
                                result.message,
                                safe_trace,
                                details,
                                impl.errors,
                                limits.max_errors,
                                counted,
                                limits.instruction_budget,
                                impl.used,
                                limits.memory_cap};
    write_mod_log(module, log::Level::error, format_mod_error(record));
  }

  std::string reason;
  SuspendCause cause = SuspendCause::errors;
  if (result.outcome == Outcome::error) {
    if (impl.errors >= limits.max_errors) reason = fmt::format("{} script errors; last in '{}': {}", impl.errors, name, result.message);
  } else {
    cause = result.outcome == Outcome::budget_exceeded ? SuspendCause::budget : SuspendCause::memory;
    reason = fmt::format("{} in '{}'", to_string(result.outcome), name);
  }
  if (!reason.empty()) {
    impl.suspended = true;
    impl.new_suspension = ModSuspension{id,    impl.config.version, impl.config.context, cause, std::string(name),
                                        result.message, details.date, impl.errors};
    if (module.enabled(log::Level::error)) {
      write_mod_log(module, log::Level::error,
                    fmt::format("mod '{}' {} ({}) suspended for the rest of the game{}: {}; its hooks are skipped",
                                log::untrusted(id, 128), log::untrusted(impl.config.version, 128),
                                to_string(impl.config.context), details.date.empty() ? "" : " at " + details.date,
                                log::untrusted(reason, 2048)));
    }
    impl.suspend_reason = std::move(reason);
  }
  return result;
}

CallResult protected_run(Sandbox::Impl& impl, std::string_view name, const HostBlock& block, DescribeCall describe,
                         std::uint64_t spent = 0) {
  if (impl.suspended) return CallResult{Outcome::suspended, impl.suspend_reason, {}, 0};
  VLK_LOG_SCOPE("mod_hook", "mod={} {} context={} hook={}", log::untrusted(impl.config.mod_id, 64),
                log::untrusted(impl.config.version, 32), to_string(impl.config.context), log::untrusted(name, 64));
  const CLocale c_locale;
  lua_State* L = impl.lua;
  impl.abort = Abort::none;
  impl.traceback.clear();
  impl.refused_string = 0;
  impl.executed = 0;
  impl.counted = 0;
  impl.allocated = 0;
  impl.raised = 0;
  impl.spent = spent;
  lua_sethook(L, &count_hook, LUA_MASKCOUNT, kHookInterval);
  const int base = lua_gettop(L);
  lua_pushcfunction(L, &message_handler);
  lua_pushcfunction(L, &run_host_block);
  lua_pushlightuserdata(L, const_cast<HostBlock*>(&block));
  Sandbox::Impl* const previous = running_call;
  running_call = &impl;
  const int status = lua_pcall(L, 1, 0, base + 1);
  running_call = previous;
  return finish_call(impl, name, status, base, describe);
}

}  // namespace

std::string_view to_string(Context context) noexcept {
  switch (context) {
    case Context::sim: return "sim";
    case Context::ui: return "ui";
  }
  return "?";
}

std::string_view to_string(Outcome outcome) noexcept {
  switch (outcome) {
    case Outcome::ok: return "ok";
    case Outcome::error: return "error";
    case Outcome::budget_exceeded: return "instruction budget exceeded";
    case Outcome::memory_exceeded: return "memory cap exceeded";
    case Outcome::suspended: return "suspended";
  }
  return "?";
}

std::string_view to_string(SuspendCause cause) noexcept {
  switch (cause) {
    case SuspendCause::errors: return "script errors";
    case SuspendCause::budget: return "instruction budget exceeded";
    case SuspendCause::memory: return "memory cap exceeded";
    case SuspendCause::saved: return "suspended in the save";
  }
  return "?";
}

Sandbox::Impl* impl_of(lua_State* L) noexcept { return *static_cast<Sandbox::Impl**>(lua_getextraspace(L)); }

void raise_abort(lua_State* L, Sandbox::Impl& impl) {
  lua_sethook(L, &count_hook, LUA_MASKCOUNT, 1);
  vlk_lua_allow_hooks(L);
  impl.memory_refusal_pending = false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.abort_message_ref);
  lua_error(L);
  std::abort();  // lua_error does not return
}

void charge(lua_State* L, std::uint64_t count) {
  Sandbox::Impl& impl = *impl_of(L);
  if (impl.abort != Abort::none) raise_abort(L, impl);
  impl.executed = saturating_add(impl.executed, count);
  if (impl.config.limits.instruction_budget < call_cost(impl)) {
    impl.abort = Abort::budget;
    raise_abort(L, impl);
  }
}

Sandbox::Sandbox(SandboxConfig config) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.config = std::move(config);
  impl.mod_log = &mod_log(impl.config.mod_id);
  VLK_LOG_SCOPE("Sandbox::Sandbox", "mod={} context={}", log::untrusted(impl.config.mod_id, 64),
                to_string(impl.config.context));
  static const bool kStepsInstalled = [] {
    vlk_lua_set_step_function(&step_callback);
    vlk_lua_set_compare_function(&compare_callback);
    vlk_lua_set_string_function(&string_callback);
    vlk_lua_set_error_function(&error_callback);
    vlk_lua_set_throw_function(&throw_callback);
    vlk_lua_set_work_function(&work_callback);
    return true;
  }();
  (void)kStepsInstalled;

  lua_State* L = vlk_lua_newstate(&allocate, &impl);
  if (L == nullptr) {
    throw std::runtime_error(fmt::format("mod '{}': cannot create a Lua state (memory cap {} bytes)",
                                         log::untrusted(impl.config.mod_id, 128), impl.config.limits.memory_cap));
  }
  impl.lua = L;
  *static_cast<Impl**>(lua_getextraspace(L)) = &impl;
  lua_atpanic(L, &panic);
  try {
    vlk_lua_disable_weak_tables(L);
  } catch (const std::exception&) {
    lua_close(L);
    impl.lua = nullptr;
    throw;
  }

  const HostBlock setup = [&impl](lua_State* state) {
    lua_pushlstring(state, std::string(100, '\0').data(), 100);
    impl.string_header = impl.last_string_bytes - 101;
    lua_pop(state, 1);
    lua_pushliteral(state, "mod script aborted by the sandbox");
    impl.abort_message_ref = luaL_ref(state, LUA_REGISTRYINDEX);
    const UnchargedWork uncharged;  // the library's set-up reads its tables
    open_sandbox_library(state, impl);
  };
  const CallResult result = protected_run(impl, "<setup>", setup, {});
  if (!result.ok()) {
    lua_close(L);
    impl.lua = nullptr;
    throw std::runtime_error(fmt::format("mod '{}': cannot set up the Lua sandbox: {}: {}",
                                         log::untrusted(impl.config.mod_id, 128), to_string(result.outcome),
                                         result.message));
  }
  VLK_LOG_DEBUG("mods.lua", "mod '{}' ({}): sandbox ready, {} bytes, budget {} instructions, cap {} bytes",
                log::untrusted(impl.config.mod_id, 128), to_string(impl.config.context), impl.used,
                impl.config.limits.instruction_budget, impl.config.limits.memory_cap);
}

Sandbox::~Sandbox() {
  if (impl_ != nullptr && impl_->lua != nullptr) lua_close(impl_->lua);
}

Sandbox::Sandbox(Sandbox&& other) noexcept = default;

Sandbox& Sandbox::operator=(Sandbox&& other) noexcept {
  if (this != &other) {
    if (impl_ != nullptr && impl_->lua != nullptr) lua_close(impl_->lua);
    impl_ = std::move(other.impl_);
  }
  return *this;
}

CallResult Sandbox::run(std::string_view name, std::string_view source) {
  const std::string chunk_name = "=" + std::string(name);
  const HostBlock block = [&](lua_State* L) {
    if (luaL_loadbufferx(L, source.data(), source.size(), chunk_name.c_str(), "t") != LUA_OK) lua_error(L);
    lua_call(L, 0, 0);
  };
  return protected_run(*impl_, name, block, {});
}

CallResult Sandbox::call(std::string_view function, const PushArgs& push, const ReadResults& read) {
  const HostBlock block = [&](lua_State* L) {
    lua_pushglobaltable(L);
    lua_pushlstring(L, function.data(), function.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
      const std::string name(function);
      luaL_error(L, "the mod has no function '%s'", name.c_str());
    }
    const int count = push ? push(L) : 0;
    lua_call(L, count, LUA_MULTRET);
    if (read) read(L, 1, lua_gettop(L));
  };
  return protected_run(*impl_, function, block, {});
}

CallResult Sandbox::protect(std::string_view name, const HostBlock& block, DescribeCall describe, std::uint64_t spent) {
  return protected_run(*impl_, name, block, describe, spent);
}

bool Sandbox::suspended() const noexcept { return impl_->suspended; }
const std::string& Sandbox::suspend_reason() const noexcept { return impl_->suspend_reason; }
int Sandbox::error_count() const noexcept { return impl_->errors; }

void Sandbox::suspend(std::string reason) {
  Impl& impl = *impl_;
  impl.suspended = true;
  impl.suspend_reason = reason.empty() ? std::string("suspended") : std::move(reason);
  if (impl.mod_log->enabled(log::Level::info)) {
    write_mod_log(*impl.mod_log, log::Level::info,
                  fmt::format("mod '{}' {} ({}) stays suspended (recorded in the save): {}",
                              log::untrusted(impl.config.mod_id, 128), log::untrusted(impl.config.version, 128),
                              to_string(impl.config.context), log::untrusted(impl.suspend_reason, 1024)));
  }
}

std::optional<ModSuspension> Sandbox::take_suspension() { return std::exchange(impl_->new_suspension, std::nullopt); }

void Sandbox::set_error_count(int count) noexcept {
  const int top = impl_->config.limits.max_errors > 0 ? impl_->config.limits.max_errors : 0;
  impl_->errors = count < 0 ? 0 : (count > top ? top : count);
}

const std::vector<HookCost>& Sandbox::hook_costs() const noexcept { return impl_->costs; }
const std::string& Sandbox::mod_id() const noexcept { return impl_->config.mod_id; }
Context Sandbox::context() const noexcept { return impl_->config.context; }
const Limits& Sandbox::limits() const noexcept { return impl_->config.limits; }
log::Module& Sandbox::log_module() const noexcept { return *impl_->mod_log; }
std::size_t Sandbox::memory_used() const noexcept { return impl_->used; }
lua_State* Sandbox::lua() const noexcept { return impl_->lua; }

}  // namespace vlk::scripting
