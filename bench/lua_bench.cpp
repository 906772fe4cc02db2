// A CPU-bound mod script in the metered simulation sandbox against the same script in the
// unpatched interpreter of the same release (built as C from the upstream sources), on an
// arithmetic loop and on tables with a sort. The ratio of the two is what the metering costs.
//
// The LuaBudget benchmarks time a loop over one function a script gets (or one costly
// instruction), on a small argument and on the largest one a mod can build within its memory cap,
// against a plain loop in the same sandbox, one after the other in every iteration. Each reports
// the call's time and charge, and `ratio`: how much longer the call's loop runs than the plain
// loop for the same charged instructions, which is how much longer than a plain loop a script that
// does only that call runs before its budget ends it. The `vlk` functions run in the handlers of a
// simulation and of a ui host, as a mod's do. At the end the program prints the worst ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include <vlk/core/log.hpp>
#include <vlk/scripting/lua_mod_hooks.hpp>
#include <vlk/scripting/mods_ui.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/sim/transport/network.hpp>

#include "lua_reference_runner.h"

namespace {

// Each returns a function, so that both sides call the same body again per iteration.
const char* const kArithmetic = R"(return function()
  local x = 0
  for i = 1, 2000000 do x = (x + i * 3) % 1000003 end
  return x
end)";

// The multiplier scatters the keys: i = 1 gives 7919 and i = 2 gives 5831. As 10007 is prime and i
// stays below it, no key repeats within a round, so the sorted order, and with it the total, does
// not depend on how the sort treats equal keys. Each round also leaves 5,000 small tables to the
// collector.
const char* const kTablesAndSort = R"(return function()
  local total = 0
  for round = 1, 10 do
    local t = {}
    for i = 1, 5000 do t[i] = {k = (i * 7919) % 10007, v = i} end
    table.sort(t, function(a, b) return a.k < b.k end)
    for i = 1, #t do total = total + t[i].v * (i % 3) end
  end
  return total
end)";

// The script is a chunk that returns a function. Wrapping it as `bench = (function() ... end)()`
// runs the chunk once and leaves the inner function in a global, which `call` finds by name.
// Loading happens outside the loop, so only calls are timed.
void sandbox_run(benchmark::State& state, const char* script) {
  vlk::scripting::SandboxConfig config;
  config.mod_id = "bench";
  config.version = "1.0.0";
  config.context = vlk::scripting::Context::sim;
  config.limits.instruction_budget = std::uint64_t{1} << 50;  // metered, never reached
  vlk::scripting::Sandbox sandbox(std::move(config));
  if (!sandbox.run("bench.lua", std::string("bench = (function() ") + script + " end)()").ok()) {
    state.SkipWithError("the script does not load");
    return;
  }
  // Holds the count of the last call, not a sum, so the counter reads as instructions per call
  // however many iterations ran.
  std::uint64_t instructions = 0;
  for (auto _ : state) {
    const auto result = sandbox.call("bench", {}, {});
    if (!result.ok()) {
      state.SkipWithError(result.message.c_str());
      return;
    }
    instructions = result.instructions;
  }
  state.counters["instructions"] = static_cast<double>(instructions);
}

// The counterpart of sandbox_run for the plain interpreter. It takes the same script text and
// global name, so the two times differ by the interpreter and the way in, not by the work. The
// state is owned here and has to be closed by hand.
void reference_run(benchmark::State& state, const char* script) {
  lua_State* L = vlk_bench_reference_open("bench", script);
  if (L == nullptr) {
    state.SkipWithError("the script does not load");
    return;
  }
  for (auto _ : state) {
    if (vlk_bench_reference_call(L, "bench") == 0) {
      state.SkipWithError("the script failed");
      // Leaves the loop rather than the function, so that the interpreter state is still closed
      // below.
      break;
    }
  }
  vlk_bench_reference_close(L);
}

void BM_LuaSandbox_Arithmetic(benchmark::State& state) { sandbox_run(state, kArithmetic); }
void BM_LuaReference_Arithmetic(benchmark::State& state) { reference_run(state, kArithmetic); }
void BM_LuaSandbox_TablesAndSort(benchmark::State& state) { sandbox_run(state, kTablesAndSort); }
void BM_LuaReference_TablesAndSort(benchmark::State& state) { reference_run(state, kTablesAndSort); }

// One call in a loop: `setup` runs once when the script loads (its locals are the loop's
// upvalues), `body` `count` times in each run of the loop.
struct BudgetCase {
  // Doubles as the key in `ratios`, where a later case of the same name would replace an earlier
  // one. The function tables, those of the host included, share one map, so names must differ
  // across them as well.
  const char* name;
  // Pasted into the chunk ahead of the loop. Functions are fetched into locals here, so that the
  // body pays for an upvalue access and the call, not for a global and a field lookup each time.
  const char* setup;
  // Lua statements placed inside `for i = 1, count`, so a body may use `i` to get a new argument
  // each time. A body that can raise an error has to catch it with pcall, or the loop ends at its
  // first pass.
  const char* body;
  // Chosen per row against the cost of one call, from 200,000 for the cheapest to 1 for a sort of
  // two million slots. The measured figures are divided by it, so it affects how long a run takes
  // rather than the meaning of the result.
  int count;
  bool ui = false;  // in a ui sandbox (the whole math library)
};

// The plain loop: two counted instructions an iteration (the addition and the loop's step).
const char* const kPlainLoop = "function() local x = 0 for i = 1, 1000000 do x = x + i end return x end";

// What the largest arguments are made of: a string of the largest size a sandbox allows (1 MiB),
// of digits, of blanks, of two-byte characters; lists and emptied tables of 2^21 slots (about 20
// MB of the 64 MiB cap), argument lists of 200,000 values.
#define BIG "local big = string.rep('a', 1048576) "
// Every character is a digit, so a conversion to a number has to read the whole megabyte. The
// blank before the closing quote matters in all these macros: C++ joins neighbouring literals
// without a separator, and the next Lua word would otherwise stick to this one.
#define DIGITS "local digits = string.rep('7', 1048576) "
// 1,048,575 blanks and one digit make exactly 1 MiB. The text is still a valid number, so the
// conversion has to pass over all the blanks before it can succeed.
#define BLANKS "local blanks = string.rep(' ', 1048575) .. '1' "
// The doubled backslash leaves the escape for Lua to read. Each character takes two bytes in
// UTF-8, so 524,288 of them fill the same 1 MiB as the other strings.
#define WIDE "local wide = string.rep('\\u{e4}', 524288) "
// Filled in ascending order, so table.sort/largest starts with a sorted list and, as the sort
// works in place, finds it sorted in later runs too.
#define LIST "local list = {} for i = 1, 2097152 do list[i] = i end "
// One-letter words, so joining all 1,048,576 of them gives a result of exactly 1 MiB, the largest
// string allowed.
#define WORDS "local words = {} for i = 1, 1048576 do words[i] = 'w' end "
// The values are not only filler: math.max compares them as numbers and utf8.char encodes them as
// code points 1 to 200,000.
#define ARGS "local args = {} for i = 1, 200000 do args[i] = i end "
#define EMPTIED \
  "local emptied = {} for i = 1, 2097152 do emptied[i] = i end for i = 1, 2097151 do emptied[i] = nil end "
