// One game year of vehicle turns over a busy network: every tick steps one of the 52 vehicle
// slots round-robin, as the simulation driver does, and the clock advances one sub-tick.
#include <benchmark/benchmark.h>

#include <vlk/sim/transport_fixtures.hpp>

namespace {

constexpr std::int64_t kYearTicks = 365LL * 24 * 312;  // 2,733,120

void BM_VehicleYear(benchmark::State& bench) {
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
BENCHMARK(BM_VehicleYear)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
