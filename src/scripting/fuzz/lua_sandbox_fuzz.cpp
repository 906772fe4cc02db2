// Random Lua source into a fresh sandbox of either context: whatever the script does, the call
// ends with an outcome, nothing escapes and the process neither crashes nor leaks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <lauxlib.h>
#include <lua.h>

#include <vlk/scripting/sandbox.hpp>
#include <vlk/scripting/storage.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vlk::scripting::SandboxConfig config;
  config.mod_id = "fuzz";
  config.version = "1.0.0";
  config.context = (data[0] & 1u) != 0 ? vlk::scripting::Context::ui : vlk::scripting::Context::sim;
  // Smaller than the game's limits, so that a run takes milliseconds.
  config.limits.instruction_budget = 1000000;
  config.limits.memory_cap = 16u << 20;
  config.source = [](std::string_view path) -> std::optional<std::string> {
    if (path == "scripts/util.lua") return std::string("return {n = 1}");
    if (path == "scripts/loop.lua") return std::string("while true do end");
    return std::nullopt;
  };
  config.print = [](std::string_view) {};
  vlk::scripting::Sandbox sandbox(std::move(config));
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  sandbox.run("main.lua", source);
  // The storage writer over whatever the script left in S.
  sandbox.protect("storage", [](lua_State* L) {
    lua_getglobal(L, "S");
    if (lua_type(L, -1) == LUA_TTABLE) {
      const std::string text = vlk::scripting::storage_text(L, -1);
      vlk::scripting::push_storage(L, text);
      if (vlk::scripting::storage_text(L, -1) != text) __builtin_trap();
    }
  });
  sandbox.call("f", {}, {});
  return 0;
}
