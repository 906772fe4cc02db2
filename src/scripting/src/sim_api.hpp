#pragma once
// The mod record of the simulation host and the simulation-only Lua API it binds.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <lua.h>

#include <vlk/scripting/lua_mod_hooks.hpp>
#include <vlk/sim/hooks.hpp>

#include "api_bind.hpp"

namespace vlk::scripting {

struct LuaModHooks::Mod : detail::ModState {
  std::vector<sim::Effect>* effects = nullptr;  // the running handler call's list, else null
  bool in_filter = false;
  bool random_allowed = false;
  ModRng rng;
  std::string last_storage = "{}";
  std::string suspended_at;
  // What the mod's handlers spent on each chain of events of the running flush, by chain.
  std::map<std::uint32_t, std::uint64_t> chain_spent;
};

namespace detail {

struct SimApi {
  // Adds vlk.filter, vlk.storage, vlk.random and the effect functions to the `vlk` table.
  static void bind(LuaModHooks::Mod& mod, lua_State* L, int vlk);
};

}  // namespace detail
}  // namespace vlk::scripting
