// The standard library a mod script sees: a fixed set of Lua's libraries without anything that
// reaches files, the operating system, the debug interface, precompiled code or the collector;
// guarded versions of the functions whose work does not show in the instruction count; and,
// in the simulation context, nothing whose result differs between platforms.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lualib.h>

#include <vlk/core/log.hpp>

#include "sandbox_impl.hpp"

namespace vlk::scripting {

namespace {

using Int = lua_Integer;

constexpr std::size_t kGuardMessage = 255;

// What the budget charges, in instructions, for the work of library calls that the count hook
// sees as only the few instructions of the call. Each is chosen from the library's benchmark
// (bench/lua_bench.cpp, which times every function on small and on the largest arguments) so that
// a loop doing nothing but that call runs out of its budget within a few times the time of a plain
// loop that uses the whole budget. They are counts of calls, arguments, bytes and elements, the
// same in every run.
//
// Every call of a library function: the virtual machine's call into C and back, and each of its
// arguments, which the call passes.
constexpr std::uint64_t kCallCost = kLibraryCallCost;
// A protected call (pcall, xpcall) runs its function in a new run of the interpreter on the C
// stack; nested, each level costs as much as dozens of instructions.
constexpr std::uint64_t kProtectedCallCost = 64;
// A coroutine switch (a resume, a call of a function made by coroutine.wrap, a yield): the
// program's Lua is compiled as C++, so a yield unwinds the coroutine's stack as an exception, which
// costs about as much as a raised error. A resume and a yield are charged half of an error each.
// (A throw through nested calls is charged for them besides, by the sandbox.)
constexpr std::uint64_t kSwitchCost = 500;
// tostring formats an object's name with the C library (a number's text is charged by the
// sandbox, as every conversion of a number to a string).
constexpr std::uint64_t kTostringCost = 30;
// tonumber of a string converts it with the C library: a count besides one for each byte.
constexpr std::uint64_t kTonumberCost = 8;
// string.format: every conversion formats with the C library; wide fields and long precisions
// (up to 99 digits) cost more, charged as half of their width and precision, and a float's text
// as many digits as its decimal exponent has (1e308 has 308); %s and %q read their argument's
// bytes, and %q writes a control byte as an escape.
constexpr std::uint64_t kFormatCost = 10;
constexpr std::uint64_t kConversionCost = 40;
constexpr std::uint64_t kFloatDigitCost = 16;
constexpr std::uint64_t kQuotedControlCost = 24;
// string.rep and table.concat build their result in a buffer, whatever its length.
constexpr std::uint64_t kBufferCost = 16;
// table.concat fetches and appends each element.
constexpr std::uint64_t kConcatElementCost = 4;
// table.insert and table.remove shift and table.move copies an element with a read and a write.
constexpr std::uint64_t kMoveElementCost = 2;
// table.sort compares and swaps through the Lua stack about n * log2(n) times.
constexpr std::uint64_t kSortStepCost = 8;
// string.pack and string.unpack read every option of their format, and write or read its bytes.
constexpr std::uint64_t kPackOptionCost = 2;
// utf8.char encodes each of its arguments as a new string.
constexpr std::uint64_t kUtf8CharCost = 64;
// getmetatable looks up the metatable and its __metatable field.
constexpr std::uint64_t kGetmetatableCost = 6;
// A line of the mod's log (print, vlk.log): formatted with the time and written to the log's
// files (warnings and errors flushed at once); besides, each argument made into text and each byte
// of the line. A line is charged whether or not the log's level lets it through, so that the charge
// does not depend on how the game's log is set up.
constexpr std::uint64_t kLogLineCost = 1000;
constexpr std::uint64_t kLogArgumentCost = 16;
constexpr std::uint64_t kLogByteCost = 2;
// The most bytes of a line that reach the log (log::untrusted cuts the rest).
constexpr std::size_t kLogLineBytes = 4096;

std::uint64_t to_count(Int value) noexcept { return value > 0 ? static_cast<std::uint64_t>(value) : 0; }

std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t times(std::uint64_t a, std::uint64_t b) noexcept {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                     : a * b;
}

// What every library call is charged besides its own work: the call and its arguments.
std::uint64_t call_count(lua_State* L) noexcept { return kCallCost + static_cast<std::uint64_t>(lua_gettop(L)); }

// Runs the stock function (upvalue 1) on this call's arguments and returns its results, which
// end the stack. A function without upvalues of its own runs directly in this call's frame (its
// errors name the function as the script called it); one with upvalues (math.random) is called.
int call_stock(lua_State* L) {
  if (lua_toboolean(L, lua_upvalueindex(2)) == 0) return lua_tocfunction(L, lua_upvalueindex(1))(L);
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// Charges the call with `count` for its work and then runs the stock function.
int charged_stock(lua_State* L, std::uint64_t count) {
  charge(L, add(call_count(L), count));
  return call_stock(L);
}

// A library function whose work is the call alone.
int guard_call(lua_State* L) { return charged_stock(L, 0); }

// Replaces field `name` of the table at `index` by `guard`, a closure over the stock function.
void wrap(lua_State* L, int index, const char* name, lua_CFunction guard) {
  index = lua_absindex(L, index);
  lua_getfield(L, index, name);
  const bool has_upvalues = lua_getupvalue(L, -1, 1) != nullptr;
  if (has_upvalues) lua_pop(L, 1);
  lua_pushboolean(L, has_upvalues ? 1 : 0);
  lua_pushcclosure(L, guard, 2);
  lua_setfield(L, index, name);
}

// The first position of a Lua string range (like string.sub's start), 1-based, not clipped.
Int start_position(Int pos, std::size_t len) noexcept {
  const auto n = static_cast<Int>(len);
  if (pos > 0) return pos;
  if (pos == 0) return 1;
  if (pos < -n) return 1;
  return n + pos + 1;
}

// The last position of a Lua string range (like string.sub's end), clipped to the length.
Int end_position(Int pos, std::size_t len) noexcept {
  const auto n = static_cast<Int>(len);
  if (pos > n) return n;
  if (pos >= 0) return pos;
  if (pos < -n) return 0;
  return n + pos + 1;
}

std::uint64_t range_count(Int first, Int last) noexcept {
  if (last < first) return 0;
  return static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
}

bool sim_context(lua_State* L) { return impl_of(L)->config.context == Context::sim; }

// Refuses the pack options whose size depends on the platform (simulation context only).
void check_pack_format(lua_State* L, std::string_view format) {
  if (!sim_context(L)) return;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const bool unsized_align =
        c == '!' && (i + 1 == format.size() || format[i + 1] < '0' || format[i + 1] > '9');
    if (c == 'l' || c == 'L' || c == 'T' || unsized_align) {
      luaL_error(L,
                 "format option '%c'%s differs between platforms (not allowed in the sim context; use sized "
                 "options such as i8, I4, !8)",
                 c, unsized_align ? " without a size" : "");
    }
  }
}

int guard_rep(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t ls = 0;
    std::size_t lsep = 0;
    luaL_checklstring(L, 1, &ls);
    const Int n = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &lsep);
    charge(L, call_count(L) + kBufferCost);
    if (n <= 0 || ls + lsep == 0) {
      lua_pushliteral(L, "");
      return 1;
    }
    const auto count = static_cast<std::uint64_t>(n);
    const std::uint64_t piece = static_cast<std::uint64_t>(ls) + lsep;
    const std::uint64_t cap = impl_of(L)->config.limits.memory_cap;
    charge(L, cap / count >= piece ? count * piece / 16 : 0);
    return call_stock(L);
  });
}

