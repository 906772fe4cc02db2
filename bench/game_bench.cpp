// One game year of the whole model on the fixture game: the driver's tick (clock, hourly and
// daily economy, end check) through the world chain city world, transport world, null world:
// vehicles, planes, ships, super projects, town growth, the city's hourly jobs, the market and
// the news, with the player's weekly share trades, played through the fixture game's simulation
// driver (command queue, hook tests, end check). BM_DriverYear runs it with mods off;
// BM_DriverYearHourHook adds a mod that handles every game hour and answers nothing.
// BM_SessionYear plays a year of the fixture game's map through the game session's tick (without
// and with Modern construction, whose ticks also keep statistics and a weekly checkpoint of the
// state hash); BM_StateHash is one state hash of that game.
//
// Logging has no sinks and the modules their default level (info), so no line on the tick's path
// may cost more than its level check.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/simulation.hpp>

#include "session_kit.hpp"

namespace {

// Mods that take part in every game hour and answer nothing: the cost of queueing the hour's
// event and flushing it through an empty effect list.
class HourHooks final : public vlk::sim::ModHooks {
 public:
  HourHooks() { subscribe(vlk::sim::HookId::time_hour, true); }
  std::int64_t run_filter(vlk::sim::HookId, std::int64_t value, std::span<const std::int64_t>,
                          const vlk::sim::GameState&) override {
    return value;
  }
  void run_event(const vlk::sim::HookEvent&, const vlk::sim::GameState&, vlk::sim::EffectSink& sink) override {
    std::string error;
    sink.commit("bench", {}, error);
    ++events;
  }
  std::uint64_t events = 0;
};

// The year; with `hooks` a mod subscribed to time.hour that returns no effects.
void quiet_logging(benchmark::State& bench);

void driver_year(benchmark::State& bench, bool hooks) {
  quiet_logging(bench);
  vlk::sim::fixtures::GameWork work;
  std::uint64_t hook_events = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    auto game = vlk::sim::fixtures::make_fixture_game(20);
    HourHooks mods;
    if (hooks) game->simulation().set_hooks(&mods);
    bench.ResumeTiming();
    if (game->run(vlk::sim::fixtures::kYearTicks) != vlk::sim::Outcome::running) bench.SkipWithError("the game ended");
    work = game->work;
    hook_events = mods.events;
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
  bench.counters["hook_events"] = static_cast<double>(hook_events);
}

void BM_DriverYear(benchmark::State& bench) { driver_year(bench, false); }
void BM_DriverYearHourHook(benchmark::State& bench) { driver_year(bench, true); }
BENCHMARK(BM_DriverYear)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DriverYearHourHook)->Unit(benchmark::kMillisecond)->Iterations(3);

void quiet_logging(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
}

// Arg 0: without Modern construction; 1: with it.
void BM_SessionYear(benchmark::State& bench) {
  quiet_logging(bench);
  const bool modern = bench.range(0) != 0;
  std::size_t checkpoints = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    vlk::app::session_kit::Start start;
    start.rules.modern_construction = modern;
    auto session = vlk::app::session_kit::new_game(start);
    bench.ResumeTiming();
    for (std::int64_t t = 0; t < vlk::sim::fixtures::kYearTicks; ++t) {
      if (session->tick() != vlk::sim::Outcome::running) {
        bench.SkipWithError("the game ended");
        break;
      }
    }
    checkpoints = session->replay_checkpoints().size();
    benchmark::DoNotOptimize(session->state());
    bench.PauseTiming();
    session.reset();
    bench.ResumeTiming();
  }
  bench.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(vlk::sim::fixtures::kYearTicks) * static_cast<double>(bench.iterations()),
                         benchmark::Counter::kIsRate);
  bench.counters["checkpoints"] = static_cast<double>(checkpoints);
}

void BM_StateHash(benchmark::State& bench) {
  quiet_logging(bench);
  auto session = vlk::app::session_kit::new_game();
  for (std::int64_t t = 0; t < 24 * 312; ++t) session->tick();
  for (auto _ : bench) benchmark::DoNotOptimize(session->state_hash());
}

BENCHMARK(BM_SessionYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StateHash)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
