// A CPU-bound mod script in the metered simulation sandbox against the same script in the
// unpatched interpreter of the same release (built as C from the upstream sources), on an
// arithmetic loop and on tables with a sort. The ratio of the two is what the metering costs.
//
// The LuaBudget benchmarks time a loop over one library call (or one costly instruction) against
// a plain loop in the same sandbox, one after the other in every iteration. Each reports the
// call's time and charge, and `ratio`: how much longer the call's loop runs than the plain loop
// for the same charged instructions, which is how much longer than a plain loop a script that
// does only that call runs before its budget ends it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/scripting/sandbox.hpp>

#include "lua_reference_runner.h"

namespace {

// Each returns a function, so that both sides call the same body again per iteration.
const char* const kArithmetic = R"(return function()
  local x = 0
  for i = 1, 2000000 do x = (x + i * 3) % 1000003 end
  return x
end)";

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

void reference_run(benchmark::State& state, const char* script) {
  lua_State* L = vlk_bench_reference_open("bench", script);
  if (L == nullptr) {
    state.SkipWithError("the script does not load");
    return;
  }
  for (auto _ : state) {
    if (vlk_bench_reference_call(L, "bench") == 0) {
      state.SkipWithError("the script failed");
      break;
    }
  }
  vlk_bench_reference_close(L);
}

void BM_LuaSandbox_Arithmetic(benchmark::State& state) { sandbox_run(state, kArithmetic); }
void BM_LuaReference_Arithmetic(benchmark::State& state) { reference_run(state, kArithmetic); }
void BM_LuaSandbox_TablesAndSort(benchmark::State& state) { sandbox_run(state, kTablesAndSort); }
void BM_LuaReference_TablesAndSort(benchmark::State& state) { reference_run(state, kTablesAndSort); }

// One library call in a loop; `setup` runs once before the loop, `body` `count` times.
struct BudgetCase {
  const char* name;
  const char* setup;
  const char* body;
  int count;
};

// The plain loop: two counted instructions an iteration (the addition and the loop's step).
const char* const kPlainLoop = "return function() local x = 0 for i = 1, 1000000 do x = x + i end return x end";

