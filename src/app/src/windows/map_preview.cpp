// Map previews and the whole-screen hit table of the system windows.
#include <vlk/app/windows/map_preview.hpp>

#include <vlk/ui/desktop.hpp>

namespace vlk::app {

void render_preview(MapPreview& out, const world::MapData& before, const world::MapData& after,
                    const render::MapViewport& viewport, const render::Magnifier& magnifier, render::Rect clip,
                    const render::MapPaint& paint) {
  render::render_ghost_picture(out, before, after, viewport, magnifier, clip, paint);
}

namespace sysui {

ui::HitTable whole_screen(WindowContext& ctx) {
  const render::Framebuffer8& fb = ctx.desktop().canvas().framebuffer();
  return {ui::make_box(1, 1, 0, 0, fb.width() - 1, fb.height() - 1, 0), ui::HitEntry{}};
}

}  // namespace sysui
}  // namespace vlk::app
