// Random text into push_storage: it is refused with an error or read into a table whose storage
// text, read and written again, stays the same.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <lua.h>

#include <vlk/scripting/sandbox.hpp>
#include <vlk/scripting/storage.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vlk::scripting::Sandbox sandbox = [] {
    vlk::scripting::SandboxConfig config;
    config.mod_id = "fuzz";
    config.limits.max_errors = INT_MAX;
    return vlk::scripting::Sandbox(std::move(config));
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sandbox.protect("storage", [text](lua_State* L) {
    vlk::scripting::push_storage(L, text);
    const std::string first = vlk::scripting::storage_text(L, -1);
    vlk::scripting::push_storage(L, first);
    if (vlk::scripting::storage_text(L, -1) != first) __builtin_trap();
  });
  return 0;
}
