#pragma once
// Drawing helpers of the System-menu windows: they redraw their window-table window in place
// (without saving the background again) with the pointer hidden and the hover highlight cleared.
#include <cstdint>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app::sysui {

// The desktop's window defaults with the context's satellite stage.
inline ui::FmtDrawOptions draw_options(WindowContext& ctx) {
  ui::FmtDrawOptions options = ctx.desktop().window_defaults;
  options.satellite_stage = ctx.satellite_stage();
  return options;
}

// Draws window `id` of the desktop's table again at `at`; the caller keeps the pointer hidden.
inline void redraw_fmt(WindowContext& ctx, std::uint32_t id, render::Point at) {
  ui::Desktop& desktop = ctx.desktop();
  desktop.hover().clear(desktop.canvas());
  (void)desktop.fmt().draw(desktop.canvas(), id, at.x, at.y, draw_options(ctx));
}

}  // namespace vlk::app::sysui