// Negative keys go to the hash part of a table, not to its array part. Clearing them with nil does
// not shrink the table, so `next` has to walk every slot before it can answer that nothing is
// left. EMPTIED is the array counterpart, with one value left in the last slot.
#define HASHED "local hashed = {} for i = 1, 1048576 do hashed[-i] = i end for i = 1, 1048576 do hashed[-i] = nil end "

// Most functions have a row with a small argument, which shows the fixed cost of a call, and one
// with a large argument, which shows whether the charge grows with the work. Rows that change a
// table restore it within the same body, as table.insert does with a remove after it, so that
// every pass meets the same length. Errors are raised under pcall, and the cost of that pcall is
// part of the row.
const BudgetCase kBudgetCases[] = {
    // ---- the base library ----
    {"assert/small", "local assert = assert", "assert(i)", 200000},
    {"assert/failing", "local pcall, assert = pcall, assert", "pcall(assert, false, 'x')", 20000},
    {"assert/largest", BIG "local pcall, assert = pcall, assert", "pcall(assert, false, big)", 20000},
    {"error/small", "local pcall, error = pcall, error", "pcall(error, 'x')", 20000},
    {"error/level_2", "local pcall, error = pcall, error", "pcall(error, 'x', 2)", 20000},
    {"error/table", "local pcall, error = pcall, error local t = {}", "pcall(error, t)", 20000},
    {"error/largest", BIG "local pcall, error = pcall, error", "pcall(error, big)", 200},
    {"error/runtime", "local pcall = pcall", "pcall(missing)", 20000},
    {"getmetatable/small", "local getmetatable = getmetatable local t = setmetatable({}, {})", "getmetatable(t)",
     200000},
    {"getmetatable/string", "local getmetatable = getmetatable", "getmetatable('x')", 200000},
    {"ipairs/small", "local ipairs = ipairs local t = {1, 2}", "for k, v in ipairs(t) do end", 100000},
    {"ipairs/largest", LIST "local ipairs = ipairs", "for k, v in ipairs(list) do end", 2},
    {"next/small", "local next = next local t = {a = 1}", "next(t)", 200000},
    {"next/emptied_array", EMPTIED "local next = next", "next(emptied)", 20},
    {"next/emptied_hash", HASHED "local next = next", "next(hashed)", 20},
    {"pairs/small", "local pairs = pairs local t = {a = 1, b = 2}", "for k, v in pairs(t) do end", 100000},
    {"pairs/largest", LIST "local pairs = pairs", "for k, v in pairs(list) do end", 2},
    {"pairs/emptied", EMPTIED "local pairs = pairs", "for k, v in pairs(emptied) do end", 20},
    {"pcall/small", "local pcall = pcall local g = function() end", "pcall(g)", 200000},
    {"pcall/nested_150_error",
     "local pcall, error = pcall, error "
     "local function deep(n) if n == 0 then error('x') end return pcall(deep, n - 1) end",
     "deep(150)", 2000},
    {"pcall/nested_150",
     "local pcall = pcall local function deep(n) if n == 0 then return 0 end return pcall(deep, n - 1) end",
     "deep(150)", 2000},
    {"error/under_150_calls",
     "local pcall, error = pcall, error "
     "local function deep(n) if n == 0 then error('x') end return 1 + deep(n - 1) end",
     "pcall(deep, 150)", 2000},
    {"pcall/args", ARGS "local pcall, unpack = pcall, table.unpack local g = function() end", "pcall(g, unpack(args))",
     20},
    {"xpcall/small", "local xpcall, error = xpcall, error local h = function(m) return m end", "xpcall(error, h, 'x')",
     20000},
    {"print/small", "local print = print", "print('x')", 20000},
    {"print/number", "local print = print", "print(i)", 20000},
    {"print/largest", BIG "local print = print", "print(big)", 2000},
    {"print/args", "local print, unpack = print, table.unpack local t = {} for i = 1, 1000 do t[i] = 'x' end",
     "print(unpack(t))", 2000},
    {"rawequal/small", "local rawequal = rawequal local t = {}", "rawequal(t, t)", 200000},
    {"rawequal/largest", BIG "local rawequal = rawequal local other = string.rep('a', 1048576)", "rawequal(big, other)",
     2000},
    {"rawget/small", "local rawget = rawget local t = {1}", "rawget(t, 1)", 200000},
    {"rawget/largest", BIG "local rawget = rawget local t = {[string.rep('a', 1048576)] = 1}", "rawget(t, big)", 2000},
    {"rawset/small", "local rawset = rawset local t = {}", "rawset(t, 1, i)", 200000},
    {"rawlen/small", "local rawlen = rawlen local t = {1, 2, 3}", "rawlen(t)", 200000},
    {"rawlen/largest", LIST "local rawlen = rawlen", "rawlen(list)", 200000},
    {"require/cached", "local require = require require('m')", "require('m')", 200000},
    {"require/missing", "local pcall, require = pcall, require local name = string.rep('x', 128)",
     "pcall(require, name)", 20000},
    {"select/small", "local select = select", "select('#', 1, 2, 3)", 200000},
    {"select/largest", ARGS "local select, unpack = select, table.unpack", "select(-1, unpack(args))", 20},
    {"select/digits", DIGITS "local select, pcall = select, pcall", "pcall(select, digits)", 20},
    {"setmetatable/small", "local setmetatable = setmetatable local mt = {}", "setmetatable({}, mt)", 200000},
    {"tonumber/small", "local tonumber = tonumber local s = '12345.5'", "tonumber(s)", 200000},
    {"tonumber/number", "local tonumber = tonumber", "tonumber(i)", 200000},
    {"tonumber/digits", DIGITS "local tonumber = tonumber", "tonumber(digits)", 20},
    {"tonumber/blanks", BLANKS "local tonumber = tonumber", "tonumber(blanks)", 20},
    {"tonumber/hex", "local tonumber = tonumber local hex = '0x' .. string.rep('f', 1048574)", "tonumber(hex)", 20},
    {"tonumber/base", DIGITS "local tonumber = tonumber", "tonumber(digits, 36)", 20},
    {"tostring/integer", "local tostring = tostring", "tostring(i)", 200000},
    {"tostring/float", "local tostring = tostring local x = 0.1", "tostring(x)", 200000},
    {"tostring/table", "local tostring = tostring local t = {}", "tostring(t)", 200000},
    {"tostring/string", "local tostring = tostring local s = 'abc'", "tostring(s)", 200000},
    {"tostring/named", "local tostring = tostring local t = setmetatable({}, {__name = string.rep('a', 1048000)})",
     "tostring(t)", 200},
    {"type/small", "local type = type", "type(i)", 200000},
    // ---- coroutines ----
    {"coroutine.resume/yield",
     "local resume = coroutine.resume "
     "local co = coroutine.create(function() local y = coroutine.yield while true do y() end end)",
     "resume(co)", 20000},
    {"coroutine.resume/args",
     ARGS "local resume, unpack = coroutine.resume, table.unpack "
          "local co = coroutine.create(function() local y = coroutine.yield while true do y() end end)",
     "resume(co, unpack(args))", 20},
    {"coroutine.wrap/call", "local f = coroutine.wrap(function() local y = coroutine.yield while true do y() end end)",
     "f()", 20000},
    {"coroutine.resume/under_50_pcalls",
     "local resume = coroutine.resume local co = coroutine.create(function() "
     "local y = coroutine.yield local function deep(n) if n == 0 then y() else pcall(deep, n - 1) end end "
     "while true do deep(50) end end)",
     "resume(co)", 1000},
    {"coroutine.create/small", "local create = coroutine.create local g = function() end", "create(g)", 20000},
    {"coroutine.wrap/small", "local wrap = coroutine.wrap local g = function() end", "wrap(g)", 20000},
    {"coroutine.resume/to_end", "local create, resume = coroutine.create, coroutine.resume local g = function() end",
     "resume(create(g))", 20000},
    {"coroutine.resume/dead", "local resume = coroutine.resume local co = coroutine.create(function() end) resume(co)",
     "resume(co)", 100000},
    {"coroutine.close/small", "local create, close = coroutine.create, coroutine.close local g = function() end",
     "close(create(g))", 20000},
    {"coroutine.status/small", "local status = coroutine.status local co = coroutine.create(function() end)",
     "status(co)", 200000},
    {"coroutine.running/small", "local running = coroutine.running", "running()", 200000},
    {"coroutine.isyieldable/small", "local isyieldable = coroutine.isyieldable", "isyieldable()", 200000},
    {"coroutine.resume/error",
     "local create, resume = coroutine.create, coroutine.resume local g = function() error('x') end",
     "resume(create(g))", 20000},
    {"coroutine.resume/error_under_50_pcalls",
     "local resume = coroutine.resume local co = coroutine.create(function() "
     "local function deep(n) if n == 0 then error('x') else pcall(deep, n - 1) end end "
     "while true do pcall(deep, 50) coroutine.yield() end end)",
     "resume(co)", 1000},
    // ---- string ----
    {"string.byte/small", "local byte = string.byte local s = 'abcdef'", "byte(s, 3)", 200000},
    {"string.byte/largest", BIG "local byte = string.byte", "byte(big, 1, 200000)", 20},
    {"string.char/small", "local char = string.char", "char(65, 66)", 200000},
    {"string.char/largest",
     "local char, unpack = string.char, table.unpack local t = {} for i = 1, 200000 do "
     "t[i] = 65 end",
     "char(unpack(t))", 20},
    {"string.find/plain", "local find = string.find local s = 'abcdef'", "find(s, 'cd', 1, true)", 200000},
    {"string.find/pattern", "local find = string.find local s = 'abcdef'", "find(s, '%a+')", 200000},
    {"string.find/plain_largest", BIG "local find = string.find", "find(big, 'b', 1, true)", 200},
    {"string.find/pattern_largest", BIG "local find = string.find", "find(big, 'b')", 20},
    {"string.find/lazy", "local find = string.find local s = string.rep('a', 3000)", "find(s, '(.-)b')", 2},
    {"string.find/balance", "local find = string.find local s = string.rep('a', 3000)", "find(s, '%bab')", 2},
    {"string.format/d", "local format = string.format", "format('%d', i)", 200000},
    {"string.format/f", "local format = string.format local x = 1 / 3", "format('%.3f', x)", 200000},
    {"string.format/long_precision", "local format = string.format local x = 1 / 3", "format('%.99f', x)", 100000},
    {"string.format/widest", "local format = string.format", "format('%99.99f', 1e308)", 20000},
    {"string.format/e_widest", "local format = string.format", "format('%99.99e', 1e308)", 20000},
    {"string.format/tiny", "local format = string.format", "format('%99.99f', 1e-300)", 20000},
    {"string.format/many", "local format = string.format local x = 1 / 3", "format('%d %5.2f %s %x', i, x, 'abc', i)",
     100000},
    {"string.format/s_table", "local format = string.format local t = {}", "format('%s', t)", 200000},
    {"string.format/q", "local format = string.format local s = 'a\\nb\\0c'", "format('%q', s)", 200000},
    {"string.format/q_largest", "local format = string.format local s = string.rep('\\0', 200000)", "format('%q', s)",
     20},
    {"string.format/s_largest", BIG "local format = string.format", "format('%s', big)", 200},
    {"string.format/s_precision", BIG "local format = string.format", "format('%.20s', big)", 2000},
    {"string.format/many_conversions",
     "local format = string.format local f = string.rep('%d', 100000) local t = {} for i = 1, 100000 do t[i] = i "
     "end local unpack = table.unpack",
     "format(f, unpack(t))", 20},
    {"string.format/many_widest",
     "local format = string.format local f = string.rep('%99.99f', 2000) local t = {} for i = 1, 2000 do t[i] = "
     "1e308 end local unpack = table.unpack",
     "format(f, unpack(t))", 2},
    {"string.gmatch/small", "local gmatch = string.gmatch local s = 'abc'", "for w in gmatch(s, '%a') do end", 100000},
    {"string.gmatch/largest", BIG "local gmatch = string.gmatch", "for w in gmatch(big, 'a') do end", 1},
    {"string.gsub/small", "local gsub = string.gsub local s = 'abcdef'", "gsub(s, 'c', 'x')", 200000},
    {"string.gsub/largest", BIG "local gsub = string.gsub", "gsub(big, 'a', 'b')", 2},
    {"string.gsub/captures", BIG "local gsub = string.gsub", "gsub(big, '(a)', '%1')", 2},
    {"string.len/small", "local len = string.len local s = 'abc'", "len(s)", 200000},
    {"string.lower/small", "local lower = string.lower local s = 'ABCDEF'", "lower(s)", 200000},
    {"string.lower/largest", BIG "local lower = string.lower", "lower(big)", 20},
    {"string.upper/small", "local upper = string.upper local s = 'abcdef'", "upper(s)", 200000},
    {"string.upper/largest", BIG "local upper = string.upper", "upper(big)", 20},
    {"string.match/small", "local match = string.match local s = 'key=value'", "match(s, '(%w+)=(%w+)')", 200000},
    {"string.match/lazy", "local match = string.match local s = string.rep('a', 3000)", "match(s, '(.-)b')", 2},
    {"string.match/greedy", BIG "local match = string.match", "match(big, '^(a*)$')", 20},
    {"string.match/backreference", "local match = string.match local s = string.rep('a', 200)", "match(s, '(a*)%1b')",
     2},
    {"string.pack/small", "local pack = string.pack", "pack('i4', i)", 200000},
    {"string.pack/i16", "local pack = string.pack", "pack('i16', 1)", 200000},
    {"string.pack/largest", "local pack = string.pack local s = string.rep('a', 1048000)", "pack('s4', s)", 200},
    {"string.pack/many",
     "local pack, unpack = string.pack, table.unpack local f = string.rep('i16', 20000) "
     "local t = {} for i = 1, 20000 do t[i] = 1 end",
     "pack(f, unpack(t))", 20},
    {"string.packsize/small", "local packsize = string.packsize", "packsize('i4i8')", 200000},
    {"string.packsize/largest", "local packsize = string.packsize local f = string.rep('i16', 300000)", "packsize(f)",
     20},
    {"string.rep/small", "local rep = string.rep", "rep('x', 10)", 200000},
    {"string.rep/largest", "local rep = string.rep", "rep('x', 1048576)", 20},
    {"string.reverse/small", "local reverse = string.reverse local s = 'abcdef'", "reverse(s)", 200000},
    {"string.reverse/largest", BIG "local reverse = string.reverse", "reverse(big)", 20},
    {"string.sub/small", "local sub = string.sub local s = 'abcdef'", "sub(s, 2, 4)", 200000},
    {"string.sub/largest", BIG "local sub = string.sub", "sub(big, 2)", 20},
    {"string.unpack/small", "local unpack = string.unpack local s = string.pack('i4', 7)", "unpack('i4', s)", 200000},
    {"string.unpack/z", "local unpack = string.unpack local s = string.rep('a', 1048575) .. '\\0'", "unpack('z', s)",
     20},
    {"string.unpack/many",
     "local unpack = string.unpack local f = string.rep('i8', 40000) local s = "
     "string.rep('\\1', 320000)",
     "unpack(f, s)", 20},
    // ---- table ----
    {"table.concat/small", "local concat = table.concat local t = {'a', 'b', 'c'}", "concat(t)", 200000},
    {"table.concat/largest", WORDS "local concat = table.concat", "concat(words)", 2},
    {"table.concat/separator", WORDS "local concat = table.concat", "concat(words, '', 1, 100000)", 2},
    {"table.create/small", "local create = table.create", "create(4)", 200000},
    {"table.create/largest", "local create = table.create", "create(1000000)", 20},
    {"table.insert/small", "local insert, remove = table.insert, table.remove local t = {1, 2, 3}",
     "insert(t, 1) remove(t)", 200000},
    {"table.insert/largest", LIST "local insert, remove = table.insert, table.remove",
     "insert(list, 1, 0) remove(list, 1)", 2},
    {"table.move/small", "local move = table.move local t = {1, 2, 3}", "move(t, 1, 3, 2)", 200000},
    {"table.move/largest", LIST "local move = table.move local other = {}", "move(list, 1, 2097152, 1, other)", 2},
    {"table.pack/small", "local pack = table.pack", "pack(1, 2, 3)", 200000},
    {"table.pack/largest", ARGS "local pack, unpack = table.pack, table.unpack", "pack(unpack(args))", 20},
    {"table.remove/small", "local remove = table.remove local t = {1, 2, 3}", "remove(t) t[3] = 3", 200000},
    {"table.sort/small", "local sort = table.sort local t = {5, 3, 1, 4, 2}", "sort(t)", 200000},
    {"table.sort/largest", LIST "local sort = table.sort", "sort(list)", 1},
    {"table.sort/strings",
     "local sort = table.sort local t = {} for i = 1, 100000 do t[i] = string.format('%06d', (i * 7919) % 100003) "
     "end",
     "sort(t)", 1},
    {"table.unpack/small", "local unpack = table.unpack local t = {1, 2, 3}", "unpack(t)", 200000},
    {"table.unpack/largest", ARGS "local unpack = table.unpack", "unpack(args)", 20},
    // ---- utf8 ----
    {"utf8.char/small", "local char = utf8.char", "char(228, 8364)", 200000},
    {"utf8.char/largest", ARGS "local char, unpack = utf8.char, table.unpack", "char(unpack(args))", 20},
    {"utf8.charpattern/small", "", "local p = utf8.charpattern", 200000},
    {"utf8.codepoint/small", "local codepoint = utf8.codepoint local s = 'aäb'", "codepoint(s, 1)", 200000},
    {"utf8.codepoint/largest", WIDE "local codepoint = utf8.codepoint", "codepoint(wide, 1, 400000)", 20},
    {"utf8.codes/small", "local codes = utf8.codes local s = 'aäb'", "for p, c in codes(s) do end", 100000},
    {"utf8.codes/largest", WIDE "local codes = utf8.codes", "for p, c in codes(wide) do end", 1},
    {"utf8.len/small", "local len = utf8.len local s = 'aäb'", "len(s)", 200000},
    {"utf8.len/largest", WIDE "local len = utf8.len", "len(wide)", 20},
    {"utf8.offset/small", "local offset = utf8.offset local s = 'aäb'", "offset(s, 3)", 200000},
    {"utf8.offset/largest", WIDE "local offset = utf8.offset", "offset(wide, 524288)", 20},
    {"utf8.offset/backwards", WIDE "local offset = utf8.offset", "offset(wide, -524288)", 20},
    // ---- math (the sim context's, and the rest of the library in a ui sandbox) ----
    {"math.abs/small", "local abs = math.abs", "abs(-i)", 200000},
    {"math.ceil/small", "local ceil = math.ceil local x = 1.5", "ceil(x)", 200000},
    {"math.floor/small", "local floor = math.floor local x = 1.5", "floor(x)", 200000},
    {"math.floor/digits", DIGITS "local floor = math.floor", "floor(digits)", 20},
    {"math.fmod/small", "local fmod = math.fmod", "fmod(i, 7)", 200000},
    {"math.max/small", "local max = math.max", "max(i, 3, 7)", 200000},
    {"math.max/largest", ARGS "local max, unpack = math.max, table.unpack", "max(unpack(args))", 20},
    {"math.min/largest", ARGS "local min, unpack = math.min, table.unpack", "min(unpack(args))", 20},
    {"math.sqrt/small", "local sqrt = math.sqrt", "sqrt(i)", 200000},
    {"math.tointeger/small", "local tointeger = math.tointeger", "tointeger(i)", 200000},
    {"math.tointeger/digits", DIGITS "local tointeger = math.tointeger", "tointeger(digits)", 20},
    {"math.type/small", "local mtype = math.type", "mtype(i)", 200000},
    {"math.ult/small", "local ult = math.ult", "ult(i, 7)", 200000},
    {"math.sin/ui", "local sin = math.sin", "sin(i)", 200000, true},
    {"math.cos/ui", "local cos = math.cos", "cos(i)", 200000, true},
    {"math.tan/ui", "local tan = math.tan", "tan(i)", 200000, true},
    {"math.asin/ui", "local asin = math.asin", "asin(0.5)", 200000, true},
    {"math.acos/ui", "local acos = math.acos", "acos(0.5)", 200000, true},
    {"math.atan/ui", "local atan = math.atan", "atan(i, 3)", 200000, true},
    {"math.exp/ui", "local exp = math.exp", "exp(1.5)", 200000, true},
    {"math.log/ui", "local log = math.log", "log(i, 10)", 200000, true},
    {"math.deg/ui", "local deg = math.deg", "deg(i)", 200000, true},
    {"math.rad/ui", "local rad = math.rad", "rad(i)", 200000, true},
    {"math.modf/ui", "local modf = math.modf", "modf(1.5)", 200000, true},
    {"math.random/ui", "local random = math.random", "random(1, 6)", 200000, true},
    {"math.randomseed/ui", "local randomseed = math.randomseed", "randomseed(i)", 200000, true},
    {"math.floor/ui", "local floor = math.floor local x = 1.5", "floor(x)", 200000, true},
};

