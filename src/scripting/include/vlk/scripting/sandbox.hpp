#pragma once
// The Lua sandbox: one Lua state that runs the scripts of one mod in one context, with a memory
// cap, a per-string cap, an instruction budget per call, an error count and suspension. Every
// call from a host into a mod's scripts goes through `run`, `call` or `protect`, which never
// throw for anything a script does: the outcome comes back as a CallResult.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct lua_State;

namespace vlk::log {
class Module;
}

namespace vlk::scripting {

enum class Context : std::uint8_t { sim = 0, ui = 1 };

enum class Outcome : std::uint8_t { ok = 0, error = 1, budget_exceeded = 2, memory_exceeded = 3, suspended = 4 };

enum class SuspendCause : std::uint8_t { errors = 0, budget = 1, memory = 2, saved = 3 };

std::string_view to_string(Context context) noexcept;
std::string_view to_string(Outcome outcome) noexcept;
std::string_view to_string(SuspendCause cause) noexcept;

// The version of what the instruction budget charges a call for, and how much. A call that ran
// within the budget under one version may run out of it at another point under another, so a
// recorded game whose mods run simulation scripts may play back otherwise under another version:
// the replay player plays it, and a desync names both versions.
//   1: the instructions, pattern matching, long strings and long comparisons
//   2: besides, the bytes a call allocates and the errors it raises; and the events a handler
//      emits share the budget of the call that emitted them (one chain of one flush)
//   3: besides, coroutine switches, the nested calls a throw unwinds, and tostring, tonumber,
//      string.format, string.rep, table.concat, utf8.char, utf8.len and getmetatable
//   4: every call of a library or `vlk` function and its arguments, and each function's work by
//      what it goes through: the bytes it scans or writes, the table slots it passes over, the
//      lines and bytes it logs; the conversions of strings to numbers and back; and every handler
//      call of an event and every effect a handler hands over
inline constexpr std::int64_t kBudgetCharging = 4;

struct Limits {
  std::uint64_t instruction_budget = 10000000;
  std::size_t memory_cap = 67108864;
  int max_errors = 3;
  std::size_t max_string = 1048576;
};

// Reads a file of the mod package by its path inside the package; nothing when it is missing.
using ScriptSource = std::function<std::optional<std::string>(std::string_view path)>;
// Receives what the mod prints.
using PrintSink = std::function<void(std::string_view text)>;
// Pushes a call's arguments and returns how many.
using PushArgs = std::function<int(lua_State* L)>;
// Reads a call's results from stack index `first` on, `count` of them.
using ReadResults = std::function<void(lua_State* L, int first, int count)>;
// Host code run under the sandbox's protection; may call into Lua.
using HostBlock = std::function<void(lua_State* L)>;

struct SandboxConfig {
  std::string mod_id;
  std::string version;
  Context context = Context::sim;
  Limits limits;
  ScriptSource source;
  PrintSink print;
};

struct CallResult {
  Outcome outcome = Outcome::ok;
  std::string message;
  std::string traceback;
  // The instructions, with the charges for the work of library calls and conversions.
  std::uint64_t instructions = 0;
  // The bytes the call allocated; the budget charges them besides the instructions.
  std::uint64_t allocated = 0;
  // What the call cost as the budget counts it: the instructions and the charges for the
  // allocated bytes and raised errors (without what the work it continues spent before it).
  std::uint64_t charged = 0;
  // The instructions alone, as the virtual machine counted them (in steps of the count hook's
  // interval).
  std::uint64_t counted = 0;
  bool ok() const noexcept { return outcome == Outcome::ok; }
};

// What the calls under one hook name cost so far: instructions with the charges for memory and
// string work, as the budget counts them.
struct HookCost {
  std::string hook;
  std::uint64_t calls = 0;
  std::uint64_t instructions = 0;
  std::uint64_t most = 0;  // the costliest single call
};

struct CallDetails {
  std::string args;
  std::string date;
};

// A non-owning reference to a callable that describes a call; invoked only when the call failed.
class DescribeCall {
 public:
  DescribeCall() noexcept = default;
  template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, DescribeCall> && std::is_invocable_r_v<CallDetails, F&>)
  DescribeCall(F& callable) noexcept  // NOLINT(google-explicit-constructor): built in place at call sites
      : object_(static_cast<void*>(&callable)),
        call_([](void* object) -> CallDetails { return (*static_cast<F*>(object))(); }) {}

  explicit operator bool() const noexcept { return call_ != nullptr; }
  CallDetails operator()() const { return call_(object_); }

 private:
  void* object_ = nullptr;
  CallDetails (*call_)(void*) = nullptr;
};

struct ModSuspension {
  std::string mod;
  std::string version;
  Context context = Context::sim;
  SuspendCause cause = SuspendCause::errors;
  std::string hook;
  std::string message;
  std::string date;
  int errors = 0;
};

class Sandbox {
 public:
  struct Impl;

  // Creates the state and its library; throws std::runtime_error when that fails.
  explicit Sandbox(SandboxConfig config);
  ~Sandbox();
  Sandbox(Sandbox&& other) noexcept;
  Sandbox& operator=(Sandbox&& other) noexcept;
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Loads `source` as a text chunk named `name` and runs it without arguments or results.
  CallResult run(std::string_view name, std::string_view source);
  // Calls the global function `function` with the pushed arguments; hands all results to `read`.
  CallResult call(std::string_view function, const PushArgs& push, const ReadResults& read);
  // Runs host code under the sandbox's protection; `name` is the hook name in messages and logs.
  // `spent`: what the piece of work this call continues has already cost (the budget counts it
  // as spent at the call's start); the result's counts are of this call alone.
  CallResult protect(std::string_view name, const HostBlock& block, DescribeCall describe = {},
                     std::uint64_t spent = 0);

  bool suspended() const noexcept;
  const std::string& suspend_reason() const noexcept;
  int error_count() const noexcept;
  // Suspends the mod at once without a suspension record (the save says it was suspended).
  void suspend(std::string reason);
  // The latest suspension not yet taken; each record is handed over once.
  std::optional<ModSuspension> take_suspension();
  // Restores the error count from a save, clamped to 0..max_errors; never suspends.
  void set_error_count(int count) noexcept;

  // The cost of every hook name called so far, in the order first called; at most
  // kHookCostNames names, the calls of any further names together under "(other hooks)".
  static constexpr std::size_t kHookCostNames = 64;
  const std::vector<HookCost>& hook_costs() const noexcept;

  const std::string& mod_id() const noexcept;
  Context context() const noexcept;
  const Limits& limits() const noexcept;
  log::Module& log_module() const noexcept;
  std::size_t memory_used() const noexcept;
  lua_State* lua() const noexcept;

 private:
  std::unique_ptr<Impl> impl_;
};

// Adds `count` instructions to the running call of the state's sandbox; aborts the call (a Lua
// error that scripts cannot keep from ending it) when the budget is exceeded.
void charge(lua_State* L, std::uint64_t count);
// The sandbox of a state (also of the threads its scripts create).
Sandbox::Impl* impl_of(lua_State* L) noexcept;

}  // namespace vlk::scripting
