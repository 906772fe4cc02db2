// The pictures of the map that tools and game windows ask for beyond the map screen itself: ghosts
// of a command, of a network change and of the city's pending reservations (all drawn from copies,
// so the running game never changes), the map drawn into a window, the small overview strip, and
// the repaint of the map after a window drew over it.
#include <vlk/app/game_app.hpp>

#include <exception>
#include <utility>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/map_preview.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {

namespace {

// The overview strip: 16 groups of four map columns, two pixels a column, 121 rows from map row 6.
constexpr int kOverviewRows = 121;
// With 121 rows the strip covers map rows 6 to 126.
constexpr int kOverviewFirstRow = 6;
// 16 groups of 4 columns are 64 map columns, so the strip is 128 pixels wide.
constexpr int kOverviewGroups = 16;
constexpr int kMapColumns = 128;
// Palette index for columns past the map's right edge.
constexpr std::uint8_t kOffMap = 195;

// Wraps the painter for render_preview. The function keeps the bare pointer, so the painter must
// outlive it, and callers check it for null beforehand.
render::MapPaint painter_paint(MapPainter* painter) {
  return [painter](render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport) {
    painter->draw(fb, map, viewport);
  };
}

}  // namespace

// The result of the command is returned even when there is no picture: without a map after the
// command, or without a viewport, the preview carries p.result alone.
std::optional<MapPreview> AppWindowContext::preview_map(const sim::cmd::Command& command, bool free,
                                                        render::Rect clip) {
  if (!app_.session_ || app_.res_.painter == nullptr || !app_.on_map()) return std::nullopt;
  GameSession::MapAfter r = app_.session_->preview_map(command, free);
  MapPreview p;
  p.result = r.result;
  const std::optional<render::MapViewport> viewport = app_.pick_viewport();
  if (r.after && viewport) {
    const world::MapData before = app_.session_->map_data();
    render_preview(p, before, *r.after, *viewport, map_magnifier(), clip, painter_paint(app_.res_.painter));
  }
  return p;
}

// Unlike preview_map there is no command result to report, so a change that yields no map gives no
// preview at all.
std::optional<MapPreview> AppWindowContext::preview_network(const NetworkChange& change, render::Rect clip) {
  if (!app_.session_ || app_.res_.painter == nullptr || !app_.on_map()) return std::nullopt;
  const std::optional<world::MapData> after = app_.session_->preview_network(change);
  const std::optional<render::MapViewport> viewport = app_.pick_viewport();
  if (!after || !viewport) return std::nullopt;
  MapPreview p;
  const world::MapData before = app_.session_->map_data();
  render_preview(p, before, *after, *viewport, map_magnifier(), clip, painter_paint(app_.res_.painter));
  return p;
}

std::optional<MapPreview> AppWindowContext::reservation_preview(render::Rect clip) {
  if (!app_.session_) return std::nullopt;
  const sim::city::City* model = city_model();
  const sim::GameState* state = game_state();
  // With nothing reserved this stops before a trial is built.
  if (model == nullptr || state == nullptr || model->state.reservations.empty()) return std::nullopt;
  // The sketches build on a trial of their own (its own network, city, state and generator); only
  // the trial's network is handed to the session's copy, so nothing reaches the running game.
  return preview_network(
      [model, state](sim::transport::Network& copy) {
        const std::unique_ptr<sim::city::Trial> trial = sim::city::make_trial(*model, *state);
        sim::city::sketch_reservations(*trial);
        copy = std::move(trial->net);
      },
      clip);
}

// Draws with the view state passed in. False means that nothing was drawn and fb is unchanged.
bool AppWindowContext::render_map(render::Framebuffer8& fb, const render::MapViewport& viewport,
                                  const render::MapViewState& state) {
  if (app_.res_.painter == nullptr || !app_.session_) return false;
  app_.res_.painter->draw_with(fb, app_.session_->map_data(), viewport, state);
  return true;
}

void AppWindowContext::draw_map_preview(render::Rect rect, render::Point camera, render::Point shift) {
  if (app_.res_.painter == nullptr || !app_.session_) return;
  render::MapViewport v;
  v.cell_x = camera.x;
  v.cell_y = camera.y;
  // The shift counts from the map area's corner (32, 16): a shift of (10, 20) puts the origin at
  // (42, 36). It moves the map, while rect alone decides which pixels are painted.
  v.origin = {shift.x + 32, shift.y + 16};
  v.redraw = rect;
  v.deepest_level = 15;
  v.zoom = 1;
  v.rotated = false;
  v.scroll = {0, 0};
  v.world_edge = false;
  v.portal_tunnels = !app_.classic();
  v.pixel_clip = false;
  VLK_LOG_DEBUG("app", "map preview: camera ({}, {}) into {}x{} at ({}, {})", camera.x, camera.y, rect.w, rect.h,
                rect.x, rect.y);
  app_.canvas_.fill_rect(rect, 0);
  app_.res_.painter->draw(app_.canvas_, app_.session_->map_data(), v);
}

