#pragma once
// Map previews: the ghost picture of the difference between a map before and after a change, and
// the whole-screen hit table with which the system windows close on any click.
#include <vlk/app/windows/window_context.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::app {

// Renders the ghost picture of the change from `before` to `after` into the preview's picture,
// limited to `clip`; the preview's result is left as it is.
void render_preview(MapPreview& out, const world::MapData& before, const world::MapData& after,
                    const render::MapViewport& viewport, const render::Magnifier& magnifier, render::Rect clip,
                    const render::MapPaint& paint);

namespace sysui {
// One box (kind 1, id 1, no hover) over the whole frame buffer of the context's desktop, then the
// end marker.
ui::HitTable whole_screen(WindowContext& ctx);
}  // namespace sysui

}  // namespace vlk::app