// Instructions with work of their own, which the virtual machine does for them besides the count.
const BudgetCase kInstructionCases[] = {
    {"concat/number", "", "local s = i .. ''", 200000},
    {"coercion/small", "local s = '10'", "local x = s + 1", 200000},
    {"coercion/digits", DIGITS "", "local x = digits + 0", 20},
    {"coercion/blanks", BLANKS "", "local x = blanks * 1", 20},
    {"coercion/unary", DIGITS "", "local x = -digits", 20},
    {"coercion/failing", BIG "local pcall = pcall local add = function(a) return a + 0 end", "pcall(add, big)", 200},
    {"coercion/for_limit", DIGITS "", "for k = 1, digits do break end", 20},
    {"coercion/for_step", BLANKS "", "for k = 1, 2, blanks do break end", 20},
    {"compare/largest", BIG "local other = string.rep('a', 1048576)", "local b = big < other", 200},
    {"equal/largest", BIG "local other = string.rep('a', 1048576)", "local b = big == other", 200},
    {"concat/float", "local x = 0.1", "local s = x .. ''", 200000},
    {"call/nested_150", "local function deep(n) if n == 0 then return 0 end return 1 + deep(n - 1) end", "deep(150)",
     2000},
    {"index/nested_150",
     "local chain = {} for n = 1, 151 do chain[n] = {} end chain[151].x = 1 "
     "for n = 1, 150 do local next_one = chain[n + 1] setmetatable(chain[n], {__index = function(_, k) return "
     "next_one[k] end}) end local first = chain[1]",
     "local v = first.x", 2000},
    {"index/flat", "local t = setmetatable({}, {__index = function(_, k) return 1 end})", "local v = t.x", 200000},
};