const BudgetCase kBudgetCases[] = {
    {"coroutine_resume_yield",
     "local resume = coroutine.resume "
     "local co = coroutine.create(function() local y = coroutine.yield while true do y() end end)",
     "resume(co)", 20000},
    {"coroutine_wrap_call", "local f = coroutine.wrap(function() local y = coroutine.yield while true do y() end end)",
     "f()", 20000},
    {"coroutine_yield_under_50_pcalls",
     "local resume = coroutine.resume local co = coroutine.create(function() "
     "local y = coroutine.yield local function deep(n) if n == 0 then y() else pcall(deep, n - 1) end end "
     "while true do deep(50) end end)",
     "resume(co)", 1000},
    {"coroutine_create", "local create = coroutine.create local g = function() end", "create(g)", 20000},
    {"coroutine_wrap", "local wrap = coroutine.wrap local g = function() end", "wrap(g)", 20000},
    {"coroutine_create_resume_to_end",
     "local create, resume = coroutine.create, coroutine.resume local g = function() end", "resume(create(g))", 20000},
    {"coroutine_resume_dead", "local resume = coroutine.resume local co = coroutine.create(function() end) resume(co)",
     "resume(co)", 100000},
    {"coroutine_close", "local create, close = coroutine.create, coroutine.close local g = function() end",
     "close(create(g))", 20000},
    {"coroutine_status", "local status = coroutine.status local co = coroutine.create(function() end)", "status(co)",
     200000},
    {"coroutine_running", "local running = coroutine.running", "running()", 200000},
    {"coroutine_error_in_resume",
     "local create, resume = coroutine.create, coroutine.resume local g = function() error('x') end",
     "resume(create(g))", 20000},
    {"pcall_ok", "local pcall = pcall local g = function() end", "pcall(g)", 200000},
    {"pcall_error", "local pcall, error = pcall, error", "pcall(error, 'x')", 20000},
    {"pcall_error_level_2", "local pcall, error = pcall, error", "pcall(error, 'x', 2)", 20000},
    {"pcall_error_table", "local pcall, error = pcall, error local t = {}", "pcall(error, t)", 20000},
    {"pcall_runtime_error", "local pcall = pcall", "pcall(missing)", 20000},
    {"pcall_assert", "local pcall, assert = pcall, assert", "pcall(assert, false)", 20000},
    {"xpcall_error", "local xpcall, error = xpcall, error local h = function(m) return m end", "xpcall(error, h, 'x')",
     20000},
    {"error_under_50_pcalls_in_coroutine",
     "local resume = coroutine.resume local co = coroutine.create(function() "
     "local function deep(n) if n == 0 then error('x') else pcall(deep, n - 1) end end "
     "while true do pcall(deep, 50) coroutine.yield() end end)",
     "resume(co)", 1000},
    {"tostring_integer", "local tostring = tostring", "tostring(i)", 200000},
    {"tostring_float", "local tostring = tostring local x = 0.1", "tostring(x)", 200000},
    {"tostring_float_new", "local tostring = tostring", "tostring(i + 0.5)", 200000},
    {"tostring_table", "local tostring = tostring local t = {}", "tostring(t)", 200000},
    {"tostring_string", "local tostring = tostring local s = 'abc'", "tostring(s)", 200000},
    {"tonumber_string", "local tonumber = tonumber local s = '12345.5'", "tonumber(s)", 200000},
    {"concat_number", "", "local s = i .. ''", 200000},
    {"string_format_d", "local format = string.format", "format('%d', i)", 200000},
    {"string_format_same", "local format = string.format", "format('%d', 7)", 200000},
    {"string_format_f", "local format = string.format local x = 1 / 3", "format('%.3f', x)", 200000},
    {"string_format_g_long", "local format = string.format local x = 1 / 3", "format('%.99f', x)", 100000},
    {"string_format_many", "local format = string.format local x = 1 / 3", "format('%d %5.2f %s %x', i, x, 'abc', i)",
     100000},
    {"string_format_s_table", "local format = string.format local t = {}", "format('%s', t)", 200000},
    {"string_format_q", "local format = string.format local s = 'a\\nb\\0c'", "format('%q', s)", 200000},
    {"string_rep_short", "local rep = string.rep", "rep('x', 10)", 200000},
    {"string_sub", "local sub = string.sub local s = 'abcdef'", "sub(s, 2, 4)", 200000},
    {"string_byte", "local byte = string.byte local s = 'abcdef'", "byte(s, 3)", 200000},
    {"string_char", "local char = string.char", "char(65, 66)", 200000},
    {"string_upper", "local upper = string.upper local s = 'abcdef'", "upper(s)", 200000},
    {"string_reverse", "local reverse = string.reverse local s = 'abcdef'", "reverse(s)", 200000},
    {"string_find_plain", "local find = string.find local s = 'abcdef'", "find(s, 'cd', 1, true)", 200000},
    {"string_find_pattern", "local find = string.find local s = 'abcdef'", "find(s, '%a+')", 200000},
    {"string_gsub", "local gsub = string.gsub local s = 'abcdef'", "gsub(s, 'c', 'x')", 200000},
    {"string_gmatch", "local gmatch = string.gmatch local s = 'abc'", "for w in gmatch(s, '%a') do end", 100000},
    {"string_pack", "local pack = string.pack", "pack('i4', i)", 200000},
    {"string_unpack", "local unpack = string.unpack local s = string.pack('i4', 7)", "unpack('i4', s)", 200000},
    {"table_insert_remove", "local insert, remove = table.insert, table.remove local t = {1, 2, 3}",
     "insert(t, 1) remove(t)", 200000},
    {"table_concat", "local concat = table.concat local t = {'a', 'b', 'c'}", "concat(t)", 200000},
    {"table_sort", "local sort = table.sort local t = {5, 3, 1, 4, 2}", "sort(t)", 200000},
    {"table_unpack", "local unpack = table.unpack local t = {1, 2, 3}", "unpack(t)", 200000},
    {"table_pack", "local pack = table.pack", "pack(1, 2, 3)", 200000},
    {"table_move", "local move = table.move local t = {1, 2, 3}", "move(t, 1, 3, 2)", 200000},
    {"table_create", "local create = table.create", "create(4)", 200000},
    {"select_count", "local select = select", "select('#', 1, 2, 3)", 200000},
    {"pairs_small", "local pairs = pairs local t = {a = 1, b = 2}", "for k, v in pairs(t) do end", 100000},
    {"ipairs_small", "local ipairs = ipairs local t = {1, 2}", "for k, v in ipairs(t) do end", 100000},
    {"setmetatable", "local setmetatable = setmetatable local mt = {}", "setmetatable({}, mt)", 200000},
    {"getmetatable", "local getmetatable = getmetatable local t = setmetatable({}, {})", "getmetatable(t)", 200000},
    {"rawget", "local rawget = rawget local t = {1}", "rawget(t, 1)", 200000},
    {"type", "local type = type", "type(i)", 200000},
    {"math_floor", "local floor = math.floor local x = 1.5", "floor(x)", 200000},
    {"math_max", "local max = math.max", "max(i, 3, 7)", 200000},
    {"utf8_char", "local char = utf8.char", "char(228, 8364)", 200000},
    {"utf8_len", "local len = utf8.len local s = 'aäb'", "len(s)", 200000},
    {"print", "local print = print", "print(i)", 100000},
    {"require_cached", "local require = require require('m')", "require('m')", 200000},
    {"string_to_number_arithmetic", "local s = '10'", "local x = s + 1", 200000},
};

