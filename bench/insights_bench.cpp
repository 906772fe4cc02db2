// The statistics of a Modern game gathered after every tick: `Insights::observe` after each tick of
// the fixture game's busy network (trains and buses running between stations and stops) over a
// game month of 30 days. Only the observations are timed (manual time, one steady-clock pair around
// each call); the `clock_ns` counter is the cost of an empty pair of clock reads, which the
// per-call figure includes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include <vlk/app/insights/insights.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/simulation.hpp>

namespace {

constexpr std::int64_t kMonthTicks = 30LL * 24 * 312;  // 224,640

using Clock = std::chrono::steady_clock;

void BM_ObserveMonth(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  std::uint64_t samples = 0;
  std::uint64_t load_samples = 0;
  double clock_seconds = 0;
  double observe_seconds = 0;
  for (auto _ : bench) {
    auto game = vlk::sim::fixtures::make_fixture_game(20);
    vlk::sim::Simulation& sim = game->simulation();
    vlk::app::Insights insights;
    double seconds = 0;
    clock_seconds = 0;
    for (std::int64_t t = 0; t < kMonthTicks; ++t) {
      if (sim.tick() != vlk::sim::Outcome::running) {
        bench.SkipWithError("the game ended");
        break;
      }
      const auto start = Clock::now();
      insights.observe(sim.state(), &game->net);
      const auto end = Clock::now();
      const auto empty = Clock::now();
      seconds += std::chrono::duration<double>(end - start).count();
      clock_seconds += std::chrono::duration<double>(empty - end).count();
    }
    bench.SetIterationTime(seconds);
    observe_seconds += seconds;
    samples = insights.samples().size();
    load_samples = 0;
    for (std::size_t slot = 0; slot < vlk::sim::transport::kVehicleSlots; ++slot)
      load_samples += insights.ledger(slot).load_samples;
    benchmark::DoNotOptimize(insights);
  }
  const double calls = static_cast<double>(kMonthTicks);
  bench.counters["ns_per_call"] = observe_seconds / (calls * static_cast<double>(bench.iterations())) * 1e9;
  bench.counters["clock_ns"] = clock_seconds / calls * 1e9;
  bench.counters["samples"] = static_cast<double>(samples);
  bench.counters["load_samples"] = static_cast<double>(load_samples);
}
BENCHMARK(BM_ObserveMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