int guard_scan(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t ls = 0;
    std::size_t lp = 0;
    luaL_checklstring(L, 1, &ls);
    luaL_checklstring(L, 2, &lp);
    return charged_stock(L, (static_cast<std::uint64_t>(ls) + lp) / 4);
  });
}

int guard_values(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t ls = 0;
    luaL_checklstring(L, 1, &ls);
    const Int i = luaL_optinteger(L, 2, 1);
    const Int j = luaL_optinteger(L, 3, i);
    const Int first = std::max<Int>(start_position(i, ls), 1);
    const Int last = end_position(j, ls);
    return charged_stock(L, range_count(first, last));
  });
}

// string.pack and string.packsize: each byte of the format, before; string.pack besides each byte
// it wrote, after.
int guard_pack(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t lf = 0;
    const char* format = luaL_checklstring(L, 1, &lf);
    charge(L, add(call_count(L), times(kPackOptionCost, lf)));
    check_pack_format(L, std::string_view(format, lf));
    const int results = call_stock(L);
    if (lua_type(L, -1) == LUA_TSTRING) charge(L, lua_rawlen(L, -1));
    return results;
  });
}

// string.unpack: each byte of the format and the bytes a 'z' may scan, before; each byte read and
// each value, after.
int guard_unpack(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t lf = 0;
    std::size_t ld = 0;
    const char* format = luaL_checklstring(L, 1, &lf);
    luaL_checklstring(L, 2, &ld);
    const Int pos = luaL_optinteger(L, 3, 1);
    std::uint64_t count = times(kPackOptionCost, lf);
    const std::string_view fmt(format, lf);
    const Int start = ld > 0 ? std::clamp<Int>(start_position(pos, ld), 1, static_cast<Int>(ld)) : 1;
    if (fmt.find('z') != std::string_view::npos && ld > 0) {
      count += static_cast<std::uint64_t>(ld) - static_cast<std::uint64_t>(start) + 1;
    }
    charge(L, add(call_count(L), count));
    check_pack_format(L, fmt);
    const int results = call_stock(L);
    const Int next = lua_isinteger(L, -1) != 0 ? lua_tointeger(L, -1) : start;
    charge(L, static_cast<std::uint64_t>(results) + (next > start ? static_cast<std::uint64_t>(next - start) : 0));
    return results;
  });
}

