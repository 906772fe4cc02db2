#pragma once
// The per-sandbox state shared by the sandbox, its library and `require`.
#include <cstddef>
#include <exception>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <lauxlib.h>
#include <lua.h>

#include <vlk/scripting/sandbox.hpp>

namespace vlk::scripting {

enum class Abort : std::uint8_t { none = 0, budget = 1, memory = 2 };

// What every call of a library function is charged against the budget besides its work (one
// more for each argument): the virtual machine's call into C and back.
inline constexpr std::uint64_t kLibraryCallCost = 8;

struct Sandbox::Impl {
  SandboxConfig config;
  lua_State* lua = nullptr;
  std::size_t used = 0;
  bool memory_refusal_pending = false;
  void* refused_ptr = nullptr;
  std::size_t refused_old = 0;
  std::size_t refused_new = 0;
  std::size_t string_header = 0;
  std::size_t last_string_bytes = 0;
  std::size_t refused_string = 0;
  std::uint64_t executed = 0;   // the instructions and the charges for work
  std::uint64_t counted = 0;    // the instructions alone
  std::uint64_t allocated = 0;  // bytes the running call allocated (growth of blocks included)
  std::uint64_t raised = 0;     // Lua errors the running call raised (caught ones included)
  std::uint64_t spent = 0;      // the cost of the work the running call continues, before it
  Abort abort = Abort::none;
  int abort_message_ref = LUA_NOREF;
  int errors = 0;
  bool suspended = false;
  std::string suspend_reason;
  std::optional<ModSuspension> new_suspension;
  log::Module* mod_log = nullptr;
  std::string traceback;
  std::vector<HookCost> costs;
};

// Raises the sandbox's abort as a Lua error; the count hook fires at every instruction from
// now on, so that a script that catches the error is stopped again at once.
[[noreturn]] void raise_abort(lua_State* L, Sandbox::Impl& impl);

// Builds the library a mod sees; runs inside the sandbox's protected set-up.
void open_sandbox_library(lua_State* L, Sandbox::Impl& impl);
// Charges a line of the mod's log (print, vlk.log) made of `arguments` values and `bytes` bytes,
// whether or not the log's level lets it through.
void charge_log_line(lua_State* L, int arguments, std::size_t bytes);
// Sets every string key of the table on top of the stack that is not in `keep` to nil.
void keep_only(lua_State* L, std::initializer_list<std::string_view> keep);
// Pushes the sandboxed `require` (a closure over a new, empty module cache).
void push_require(lua_State* L);

// Runs `body`; a standard exception leaving it becomes a Lua error with its text cut to `limit`
// bytes. Lua's own errors (the sandbox's abort included) pass unchanged.
template <typename F>
int guarded(lua_State* L, std::size_t limit, F&& body) {
  char text[512];
  bool failed = false;
  try {
    return body();
  } catch (const std::exception& e) {
    const std::string_view what = e.what();
    const std::size_t n = what.size() < limit ? what.size() : limit;
    what.copy(text, n);
    text[n] = '\0';
    failed = true;
  }
  // Raised outside the handler, so that the exception object is gone before Lua unwinds.
  if (failed) luaL_error(L, "%s", text);
  return 0;
}

}  // namespace vlk::scripting
