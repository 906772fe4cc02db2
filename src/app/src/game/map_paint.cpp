// Painting the map screen into the canvas: the whole screen with its frame, panels, bars and map
// views, the map views alone after a tick or a scroll, a part of the main view that a window drew
// over, and what drawing and input derive from the layout: the hit tables of the screen, the state
// the frame shows, the main view's viewport and the rectangles the program's own additions cover.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <optional>
#include <span>
#include <utility>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/magnifier.hpp>

namespace vlk::app {

namespace {

constexpr std::uint16_t kSystemCode = 136;
constexpr std::uint16_t kFirstBottomCode = 137;
constexpr std::uint16_t kMapClickCode = 160;
constexpr std::uint16_t kBoxHover = 11;
constexpr std::int32_t kLeftPanelRight = 32;
constexpr std::uint16_t kMapTag = ui::LayerPlane::kMapTag;

// The six buttons of the bottom bar: first and last column relative to the bar.
struct Columns {
  std::int32_t first;
  std::int32_t last;
};
constexpr std::array<Columns, 6> kBottom{{{16, 110}, {119, 213}, {222, 316}, {325, 420}, {428, 522}, {531, 625}}};

ui::HitEntry box(std::uint16_t id, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::uint16_t flags) {
  return ui::make_box(1, id, x1, y1, x2, y2, flags);
}

ui::HitEntry map_box(const render::Rect& r) {
  return box(kMapClickCode, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Derived data

render::MapViewport GameApp::map_viewport() const {
  if (zoom_level_.magnify < 2) return window_viewport(0);
  const render::Magnifier m{layout_.map_view, zoom_level_.magnify};
  const render::Size source = m.source_size();
  render::MapViewport view =
      render::make_viewport(camera_, {0, 0, source.w, source.h}, views_[0].level, zoom_level_.zoom, false);
  view.world_edge = view.portal_tunnels = view.pixel_clip = !classic();
  return view;
}

ui::MapFrameState GameApp::frame_state() const {
  ui::MapFrameState s;
  s.satellite_stage = views_[0].stage;
  s.upper_submenu = false;
  s.lower_alt = lower_project_;
  s.lower_submenu = false;
  s.quick_panel = settings_.quick_menu;
  s.demolish_tool = !classic();
  s.time = clock_time();
  s.hour12 = settings_.hour12;
  return s;
}

std::vector<ui::HitTable> GameApp::map_tables() const {
  const bool modern = !classic();
  std::vector<ui::HitTable> tables;

  ui::HitTable system;
  const std::int32_t a = layout_.system.x;
  system.push_back(box(kSystemCode, a + 2, 4, a + 141, 12, kBoxHover));
  // Outside the Classic canvas the whole picture of the System button takes the press.
  if (modern) system.push_back(box(kSystemCode, a, 0, a + 143, 15, 0));
  system.push_back(ui::HitEntry{});
  tables.push_back(std::move(system));

  ui::HitTable bottom;
  const render::Point b = layout_.bottom_bar.at;
  for (std::size_t i = 0; i < kBottom.size(); ++i) {
    const auto id = static_cast<std::uint16_t>(kFirstBottomCode + i);
    bottom.push_back(box(id, b.x + kBottom[i].first, b.y + 3, b.x + kBottom[i].last, b.y + 28, kBoxHover));
  }
  if (modern) {
    // Without hover, the buttons reach the bar's edges and the gaps between them.
    for (std::size_t i = 0; i < kBottom.size(); ++i) {
      const auto id = static_cast<std::uint16_t>(kFirstBottomCode + i);
      std::int32_t x1 = b.x + kBottom[i].first;
      std::int32_t x2 = b.x + kBottom[i].last;
      if (i == 0) x1 = layout_.bottom_left_gap.w < 1 ? b.x : 0;
      if (i + 1 == kBottom.size()) x2 = b.x + 639 + layout_.bottom_bar.extra.w;
      bottom.push_back(box(id, x1, b.y + 3, x2, b.y + 31, 0));
    }
  }
  bottom.push_back(ui::HitEntry{});
  tables.push_back(std::move(bottom));

  tables.push_back(ui::left_panel_hits(layout_, settings_.quick_menu, modern, modern));

  tables.push_back(panel_hit_table(0, panel_geometry(0)));
  if (dual_) tables.push_back(panel_hit_table(1, panel_geometry(1)));
  if (triple_) tables.push_back(panel_hit_table(2, panel_geometry(2)));

  ui::HitTable map;
  if (!dual_) {
    map.push_back(map_box(layout_.map_view));
  } else if (!modern) {
    // The Classic dual view takes clicks in the left view only.
    map.push_back(map_box(window_rect(1)));
  } else {
    for (int w = 0; w < map_views(); ++w) map.push_back(map_box(window_rect(w)));
  }
  map.push_back(ui::HitEntry{});
  tables.push_back(std::move(map));
  return tables;
}

std::vector<render::Rect> GameApp::map_ui_overlay_rects() const {
  if (!on_map() || classic()) return {};
  return ui::map_ui_rects(layout_, kLeftPanelRight, game_windows_.rects());
}

// ---------------------------------------------------------------------------------------------
// Painting

void GameApp::draw_full_map_screen() {
  if (!desk_) return;
  full_redraw_ = false;
  if (hd_on_) layers_.reset(canvas_.size());

  layout_ = compute_layout();
  fit_third_view();
  if (dual_) layout_.map_view = window_rect(0);
  flow_.menu_x = layout_.system.x;

  camera_ = render::clamp_camera(camera_, bounds());
  if (dual_) views_[1].camera = render::clamp_camera(views_[1].camera, window_bounds(1));
  if (triple_) views_[2].camera = render::clamp_camera(views_[2].camera, window_bounds(2));
  map_hits_ = map_tables();

  // The panels are drawn afresh below: nothing of the old ones is on the screen.
  for (SatelliteView& s : sats_) s.reset(3);
  quick_drawn_ = settings_.quick_menu;
  // The peek goes with the screen under it; its windows are gone with the drawing.
  level_peek_.reset();

  const ui::CanvasPainter views = [this](ui::Canvas& canvas) { paint_map_view(canvas.framebuffer()); };
  const ui::CanvasPainter panels = [this](ui::Canvas&) {
    draw_panel(0, false, true);
    if (dual_) draw_panel(1, true, true);
    if (triple_) draw_panel(2, true, true);
  };
  ui::draw_map_screen(*desk_, layout_, frame_state(), res_.clock_names, views, panels);

  draw_overlay_button(true, 0);
  draw_picture_label(true, -1);
  sync_view_level();
  if (!fast_forward_ && !desk_->cursor().visible()) desk_->show_cursor();

  // The vehicle panel belongs to every map screen of a running game.
  if (!session_ || game_windows_.contains("vehicle_panel")) {
    game_windows_.screen_redrawn(window_context());
  } else if (const WindowEntry* row = find_window("vehicle_panel")) {
    open_registered(*row);
  }

  drawn_hour_ = session_ ? session_->state().hour : std::uint16_t{0};
  drawn_ticks_ = session_ ? session_->ticks() : 0;
  map_dirty_ = false;
}

void GameApp::paint_map_view(render::Framebuffer8& fb) {
  const auto start = std::chrono::steady_clock::now();
  const bool on_canvas = &fb == &canvas_;
  const bool drawable = res_.painter != nullptr && session_ != nullptr;

  if (zoom_level_.magnify >= 2 && drawable) {
    const render::Magnifier m{layout_.map_view, zoom_level_.magnify};
    const render::Size source = m.source_size();
    if (magnified_.size() == source) {
      magnified_.fill(0);
    } else {
      magnified_.resize(source, 0);
    }
    draw_map_with_hd(magnified_, {0, 0, source.w, source.h}, on_canvas);
    render::blit_magnified(magnified_, fb, m);
  } else if (!on_canvas || !drawable || !paint_main_view_kept(fb)) {
    fb.fill_rect(layout_.map_view, 0);
    if (drawable) draw_map_with_hd(fb, layout_.map_view, on_canvas);
  }
  if (on_canvas && hd_on_) layers_.fill(layout_.map_view, kMapTag);

  // The extra views always show the original art.
  for (int w = 1; w < map_views(); ++w) {
    const render::Rect r = window_rect(w);
    fb.fill_rect(r, 0);
    if (drawable) {
      const render::MapViewport view = window_viewport(w);
      res_.painter->draw(fb, session_->map_data(), view);
      tint_overlay(fb, view, w);
    }
    if (on_canvas && hd_on_) layers_.fill(r, 0);
  }

  // A picture export gets the map alone.
  if (on_canvas) {
    draw_overlay_legend({0, 0, canvas_.width(), canvas_.height()});
    draw_replay_hud(layout_.map_view);
    draw_quick_note(layout_.map_view);
  }
  times_.map_ns +=
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

bool GameApp::paint_main_view_kept(render::Framebuffer8& fb) {
  render::MapRenderer* renderer = res_.painter->map_renderer();
  const render::MapViewport view = map_viewport();
  // The map is built once a frame, and only where the kept picture may apply.
  std::optional<world::MapData> map;
  if (keep_map_picture_ && renderer != nullptr && map_art_scale() <= 1 && zoom_level_.magnify < 2 && view.zoom == 1 &&
      !view.rotated) {
    map.emplace(session_->map_data());
  }
  if (!map || map->rotated()) {
    map_cache_.clear();
    return false;
  }
  // As a drawing without HD art notes it.
  hd_map_tried_ = 1;
  hd_map_scale_ = 1;
  const render::MapViewCache::Update u = map_cache_.update(*renderer, *map, view, res_.painter->view_state(), fb.size());
  VLK_LOG_TRACE("app", "main view: {} {}, {} parts of {} pixels", u.whole ? "whole" : (u.moved ? "moved" : "kept"),
                u.why, u.parts, u.pixels);
  if (view.redraw != layout_.map_view) fb.fill_rect(layout_.map_view, 0);
  const render::Framebuffer8& kept = map_cache_.picture();
  const render::Rect r = render::intersect(view.redraw, {0, 0, fb.width(), fb.height()});
  for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
    const std::span<const std::uint8_t> from = kept.row(y);
    std::copy(from.begin() + r.x, from.begin() + r.x + r.w, fb.row(y).begin() + r.x);
  }
  tint_overlay(fb, view, 0);
  return true;
}

bool GameApp::hd_part_ready() {
  const std::int32_t k = map_art_scale();
  if (k < 2) return false;
  const render::HdSpriteSet* sprites = nullptr;
  try {
    if (res_.art != nullptr) sprites = res_.art->hd_sprites(k);
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "HD sprites at {}x not available ({}); the part shows the original art", k, e.what());
  }
  const render::Rect v = layout_.map_view;
  const bool current = sprites != nullptr && k == hd_map_scale_ && sprites == hd_map_.key().sprites &&
                       hd_map_.key().generation == res_.art->generation() && hd_map_.canvas().area() == v &&
                       hd_snapshot_.size() == render::Size{v.w, v.h};
  // A stale recording: this part shows the original art, the next update draws the whole view.
  if (!current) map_dirty_ = true;
  return current;
}

void GameApp::redraw_map_view() {
  map_dirty_ = false;
  drawn_ticks_ = session_ ? session_->ticks() : 0;
  if (!desk_) return;

  const ui::CursorPause pointer(*desk_);
  const bool hover = desk_->hover().suspend(desk_->canvas());
  if (level_peek_) level_peek_->lift(window_context());

  paint_map_view(canvas_);
  // A view that reaches under the bottom row was painted over the bar.
  if (std::int64_t{layout_.map_view.y} + layout_.map_view.h > layout_.bottom_row.y) {
    ui::draw_bottom_bar(*desk_, layout_);
  }
  // The overview's frame follows the camera whatever moved it (keys, the wheel's zoom, a drag or
  // the edges), not only a click on the overview; it is drawn again only where it moved.
  move_marker(0);
  refresh_satellites();

  game_windows_.map_redrawn(window_context());
  if (level_peek_) level_peek_->refresh(window_context());
  desk_->hover().resume(desk_->canvas(), hover);
}

void GameApp::paint_map_part(render::Rect part) {
  part = render::intersect(part, layout_.map_view);
  canvas_.fill_rect(part, 0);
  if (!part.empty() && res_.painter != nullptr && session_ != nullptr) {
    if (zoom_level_.magnify < 2) {
      render::MapViewport view = map_viewport();
      view.redraw = part;
      const bool hd = hd_part_ready();
      {
        // The painter gets the HD canvas for this drawing only.
        struct Unset {
          MapPainter* painter;
          ~Unset() {
            if (painter != nullptr) painter->set_hd(nullptr, nullptr);
          }
        } unset{hd ? res_.painter : nullptr};
        if (hd) {
          hd_map_.canvas().fill(part, 0);
          res_.painter->set_hd(&hd_map_.canvas(), hd_map_.key().sprites);
        }
        res_.painter->draw(canvas_, session_->map_data(), view);
      }
      if (hd) {
        // Sprites reach up to 7 pixels left of the cells drawn.
        const render::Rect touched =
            render::intersect({part.x - 7, part.y, part.w + 7, part.h}, layout_.map_view);
        hd_map_.drawn_directly(touched);
        for (std::int32_t y = touched.y; y < touched.y + touched.h; ++y) {
          const std::span<const std::uint8_t> from = canvas_.row(y);
          const std::span<std::uint8_t> to = hd_snapshot_.row(y - layout_.map_view.y);
          std::copy(from.begin() + touched.x, from.begin() + touched.x + touched.w,
                    to.begin() + (touched.x - layout_.map_view.x));
        }
      }
      if (overlays_[0].active()) tint_overlay(canvas_, view, 0);
    } else {
      const render::Magnifier m{layout_.map_view, zoom_level_.magnify};
      const render::Size source = m.source_size();
      if (magnified_.size() != source) magnified_.resize(source, 0);
      magnified_.fill(0);
      draw_map_with_hd(magnified_, {0, 0, source.w, source.h}, true);
      for (std::int32_t y = part.y; y < part.y + part.h; ++y) {
        for (std::int32_t x = part.x; x < part.x + part.w; ++x) {
          const render::Point s = m.to_source({x, y});
          if (s.x >= 0 && s.y >= 0 && s.x < source.w && s.y < source.h) canvas_.put({x, y}, magnified_.at(s));
        }
      }
    }
  }
  if (hd_on_) layers_.fill(part, kMapTag);
  draw_overlay_legend(part);
  draw_replay_hud(part);
  draw_quick_note(part);
}

}  // namespace vlk::app
