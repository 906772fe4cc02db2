// The patch points of the program's Lua build (see vlk_lua_det.h). Compiled into the Lua library
// with Lua's own internal headers, as C++ like the rest of it.
#include "vlk_lua_det.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lcode.h"
#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "llex.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"
#include "lua.h"

namespace {

// Written once, before any state exists (the sandbox's one-time set-up), then only read.
vlk_lua_StepFunction g_step = nullptr;
vlk_lua_CompareFunction g_compare = nullptr;
vlk_lua_StringFunction g_string = nullptr;
vlk_lua_ErrorFunction g_error = nullptr;
vlk_lua_ThrowFunction g_throw = nullptr;
vlk_lua_WorkFunction g_work = nullptr;

// Any constant does: what matters is that every state of every run hashes strings alike.
constexpr unsigned kHashSeed = 0x5EEDC0DEu;

constexpr const char* kPowRefusal = "exponent must be an integer in the mod sandbox (got %f); use math.sqrt for roots";

bool refused_exponent(double exponent) noexcept {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  return !(std::fabs(exponent) < kLimit) || std::floor(exponent) != exponent;
}

}  // namespace

double vlk_lua_numpow(lua_State* L, double base, double exponent) {
  if (exponent == 2.0) return base * base;
  if (refused_exponent(exponent)) luaG_runerror(L, kPowRefusal, exponent);
  auto k = static_cast<std::uint64_t>(std::fabs(exponent));
  double result = 1.0;
  double x = base;
  while (k != 0) {
    if ((k & 1u) != 0) result = result * x;
    k >>= 1;
    if (k != 0) x = x * x;
  }
  return exponent < 0 ? 1.0 / result : result;
}

void vlk_lua_foldpow(LexState* ls, double exponent) {
  // luaK_semerror names the chunk and the line of the last token read, the exponent's.
  if (refused_exponent(exponent)) luaK_semerror(ls, kPowRefusal, exponent);
}

int vlk_lua_nonfinite2str(char* buffer, size_t size, double value) {
  const char* text = nullptr;
  if (std::isnan(value)) {
    text = "nan";
  } else if (std::isinf(value)) {
    text = value > 0 ? "inf" : "-inf";
  } else {
    return 0;
  }
  const size_t length = std::strlen(text);
  if (length + 1 > size) return 0;
  std::memcpy(buffer, text, length + 1);
  return static_cast<int>(length);
}

lua_State* vlk_lua_newstate(vlk_lua_Alloc alloc, void* ud) { return (lua_newstate)(alloc, ud, kHashSeed); }

void vlk_lua_disable_weak_tables(lua_State* L) {
  // The collector finds __mode by the identity of the interned name. A separate long string
  // with the same bytes is equal to no table key, so every table is traversed as strong.
  TString* name = luaS_createlngstrobj(L, 6);
  std::memcpy(name->contents, "__mode", 6);
  luaC_fix(L, obj2gco(name));
  G(L)->tmname[TM_MODE] = name;
}

void vlk_lua_set_step_function(vlk_lua_StepFunction function) { g_step = function; }

void vlk_lua_match_steps(lua_State* L, size_t n) {
  if (g_step != nullptr) g_step(L, n);
}

void vlk_lua_set_compare_function(vlk_lua_CompareFunction function) { g_compare = function; }

void vlk_lua_compare_bytes(size_t n) {
  if (g_compare != nullptr) g_compare(n);
}

void vlk_lua_set_string_function(vlk_lua_StringFunction function) { g_string = function; }

void vlk_lua_set_error_function(vlk_lua_ErrorFunction function) { g_error = function; }

void vlk_lua_error_raised(lua_State* L) {
  if (g_error != nullptr) g_error(L);
}

void vlk_lua_set_throw_function(vlk_lua_ThrowFunction function) { g_throw = function; }

void vlk_lua_throwing(lua_State* L, int levels) {
  if (g_throw != nullptr) g_throw(L, levels);
}

void vlk_lua_set_work_function(vlk_lua_WorkFunction function) { g_work = function; }

void vlk_lua_work(lua_State* L, int work, size_t n) {
  if (g_work != nullptr) g_work(L, work, n);
}