// The decimal digits of a float's exponent (308 for 1e308 and for 1e-308), which its text in a
// float conversion takes the C library work in proportion to; 0 for a value that is no number.
std::uint64_t exponent_digits(lua_State* L, int index) {
  int is_number = 0;
  const double value = lua_tonumberx(L, index, &is_number);
  if (is_number == 0 || !std::isfinite(value) || value == 0.0) return 0;
  // The binary exponent from the bits of the double (a subnormal counts as 2^-1023).
  const int binary = static_cast<int>((std::bit_cast<std::uint64_t>(value) >> 52) & 0x7FFu) - 1023;
  // log10(2) is 1233 / 4096 to four places, enough for a charge.
  return static_cast<std::uint64_t>(binary < 0 ? -binary : binary) * 1233 / 4096;
}

// The bytes that %q writes as an escape of several: the control bytes of the string at `index`.
std::uint64_t control_bytes(lua_State* L, int index) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) ++count;
  }
  return count;
}

// string.format, charged for each conversion and its width and precision, a float's exponent, and
// the bytes %s and %q read. In the simulation context NaN and infinities in float conversions,
// hexadecimal floats (%a, %A) and pointers (%p) are refused besides, since their text depends on the
// platform or on where an object lies in memory.
int guard_format(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t lf = 0;
    const char* data = luaL_checklstring(L, 1, &lf);
    const std::string_view format(data, lf);
    const bool sim = sim_context(L);
    const int top = lua_gettop(L);
    std::uint64_t count = kFormatCost + lf / 4;
    int argument = 1;
    for (std::size_t i = 0; i < format.size(); ++i) {
      if (format[i] != '%') continue;
      if (i + 1 < format.size() && format[i + 1] == '%') {
        ++i;
        continue;
      }
      std::size_t k = i + 1;
      std::uint64_t digits = 0;  // the width and the precision (the stock function allows two digits each)
      std::uint64_t number = 0;
      while (k < format.size() && std::string_view("-+ #0123456789.").find(format[k]) != std::string_view::npos) {
        if (format[k] >= '0' && format[k] <= '9') {
          if (number < 1000) number = number * 10 + static_cast<std::uint64_t>(format[k] - '0');
        } else {
          digits += number;
          number = 0;
        }
        ++k;
      }
      digits += number;
      count = add(count, kConversionCost + digits / 2);
      if (k >= format.size()) break;  // the stock function reports the bad format
      ++argument;
      const char conversion = format[k];
      const bool floating = std::string_view("eEfFgG").find(conversion) != std::string_view::npos;
      if (argument <= top) {
        const int type = lua_type(L, argument);
        if (floating && (type == LUA_TNUMBER || type == LUA_TSTRING)) {
          count = add(count, times(kFloatDigitCost, exponent_digits(L, argument)));
        } else if ((conversion == 's' || conversion == 'q') && type == LUA_TSTRING) {
          count = add(count, lua_rawlen(L, argument));
          if (conversion == 'q') count = add(count, times(kQuotedControlCost, control_bytes(L, argument)));
        }
      }
      if (!sim) {
        i = k;
        continue;
      }
      if (conversion == 'a' || conversion == 'A' || conversion == 'p') {
        luaL_error(L, "string.format: conversion '%%%c' differs between platforms (not allowed in the sim context)",
                   conversion);
      }
      if (floating && lua_type(L, argument) == LUA_TNUMBER && lua_isinteger(L, argument) == 0 &&
          !std::isfinite(lua_tonumber(L, argument))) {
        luaL_error(L, "string.format: argument #%d is NaN or infinite (not allowed in the sim context)", argument);
      }
      i = k;
    }
    return charged_stock(L, count);
  });
}

