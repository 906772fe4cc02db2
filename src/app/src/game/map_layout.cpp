// The geometry of the map screen's one to three map windows: panel widths, the split between
// the windows, each window's rectangle, camera limits and render viewport, and the re-layout that
// follows every change of a stage, the split, the view count or the cut at the bottom.
//
// Window 0 is the main view with its panel at the canvas's right edge; window 1 lies left of it
// and window 2 left of window 1. The map area begins at x = 32, right of the left menu column.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <cmath>

#include <vlk/core/log.hpp>
#include <vlk/render/magnifier.hpp>

namespace vlk::app {

namespace {

// Left edge of the leftmost map window, and also the x origin that window_viewport gives each
// window's map, wherever the window itself starts.
constexpr std::int32_t kMapLeft = 32;
// Each of two map windows keeps at least this width, and window 1's panel never starts left of
// kMinPanelX.
constexpr std::int32_t kMinWindow = 128;
// Equals kMapLeft + kMinWindow (32 + 128): with two views window 1's map starts at kMapLeft, so a
// panel at 160 or further right leaves it 128 pixels.
constexpr std::int32_t kMinPanelX = 160;

std::int32_t panel_width(int stage) noexcept { return satellite_panel_width(stage); }

// Pulls a bad index to the nearest window (-1 gives 0, 5 gives 2), so that it can index views_. It
// does not check whether that window is open.
int clamp_window(int window) noexcept { return std::clamp(window, 0, 2); }

}  // namespace

const MapWindowView& GameApp::view(int window) const { return views_[static_cast<std::size_t>(clamp_window(window))]; }

MapWindowView& GameApp::view(int window) { return views_[static_cast<std::size_t>(clamp_window(window))]; }

// Window 0's live camera is camera_, not views_[0].camera; windows 1 and 2 keep theirs in views_.
// Code that changes a camera by window number has to go through here.
render::Camera& GameApp::window_camera(int window) { return clamp_window(window) == 0 ? camera_ : view(window).camera; }

std::optional<TripleSplit> GameApp::triple_layout() const {
  if (classic()) return std::nullopt;
  return triple_split(kMapLeft, layout_.satellite_x, panel_width(views_[1].stage), panel_width(views_[2].stage));
}

// The x where window 1's panel ends and window 0's map begins. Classic uses the stored split_;
// three views take it from the triple layout, and if that has no room the two-window formula below
// applies.
std::int32_t GameApp::split() const {
  if (classic()) return split_;
  if (triple_) {
    if (const std::optional<TripleSplit> t = triple_layout()) return t->split1;
  }
  const std::int64_t w = panel_width(views_[1].stage);
  const std::int64_t sat = layout_.satellite_x;
  const std::int64_t c = sat - kMapLeft;
  // Too narrow for both minimums: the panel goes in the middle and the maps share the rest. With
  // sat = 380 and w = 100, 152 < 160, so the split is 32 + 100 + 124 = 256 and each map gets 124
  // pixels. This test also keeps the lower limit of the clamp below from exceeding its upper one,
  // which std::clamp requires.
  if (sat - kMinWindow - w < kMinPanelX) return static_cast<std::int32_t>(kMapLeft + w + (c - w) / 2);
  const std::int64_t centre = std::lround(static_cast<double>(c) * wide_split_ + static_cast<double>(kMapLeft));
  // wide_split_ places the panel's centre, p is its left edge. With sat = 1000, w = 100 and
  // wide_split_ = 0.5 the centre is 516, p = 466 and the split 566.
  const std::int64_t p = std::clamp<std::int64_t>(centre - w / 2, kMinPanelX, sat - kMinWindow - w);
  return static_cast<std::int32_t>(p + w);
}

std::int32_t GameApp::window_right_edge(int window) const {
  switch (clamp_window(window)) {
    case 2:
      if (!classic()) {
        if (const std::optional<TripleSplit> t = triple_layout()) return t->split2;
      }
      // Without a triple layout window 2's panel starts right at kMapLeft, which makes the map
      // rectangle of window 2 zero pixels wide.
      return kMapLeft + panel_width(views_[2].stage);
    case 1:
      return split();
    default:
      return layout_.satellite_x + panel_width(views_[0].stage);
  }
}

PanelGeometry GameApp::panel_geometry(int window) const {
  const std::int32_t edge = window_right_edge(window);
  const int stage = view(window).stage;
  PanelGeometry g;
  g.x_sat = edge - panel_width(stage);
  g.column = edge - 48;
  g.stage = stage;
  g.trim_fast_edge = g.bmp = g.wide_box = !classic();
  return g;
}

// From left to right the screen holds map 2, panel 2, map 1, panel 1, map 0, panel 0. Each map
// ends where its own panel starts and begins where the panel to its left ends; y and height come
// from layout_.map_view, so a cut at the bottom applies to all of them.
render::Rect GameApp::window_rect(int window) const {
  const render::Rect& map = layout_.map_view;
  switch (clamp_window(window)) {
    case 2:
      return {kMapLeft, map.y, panel_geometry(2).x_sat - kMapLeft, map.h};
    case 1: {
      std::int32_t left = kMapLeft;
      if (triple_) {
        const std::optional<TripleSplit> t = classic() ? std::nullopt : triple_layout();
        left = t ? t->split2 : kMapLeft + panel_width(views_[2].stage);
      }
      return {left, map.y, panel_geometry(1).x_sat - left, map.h};
    }
    default:
      if (!dual_) return map;
      // Computed from split() rather than from map_view.x, so the result is the same before and
      // after relayout_map_windows narrows map_view.
      return {split(), map.y, layout_.satellite_x - split(), map.h};
  }
}

std::optional<std::int32_t> GameApp::column_shift(int window) const {
  const int w = clamp_window(window);
  if (w == 0 && dual_) {
    const PanelGeometry g = panel_geometry(1);
    // The table has entries for stages 1 to 3; the clamp makes stage 0 use the first one.
    return g.x_sat + kSatBoxRight[static_cast<std::size_t>(std::clamp(g.stage, 1, 3) - 1)];
  }
  if (w == 1 && triple_) return window_rect(1).x - kMapLeft;
  return std::nullopt;
}

// Cuts the part below the top of the bottom row, so camera limits count visible rows only: y = 16,
// h = 600 and a row at 560 give h = 544. A rectangle that starts below the row gets height 0.
render::Rect GameApp::limit_rect(render::Rect r) const {
  const std::int32_t bottom = layout_.bottom_row.y;
  if (std::int64_t{r.y} + r.h > bottom) r.h = std::max(0, bottom - r.y);
  return r;
}

render::CameraBounds GameApp::window_bounds(int window) const {
  render::CameraLimitOptions options;
  options.single_window = !dual_;
  options.dual_shift = column_shift(window);
  return render::camera_limits(limit_rect(window_rect(window)), view(window).zoom, options);
}

render::CameraBounds GameApp::bounds() const {
  if (dual_) return window_bounds(0);
  const render::Rect r = limit_rect(layout_.map_view);
  render::Size size{r.w, r.h};
  // Under the magnifier the view shows fewer map pixels, so the limits must come from the smaller
  // source size, not from the size on screen.
  if (zoom_level_.magnify > 1) size = render::Magnifier{r, zoom_level_.magnify}.source_size();
  return render::camera_bounds(size, zoom_level_.zoom);
}

render::MapViewport GameApp::window_viewport(int window) const {
  const int w = clamp_window(window);
  const MapWindowView& v = view(w);
  render::Camera camera = w == 0 ? camera_ : v.camera;
  const render::Rect r = window_rect(w);
  if (v.rotated) camera = render::rotated_camera(camera, r, v.zoom, window_bounds(w));
  render::MapViewport viewport = render::make_viewport(camera, r, v.level, v.zoom, v.rotated);
  // Every window lays the map out from the map area's left edge and shows the part inside its
  // own redraw rectangle.
  viewport.origin = {kMapLeft, r.y};
  viewport.pixel_clip = viewport.world_edge = viewport.portal_tunnels = !classic();
  return viewport;
}

ui::MapScreenLayout GameApp::compute_layout() const {
  ui::MapScreenLayout l = ui::compute_map_screen_layout(canvas_.size(), views_[0].stage);
  // The cut applies only to a map view that ends at or above the bottom row; one that already
  // reaches under it keeps its height.
  if (view_cut_ > 0 && std::int64_t{l.map_view.y} + l.map_view.h <= l.bottom_row.y) {
    l.map_view.h = std::max(0, l.map_view.h - view_cut_);
  }
  return l;
}

// The order matters: the split and all rectangles read layout_, fit_third_view may shift the
// windows and replace layout_, and only then is map_view narrowed to window 0. Cameras are clamped
// against the final rectangles, and the hit tables come last because they are built from them.
void GameApp::relayout_map_windows() {
  layout_ = compute_layout();
  if (fit_third_view()) full_redraw_ = true;
  if (dual_) {
    const std::int32_t s = split();
    layout_.map_view.x = s;
    layout_.map_view.w = layout_.satellite_x - s;
    views_[1].camera = render::clamp_camera(views_[1].camera, window_bounds(1));
  }
  if (triple_) views_[2].camera = render::clamp_camera(views_[2].camera, window_bounds(2));
  camera_ = render::clamp_camera(camera_, bounds());
  map_hits_ = map_tables();
}

// Returns true if it closed a view. Window 1 then becomes window 0 and window 2 becomes window 1,
// with their overlays; layout_.map_view is full width again, so the caller has to narrow it for
// the two views left.
bool GameApp::fit_third_view() {
  if (!triple_) return false;
  if (!classic() && triple_layout()) return false;
  VLK_LOG_INFO("app", "three map views no longer fit ({} pixels for the map views): the rightmost closes",
               layout_.satellite_x - kMapLeft);
  triple_ = false;

  const int step0 = views_[0].step;
  views_[0] = views_[1];
  // The step stays with window 0's position and does not move with the view.
  views_[0].step = step0;
  camera_ = views_[0].camera;
  views_[1] = views_[2];
  overlays_[0] = overlays_[1];
  overlays_[1] = overlays_[2];

  zoom_level_ = {views_[0].zoom, 1};
  scroller_.set_magnify(1);
  for (SatelliteView& s : sats_) s = SatelliteView{};
  // The panel of window 0 may now have another stage, and compute_layout reads that stage, so this
  // has to follow the shift of views_.
  layout_ = compute_layout();
  return true;
}

std::optional<int> GameApp::view_at(render::Point p) const {
  const auto inside = [](const render::Rect& r, render::Point q) {
    return q.x >= r.x && q.y >= r.y && std::int64_t{q.x} < std::int64_t{r.x} + r.w &&
           std::int64_t{q.y} < std::int64_t{r.y} + r.h;
  };
  // Tested first because a map view can reach under the bottom row; there the bar takes the point.
  // A point on a panel also belongs to no view.
  if (inside(layout_.bottom_row, p)) return std::nullopt;
  for (int w = 0; w < map_views(); ++w) {
    if (inside(window_rect(w), p)) return w;
  }
  return std::nullopt;
}

// The panel strip of an open extra window, from y = 16 to the bottom of the screen; window 0 and
// closed windows give an empty rectangle.
render::Rect GameApp::window_column(int window) const {
  if (window <= 0 || !dual_ || window >= map_views()) return {0, 0, 0, 0};
  const std::int32_t x = panel_geometry(window).x_sat;
  return {x, 16, window_right_edge(window) - x, layout_.screen.h - 16};
}

// To be called after a camera was moved: it brings the position back within the limits and sets
// map_dirty_, but paints no map itself.
void GameApp::camera_changed(int window, bool marker) {
  const int w = clamp_window(window);
  render::Camera& camera = window_camera(w);
  camera = render::clamp_camera(camera, w == 0 ? bounds() : window_bounds(w));
  map_dirty_ = true;
  if (marker) move_marker(w);
}

}  // namespace vlk::app