// What the runs of the cases measured, by name, of the functions and of the instructions: the
// worst of each is printed at the end.
std::map<std::string, double>& ratios(bool instructions) {
  // Function-local statics, so the maps exist from the first use and last until main prints them
  // after the benchmarks have run. Separate maps let the worst function and the worst instruction
  // both be shown, instead of the larger hiding the other.
  static std::map<std::string, double> functions;
  static std::map<std::string, double> by_instruction;
  return instructions ? by_instruction : functions;
}

// Times the plain and the case's loop by turns and reports their ratio. `run(plain)` runs one loop
// and returns what it charged; nothing when it failed (with the message in `error`).
template <typename Run>
void measure(benchmark::State& state, const std::string& name, int count, bool instruction, Run&& run) {
  using Clock = std::chrono::steady_clock;
  // Times and charges are summed over all iterations and divided once at the end, so a single
  // disturbed iteration weighs no more than its share of the time.
  double plain_ns = 0;
  double call_ns = 0;
  std::uint64_t plain_charged = 0;
  std::uint64_t call_charged = 0;
  std::string error;
  for (auto _ : state) {
    // Three readings bound two spans: t0 to t1 is the plain loop, t1 to t2 the case's loop.
    // Running them next to each other in every iteration exposes both to much the same clock speed
    // and load, which would shift the ratio if all the plain loops ran first.
    const auto t0 = Clock::now();
    const std::optional<std::uint64_t> plain = run(true, error);
    const auto t1 = Clock::now();
    const std::optional<std::uint64_t> call = run(false, error);
    const auto t2 = Clock::now();
    // Checked after the last clock reading, so the test is in neither span. Returning here also
    // keeps a failed case out of `ratios`, so it cannot become the reported worst.
    if (!plain || !call) {
      state.SkipWithError(error.c_str());
      return;
    }
    plain_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    call_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    plain_charged += *plain;
    call_charged += *call;
    // Only the case's loop counts as the benchmark's time. The minimum time set at registration
    // therefore refers to that loop alone, and a case takes longer in real time because the plain
    // loop runs as well.
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  // One iteration of the benchmark runs the body `count` times: 10 iterations of a case with a
  // count of 200,000 are 2,000,000 calls.
  const double calls = static_cast<double>(state.iterations()) * count;
  // Time per charged instruction of the call over that of the plain loop. If a case takes
  // 6,000,000 ns for a charge of 1,000,000 and the plain loop 2,000,000 ns for 2,000,000, the
  // figures are 6 ns and 1 ns and the ratio is 6. A value near 1 means the charge matches the
  // work; a higher one means the call is undercharged. Both charges must be above zero.
  const double ratio = (call_ns / static_cast<double>(call_charged)) / (plain_ns / static_cast<double>(plain_charged));
  state.counters["ns_per_call"] = call_ns / calls;
  // Includes the case's own loop step and the instructions that load the arguments, not just what
  // the function itself charges.
  state.counters["charge_per_call"] = static_cast<double>(call_charged) / calls;
  state.counters["plain_ns_per_charge"] = plain_ns / static_cast<double>(plain_charged);
  state.counters["ratio"] = ratio;
  // The library may run a benchmark several times while it looks for an iteration count. Each run
  // overwrites the entry, so the value of the last run is the one that remains.
  ratios(instruction)[name] = ratio;
}

// A sandbox with the plain loop as `plain` and the case's loop as `bench`.
std::optional<vlk::scripting::Sandbox> budget_sandbox(const BudgetCase& c) {
  // Both loops live in one sandbox, so they share the limits, the heap and the garbage collector.
  // A large table made by the setup is therefore present while the plain loop runs as well.
  vlk::scripting::SandboxConfig config;
  config.mod_id = "bench";
  config.version = "1.0.0";
  // The context decides which library functions exist. A row that uses, say, math.sin without the
  // ui flag would index a missing function and fail when called.
  config.context = c.ui ? vlk::scripting::Context::ui : vlk::scripting::Context::sim;
  config.limits.instruction_budget = std::uint64_t{1} << 50;  // metered, never reached
  // Serves the two require rows: `require('m')` resolves to scripts/m.lua and gets an empty table,
  // while the 128-letter name of require/missing finds nothing and raises the error which that row
  // catches.
  config.source = [](std::string_view path) -> std::optional<std::string> {
    if (path == "scripts/m.lua") return std::string("return {}");
    return std::nullopt;
  };
  // Builds the sandbox directly inside the optional, so no separate one has to be moved into it.
  std::optional<vlk::scripting::Sandbox> sandbox(std::in_place, std::move(config));
  // For type/small the chunk reads `plain = function() ... end local type = type bench =
  // function() for i = 1, 200000 do type(i) end end`. The setup stands between the two functions,
  // so its locals are upvalues of `bench` and out of reach of `plain`. The functions themselves
  // are globals because they are called by name from outside.
  const std::string script = std::string("plain = ") + kPlainLoop + " " + c.setup + " bench = function() for i = 1, " +
                             std::to_string(c.count) + " do " + c.body + " end end";
  // Runs the setup, which may build tables of millions of slots, before any clock is read. The Lua
  // message is printed here because the caller only learns that there is no sandbox.
  const auto loaded = sandbox->run("bench.lua", script);
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s: %s\n", c.name, loaded.message.c_str());
    return std::nullopt;
  }
  return sandbox;
}

