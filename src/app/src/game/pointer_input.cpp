// The palettes of a frame for the shell's presenter, and window pointer positions to canvas
// positions.
#include <vlk/app/game_app.hpp>

#include <cmath>
#include <limits>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::app {

namespace {

constexpr std::size_t kMessageBoxWindow = 24;

// A window coordinate as a whole pixel: floored, with NaN and values beyond the 32-bit range
// clamped first (converting those would be undefined); NaN counts as the lowest value.
std::int32_t whole_pixel(float v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(v)) return std::numeric_limits<std::int32_t>::min();
  const double d = std::floor(static_cast<double>(v));
  if (d <= lo) return std::numeric_limits<std::int32_t>::min();
  if (d >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(d);
}

}  // namespace

PaletteChoice GameApp::screen_palette() const {
  if (screen_ == Screen::map && session_) {
    const sim::GameState& st = session_->state();
    render::MapPaletteChoice choice =
        render::map_palette_for(static_cast<int>(st.month), static_cast<int>(st.hour), settings_.day_night);
    return {std::move(choice.file), choice.bank};
  }
  return {"PLTI.COL", 3};
}

PaletteChoice GameApp::palette() const {
  if (palette_override_) return *palette_override_;
  return palette_layers().screen;
}

GameApp::PaletteLayers GameApp::palette_layers() const {
  PaletteLayers layers;
  layers.screen = screen_palette();
  if (!palette_override_) return layers;

  layers.window = *palette_override_;
  if (picture_show_->is_open() && picture_show_->animating() && picture_show_->palette() != nullptr) {
    layers.window_palette = *picture_show_->palette();
  }
  if (intro_outside_ && outside_edge_fill_) layers.window_areas.push_back({0, 0, canvas_.width(), canvas_.height()});
  layers.window_areas.push_back(screen_ == Screen::map ? layout_.dialog_area : render::Rect{0, 0, 640, 480});
  if (desk_ && flow_.message_open() && desk_->resources().fmt != nullptr) {
    try {
      const formats::FmtWindow& box = desk_->resources().fmt->window(kMessageBoxWindow);
      const render::Point at = flow_.message_origin();
      layers.window_areas.push_back(
          {at.x, at.y, static_cast<std::int32_t>(box.width), static_cast<std::int32_t>(box.height)});
    } catch (const formats::FormatError& e) {
      VLK_LOG_DEBUG("app", "message box size unknown ({}): its area keeps the screen palette", e.what());
    }
  }
  layers.outside_percent = intro_outside_ && !outside_edge_fill_ ? 0 : 50;
  return layers;
}

render::Point window_to_canvas(const PointerMapping& m, float x, float y) {
  const render::Point point{whole_pixel(x), whole_pixel(y)};
  if (m.focus_view) return render::focus_to_canvas(m.focus, *m.focus_view, point);
  const render::Point p = render::clamp_to_logical(m.where, render::window_to_logical(m.where, point));
  if (m.dialog_zoom) return render::dialog_zoom_to_source(*m.dialog_zoom, p);
  return p;
}

void wheel_event(GameApp& app, const PointerMapping& m, float dx, float dy, float x, float y, bool shift) {
  app.wheel(dx, dy, shift, window_to_canvas(m, x, y));
}

}  // namespace vlk::app
