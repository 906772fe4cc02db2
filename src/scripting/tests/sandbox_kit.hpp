#pragma once
// Helpers of the scripting tests: sandboxes with defaults, and running a chunk to get its value.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lauxlib.h>
#include <lua.h>

#include <vlk/scripting/sandbox.hpp>

namespace vlk::scripting::testkit {

inline SandboxConfig config(Context context = Context::sim, Limits limits = {}, std::string id = "test_mod") {
  SandboxConfig c;
  c.mod_id = std::move(id);
  c.version = "1.0.0";
  c.context = context;
  c.limits = limits;
  return c;
}

// A mod package's files by path, counting reads.
struct Files {
  std::map<std::string, std::string, std::less<>> files;
  std::map<std::string, int, std::less<>> reads;
  ScriptSource source() {
    return [this](std::string_view path) -> std::optional<std::string> {
      ++reads[std::string(path)];
      const auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

struct Eval {
  CallResult result;
  std::string text;  // tostring of the chunk's first result
};

// Runs `chunk` (a Lua text chunk) in the sandbox and converts its first result to text.
inline Eval eval(Sandbox& sandbox, std::string_view chunk, std::string_view name = "eval") {
  Eval e;
  e.result = sandbox.protect(name, [&](lua_State* L) {
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=eval", "t") != LUA_OK) lua_error(L);
    lua_call(L, 0, 1);
    std::size_t size = 0;
    const char* text = luaL_tolstring(L, -1, &size);
    e.text.assign(text, size);
  });
  return e;
}

inline Eval eval(std::string_view chunk, Context context = Context::sim, Limits limits = {}) {
  Sandbox sandbox(config(context, limits));
  return eval(sandbox, chunk);
}

}  // namespace vlk::scripting::testkit