// Runs for the rows of both Lua tables; `instruction` only selects the map for the result. Each
// run of the benchmark builds a new sandbox, so nothing a case leaves behind reaches the next run.
void run_case(benchmark::State& state, const BudgetCase* c, bool instruction) {
  auto sandbox = budget_sandbox(*c);
  if (!sandbox) {
    state.SkipWithError("the script does not load");
    return;
  }
  // `measure` knows nothing of sandboxes: it asks for one loop or the other and gets back a charge
  // or an error. The host benchmarks below pass lambdas of the same shape, which is how all cases
  // share one way of timing.
  measure(state, c->name, c->count, instruction, [&](bool plain, std::string& error) -> std::optional<std::uint64_t> {
    const auto result = sandbox->call(plain ? "plain" : "bench", {}, {});
    if (!result.ok()) {
      error = result.message;
      return std::nullopt;
    }
    // The charge, not the `instructions` figure that sandbox_run reports, is what the ratio has to
    // be divided by, since it is what counts against a budget.
    return result.charged;
  });
}

// ---- the vlk functions, in the handlers of a host ----

// A case of a `vlk` function: `setup` runs in the main script, `body` `count` times in a handler.
struct HostCase {
  // Goes into the same map of functions as the names in kBudgetCases, which is why the ui rows for
  // functions timed elsewhere end in /ui.
  const char* name;
  // Runs while the mod loads, outside the timed part. Its locals stay visible to the handler, as
  // the handler is created later in the same script.
  const char* setup;
  // Runs inside an event handler, not in the main script. Calls that are meant to be refused
  // there, such as vlk.on, are wrapped in pcall so that the loop goes on.
  const char* body;
  // All of these calls happen within one run of the handler, so a function that limits calls per
  // run meets its limit inside the loop. The two vlk.economy.book rows differ only in this number,
  // 200 against 20,000.
  int count;
};

