// One Classic frame of the map view: the busy fixture map drawn into a 640x480 frame buffer
// (origin (32, 16), redraw (32, 16, 560, 432), cut level 15) and converted to RGBA; at full size,
// at half size and in the rotated view. Then the whole Classic map screen: the frame from the
// toolkit's fixture pictures, the map view, the satellite rows and bar and the conversion; the
// part redrawn every frame (map view, satellite rows, conversion) and the full frame.
#include <benchmark/benchmark.h>

#include <memory>

#include <vlk/render/camera.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/map_screen.hpp>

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
  vlk::render::MapViewport view =
      vlk::render::make_viewport({30, 40, {0, 0}}, {32, 16, 560, 432}, 15, zoom, rotated);
  view.portal_tunnels = true;
  for (auto _ : state) {
    stage.renderer.draw(stage.fb, stage.map, view, {});
    vlk::render::to_rgba32(stage.fb, stage.palette, stage.image);
    benchmark::DoNotOptimize(stage.image.bytes.data());
  }
}

// The map screen of a Classic run over the stage's frame buffer.
struct Screen {
  Stage stage;
  vlk::ui::fixtures::DesktopKit kit;
  vlk::ui::Desktop desktop{stage.fb, kit.resources(), vlk::ui::fixtures::cursor_image()};
  vlk::ui::ClockNames names;
  vlk::ui::MapScreenLayout layout = vlk::ui::compute_map_screen_layout({640, 480}, 1);
  vlk::render::SatelliteMap satellite{fx::render_tables().satellite};
  vlk::render::SatelliteGeometry geometry = vlk::render::satellite_geometry(1, layout.satellite_panel, false);
  vlk::render::MapViewport view;
  vlk::ui::MapFrameState frame_state;

  Screen() {
    vlk::ui::fixtures::add_map_frame_pictures(kit.pictures);
    names.weekday.fill("Day");
    names.month.fill("Mon");
    frame_state.time = {2, 14, 6, 1850, 9};
    // The viewport a camera at cell (30, 40), offset (0, 0), gives for the layout's map view.
    view = vlk::render::make_viewport({30, 40, {0, 0}}, layout.map_view, 15, 1, false);
    view.portal_tunnels = true;
  }
  void map_view() { stage.renderer.draw(stage.fb, stage.map, view, {}); }
  void satellite_rows() { satellite.draw_rows(stage.fb, stage.map, geometry, 26, 0, 128); }
};

void BM_MapScreen_Classic_PerFrame(benchmark::State& state) {
  Screen screen;
  vlk::ui::draw_map_screen(screen.desktop, screen.layout, screen.frame_state, screen.names, {}, {});
  for (auto _ : state) {
    screen.map_view();
    screen.satellite_rows();
    vlk::render::to_rgba32(screen.stage.fb, screen.stage.palette, screen.stage.image);
    benchmark::DoNotOptimize(screen.stage.image.bytes.data());
  }
}

void BM_MapScreen_Classic_FullFrame(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    vlk::ui::draw_map_screen(
        screen.desktop, screen.layout, screen.frame_state, screen.names,
        [&](vlk::ui::Canvas&) { screen.map_view(); },
        [&](vlk::ui::Canvas&) {
          screen.satellite_rows();
          (void)screen.satellite.draw_bar(screen.stage.fb, screen.geometry, 26);
        });
    vlk::render::to_rgba32(screen.stage.fb, screen.stage.palette, screen.stage.image);
    benchmark::DoNotOptimize(screen.stage.image.bytes.data());
  }
}

void BM_MapView_Classic(benchmark::State& state) { frame(state, 1, false); }
void BM_MapView_HalfSize(benchmark::State& state) { frame(state, 2, false); }
void BM_MapView_Rotated(benchmark::State& state) { frame(state, 1, true); }

}  // namespace

BENCHMARK(BM_MapView_Classic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapView_HalfSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapView_Rotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapScreen_Classic_PerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapScreen_Classic_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