int guard_utf8_char(lua_State* L) {
  const int n = lua_gettop(L);
  return charged_stock(L, kUtf8CharCost * static_cast<std::uint64_t>(n > 1 ? n : 1));
}

// utf8.len decodes every byte of its range.
int guard_utf8_len(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t ls = 0;
    luaL_checklstring(L, 1, &ls);
    const Int i = luaL_optinteger(L, 2, 1);
    const Int j = luaL_optinteger(L, 3, -1);
    const Int first = std::max<Int>(start_position(i, ls), 1);
    const Int last = end_position(j, ls);
    return charged_stock(L, range_count(first, last));
  });
}

// utf8.offset walks from its start position to the character it finds: the bytes between them,
// after; when it finds none, the bytes it may have walked.
int guard_utf8_offset(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t ls = 0;
    luaL_checklstring(L, 1, &ls);
    const Int n = luaL_checkinteger(L, 2);
    const auto text = static_cast<Int>(ls) + 1;  // positions of the text and the one after it
    const Int i = luaL_optinteger(L, 3, n < 0 ? text : 1);
    Int at = 0;
    if (i >= 0) {
      at = std::min(i, text);
    } else {
      at = i < -text ? 0 : text + i + 1;
    }
    std::uint64_t walked = 0;
    if (n <= 0) {
      walked = at < 1 ? 0 : static_cast<std::uint64_t>(at);
    } else if (at < 1) {
      walked = ls;
    } else if (at <= static_cast<Int>(ls)) {
      walked = ls - static_cast<std::uint64_t>(at) + 1;
    }
    charge(L, call_count(L));
    const int results = call_stock(L);
    if (results == 2 && lua_isinteger(L, -2) != 0) {
      const Int found = lua_tointeger(L, -2);
      walked = static_cast<std::uint64_t>(found > at ? found - at : at - found);
    }
    charge(L, walked);
    return results;
  });
}