// The same Lua text as BIG, used by the host tables; here too the blank at the end keeps it apart
// from the setup that follows.
#define BIG_TEXT "local big = string.rep('a', 1048576) "

// The rows cover three kinds of call: reads of the world, where the full BenchWorld gives the
// listing functions their longest result; writes such as vlk.economy.book, whose effects end in
// the NoEffects sink; and calls with a 1 MiB key or text. The last kind shows whether the charge
// follows the length of an argument, even where the call fails.
const HostCase kSimCases[] = {
    {"vlk.date/small", "local date = vlk.date", "date()", 20000},
    {"vlk.cash/small", "local cash = vlk.cash", "cash()", 200000},
    {"vlk.loans/small", "local loans = vlk.loans", "loans()", 20000},
    {"vlk.accounts/small", "local accounts = vlk.accounts", "accounts('month', 'trains', 3)", 200000},
    {"vlk.accounts/largest", BIG_TEXT "local pcall, accounts = pcall, vlk.accounts", "pcall(accounts, big, big)", 2000},
    {"vlk.rules.get/small", "local get = vlk.rules.get", "get('economy.newgame.cash')", 200000},
    {"vlk.rules.get/largest", BIG_TEXT "local pcall, get = pcall, vlk.rules.get", "pcall(get, big)", 2000},
    {"vlk.options.get/small", "local get = vlk.options.get", "get('fix.economy.saturating_cash')", 200000},
    {"vlk.options.get/largest", BIG_TEXT "local pcall, get = pcall, vlk.options.get", "pcall(get, big)", 2000},
    {"vlk.stations/largest", "local stations = vlk.stations", "stations()", 2000},
    {"vlk.bus_stops/largest", "local bus_stops = vlk.bus_stops", "bus_stops()", 2000},
    {"vlk.vehicles/largest", "local vehicles = vlk.vehicles", "vehicles()", 2000},
    {"vlk.cell/small", "local cell = vlk.cell", "cell(3, 4)", 20000},
    {"vlk.cell/failing", "local pcall, cell = pcall, vlk.cell", "pcall(cell, 300, 4)", 20000},
    {"vlk.stocks/small", "local stocks = vlk.stocks", "stocks()", 2000},
    {"vlk.subsidiaries/small", "local subsidiaries = vlk.subsidiaries", "subsidiaries()", 200000},
    {"vlk.economy.status/small", "local status = vlk.economy.status", "status()", 20000},
    {"vlk.text/small", "local text = vlk.text", "text('v', 1, 2)", 20000},
    {"vlk.text/missing", "local text = vlk.text", "text('none')", 20000},
    {"vlk.text/largest", BIG_TEXT "local text = vlk.text", "text('v', big, big, big, big, big, big, big, big, big)",
     2000},
    {"vlk.text/key_largest", BIG_TEXT "local text = vlk.text", "text(big)", 2000},
    {"vlk.log.info/small", "local info = vlk.log.info", "info('x')", 20000},
    {"vlk.log.info/largest", BIG_TEXT "local info = vlk.log.info", "info(big)", 2000},
    {"vlk.log.info/args",
     BIG_TEXT "local info, unpack = vlk.log.info, table.unpack local t = {} for i = 1, 1000 "
              "do t[i] = 'x' end",
     "info(unpack(t))", 2000},
    {"vlk.log.error/small", "local error = vlk.log.error", "error('x')", 20000},
    {"vlk.log.trace/small", "local trace = vlk.log.trace", "trace('x')", 20000},
    {"vlk.random/small", "local random = vlk.random", "random(1, 6)", 200000},
    {"vlk.economy.book/small", "local pcall, book = pcall, vlk.economy.book", "pcall(book, 'trains', 'income', 1)",
     200},
    {"vlk.economy.book/failing", "local pcall, book = pcall, vlk.economy.book", "pcall(book, 'trains', 'income', 1)",
     20000},
    {"vlk.economy.set_index/small", "local pcall, set_index = pcall, vlk.economy.set_index", "pcall(set_index, 5)",
     200},
    {"vlk.bank.set_closed/small", "local pcall, set_closed = pcall, vlk.bank.set_closed", "pcall(set_closed, true)",
     200},
    {"vlk.events.emit/small", "local pcall, emit = pcall, vlk.events.emit", "pcall(emit, 'bench.x', 1)", 200},
    {"vlk.events.emit/largest", BIG_TEXT "local pcall, emit = pcall, vlk.events.emit", "pcall(emit, big, 1)", 2000},
    {"vlk.messages.show/small", "local pcall, show = pcall, vlk.messages.show", "pcall(show, 'v', 1)", 200},
    {"vlk.messages.show/largest", BIG_TEXT "local pcall, show = pcall, vlk.messages.show", "pcall(show, big, 1)", 2000},
    {"vlk.news.fire/small", "local pcall, fire = pcall, vlk.news.fire", "pcall(fire, 3)", 200},
    {"vlk.city.add_growth_budget/small", "local pcall, add = pcall, vlk.city.add_growth_budget", "pcall(add, 1, 10)",
     200},
    {"vlk.filter/outside_main", "local pcall, filter = pcall, vlk.filter local f = function() end",
     "pcall(filter, 'x', f)", 20000},
    {"vlk.on/outside_main", "local pcall, on = pcall, vlk.on local f = function() end", "pcall(on, 'x', f)", 20000},
    {"vlk.storage/small", "local storage = vlk.storage", "storage.x = i", 200000},
};

