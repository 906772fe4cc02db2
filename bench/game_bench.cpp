// One game year of the whole model on the fixture game: the driver's tick (clock, hourly and
// daily economy, end check) through the world chain city world, transport world, null world:
// vehicles, planes, ships, super projects, town growth, the city's hourly jobs, the market and
// the news, with the player's weekly share trades.
//
// Logging has no sinks and the modules their default level (info), so no line on the tick's path
// may cost more than its level check.
#include <benchmark/benchmark.h>

#include <vlk/core/log.hpp>
#include <vlk/sim/game_fixtures.hpp>

namespace {

void BM_GameYear(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  vlk::sim::fixtures::GameWork work;
  for (auto _ : bench) {
    bench.PauseTiming();
    auto game = vlk::sim::fixtures::make_fixture_game(20);
    bench.ResumeTiming();
    if (game->run(vlk::sim::fixtures::kYearTicks) != vlk::sim::Outcome::running) bench.SkipWithError("the game ended");
    work = game->work;
    benchmark::DoNotOptimize(game->state);
  }
  bench.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(vlk::sim::fixtures::kYearTicks) * static_cast<double>(bench.iterations()),
                         benchmark::Counter::kIsRate);
  bench.counters["moves"] = static_cast<double>(work.moves);
  bench.counters["growth_steps"] = static_cast<double>(work.growth_steps);
  bench.counters["news"] = static_cast<double>(work.news);
  bench.counters["landings"] = static_cast<double>(work.landings);
  bench.counters["trades"] = static_cast<double>(work.trades);
}
BENCHMARK(BM_GameYear)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
