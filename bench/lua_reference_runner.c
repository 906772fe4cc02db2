/* The unpatched Lua interpreter of the same release, for bench_lua: compiled as C from the
** upstream sources like the reference interpreter of the tests. */
#include <stddef.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include "lua_reference_runner.h"

lua_State *vlk_bench_reference_open(const char *name, const char *body) {
  lua_State *L = luaL_newstate();
  if (L == NULL) return NULL;
  luaL_openlibs(L);
  if (luaL_loadstring(L, body) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    lua_close(L);
    return NULL;
  }
  lua_setglobal(L, name);
  return L;
}

int vlk_bench_reference_call(lua_State *L, const char *name) {
  int ok;
  lua_getglobal(L, name);
  ok = lua_pcall(L, 0, 0, 0) == LUA_OK;
  lua_settop(L, 0);
  return ok;
}

void vlk_bench_reference_close(lua_State *L) { lua_close(L); }