// The iterator of utf8.codes: each step, and the continuation bytes it skips.
int guard_codes_iterator(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    std::size_t ls = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    auto at = static_cast<lua_Unsigned>(lua_tointeger(L, 2));
    std::uint64_t skipped = 0;
    while (at < ls && (static_cast<unsigned char>(s[at]) & 0xC0u) == 0x80u) {
      ++skipped;
      ++at;
    }
    return charged_stock(L, skipped);
  });
}

int guard_codes(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    charge(L, call_count(L));
    const int results = call_stock(L);
    const int iterator = lua_gettop(L) - results + 1;
    if (results >= 1 && lua_iscfunction(L, iterator) != 0) {
      lua_pushvalue(L, iterator);
      lua_pushboolean(L, 0);
      lua_pushcclosure(L, &guard_codes_iterator, 2);
      lua_replace(L, iterator);
    }
    return results;
  });
}

// The length of a list argument as table.concat and table.unpack see it.
Int list_end(lua_State* L, int list, int index) {
  if (lua_isnoneornil(L, index)) return luaL_len(L, list);
  return luaL_checkinteger(L, index);
}

int guard_concat(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    luaL_checktype(L, 1, LUA_TTABLE);
    const Int i = luaL_optinteger(L, 3, 1);
    const Int j = list_end(L, 1, 4);
    return charged_stock(L, add(times(range_count(i, j), kConcatElementCost), kBufferCost));
  });
}

int guard_table_unpack(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    const Int i = luaL_optinteger(L, 2, 1);
    const Int j = list_end(L, 1, 3);
    return charged_stock(L, range_count(i, j));
  });
}

int guard_move(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    const Int f = luaL_checkinteger(L, 2);
    const Int e = luaL_checkinteger(L, 3);
    return charged_stock(L, times(range_count(f, e), kMoveElementCost));
  });
}

int guard_create(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    const Int nseq = luaL_checkinteger(L, 1);
    const Int nrec = luaL_optinteger(L, 2, 0);
    return charged_stock(L, add(to_count(nseq), to_count(nrec)));
  });
}

// table.insert and table.remove shift the elements after their position (all of them at most).
int guard_shift(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    luaL_checktype(L, 1, LUA_TTABLE);
    return charged_stock(L, times(to_count(luaL_len(L, 1)), kMoveElementCost));
  });
}

int guard_sort(lua_State* L) {
  return guarded(L, kGuardMessage, [&] {
    luaL_checktype(L, 1, LUA_TTABLE);
    const Int n = luaL_len(L, 1);
    std::uint64_t count = 0;
    if (n > 0) {
      const auto un = static_cast<std::uint64_t>(n);
      count = times(un, static_cast<std::uint64_t>(std::bit_width(un)));  // n * (floor(log2 n) + 1)
    }
    return charged_stock(L, times(count, kSortStepCost));
  });
}

int guard_tostring(lua_State* L) { return charged_stock(L, kTostringCost); }

// tonumber of a string reads all of it.
int guard_tonumber(lua_State* L) {
  return charged_stock(L, lua_type(L, 1) == LUA_TSTRING ? kTonumberCost + lua_rawlen(L, 1) : 0);
}

// The arithmetic metamethods of strings convert a string operand to a number (reading all of it)
// before they compute.
int guard_arithmetic(lua_State* L) {
  std::uint64_t count = 0;
  for (int i = 1; i <= 2; ++i) {
    if (lua_type(L, i) == LUA_TSTRING) count += lua_rawlen(L, i);
  }
  return charged_stock(L, count);
}

int guard_protected(lua_State* L) { return charged_stock(L, kProtectedCallCost); }

int guard_resume(lua_State* L) { return charged_stock(L, kSwitchCost); }

// coroutine.yield: charged, then yields itself (calling the stock function from here would be a
// call through C that cannot yield).
int guard_yield(lua_State* L) {
  charge(L, call_count(L) + kSwitchCost);
  return lua_yield(L, lua_gettop(L));
}