void AppWindowContext::draw_overview(render::Rect rect, int first_column) {
  if (app_.res_.tables == nullptr || !app_.session_) return;
  std::optional<render::SatelliteMap> sat;
  try {
    // Building the map colours can throw; the strip is then left out and the error logged, and the
    // game goes on.
    sat.emplace(app_.res_.tables->satellite);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "overview map not drawn: {}", e.what());
    return;
  }
  const world::MapData map = app_.session_->map_data();
  const auto colour = [&](int column, int row) {
    // Only the right edge is tested. With first_column = 100 the strip asks for columns 100 to
    // 163, and those from 128 on get kOffMap without a lookup.
    return column < kMapColumns ? sat->cell_colour(map, column, row) : kOffMap;
  };
  const auto put = [&](std::int32_t x, std::int32_t y, std::uint8_t c) {
    // No test for the left edge is needed, since x starts at rect.x and only grows.
    if (x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h) app_.canvas_.put({x, y}, c);
  };
  std::uint8_t carried = 0;
  for (int r = 0; r < kOverviewRows; ++r) {
    const std::int32_t y = rect.y + r;
    const int row = r + kOverviewFirstRow;
    const bool odd = row % 2 != 0;
    for (int g = 0; g < kOverviewGroups; ++g) {
      std::array<std::uint8_t, 4> c{};
      for (int i = 0; i < 4; ++i) c[static_cast<std::size_t>(i)] = colour(first_column + 4 * g + i, row);
      // Odd rows sit one pixel further right. For colours A B C D an even row gives A A B B C C D
      // D, an odd one gives the carried colour, then A A B B C C D; the second D becomes the first
      // pixel of the next group. As carried is declared outside the row loop, an odd row begins
      // with the last colour of the odd row before it.
      const std::array<std::uint8_t, 8> px = odd ? std::array<std::uint8_t, 8>{carried, c[0], c[0], c[1], c[1], c[2], c[2], c[3]}
                                                 : std::array<std::uint8_t, 8>{c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]};
      if (odd) carried = c[3];
      for (int i = 0; i < 8; ++i) put(rect.x + 8 * g + i, y, px[static_cast<std::size_t>(i)]);
    }
  }
}

// Repaints the clip in each map view it touches, the extra windows first and the main view last.
// The pointer and the hover highlight are taken off before the canvas changes and the hover is put
// back at the end; otherwise they would be painted over or restore old pixels.
void AppWindowContext::paint_map(render::Rect clip) {
  if (!app_.desk_ || !app_.on_map()) return;
  ui::Desktop& desk = *app_.desk_;
  const int views = app_.map_views();
  for (int w = 1; app_.dual_ && w < views; ++w) {
    const render::Rect part = render::intersect(clip, app_.window_rect(w));
    if (part.empty() || app_.res_.painter == nullptr || !app_.session_) continue;
    const ui::CursorPause pause(desk);
    const bool hovering = desk.hover().suspend(desk.canvas());
    render::MapViewport v = app_.window_viewport(w);
    // Only the redraw rectangle shrinks; camera and origin stay, so the part lines up with the map
    // around it.
    v.redraw = part;
    app_.canvas_.fill_rect(part, 0);
    app_.res_.painter->draw(app_.canvas_, app_.session_->map_data(), v);
    app_.game_windows_.map_part_redrawn(*this, part);
    app_.draw_quick_note(part);
    desk.hover().resume(desk.canvas(), hovering);
  }
  // With several views layout_.map_view is already narrowed to window 0, so this does not paint
  // over the extra windows.
  const render::Rect part = render::intersect(clip, app_.layout_.map_view);
  if (part.empty()) return;
  const ui::CursorPause pause(desk);
  const bool hovering = desk.hover().suspend(desk.canvas());
  app_.paint_map_part(part);
  // A part that reaches under the bottom row has painted over the bar: with the row at 560, a part
  // from 500 to 580 needs it drawn again. This comes before the game windows get their turn, so
  // that they end up on top of the bar.
  if (app_.layout_.bottom_row.y < part.y + part.h) ui::draw_bottom_bar(desk, app_.layout_);
  app_.game_windows_.map_part_redrawn(*this, part);
  desk.hover().resume(desk.canvas(), hovering);
}

}  // namespace vlk::app
