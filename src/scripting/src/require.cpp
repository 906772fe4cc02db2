// The sandbox's `require`: loads Lua text files of the mod's own package, below scripts/, once
// per sandbox. No search path, no C modules, no precompiled chunks.
#include <optional>
#include <string>
#include <string_view>

#include "sandbox_impl.hpp"

namespace vlk::scripting {

namespace {

// Marks a module whose chunk is still running; no script value can equal it.
const char kLoadingMarker = 0;

// Dots later become slashes, so the dot rules rule out empty path parts and "..": "a.b" passes,
// while ".a", "a." and "a..b" fail.
bool valid_module_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > 128 || name.front() == '.' || name.back() == '.') return false;
  char previous = 0;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok || (c == '.' && previous == '.')) return false;
    previous = c;
  }
  return true;
}

int sandbox_require(lua_State* L) {
  charge(L, kLibraryCallCost + static_cast<std::uint64_t>(lua_gettop(L)));
  return guarded(L, 255, [&] {
    std::size_t size = 0;
    const char* data = luaL_checklstring(L, 1, &size);
    const std::string name(data, size);
    if (!valid_module_name(name)) {
      luaL_error(L, "require: invalid module name '%s' (letters, digits, '_' and '.' only)", name.c_str());
    }
    lua_settop(L, 1);
    const int cache = lua_upvalueindex(1);
    lua_pushvalue(L, 1);
    lua_rawget(L, cache);
    if (lua_touserdata(L, -1) == &kLoadingMarker) {
      luaL_error(L, "require: module '%s' requires itself (cycle)", name.c_str());
    }
    // Any cached value other than nil is returned, false included, without running the file again.
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);

    std::string path = "scripts/" + name;
    for (char& c : path) {
      if (c == '.') c = '/';
    }
    path += ".lua";
    const Sandbox::Impl& impl = *impl_of(L);
    std::optional<std::string> text;
    if (impl.config.source) text = impl.config.source(path);
    if (!text) luaL_error(L, "require: module '%s' not found (no file %s in this mod)", name.c_str(), path.c_str());

    // The marker must be in place before the chunk runs: if a requires b and b requires a, the
    // inner call finds it and reports the cycle.
    lua_pushvalue(L, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&kLoadingMarker));
    lua_rawset(L, cache);
    const std::string chunk_name = "=" + path;
    int status = luaL_loadbufferx(L, text->data(), text->size(), chunk_name.c_str(), "t");
    if (status == LUA_OK) {
      lua_pushvalue(L, 1);
      status = lua_pcall(L, 1, 1, 0);
    }
    // Clearing the entry lets a later require try again, where a marker left behind would be
    // reported as a cycle. The error value is on top again after lua_rawset and is passed on.
    if (status != LUA_OK) {
      lua_pushvalue(L, 1);
      lua_pushnil(L);
      lua_rawset(L, cache);
      lua_error(L);
    }
    // A nil in the cache would read as not loaded, so a module without a result is stored and
    // returned as true.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
    return 1;
  });
}

}  // namespace

// The cache is an upvalue of the new closure, so each call of this function starts with no modules
// loaded.
void push_require(lua_State* L) {
  lua_newtable(L);
  lua_pushcclosure(L, &sandbox_require, 1);
}

}  // namespace vlk::scripting
