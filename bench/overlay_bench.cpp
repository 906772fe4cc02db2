// The map overlays: each of the five level computations on the busy fixture network (at fast
// forward X5 the overlays of a view are computed anew every game hour, which can be every frame),
// and the tint of a 448 x 432 map view drawn from the busy fixture map, with the tinter's colour
// cache warm as it is from the second frame on (the drawn view is copied back before each tint).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>

#include <vlk/app/map_overlay.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace {

namespace app = vlk::app;
namespace fx = vlk::render::fixtures;
using vlk::render::OverlayGrid;

template <typename F>
void levels(benchmark::State& state, F&& compute) {
  const vlk::sim::transport::Network net = vlk::sim::fixtures::busy_network();
  OverlayGrid grid;
  for (auto _ : state) {
    compute(net, grid);
    benchmark::DoNotOptimize(grid.level.data());
  }
}

void BM_Overlay_LandValue(benchmark::State& state) {
  levels(state, [](const auto& net, OverlayGrid& g) { app::compute_land_value(net, g); });
}
void BM_Overlay_Population(benchmark::State& state) {
  levels(state, [](const auto& net, OverlayGrid& g) { app::compute_population(net, g); });
}
void BM_Overlay_Demand(benchmark::State& state) {
  const vlk::sim::GameState game;
  levels(state, [&game](const auto& net, OverlayGrid& g) { app::compute_demand(net, game, g); });
}
void BM_Overlay_Catchment(benchmark::State& state) {
  levels(state, [](const auto& net, OverlayGrid& g) { app::compute_catchment(net, std::nullopt, g); });
}
void BM_Overlay_Material(benchmark::State& state) {
  levels(state, [](const auto& net, OverlayGrid& g) { app::compute_material(net, nullptr, g); });
}

void BM_Overlay_Tint448x432(benchmark::State& state) {
  const vlk::render::MapGraphics graphics = fx::map_graphics();
  vlk::render::MapRenderer renderer(graphics, fx::render_tables());
  const vlk::world::MapData map = fx::busy_map();
  const vlk::render::MapViewport view = vlk::render::make_viewport({30, 40, {0, 0}}, {32, 16, 448, 432}, 15, 1, false);
  vlk::render::Framebuffer8 drawn({640, 480}, 0);
  renderer.draw(drawn, map, view, {});
  // Every level on the map, block by block.
  OverlayGrid grid;
  grid.kind = vlk::render::OverlayKind::land_value;
  for (std::size_t i = 0; i < grid.level.size(); ++i) {
    grid.level[i] = static_cast<std::uint8_t>(1 + ((i / 128 / 8) * 16 + (i % 128) / 8) % 6);
  }
  vlk::render::OverlayTinter tinter;
  tinter.set_palette(fx::palette());
  vlk::render::Framebuffer8 fb = drawn;
  std::size_t changed = tinter.apply(fb, view, map.files().mh, grid);
  for (auto _ : state) {
    fb = drawn;
    changed = tinter.apply(fb, view, map.files().mh, grid);
    benchmark::DoNotOptimize(fb.pixels().data());
  }
  state.counters["pixels_changed"] = static_cast<double>(changed);
}

BENCHMARK(BM_Overlay_LandValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Overlay_Population)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Overlay_Demand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Overlay_Catchment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Overlay_Material)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Overlay_Tint448x432)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
