// The Lua lint over a generated 1 MiB mod script of mixed statements (functions, API calls,
// strings, comments, tables), in both contexts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <vlk/scripting/lua_lint.hpp>

namespace {

// The counter makes each block's names and strings distinct, and nothing is random, so both
// contexts lint the same bytes in every run.
std::string generated_source() {
  std::string out = "local cache = {}\nlocal count = 0\n";
  for (int i = 0; out.size() < 1048576; ++i) {
    const std::string n = std::to_string(i);
    out += "local function f" + n + "(a, b)\n"
           "  -- adds the towns of region " + n + "\n"
           "  local t = { x = a, y = b, name = \"town " + n + "\" }\n"
           "  for k, v in ipairs(vlk.storage.list) do t[k] = v // 2 end\n"
           "  if vlk.rules.get('no_such_key') > 0 then count = count + 1 end\n"
           "  vlk.messages.show(\"msg." + n + "\", a)\n"
           "  return vlk.random(1, 6) + #t + 0x1F\n"
           "end\n"
           "--[[ long comment\n" + n + " ]]\n";
  }
  // The loop stops only at or past 1048576 bytes, so this cut gives the exact size; it ignores
  // statement boundaries, and the script may end inside an unfinished block.
  return out.substr(0, 1048576);
}

void BM_LintLua1MiB(benchmark::State& state) {
  // Built before the timed loop, so generating the text does not count towards the lint time.
  const std::string source = generated_source();
  // Argument 0 selects the simulation context, any other value the UI one.
  const auto context = state.range(0) == 0 ? vlk::scripting::Context::sim : vlk::scripting::Context::ui;
  for (auto _ : state) {
    auto result = vlk::scripting::lint_lua(source, context);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_LintLua1MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
