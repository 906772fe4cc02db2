// A CPU-bound mod script in the metered simulation sandbox against the same script in the
// unpatched interpreter of the same release (built as C from the upstream sources), on an
// arithmetic loop and on tables with a sort. The ratio of the two is what the metering costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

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

BENCHMARK(BM_LuaSandbox_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaReference_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSandbox_TablesAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaReference_TablesAndSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
