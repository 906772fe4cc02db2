#pragma once
// How the canvas is scaled in the window for the display choices in force.
#include <cstdint>

#include <vlk/app/display_settings.hpp>
#include <vlk/render/presentation.hpp>

namespace vlk::app {

// The Classic canvas is a fixed 640 x 480 at the largest whole scale. Otherwise the format's
// scaling applies; the title screen is then drawn as a fixed 640 x 480 picture at the scale that
// the format's scaling gives this window, so it keeps the size of the map screen's pixels.
inline render::ScalingSettings canvas_scaling(render::Size window, bool classic_canvas, bool title_screen,
                                              std::int32_t zoom, DisplayFormat format) {
  render::ScalingSettings settings = format_scaling(format, zoom);
  if (classic_canvas) {
    settings.mode = render::AspectMode::fixed;
    settings.zoom = 0;
    settings.ratio_w = 4;
    settings.ratio_h = 3;
    settings.fixed_size = render::kClassicSize;
    settings.min_logical = render::kClassicSize;
    return settings;
  }
  if (title_screen) {
    const render::Presentation where = render::compute_presentation(window, settings);
    settings.mode = render::AspectMode::fixed;
    settings.zoom = where.scale;
    settings.fixed_size = render::kClassicSize;
  }
  return settings;
}

}  // namespace vlk::app
