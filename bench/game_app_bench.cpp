// A game year of the fixture game through the game application's frame pacing: `run_ticks` at
// speed 80 in fast forward at x5 without a time budget, so every frame runs the 2,000 ticks the
// pacer allows; no window is open and the sound board sends to a sink that drops everything.
// The cost above the bare session ticks (bench_game's BM_SessionYear) is the application's work
// after each tick: the sound board, the autosave test, the window hooks, the events and the
// programmed pause.
//
// Then one frame of the map screen at speed 80 with the shell's kind of map painter.
//
// Logging has no sinks and the modules their default level (info).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/sim/game_fixtures.hpp>

#include "session_kit.hpp"

namespace {

// The fixture map as the one map of the data.
vlk::app::MapEntry fixture_map() {
  vlk::app::MapEntry map;
  map.scenario = vlk::app::session_kit::kScenario;
  map.folder = "fixture";
  map.name = "FIXTURE";
  map.files = std::make_shared<const vlk::save::SaveSet>(vlk::app::session_kit::map_set());
  return map;
}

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
    config.maps = {fixture_map()};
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

// The map painter of the program shell: a map renderer, here over the graphics kit's art.
class RendererPainter final : public vlk::app::MapPainter {
 public:
  void draw(vlk::render::Framebuffer8& fb, const vlk::world::MapData& map,
            const vlk::render::MapViewport& viewport) override {
    renderer_.draw(fb, map, viewport, {});
  }
  vlk::render::MapRenderer* map_renderer() override { return &renderer_; }

 private:
  vlk::render::MapGraphics graphics_ = vlk::render::fixtures::map_graphics();
  vlk::render::MapRenderer renderer_{graphics_, vlk::render::fixtures::render_tables()};
};

// One map-screen frame of the fixture game at speed 80 on the 640x480 Classic canvas: the 75
// ticks that 16.667 ms are worth and the repaint of the map view that follows them.
void BM_MapScreenFrame(benchmark::State& bench) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) bench.SkipWithError("logging set-up failed");
  vlk::app::fixtures::AppKit kit;
  NullSink sink;
  RendererPainter painter;
  vlk::app::AppResources resources = kit.resources();
  resources.audio_out = &sink;
  resources.tables = &vlk::app::session_kit::tables();
  resources.painter = &painter;
  vlk::app::AppConfig config = kit.config();
  config.maps = {fixture_map()};
  vlk::app::Settings settings;
  settings.messages = false;
  settings.speed = 80;
  settings.extras.classic_canvas = true;
  auto app = std::make_unique<vlk::app::GameApp>(resources, std::move(config), settings);
  app->set_canvas({640, 480});
  app->frame(16667, true);
  if (!app->new_game(0)) bench.SkipWithError("the game did not start");
  app->frame(16667, true);  // the complete map screen
  vlk::app::GameSession& session = *app->session();
  std::int64_t map_ns = 0;
  std::int64_t sim_ns = 0;
  const std::uint64_t start = session.ticks();
  for (auto _ : bench) {
    const std::uint64_t before = session.ticks();
    app->frame(16667, true);
    if (session.ticks() == before) {
      bench.SkipWithError("the ticks stopped (a notice, a pause or the game's end)");
      break;
    }
    map_ns += app->frame_times().map_ns;
    sim_ns += app->frame_times().sim_ns;
    benchmark::DoNotOptimize(app->framebuffer().pixels().data());
  }
  const auto n = static_cast<double>(std::max<std::int64_t>(bench.iterations(), 1));
  bench.counters["ticks_per_frame"] = static_cast<double>(session.ticks() - start) / n;
  bench.counters["map_ms"] = static_cast<double>(map_ns) / n / 1e6;
  bench.counters["sim_ms"] = static_cast<double>(sim_ns) / n / 1e6;
}

BENCHMARK(BM_MapScreenFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