// A sandbox with the plain loop as `plain` and the case's loop as `bench`.
std::optional<vlk::scripting::Sandbox> budget_sandbox(const BudgetCase& c) {
  vlk::scripting::SandboxConfig config;
  config.mod_id = "bench";
  config.version = "1.0.0";
  config.context = vlk::scripting::Context::sim;
  config.limits.instruction_budget = std::uint64_t{1} << 50;  // metered, never reached
  config.print = [](std::string_view) {};
  config.source = [](std::string_view path) -> std::optional<std::string> {
    if (path == "scripts/m.lua") return std::string("return {}");
    return std::nullopt;
  };
  std::optional<vlk::scripting::Sandbox> sandbox(std::in_place, std::move(config));
  const std::string script = std::string("plain = (function() ") + kPlainLoop + " end)() bench = function() " +
                             c.setup + " for i = 1, " + std::to_string(c.count) + " do " + c.body + " end end";
  const auto loaded = sandbox->run("bench.lua", script);
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s: %s\n", c.name, loaded.message.c_str());
    return std::nullopt;
  }
  return sandbox;
}

void BM_LuaBudget(benchmark::State& state, const BudgetCase* c) {
  auto sandbox = budget_sandbox(*c);
  if (!sandbox) {
    state.SkipWithError("the script does not load");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double plain_ns = 0;
  double call_ns = 0;
  std::uint64_t plain_charged = 0;
  std::uint64_t call_charged = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto plain = sandbox->call("plain", {}, {});
    const auto t1 = Clock::now();
    const auto call = sandbox->call("bench", {}, {});
    const auto t2 = Clock::now();
    if (!plain.ok() || !call.ok()) {
      state.SkipWithError((plain.ok() ? call : plain).message.c_str());
      return;
    }
    plain_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    call_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    plain_charged += plain.charged;
    call_charged += call.charged;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  const double calls = static_cast<double>(state.iterations()) * c->count;
  state.counters["ns_per_call"] = call_ns / calls;
  state.counters["charge_per_call"] = static_cast<double>(call_charged) / calls;
  state.counters["plain_ns_per_charge"] = plain_ns / static_cast<double>(plain_charged);
  state.counters["ratio"] =
      (call_ns / static_cast<double>(call_charged)) / (plain_ns / static_cast<double>(plain_charged));
}

BENCHMARK(BM_LuaSandbox_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaReference_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSandbox_TablesAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaReference_TablesAndSort)->Unit(benchmark::kMillisecond);

const bool kBudgetRegistered = [] {
  for (const BudgetCase& c : kBudgetCases) {
    benchmark::RegisterBenchmark((std::string("BM_LuaBudget/") + c.name).c_str(), BM_LuaBudget, &c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
