#pragma once
// The ui-only Lua API (vlk.ui and vlk.commands) that the ui host binds into each of its mods.
#include <lua.h>

#include <vlk/scripting/mods_ui.hpp>

#include "api_bind.hpp"

namespace vlk::scripting {

struct ModsUi::Mod : detail::ModState {};

namespace detail {

struct UiApi {
  // Adds `vlk.ui` and `vlk.commands` to the `vlk` table at absolute index `vlk`.
  static void bind(ModsUi& host, ModsUi::Mod& mod, lua_State* L, int vlk);

  static int message(lua_State* L);
  static int extras_entry(lua_State* L);
  static int dialog(lua_State* L);
  static int command(lua_State* L);
};

}  // namespace detail
}  // namespace vlk::scripting
