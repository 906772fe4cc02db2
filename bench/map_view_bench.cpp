// One Classic frame of the map view: the busy fixture map drawn into a 640x480 frame buffer
// (origin (32, 16), redraw (32, 16, 560, 432), cut level 15) and converted to RGBA; at full size,
// at half size and in the rotated view.
#include <benchmark/benchmark.h>

#include <memory>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>

namespace {

namespace fx = vlk::render::fixtures;

struct Stage {
  vlk::render::MapGraphics graphics = fx::map_graphics();
  vlk::render::MapRenderer renderer{graphics, fx::render_tables()};
  vlk::world::MapData map = fx::busy_map();
  vlk::render::Framebuffer8 fb{{640, 480}, 0};
  vlk::formats::Palette palette = fx::palette();
  vlk::render::Rgba32Image image;
};

void frame(benchmark::State& state, int zoom, bool rotated) {
  Stage stage;
  vlk::render::MapViewport view;
  view.cell_x = 30;
  view.cell_y = 40;
  view.origin = {32, 16};
  view.redraw = {32, 16, 560, 432};
  view.zoom = zoom;
  view.rotated = rotated;
  view.portal_tunnels = true;
  for (auto _ : state) {
    stage.renderer.draw(stage.fb, stage.map, view, {});
    vlk::render::to_rgba32(stage.fb, stage.palette, stage.image);
    benchmark::DoNotOptimize(stage.image.bytes.data());
  }
}

void BM_MapView_Classic(benchmark::State& state) { frame(state, 1, false); }
void BM_MapView_HalfSize(benchmark::State& state) { frame(state, 2, false); }
void BM_MapView_Rotated(benchmark::State& state) { frame(state, 1, true); }

}  // namespace

BENCHMARK(BM_MapView_Classic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapView_HalfSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapView_Rotated)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