// Messages and dialogs that these rows produce are taken out of the host after each run, so a row
// cannot fill up the queues of the next iteration. The largest message passes nine strings of 1
// MiB, one for each placeholder in the text `v`.
const HostCase kUiCases[] = {
    {"vlk.ui.message/small", "local pcall, message = pcall, vlk.ui.message", "pcall(message, 'v', 1, 'x')", 200},
    {"vlk.ui.message/largest", BIG_TEXT "local pcall, message = pcall, vlk.ui.message",
     "pcall(message, 'v', big, big, big, big, big, big, big, big, big)", 200},
    {"vlk.ui.extras_entry/small", "local pcall, entry = pcall, vlk.ui.extras_entry local f = function() end",
     "pcall(entry, 'v', f)", 2000},
    {"vlk.ui.dialog/small", "local pcall, dialog = pcall, vlk.ui.dialog",
     "pcall(dialog, {title = 'v', text = 'v', fields = {{id = 'a', label = 'v', value = 1}}})", 2000},
    {"vlk.ui.dialog/largest", BIG_TEXT "local pcall, dialog = pcall, vlk.ui.dialog",
     "pcall(dialog, {title = big, text = big})", 200},
    {"vlk.commands/small", "local pcall, c = pcall, vlk.commands.bank_open", "pcall(c, {})", 2000},
    {"vlk.commands/largest",
     "local pcall, c = pcall, vlk.commands.bank_open local t = {} for i = 1, 100000 do t['f' .. i] = i end",
     "pcall(c, t)", 20},
    {"vlk.date/ui", "local date = vlk.date", "date()", 20000},
    {"vlk.log.info/ui", "local info = vlk.log.info", "info('x')", 20000},
    {"print/ui", "local print = print", "print('x')", 20000},
};

// The texts of the bench mods.
std::optional<std::string> bench_text(std::string_view key) {
  // Nine placeholders, so that vlk.text/largest can have each of its nine 1 MiB arguments
  // substituted. The small rows pass fewer values to the same text.
  if (key == "v") return std::string("%1 %2 %3 %4 %5 %6 %7 %8 %9");
  // Any other key is unknown, which is what vlk.text/missing and vlk.text/key_largest rely on.
  return std::nullopt;
}

// The world a bench host reads: every station, bus stop and vehicle slot in use.
struct BenchWorld {
  // Declared ahead of the view, which points into this object.
  vlk::sim::transport::Network net;
  vlk::sim::RuleOptions options;
  vlk::sim::RuleSet rules = vlk::sim::RuleSet::vanilla(nullptr, nullptr, vlk::sim::Currency::dm);
  // Not reachable through the view. The benchmarks hand it over separately, to run_event or to
  // refresh.
  vlk::sim::GameState state;
  // Holds plain pointers to the members above. A copy of a BenchWorld would still point into the
  // original, so the object is handed out by reference only and stays where it was built.
  vlk::scripting::WorldView view;
  BenchWorld() {
    // Filling every slot gives vlk.stations, vlk.bus_stops and vlk.vehicles the longest lists they
    // can return, which is why their rows are named largest although they take no argument.
    for (std::size_t i = 0; i < net.stations.count(); ++i) net.stations.set_byte(i, 0, 10);
    for (std::size_t i = 0; i < net.bus_stops.count(); ++i) net.bus_stops.set_byte(i, 0, 10);
    for (auto& vehicle : net.vehicles) vehicle.model = 1;
    view.net = &net;
    view.options = &options;
    view.rules = &rules;
  }
};

// Built on first use and shared by all host benchmarks, sim and ui alike. Cases stay comparable
// only as long as none of them changes it.
BenchWorld& bench_world() {
  static BenchWorld world;
  return world;
}

// Makes a mod with one handler for each loop. The two hooks must be different ones, because
// charges are kept per hook and that is how the plain loop's share is told from the case's. The
// callers choose hooks of their own context and have to fire the same two.
vlk::scripting::ModInfo bench_mod(const HostCase& c, std::string_view plain_hook, std::string_view bench_hook) {
  // For vlk.cash/small with the sim hooks the script becomes the plain function, `local cash =
  // vlk.cash`, a time.hour handler that calls `plain()`, and a time.day handler with `for i = 1,
  // 200000 do cash() end`. The vlk.on calls have to stand in the main script, since handlers
  // cannot be added later.
  const std::string script = std::string("local plain = ") + kPlainLoop + " " + c.setup + " vlk.on('" +
                             std::string(plain_hook) + "', function() plain() end) vlk.on('" + std::string(bench_hook) +
                             "', function() for i = 1, " + std::to_string(c.count) + " do " + c.body + " end end)";
  vlk::scripting::ModInfo info;
  info.id = "bench";
  info.version = "1.0.0";
  // Captures the script by value, because the function object is returned inside the info and
  // outlives this local.
  info.source = [script](std::string_view path) -> std::optional<std::string> {
    if (path == "main.lua") return script;
    return std::nullopt;
  };
  info.text = &bench_text;
  return info;
}

// What the hook name has charged so far in the sandbox.
std::uint64_t hook_charge(const vlk::scripting::Sandbox& sandbox, std::string_view hook) {
  // The sandbox keeps running totals per hook and does not report single runs. The callers
  // therefore read the total before and after an event and use the difference.
  for (const vlk::scripting::HookCost& cost : sandbox.hook_costs()) {
    if (cost.hook == hook) return cost.instructions;
  }
  // A hook without an entry counts as zero, so a first run works like any other: 0 before and
  // 2,000,000 after is a charge of 2,000,000.
  return 0;
}

// Instructions are still counted, as the ratio needs the charge; only the budget is out of reach
// at 2^50, about 1.1 x 10^15. The other limits keep their defaults, so the memory cap applies as
// usual.
vlk::scripting::Limits unmetered() {
  vlk::scripting::Limits limits;
  limits.instruction_budget = std::uint64_t{1} << 50;  // metered, never reached
  return limits;
}

// Accepts what a handler wants to change and drops it. Were the effects applied, money booked or
// an index set in one iteration would alter the world that the next iteration, and the next case,
// reads.
struct NoEffects : vlk::sim::EffectSink {
  bool commit(std::string_view /*mod*/, std::span<const vlk::sim::Effect> /*effects*/,
              std::string& /*error*/) override {
    // Reports success, so the run goes on as if the effects had been taken over.
    return true;
  }
};