// Resumes `co` with the `narg` values on top of L's stack; the number of results moved to L, or -1
// with the error value on top.
int resume_thread(lua_State* L, lua_State* co, int narg) {
  if (lua_checkstack(co, narg) == 0) {
    lua_pushliteral(L, "too many arguments to resume");
    return -1;
  }
  lua_xmove(L, co, narg);
  int nres = 0;
  const int status = lua_resume(co, L, narg, &nres);
  if (status == LUA_OK || status == LUA_YIELD) {
    if (lua_checkstack(L, nres + 1) == 0) {
      lua_pop(co, nres);
      lua_pushliteral(L, "too many results to resume");
      return -1;
    }
    lua_xmove(co, L, nres);
    return nres;
  }
  lua_xmove(co, L, 1);
  return -1;
}

// The function that coroutine.wrap returns: the stock one, charged as a resume. It is this
// library's own so that an error's position names the script's line that called it, as the
// stock function's does.
int sandbox_wrapped(lua_State* L) {
  charge(L, call_count(L) + kSwitchCost);
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  const int r = resume_thread(L, co, lua_gettop(L));
  if (r >= 0) return r;
  int status = lua_status(co);
  if (status != LUA_OK && status != LUA_YIELD) {
    status = lua_closethread(co, L);
    lua_xmove(co, L, 1);
  }
  if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int sandbox_wrap(lua_State* L) {
  charge(L, call_count(L));
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  lua_pushcclosure(L, &sandbox_wrapped, 1);
  return 1;
}

int sandbox_getmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  charge(L, call_count(L) + kGetmetatableCost);
  if (lua_type(L, 1) != LUA_TTABLE) {
    lua_pushnil(L);
    return 1;
  }
  return call_stock(L);
}

int sandbox_setmetatable(lua_State* L) {
  charge(L, call_count(L));
  if (lua_type(L, 2) == LUA_TTABLE) {
    for (const char* field : {"__gc", "__mode"}) {
      lua_pushstring(L, field);
      const bool present = lua_rawget(L, 2) != LUA_TNIL;
      lua_pop(L, 1);
      if (present) luaL_error(L, "setmetatable: '%s' is not allowed in mod scripts", field);
    }
  }
  return call_stock(L);
}

// The message handler xpcall gets in place of the script's: while the sandbox aborts the call,
// the error passes unchanged and the script's handler never runs.
int sandbox_message_handler(lua_State* L) {
  if (impl_of(L)->abort != Abort::none) {
    lua_settop(L, 1);
    return 1;
  }
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// xpcall: the stock function, called (not run in this frame: it has no continuation here, so no
// yield crosses it) with the sandbox's message handler.
int sandbox_xpcall(lua_State* L) {
  charge(L, call_count(L) + kProtectedCallCost);
  luaL_checkany(L, 2);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, &sandbox_message_handler, 1);
  lua_replace(L, 2);
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// next, as the stock one; the slots it passes over are charged by the sandbox.
int sandbox_next(lua_State* L) {
  charge(L, call_count(L));
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  if (lua_next(L, 1) != 0) return 2;
  lua_pushnil(L);
  return 1;
}

int pairs_continued(lua_State* /*L*/, int /*status*/, lua_KContext /*context*/) { return 4; }

// pairs, as the stock one, with the sandbox's next.
int sandbox_pairs(lua_State* L) {
  charge(L, call_count(L));
  luaL_checkany(L, 1);
  if (luaL_getmetafield(L, 1, "__pairs") == LUA_TNIL) {
    lua_pushcfunction(L, &sandbox_next);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    lua_pushnil(L);
  } else {
    lua_pushvalue(L, 1);
    lua_callk(L, 1, 4, 0, &pairs_continued);
  }
  return 4;
}

int ipairs_step(lua_State* L) {
  charge(L, call_count(L));
  lua_Integer i = luaL_checkinteger(L, 2);
  i = static_cast<lua_Integer>(static_cast<lua_Unsigned>(i) + 1u);
  lua_pushinteger(L, i);
  return lua_geti(L, 1, i) == LUA_TNIL ? 1 : 2;
}

// ipairs, as the stock one; each step of its iterator is charged as a call.
int sandbox_ipairs(lua_State* L) {
  charge(L, call_count(L));
  luaL_checkany(L, 1);
  lua_pushcfunction(L, &ipairs_step);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  return 3;
}

int sandbox_print(lua_State* L) {
  const int n = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  std::size_t size = 0;
  const char* data = lua_tolstring(L, -1, &size);
  const std::string_view text(data, size);
  charge_log_line(L, n, size);
  Sandbox::Impl& impl = *impl_of(L);
  return guarded(L, kGuardMessage, [&] {
    if (impl.config.print) {
      impl.config.print(text);
    } else if (impl.mod_log->enabled(log::Level::info)) {
      log::detail::write(*impl.mod_log, log::Level::info, std::source_location::current(), "print: {}",
                         log::untrusted(text, kLogLineBytes));
    }
    return 0;
  });
}

void open_library(lua_State* L, const char* name, lua_CFunction open) {
  luaL_requiref(L, name, open, 1);
  lua_pop(L, 1);
}

}  // namespace

