// The map screen's second and third views: switching them on and off, moving and dragging the
// split before window 0, the view that clicks and tools act on (the pick view), each view's zoom,
// rotation and level with the level the simulation is told, the cut that open windows make at the
// bottom of the map view, and each view's overview map in its panel: its marker of the visible
// area, its hover band under the pointer and its scroll position.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {

namespace {

constexpr std::int32_t kMapLeft = 32;
// The map view's natural bottom; the cut log line counts from it.
constexpr std::int32_t kNaturalBottom = 448;
// The simulation only sees whether the view level is 0, 1, 2 or at least 3.
constexpr int kSyncedLevels = 3;

// Whether two maps give the same overview colours by what the colours read: the cell types (MB,
// MR's type bits, MX where the catalogue is extended), the track entries (MR's low bits), the
// corner heights (MH's low bits) and both catalogues. Moving trains change other bits (occupancy,
// MA, the use counts), which leave the overviews as they are. With mirrored country stations the
// use counts are compared too, as they steer where the mirrored sprites are put.
bool same_overview_layers(const sim::transport::MapLayers& a, const sim::transport::MapLayers& b, bool mirrored) {
  if (a.mb != b.mb || a.db != b.db || a.dr != b.dr || a.extended() != b.extended() || a.mr.size() != b.mr.size() ||
      a.mh.size() != b.mh.size()) {
    return false;
  }
  if (a.extended() && a.mx != b.mx) return false;
  if (mirrored && (a.dc != b.dc || a.dcx != b.dcx)) return false;
  for (std::size_t i = 0; i < a.mr.size(); ++i) {
    if (((a.mr[i] ^ b.mr[i]) & 0x33FFU) != 0) return false;
  }
  for (std::size_t i = 0; i < a.mh.size(); ++i) {
    if (((a.mh[i] ^ b.mh[i]) & 0x3FU) != 0) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// View count

void GameApp::set_dual(bool on) {
  VLK_LOG_INFO("app", "dual view {}", on ? "on" : "off");
  clear_satellite_hover();
  const bool was_triple = triple_;
  dual_ = on;
  pick_ = 1;
  triple_ = false;
  if (on) {
    // Window 1 opens on exactly what window 0 shows, unturned.
    MapWindowView& v = views_[1];
    v.camera = camera_;
    v.zoom = views_[0].zoom;
    v.level = views_[0].level;
    v.rotated = false;
    open_view_overlay(1);
    zoom_level_.magnify = 1;
    scroller_.set_magnify(1);
    redraw_dual_panel();
    return;
  }
  relayout_map_windows();
  redraw_map_view();
  move_marker(0);
  if (window_ctx_) {
    game_windows_.panel_redrawn(window_context(), 1);
    if (was_triple) game_windows_.panel_redrawn(window_context(), 2);
    game_windows_.layout_changed(window_context());
  }
}

void GameApp::open_third_view() {
  VLK_LOG_INFO("app", "third map view on");
  clear_satellite_hover();
  triple_ = true;
  MapWindowView& v = views_[2];
  v.camera = views_[1].camera;
  v.zoom = views_[1].zoom;
  v.level = views_[1].level;
  v.rotated = false;
  open_view_overlay(2);
  sats_[2].reset(3);
  // A third view that does not fit is closed again by the re-layout.
  redraw_dual_panel();
  if (window_ctx_) game_windows_.layout_changed(window_context());
}

void GameApp::close_view(int window) {
  if (!triple_) {
    if (dual_) set_dual(false);
    return;
  }
  VLK_LOG_INFO("app", "third map view off: window {} closes", window);
  clear_satellite_hover();
  if (window == 1) {
    views_[1] = views_[2];
    overlays_[1] = overlays_[2];
    overlay_station_[1] = overlay_station_[2];
    overlay_mouse_[1] = {-1, -1};
    sats_[1].reset(3);
  }
  triple_ = false;
  sats_[2].reset(3);
  redraw_dual_panel();
  if (window_ctx_) {
    game_windows_.panel_redrawn(window_context(), 2);
    game_windows_.layout_changed(window_context());
  }
}

// ---------------------------------------------------------------------------------------------
// The split before window 0

void GameApp::set_wide_split(std::int32_t panel_left) {
  const std::int32_t w = satellite_panel_width(views_[1].stage);
  const std::int32_t right = layout_.satellite_x;
  if (right <= kMapLeft || triple_) return;
  const double f = std::clamp(static_cast<double>(std::int64_t{panel_left} + w / 2 - kMapLeft) /
                                  static_cast<double>(right - kMapLeft),
                              0.0, 1.0);
  if (f == wide_split_) return;
  const std::int32_t before = split();
  wide_split_ = f;
  if (split() == before) return;
  VLK_LOG_DEBUG("app", "dual view: window 1's panel moved to x {} (split {})", split() - w, split());
  clear_satellite_hover();
  redraw_dual_panel();
}

bool GameApp::split_drag(const WindowContext::TableList& tables) {
  if (!desk_) return false;
  const ui::InputRouter& in = desk_->input();
  const render::Point p = in.position();
  if (split_drag_) {
    if (dual_ && in.left_down()) {
      set_wide_split(p.x - split_grab_);
      return true;
    }
    split_drag_ = false;
    VLK_LOG_DEBUG("app", "dual view: panel drag ended at split {}", split());
    return false;
  }
  if (!dual_ || triple_ || classic() || !in.left_pressed_pending() || !in.left_down()) return false;
  const PanelGeometry g = panel_geometry(1);
  if (p.x < g.x_sat || p.x >= split() || p.y < layout_.map_view.y || p.y >= layout_.bottom_row.y) return false;
  // The panel's buttons keep their clicks.
  if (ui::hit_test(tables, p, {0, 0})) return false;
  split_drag_ = true;
  split_grab_ = p.x - g.x_sat;
  VLK_LOG_DEBUG("app", "dual view: panel drag from x {}", p.x);
  return true;
}

void GameApp::redraw_dual_panel() {
  if (!desk_) {
    full_redraw_ = true;
    return;
  }
  relayout_map_windows();
  if (dual_) draw_panel(1, true, true);
  if (triple_) draw_panel(2, true, true);
  redraw_map_view();
  move_marker(0);
}

void GameApp::view_bounds_changed() {
  const std::int32_t cut = game_windows_.map_view_cut();
  if (cut == view_cut_) {
    map_dirty_ = on_map();
    return;
  }
  VLK_LOG_DEBUG("app", "map view bottom {} -> {} (Umsatz bar)", kNaturalBottom - view_cut_, kNaturalBottom - cut);
  const std::int32_t old = view_cut_;
  view_cut_ = cut;
  if (!on_map() || !desk_ || full_redraw_) return;

  const std::array<render::Camera, 3> before{camera_, views_[1].camera, views_[2].camera};
  clear_satellite_hover();
  relayout_map_windows();
  if (cut < old) {
    // The longer view reaches down over the part of the secondary panels the cut left bare.
    if (dual_) draw_panel(1, true, false);
    if (triple_) draw_panel(2, true, false);
    map_dirty_ = true;
  } else if (before != std::array<render::Camera, 3>{camera_, views_[1].camera, views_[2].camera}) {
    map_dirty_ = true;
  }
  for (int w = 0; w < 3; ++w) move_marker(w);
}

// ---------------------------------------------------------------------------------------------
// The pick view and the view settings

void GameApp::update_pick_view() {
  if (!dual_ || classic() || !desk_ || fast_forward_) return;
  // Over a modal window the pick follows the pointer only for a window that asks for it.
  if (modal_open() && !game_windows_.top_follows_pick_view()) return;
  const ui::InputRouter& in = desk_->input();
  if ((in.left_down() && !in.left_pressed_pending()) || scroller_.dragging()) return;
  const std::optional<int> v = view_at(in.position());
  if (!v || *v == pick_window()) return;
  VLK_LOG_DEBUG("app", "map view {} under the mouse: clicks and tools pick there", *v);
  pick_ = *v;
  if (window_ctx_) game_windows_.pick_view_changed(window_context());
}

void GameApp::set_view_settings(int window, const WindowContext::MapViewSettings& settings) {
  const int w = std::clamp(window, 0, 2);
  MapWindowView& v = view(w);
  const int zoom = settings.zoom == 2 ? 2 : 1;
  if (v.zoom == zoom && v.rotated == settings.rotated && v.level == settings.level) return;
  const int level = std::clamp(settings.level, 0, 15);
  VLK_LOG_INFO("app", "map window {}: zoom {} -> {}, 180 degrees {} -> {}, level {} -> {}", w, v.zoom, zoom, v.rotated,
               settings.rotated, v.level, level);
  const bool zoom_changed = v.zoom != zoom;
  v.zoom = zoom;
  v.rotated = settings.rotated;
  v.level = level;
  if (w != 0) {
    v.camera = render::clamp_camera(v.camera, window_bounds(w));
  } else {
    zoom_level_ = {zoom, 1};
    scroller_.set_magnify(1);
    camera_ = render::clamp_camera(camera_, bounds());
  }
  if (zoom_changed) move_marker(w);
  sync_view_level();
  redraw_map_view();
}

void GameApp::sync_view_level() {
  if (!session_) return;
  const int level = dual_ ? views_[1].level : views_[0].level;
  const int synced = synced_view_level_ < 0 ? kSyncedLevels : std::min(synced_view_level_, kSyncedLevels);
  if (std::min(level, kSyncedLevels) != synced) {
    sim::cmd::SetViewLevel command;
    command.level = level;
    (void)window_context().issue(command);
  }
  synced_view_level_ = level;
}

// ---------------------------------------------------------------------------------------------
// Overview maps

void GameApp::move_marker(int window) {
  if (!desk_ || window < 0 || window >= map_views()) return;
  SatelliteView& sat = sats_[static_cast<std::size_t>(window)];
  if (!sat.drawn()) return;
  const ui::CursorPause pause(*desk_);
  const MapWindowView& v = view(window);
  const render::Camera& camera = window == 0 ? camera_ : v.camera;
  sat.move_marker(canvas_, {camera.cell_x, camera.cell_y}, v.sat_scroll, v.zoom, window_rect(window));
}

void GameApp::update_satellite_hover() {
  if (!desk_ || !on_map() || fast_forward_) return;
  const render::Point p = desk_->input().position();
  const bool changed = !hover_cursor_ || *hover_cursor_ != p;
  hover_cursor_ = p;
  const world::SatelliteTables* tables = res_.tables != nullptr ? &res_.tables->satellite : nullptr;
  for (int w = 0; w < map_views(); ++w) {
    SatelliteView& sat = sats_[static_cast<std::size_t>(w)];
    const bool over = sat.drawn() && (render::satellite_in_box(sat.geometry(), p) ||
                                      (tables != nullptr && render::satellite_in_bar(sat.geometry(), p)));
    if (over) {
      if (!changed) continue;
      const ui::CursorPause pause(*desk_);
      (void)sat.hover(canvas_, p, view(w).zoom, window_rect(w), tables);
    } else if (sat.hover_rect()) {
      const ui::CursorPause pause(*desk_);
      (void)sat.hover(canvas_, std::nullopt, view(w).zoom, window_rect(w), tables);
    }
  }
}

void GameApp::clear_satellite_hover() {
  if (!desk_) return;
  const ui::CursorPause pause(*desk_);
  for (SatelliteView& sat : sats_) sat.clear_hover(canvas_);
}

void GameApp::set_sat_scroll(int window, std::int32_t x) {
  const int w = std::clamp(window, 0, 2);
  SatelliteView& sat = sats_[static_cast<std::size_t>(w)];
  if (!sat.drawn() || res_.tables == nullptr) return;
  const int scroll = render::satellite_scroll_at(sat.geometry(), res_.tables->satellite, x);
  MapWindowView& v = view(w);
  if (scroll == v.sat_scroll) return;
  v.sat_scroll = scroll;
  if (!desk_) return;
  const ui::CursorPause pause(*desk_);
  sat.clear_hover(canvas_);
  draw_panel(w, false, true);
}

void GameApp::refresh_satellites() {
  if (!desk_ || !session_ || res_.tables == nullptr || screen_ != Screen::map) return;
  // The overviews draw the map's layers alone: while they are those at which every overview was
  // current, none is stale (one drawn since was drawn from the same map).
  const sim::transport::Network* net = session_->network();
  std::vector<sim::transport::MirroredStationCell> mirror;
  if (net != nullptr) {
    mirror = sim::transport::country_station_mirror(*net);
    if (overviews_current_at_ && same_overview_layers(overviews_current_at_->layers, net->map, !mirror.empty()) &&
        overviews_current_at_->mirror == mirror) {
      return;
    }
  }
  overviews_current_at_.reset();
  std::vector<render::Rect> covers;
  for (std::size_t i = 0; i < game_windows_.size(); ++i) {
    const GameWindow* w = game_windows_.window_at(i);
    if (w == nullptr || w->on_right_panel()) continue;
    for (const render::Rect& r : w->drawn_rects()) covers.push_back(r);
  }
  try {
    const render::SatelliteMap map(res_.tables->satellite);
    world::MapData data = session_->map_data();
    // The colours of the map, from those of the map they were last worked out for where there is one.
    std::vector<std::uint8_t> colours;
    if (kept_overview_) {
      colours = std::move(kept_overview_->colours);
      update_overview_colours(map, kept_overview_->map, data, colours);
      kept_overview_.reset();
    } else {
      colours = overview_colours(map, data);
    }
    bool all_current = true;
    for (int w = 0; w < map_views(); ++w) {
      SatelliteView& sat = sats_[static_cast<std::size_t>(w)];
      if (!sat.drawn() || sat.colours() == colours) continue;
      const render::SatelliteGeometry& g = sat.geometry();
      const std::int32_t top = std::min(g.y1, g.bar_y1);
      const std::int32_t bottom = std::max(g.y2, g.bar_y2);
      const render::Rect box{g.x1, top, g.x2 - g.x1 + 1, bottom - top + 1};
      const bool covered = std::any_of(covers.begin(), covers.end(),
                                       [&](const render::Rect& r) { return !render::intersect(r, box).empty(); });
      if (covered) {
        // Drawn again once it is uncovered.
        all_current = false;
        continue;
      }
      VLK_LOG_DEBUG("app", "satellite of map window {}: the map changed; its changed rows drawn again", w);
      const ui::CursorPause pause(*desk_);
      const bool hover = desk_->hover().suspend(desk_->canvas());
      sat.clear_hover(canvas_);
      sat.draw_changed_rows(canvas_, map, data, colours);
      desk_->hover().resume(desk_->canvas(), hover);
    }
    kept_overview_ = KeptOverview{std::move(data), std::move(colours)};
    if (all_current && net != nullptr) overviews_current_at_ = OverviewsCurrentAt{net->map, std::move(mirror)};
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "satellites not refreshed: {}", e.what());
  }
}

bool GameApp::overviews_current() const {
  if (!session_ || res_.tables == nullptr) return false;
  try {
    const render::SatelliteMap map(res_.tables->satellite);
    for (int w = 0; w < map_views(); ++w) {
      const SatelliteView& sat = sats_[static_cast<std::size_t>(w)];
      if (!sat.drawn() || sat.stale(map, session_->map_data())) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void GameApp::update_bar_drag() {
  if (bar_drag_ < 0) return;
  if (desk_ && desk_->input().left_down() && !modal_open() && bar_drag_ < map_views()) {
    set_sat_scroll(bar_drag_, desk_->input().position().x);
  } else {
    bar_drag_ = -1;
  }
}

}  // namespace vlk::app