// Times a case in the simulation's hook host. An hour event runs the plain loop and a day event
// the case's loop; no simulation is running, and the events are made up here. The host is new for
// each run of the benchmark, while the world is shared.
void BM_LuaBudgetSim(benchmark::State& state, const HostCase* c) {
  using vlk::sim::HookId;
  BenchWorld& world = bench_world();
  vlk::scripting::LuaModHooks hooks(unmetered(), vlk::scripting::default_api());
  // Comes before the mod is added, so the world is already in place when its main script runs.
  hooks.attach(world.view);
  // These names must match the hooks fired and looked up in the lambda below. If they differed,
  // the charge read there would not grow, and the ratio would divide by zero.
  const auto added = hooks.add_mod(bench_mod(*c, "time.hour", "time.day"), "main.lua");
  if (!added.ok()) {
    state.SkipWithError(added.message.c_str());
    return;
  }
  // Points into `hooks`, which has to outlive the measuring. It is looked up only after the mod
  // was added without an error.
  const vlk::scripting::Sandbox& sandbox = *hooks.sandbox("bench");
  NoEffects sink;
  measure(state, c->name, c->count, false, [&](bool plain, std::string& error) -> std::optional<std::uint64_t> {
    const char* hook = plain ? "time.hour" : "time.day";
    const std::uint64_t before = hook_charge(sandbox, hook);
    // Each event gets a flush of its own, so every iteration starts from the same point. This
    // call, the dispatch and the taking of messages all fall into the timed span, for the plain
    // loop as well as for the case.
    hooks.begin_flush();
    // Both events carry the same empty data, so that only the handler differs between the two
    // spans.
    hooks.run_event(vlk::sim::HookEvent{plain ? HookId::time_hour : HookId::time_day, {}, {}, 0, 0}, world.state, sink);
    (void)hooks.take_ui_messages();
    // An error in a handler does not come back from run_event, which returns nothing used here.
    // The suspended sandbox is the sign of it, and without this test a stopped mod would be
    // measured as a very fast one.
    if (sandbox.suspended()) {
      error = sandbox.suspend_reason();
      return std::nullopt;
    }
    // The total for this hook alone, so neither the main script nor the other loop is in the
    // figure.
    return hook_charge(sandbox, hook) - before;
  });
}

// The same measurement for the ui host, with two ui events in place of the clock events. There is
// no effect sink here; what the handlers produce are messages and dialogs, which are fetched and
// thrown away after each event.
void BM_LuaBudgetUi(benchmark::State& state, const HostCase* c) {
  using vlk::scripting::UiEvent;
  BenchWorld& world = bench_world();
  vlk::scripting::ModsUi host({}, unmetered(), vlk::scripting::default_api());
  // Gives the host its state and view before the mod loads. It is done once, as nothing in the
  // loop changes the world.
  host.refresh(world.state, world.view);
  // As in the sim benchmark, the first hook carries the plain loop and the second the case's, and
  // the lambda has to use them in that order.
  const auto added = host.add_mod(bench_mod(*c, "ui.screen_opened", "ui.window_opened"), "main.lua");
  if (!added.ok()) {
    state.SkipWithError(added.message.c_str());
    return;
  }
  const vlk::scripting::Sandbox& sandbox = *host.sandbox("bench");
  measure(state, c->name, c->count, false, [&](bool plain, std::string& error) -> std::optional<std::uint64_t> {
    const char* hook = plain ? "ui.screen_opened" : "ui.window_opened";
    const std::uint64_t before = hook_charge(sandbox, hook);
    // The name and number passed along are the same for both events and no handler reads them. The
    // queues are emptied right after, so that messages and dialogs do not pile up over the
    // iterations.
    host.notify(plain ? UiEvent::screen_opened : UiEvent::window_opened, "bench", 1);
    (void)host.take_messages();
    (void)host.take_dialogs();
    // A failed handler shows only in the state of the sandbox, so this is checked after every
    // event, before the charge is used.
    if (sandbox.suspended()) {
      error = sandbox.suspend_reason();
      return std::nullopt;
    }
    return hook_charge(sandbox, hook) - before;
  });
}

// These four are registered before main starts and so come ahead of the budget cases. Dividing a
// sandbox time by the reference time below it gives the cost of the metering; that ratio is not
// computed here.
BENCHMARK(BM_LuaSandbox_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaReference_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSandbox_TablesAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaReference_TablesAndSort)->Unit(benchmark::kMillisecond);

// A template because the tables hold two types of row and the functions are two lambdas and two
// plain functions. Each row becomes a benchmark of its own, so one call can be picked by its name
// with the library's filter.
template <typename Case, typename Function>
void register_cases(const char* prefix, const Case* first, const Case* last, Function function) {
  // The library keeps the pointer and passes it on when the benchmark runs, long after this loop.
  // That works because the tables are constants that last as long as the program.
  for (const Case* c = first; c != last; ++c) {
    // Prefix and name are joined, as in BM_LuaBudget/string.rep/small. Manual time is required,
    // since `measure` reports the span of the case's loop itself; with the library's own clock the
    // plain loop would be counted too.
    benchmark::RegisterBenchmark((std::string(prefix) + c->name).c_str(), function, c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
  }
}

}  // namespace

// The order matters: the rows must be registered before the benchmarks run, the log must be set up
// before the first mod prints, and the ratios can be read only after the last benchmark has
// finished.
int main(int argc, char** argv) {
  register_cases("BM_LuaBudget/", std::begin(kBudgetCases), std::end(kBudgetCases),
                 [](benchmark::State& state, const BudgetCase* c) { run_case(state, c, false); });
  // The same runner as above with the flag set, so that these results land in the second map.
  // Their cost lies in operators, comparisons and metamethods rather than in a library function.
  register_cases("BM_LuaBudget/", std::begin(kInstructionCases), std::end(kInstructionCases),
                 [](benchmark::State& state, const BudgetCase* c) { run_case(state, c, true); });
  register_cases("BM_LuaBudget/", std::begin(kSimCases), std::end(kSimCases), BM_LuaBudgetSim);
  register_cases("BM_LuaBudget/", std::begin(kUiCases), std::end(kUiCases), BM_LuaBudgetUi);
  benchmark::Initialize(&argc, argv);
  // Stops on a mistyped flag before the log is set up, so nothing has to be cleaned up on this
  // path.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The mods' lines go to a log file, as in the game.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vlk-lua-bench-" + std::to_string(::getpid()));
  // The file lies in a folder named after the process, so two runs at the same time do not share a
  // log. Writing it is part of what the print and vlk.log rows measure.
  vlk::log::Config log_config;
  log_config.file = folder / "bench.log";
  // Keeps the log settings of the caller's environment out, as another level or target would
  // change the time of the logging rows.
  log_config.read_env = false;
  (void)vlk::log::init(log_config, nullptr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Ends logging before its folder is deleted, so that no line is written to a file that is being
  // removed.
  vlk::log::shutdown();
  std::error_code ignored;
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // cost the summary below.
  std::filesystem::remove_all(folder, ignored);
  // Functions first, then instructions, each with a line of its own.
  for (const bool instructions : {false, true}) {
    const std::map<std::string, double>& measured = ratios(instructions);
    // A filter on the command line can leave a table without any run. max_element would then
    // return the end of the map, which must not be dereferenced.
    if (measured.empty()) continue;
    // Compares the ratios, not the names the map is sorted by. With {a: 1.2, b: 3.4, c: 2.0} it
    // picks b; of equal ratios the first name wins.
    const auto worst = std::max_element(measured.begin(), measured.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    // The number of cases counts only those that ran and succeeded, so a filtered or partly failed
    // run can be told from a full one.
    std::printf("worst ratio of the %s: %.2f (%s) of %zu cases, %u cores\n",
                instructions ? "instructions" : "functions a script gets", worst->second, worst->first.c_str(),
                measured.size(), std::thread::hardware_concurrency());
  }
  return 0;
}
