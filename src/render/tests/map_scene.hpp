#pragma once
// A renderer over the kit's graphics and drawing tables, a 640 x 480 frame buffer and a trace:
// what the map rendering tests draw with.
#include <algorithm>
#include <memory>
#include <vector>

#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::render::testing_scene {

struct Scene {
  explicit Scene(world::GameTables tables = fixtures::render_tables())
      : graphics(fixtures::map_graphics()), renderer(std::make_unique<MapRenderer>(graphics, std::move(tables))) {
    renderer->set_trace(&trace);
  }

  // A viewport whose reference cell (cx, cy) is laid out from (320, 240), redrawing the frame.
  static MapViewport view(int cx, int cy) {
    MapViewport v;
    v.cell_x = cx;
    v.cell_y = cy;
    v.origin = {320, 240};
    v.redraw = {0, 0, 640, 480};
    return v;
  }

  void draw(const world::MapFiles& files, const MapViewport& v, MapViewState state = {}) {
    trace.clear();
    fb.fill(255);
    const world::MapData map = world::MapData::from_files(files, "scene");
    renderer->draw(fb, map, v, state);
  }

  std::vector<MapDrawCall> calls_of(int x, int y) const {
    std::vector<MapDrawCall> out;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(out),
                 [&](const MapDrawCall& c) { return c.cell_x == x && c.cell_y == y; });
    return out;
  }

  std::vector<MapDrawCall> sprites_of(int x, int y) const {
    std::vector<MapDrawCall> out;
    for (const auto& c : calls_of(x, y)) {
      if (c.kind == MapDrawCall::Kind::sprite) out.push_back(c);
    }
    return out;
  }

  MapGraphics graphics;
  std::unique_ptr<MapRenderer> renderer;
  Framebuffer8 fb{{640, 480}, 255};
  std::vector<MapDrawCall> trace;
};

}  // namespace vlk::render::testing_scene
