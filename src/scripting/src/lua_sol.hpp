#pragma once
// The one way into sol2: its configuration for the program's Lua build, and the fixes that let
// sol2 3.5 compile against Lua 5.5. Include this, never <sol/sol.hpp>.
//
// Lua is built as C++, so a Lua error is a C++ exception that passes sol2's call wrappers
// untouched; those wrappers turn a standard exception of a bound function into a Lua error with
// its text and catch nothing else. They print nothing.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "vlk_lua_det.h"

#define SOL_USING_CXX_LUA 1
#define SOL_EXCEPTIONS_SAFE_PROPAGATION 0
#define SOL_EXCEPTIONS_CATCH_ALL 0
#define SOL_PRINT_ERRORS 0

#if LUA_VERSION_NUM >= 505
#define SOL_NO_COMPAT 1                // sol2's compatibility layer is a no-op from 5.4 on
#define LUA_ERRGCMM (LUA_ERRERR + 2)   // as in sol2's own 5.4 compatibility
// States made by sol2 get the same fixed string-hash seed as the sandbox's own.
#define lua_newstate(f, ud) vlk_lua_newstate((f), (ud))
#endif

#include <sol/sol.hpp>
