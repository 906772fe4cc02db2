// One game year of vehicle turns over a busy network: every tick steps one of the 52 vehicle
// slots round-robin, as the simulation driver does, and the clock advances one sub-tick.
//
// Logging has no sinks and the modules their default level (info); the ring of recent lines
// keeps lines from the benchmark's argument on. From debug, as in the game, the debug lines of
// the stops are made for the ring; from info, no line on the movement path may cost more than
// its level check.
#include <benchmark/benchmark.h>

#include <vlk/core/log.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace {

constexpr std::int64_t kYearTicks = 365LL * 24 * 312;  // 2,733,120

void BM_VehicleYear(benchmark::State& bench, vlk::log::Level ring_level) {
  vlk::log::Config logging;
  logging.recent_level = ring_level;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  const vlk::sim::transport::Network start = vlk::sim::fixtures::busy_network();
  std::uint64_t moves = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    vlk::sim::transport::Network net = start;
    vlk::sim::GameState state;
    bench.ResumeTiming();
    vlk::sim::fixtures::run_vehicles(net, state, kYearTicks);
    moves += net.counters.moves;
    benchmark::DoNotOptimize(net.counters);
  }
  bench.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(kYearTicks) * static_cast<double>(bench.iterations()),
                         benchmark::Counter::kIsRate);
  bench.counters["moves_per_year"] = static_cast<double>(moves) / static_cast<double>(bench.iterations());
}
BENCHMARK_CAPTURE(BM_VehicleYear, ring_from_debug, vlk::log::Level::debug)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_VehicleYear, ring_from_info, vlk::log::Level::info)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
