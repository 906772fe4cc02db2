// A game year of the fixture game through the game application's frame pacing: `run_ticks` at
// speed 80 in fast forward at x5 without a time budget, so every frame runs the 2,000 ticks the
// pacer allows; no window is open and the sound board sends to a sink that drops everything.
// The cost above the bare session ticks (bench_game's BM_SessionYear) is the application's work
// after each tick: the sound board, the autosave test, the window hooks, the events and the
// programmed pause.
//
// Logging has no sinks and the modules their default level (info).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_fixtures.hpp>

#include "session_kit.hpp"

namespace {

class NullSink final : public vlk::app::audio::AudioSink {
 public:
  void play(vlk::app::audio::Channel, std::span<const std::int16_t>, std::uint32_t, std::uint16_t) override {}
  void queue(vlk::app::audio::Channel, std::span<const std::int16_t>) override {}
  void stop(vlk::app::audio::Channel) override {}
  std::size_t queued_samples(vlk::app::audio::Channel) const override { return 0; }
  void set_volume(vlk::app::audio::Channel, float) override {}
};

void BM_AppYear(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  // Elapsed time worth more than the cap of ticks at x5 and speed 80.
  constexpr std::int64_t kFrameUs = 100000;
  std::uint64_t frames = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    vlk::app::fixtures::AppKit kit;
    NullSink sink;
    vlk::app::AppResources resources = kit.resources();
    resources.audio_out = &sink;
    resources.tables = &vlk::app::session_kit::tables();
    vlk::app::AppConfig config = kit.config();
    vlk::app::MapEntry map;
    map.scenario = vlk::app::session_kit::kScenario;
    map.folder = "fixture";
    map.name = "FIXTURE";
    map.files = std::make_shared<const vlk::save::SaveSet>(vlk::app::session_kit::map_set());
    config.maps = {map};
    vlk::app::Settings settings;
    settings.messages = false;
    settings.speed = 80;
    auto app = std::make_unique<vlk::app::GameApp>(resources, std::move(config), settings);
    app->set_canvas({640, 480});
    app->frame(16667, true);
    if (!app->new_game(0)) bench.SkipWithError("the game did not start");
    app->start_fast_forward();
    for (int i = 0; i < 5; ++i) app->raise_turbo();
    app->set_tick_time_budget(std::chrono::hours(1));
    vlk::app::GameSession& session = *app->session();
    const std::uint64_t start = session.ticks();
    frames = 0;
    bench.ResumeTiming();
    while (session.ticks() - start < static_cast<std::uint64_t>(vlk::sim::fixtures::kYearTicks)) {
      const std::uint64_t before = session.ticks();
      vlk::app::GameAppAccess::run_ticks(*app, kFrameUs);
      ++frames;
      if (session.ticks() == before) {
        bench.SkipWithError("the ticks stopped (a notice, a pause or the game's end)");
        break;
      }
    }
    benchmark::DoNotOptimize(session.state());
    bench.PauseTiming();
    app.reset();
    bench.ResumeTiming();
  }
  bench.counters["frames"] = static_cast<double>(frames);
  bench.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(vlk::sim::fixtures::kYearTicks) * static_cast<double>(bench.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AppYear)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
