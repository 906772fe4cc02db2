// Rounds of mod events at every limit, through the simulation host's real sandboxes: each round
// queues one time.hour event and flushes it. `BM_ModRound/1` is one mod of two handlers whose
// time.hour handler emits 16 events and whose handler of them emits 16 again, until the round's
// 4,096 events are reached; `BM_ModRound/4` is four such mods, each also listening to the events
// of the others. `BM_ModBudgetCall` is one call that loops until the instruction budget ends it:
// the time one budget buys. `BM_ModRoundQuiet` is the round of a mod whose handler emits nothing,
// the cost of a round without work. Counters: `events` handled a round, `ns_per_event`, and
// `charged` (the budget the first mod's handlers were charged, on the one chain of the round).
#include <benchmark/benchmark.h>

#include "bursting_mod.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/scripting/lua_mod_hooks.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rule_options.hpp>

namespace {

using vlk::scripting::LuaModHooks;

void quiet_logging(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
}

using vlk::scripting::test_mods::bursting_mod;

struct Host {
  LuaModHooks hooks{vlk::scripting::Limits{}, vlk::scripting::default_api()};
  vlk::sim::GameState state;
  vlk::sim::RuleOptions rules;
  std::vector<std::string> scripts;

  bool add(const std::string& id, std::string script) {
    scripts.push_back(std::move(script));
    const std::string* text = &scripts.back();
    vlk::scripting::ModInfo info;
    info.id = id;
    info.version = "1.0.0";
    info.source = [text](std::string_view path) -> std::optional<std::string> {
      if (path == "main.lua") return *text;
      return std::nullopt;
    };
    return hooks.add_mod(std::move(info), "main.lua").ok();
  }

  std::size_t round() {
    vlk::sim::hooks::queue_event(hooks, vlk::sim::HookId::time_hour, {1, 4, 1, 0});
    return vlk::sim::hooks::flush(hooks, state, rules, vlk::sim::EffectTargets{});
  }

  // The budget the mod's handlers were charged over every call so far.
  std::uint64_t charged(const std::string& id) const {
    std::uint64_t sum = 0;
    for (const auto& cost : hooks.sandbox(id)->hook_costs()) sum += cost.instructions;
    return sum;
  }
};

void run_rounds(benchmark::State& bench, Host& host, const std::string& first, int mods = 1) {
  std::size_t events = 0;
  std::uint64_t rounds = 0;
  const std::uint64_t charged_before = host.charged(first);
  for (auto _ : bench) {
    events = host.round();
    ++rounds;
  }
  if (!host.hooks.take_suspensions().empty()) bench.SkipWithError("a mod was suspended");
  bench.counters["events"] = static_cast<double>(events);
  bench.counters["ns_per_event"] = benchmark::Counter(static_cast<double>(events) * static_cast<double>(rounds),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const auto charged = static_cast<double>(host.charged(first) - charged_before);
  bench.counters["charged"] = rounds == 0 ? 0.0 : charged / static_cast<double>(rounds);
  // Time per charged instruction, beside BM_ModBudgetCall's: with several mods each one's chain
  // is charged alike, so the figure of one mod's charges is divided by the mods' count.
  bench.counters["ns_per_charge"] = benchmark::Counter(charged * static_cast<double>(mods),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ModRound(benchmark::State& bench) {
  quiet_logging(bench);
  const auto mods = static_cast<int>(bench.range(0));
  std::vector<std::string> ids;
  for (int i = 0; i < mods; ++i) ids.push_back(fmt::format("m{}", i));
  const auto host = std::make_unique<Host>();
  for (const std::string& id : ids) {
    std::vector<std::string> others;
    for (const std::string& other : ids) {
      if (other != id) others.push_back(other);
    }
    if (!host->add(id, bursting_mod(id, others))) {
      bench.SkipWithError("a mod did not load");
      return;
    }
  }
  run_rounds(bench, *host, ids.front(), mods);
}
BENCHMARK(BM_ModRound)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ModRoundQuiet(benchmark::State& bench) {
  quiet_logging(bench);
  const auto host = std::make_unique<Host>();
  if (!host->add("q", "vlk.on('time.hour', function() end)")) {
    bench.SkipWithError("the mod did not load");
    return;
  }
  run_rounds(bench, *host, "q");
}
BENCHMARK(BM_ModRoundQuiet)->Unit(benchmark::kMicrosecond);

void BM_ModBudgetCall(benchmark::State& bench) {
  quiet_logging(bench);
  double charged = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    auto host = std::make_unique<Host>();
    const bool added = host->add("b", "vlk.on('time.hour', function() local x = 0 while true do x = x + 1 end end)");
    bench.ResumeTiming();
    if (!added) {
      bench.SkipWithError("the mod did not load");
      break;
    }
    host->round();
    bench.PauseTiming();
    if (host->hooks.take_suspensions().size() != 1) bench.SkipWithError("the budget did not end the call");
    charged += static_cast<double>(host->charged("b"));
    host.reset();
    bench.ResumeTiming();
  }
  bench.counters["ns_per_charge"] =
      benchmark::Counter(charged, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModBudgetCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