void vlk_lua_external_string(lua_State* L, const char* s, size_t length, vlk_lua_Alloc falloc, void* ud) {
  if (g_string == nullptr || g_string(L, length) == 0) return;
  if (falloc != nullptr) falloc(ud, const_cast<char*>(s), length + 1, 0);
  luaD_throw(L, static_cast<TStatus>(LUA_ERRMEM));
}

void* vlk_lua_allocagain(lua_State* L, void* block, size_t osize, size_t nsize) {
  // As lmem.c's tryagain: a complete state outside a collector step runs a full emergency
  // collection (no finalizers, no resizing) and asks the allocator again.
  global_State* g = G(L);
  if (!completestate(g) || g->gcstopem) return nullptr;
  luaC_fullgc(L, 1);
  return g->frealloc(g->ud, block, osize, nsize);
}

void vlk_lua_allow_hooks(lua_State* L) { L->allowhook = 1; }

void vlk_lua_counthook(lua_State* L, CallInfo* ci, const Instruction* pc) {
  // Stock Lua never counts the VARARGPREP at the start of a vararg function (its call hook runs
  // after it); that instruction gives its count back, so nothing is due before it.
  if (GET_OPCODE(*(pc - 1)) == OP_VARARGPREP) return;
  if ((L->hookmask & LUA_MASKCOUNT) == 0 || L->hookcount < 0) {
    // No count hook (or one with a count of 0, which stock Lua never calls): nothing due for
    // the next 2^31 instructions.
    L->hookcount = INT_MAX;
    return;
  }
  // From here as luaG_traceexec of stock Lua does it for the count hook.
  resethookcount(L);
  ci->u.l.savedpc = pc;  // the reference is always the next instruction
  if (ci->callstatus & CIST_HOOKYIELD) {  // the hook yielded last time: the VM did not move
    ci->callstatus &= ~CIST_HOOKYIELD;
    return;
  }
  if (!luaP_isIT(*(pc - 1))) L->top.p = ci->top.p;  // top not in use
  luaD_hook(L, LUA_HOOKCOUNT, -1, 0, 0);
  if (L->status == LUA_YIELD) {  // the hook yielded
    L->hookcount = 1;  // undo the decrement to zero
    ci->callstatus |= CIST_HOOKYIELD;
    luaD_throw(L, LUA_YIELD);
  }
}

unsigned int vlk_lua_objectid(const GCObject* o) {
  GCObject* object = const_cast<GCObject*>(o);
  switch (o->tt) {
    case LUA_VTABLE: return gco2t(object)->vlk_id;
    case LUA_VLCL: return gco2lcl(object)->vlk_id;
    case LUA_VCCL: return gco2ccl(object)->vlk_id;
    case LUA_VUSERDATA: return gco2u(object)->vlk_id;
    case LUA_VTHREAD: return gco2th(object)->vlk_id;
    default: return 0;
  }
}

void vlk_lua_pushobjectname(lua_State* L, const char* kind, int idx) {
  lua_pushvalue(L, idx);
  const TValue* value = s2v(L->top.p - 1);
  char text[32];
  if (ttislcf(value)) {
    std::snprintf(text, sizeof text, "builtin");
  } else {
    const unsigned int id = iscollectable(value) ? vlk_lua_objectid(gcvalue(value)) : 0u;
    std::snprintf(text, sizeof text, "0x%08x", id);
  }
  lua_pop(L, 1);
  lua_pushfstring(L, "%s: %s", kind, text);
}

const char* vlk_lua_memfind(lua_State* L, const char* haystack, size_t haystack_len, const char* needle,
                            size_t needle_len) {
  if (needle_len == 0) return haystack;
  if (needle_len > haystack_len) return nullptr;
  const size_t rest = needle_len - 1;  // the first byte is found by memchr
  size_t left = haystack_len - rest;   // the needle cannot start later
  const char* scan = haystack;
  while (left > 0) {
    const void* hit = std::memchr(scan, needle[0], left);
    if (hit == nullptr) return nullptr;  // a scan without a candidate is not charged
    const char* candidate = static_cast<const char*>(hit);
    vlk_lua_match_steps(L, static_cast<size_t>(candidate - scan) + 1 + rest);
    if (std::memcmp(candidate + 1, needle + 1, rest) == 0) return candidate;
    left -= static_cast<size_t>(candidate + 1 - scan);
    scan = candidate + 1;
  }
  return nullptr;
}