void charge_log_line(lua_State* L, int arguments, std::size_t bytes) {
  const std::uint64_t written = std::min(bytes, kLogLineBytes);
  charge(L, kLogLineCost + kLogArgumentCost * static_cast<std::uint64_t>(arguments > 0 ? arguments : 0) +
                kLogByteCost * written);
}

void keep_only(lua_State* L, std::initializer_list<std::string_view> keep) {
  const int table = lua_gettop(L);
  std::vector<std::string> drop;
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) {
      std::size_t size = 0;
      const char* key = lua_tolstring(L, -1, &size);
      const std::string_view name(key, size);
      if (std::find(keep.begin(), keep.end(), name) == keep.end()) drop.emplace_back(name);
    }
  }
  for (const std::string& name : drop) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushnil(L);
    lua_rawset(L, table);
  }
}

void open_sandbox_library(lua_State* L, Sandbox::Impl& impl) {
  const int top = lua_gettop(L);
  open_library(L, LUA_GNAME, luaopen_base);
  open_library(L, LUA_STRLIBNAME, luaopen_string);
  open_library(L, LUA_TABLIBNAME, luaopen_table);
  open_library(L, LUA_UTF8LIBNAME, luaopen_utf8);
  open_library(L, LUA_COLIBNAME, luaopen_coroutine);
  open_library(L, LUA_MATHLIBNAME, luaopen_math);
  const bool sim = impl.config.context == Context::sim;

  lua_pushglobaltable(L);
  keep_only(L, {"assert", "error", "ipairs", "next", "pairs", "pcall", "xpcall", "select", "type", "tostring",
                "tonumber", "rawequal", "rawget", "rawset", "rawlen", "getmetatable", "setmetatable", "print", "_G",
                "_VERSION", "string", "table", "utf8", "coroutine", "math"});
  const int globals = lua_gettop(L);
  wrap(L, globals, "getmetatable", &sandbox_getmetatable);
  wrap(L, globals, "setmetatable", &sandbox_setmetatable);
  wrap(L, globals, "xpcall", &sandbox_xpcall);
  wrap(L, globals, "pcall", &guard_protected);
  wrap(L, globals, "tostring", &guard_tostring);
  wrap(L, globals, "tonumber", &guard_tonumber);
  for (const char* name : {"assert", "error", "rawequal", "rawget", "rawlen", "rawset", "select", "type"}) {
    wrap(L, globals, name, &guard_call);
  }
  for (const auto& [name, function] : {std::pair<const char*, lua_CFunction>{"next", &sandbox_next},
                                       {"pairs", &sandbox_pairs},
                                       {"ipairs", &sandbox_ipairs},
                                       {"print", &sandbox_print}}) {
    lua_pushcfunction(L, function);
    lua_setfield(L, globals, name);
  }
  push_require(L);
  lua_setfield(L, globals, "require");

  // The arithmetic metamethods of strings (a string operand made a number, as in "10" + 1).
  lua_pushliteral(L, "");
  if (lua_getmetatable(L, -1) != 0) {
    for (const char* name : {"__add", "__sub", "__mul", "__mod", "__pow", "__div", "__idiv", "__unm"}) {
      if (lua_getfield(L, -1, name) == LUA_TFUNCTION) {
        lua_pop(L, 1);
        wrap(L, -1, name, &guard_arithmetic);
      } else {
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  lua_getfield(L, globals, LUA_STRLIBNAME);
  keep_only(L, {"byte", "char", "find", "format", "gmatch", "gsub", "len", "lower", "match", "rep", "reverse", "sub",
                "upper", "pack", "packsize", "unpack"});
  wrap(L, -1, "rep", &guard_rep);
  for (const char* name : {"find", "match", "gmatch", "gsub"}) wrap(L, -1, name, &guard_scan);
  wrap(L, -1, "byte", &guard_values);
  wrap(L, -1, "pack", &guard_pack);
  wrap(L, -1, "packsize", &guard_pack);
  wrap(L, -1, "unpack", &guard_unpack);
  wrap(L, -1, "format", &guard_format);
  for (const char* name : {"char", "len", "lower", "reverse", "sub", "upper"}) wrap(L, -1, name, &guard_call);
  lua_pop(L, 1);

  lua_getfield(L, globals, LUA_TABLIBNAME);
  keep_only(L, {"concat", "create", "insert", "pack", "unpack", "remove", "move", "sort"});
  wrap(L, -1, "concat", &guard_concat);
  wrap(L, -1, "unpack", &guard_table_unpack);
  wrap(L, -1, "move", &guard_move);
  wrap(L, -1, "create", &guard_create);
  wrap(L, -1, "insert", &guard_shift);
  wrap(L, -1, "remove", &guard_shift);
  wrap(L, -1, "sort", &guard_sort);
  wrap(L, -1, "pack", &guard_call);
  lua_pop(L, 1);

  lua_getfield(L, globals, LUA_UTF8LIBNAME);
  keep_only(L, {"offset", "codepoint", "char", "len", "codes", "charpattern"});
  wrap(L, -1, "codepoint", &guard_values);
  wrap(L, -1, "len", &guard_utf8_len);
  wrap(L, -1, "offset", &guard_utf8_offset);
  wrap(L, -1, "codes", &guard_codes);
  wrap(L, -1, "char", &guard_utf8_char);
  lua_pop(L, 1);

  lua_getfield(L, globals, LUA_COLIBNAME);
  keep_only(L, {"create", "resume", "running", "status", "wrap", "yield", "isyieldable", "close"});
  wrap(L, -1, "resume", &guard_resume);
  lua_pushcfunction(L, &guard_yield);
  lua_setfield(L, -2, "yield");
  lua_pushcfunction(L, &sandbox_wrap);
  lua_setfield(L, -2, "wrap");
  for (const char* name : {"close", "create", "isyieldable", "running", "status"}) wrap(L, -1, name, &guard_call);
  lua_pop(L, 1);

  lua_getfield(L, globals, LUA_MATHLIBNAME);
  if (sim) {
    keep_only(L, {"abs", "max", "min", "tointeger", "type", "ult", "maxinteger", "mininteger", "floor", "ceil", "fmod",
                  "huge", "pi", "sqrt"});
  }
  // Every function of math is one call's work (max and min are charged for each argument, as
  // every call is).
  std::vector<std::string> functions;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) functions.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  std::sort(functions.begin(), functions.end());
  for (const std::string& name : functions) wrap(L, -1, name.c_str(), &guard_call);
  lua_pop(L, 1);
  lua_settop(L, top);
}

}  // namespace vlk::scripting
