// The panels of the map windows: what their buttons, stage column, overview map, scroll pad and
// step buttons do, the panel codes an open map tool may forward, the drawing of a panel (its two
// pictures, the lower one stretched to the canvas bottom for the secondary windows of a tall
// canvas, the overview map, the step number, the picture label and the overlay button), the
// credit line of a large panel and the repair of the bottom bar under a secondary panel.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <string_view>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/ui/map_screen.hpp>

namespace vlk::app {

namespace {

using Kind = PanelAction::Kind;

constexpr int kDisplayButton = 150;
constexpr int kCodesButton = 153;
constexpr int kSecondViewButton = 154;
constexpr int kThirdViewButton = 155;
constexpr int kFastForwardButton = 156;
// The windows that the display, rotation and level buttons open, in that order.
constexpr std::array<std::string_view, 3> kViewWindows{"display_mode", "view_rotate", "view_level"};

// The Classic split moves in steps of 32 pixels within these bounds.
constexpr std::int32_t kSplitStep = 32;
constexpr std::int32_t kClassicSplitMin = 320;
constexpr std::int32_t kClassicSplitMax = 448;

// The panel pictures: the upper one frames the overview map, the lower one holds the buttons and
// the pad. The lower one ends at row 448; on a taller canvas rows copying its row 215 are inserted
// at its row 216.
constexpr std::int32_t kUpperPictureY = 16;
constexpr std::int32_t kLowerPictureY = 232;
constexpr std::int32_t kNaturalBottom = 448;
constexpr std::int32_t kStretchRow = 216;
constexpr std::int32_t kStretchSource = 215;

// The credit line of a large Modern panel, drawn upwards in a 5 x 5 font.
constexpr std::string_view kCredit = "VELKOR";
constexpr std::uint8_t kCreditColour = 242;
constexpr std::int32_t kCreditColumn = 150;
constexpr std::int32_t kCreditCentre = 152;
constexpr std::int32_t kCreditSpan = 130;

struct Glyph {
  char c;
  std::array<std::string_view, 5> rows;
};
constexpr std::array<Glyph, 6> kCreditFont{{
    {'V', {"#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'E', {"#####", "#....", "####.", "#....", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#####"}},
    {'K', {"#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'O', {".###.", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "####.", "#..#.", "#...#"}},
}};

std::int32_t credit_advance(char c) {
  if (c == '.') return 3;
  if (c == ' ') return 4;
  return 6;
}

const Glyph* credit_glyph(char c) {
  for (const Glyph& g : kCreditFont) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

}  // namespace

bool GameApp::panel_event(std::uint16_t code) {
  if (code == code::overlay) {
    cycle_overlay(overlay_view());
    return true;
  }
  if (code == kPictureExportCode && on_map() && session_ && desk_) {
    if (classic() || !settings_.extras.better_pictures) {
      export_screen_bmp(bmp_window());
    } else {
      start_map_picture();
    }
    return true;
  }
  if (!on_map() || !session_) return false;
  const std::optional<PanelAction> action = decode_panel_event(code, dual_, triple_);
  if (!action) return false;
  const int w = std::clamp(action->window, 0, 2);
  const int arg = action->arg;
  VLK_LOG_DEBUG("app", "right panel event {:#x}: window {} kind {} arg {}", code, w, static_cast<int>(action->kind),
                arg);
  MapWindowView& v = view(w);

  switch (action->kind) {
    case Kind::stage: {
      const int before = v.stage;
      (void)apply_stage_event(v, arg);
      if (v.stage == before) break;
      VLK_LOG_INFO("app", "satellite of map window {}: stage {}", w, v.stage);
      clear_satellite_hover();
      // Window 0's stage moves the whole screen layout; the others only the secondary panels.
      if (w == 0) {
        full_redraw_ = true;
      } else {
        redraw_dual_panel();
      }
      break;
    }
    case Kind::button:
      if (arg >= kDisplayButton && arg < kCodesButton) {
        panel_window_ = w;
        if (const WindowEntry* row = find_window(kViewWindows[static_cast<std::size_t>(arg - kDisplayButton)])) {
          clear_satellite_hover();
          open_registered(*row);
        }
      } else if (arg == kCodesButton) {
        if (const WindowEntry* row = find_window("online_codes")) {
          clear_satellite_hover();
          open_registered(*row);
        }
      } else if (arg == kSecondViewButton) {
        // The Classic canvas only switches the second view on; its panel's button closes it.
        if (!classic()) {
          set_dual(!dual_);
        } else if (!dual_) {
          set_dual(true);
        }
      } else if (arg == kThirdViewButton) {
        if (!classic()) {
          open_overlay_menu(0);
        } else if (triple_) {
          close_view(2);
        } else if (dual_) {
          set_dual(false);
        }
      } else if (arg == kFastForwardButton) {
        if (fast_forward_) {
          raise_turbo();
        } else {
          start_fast_forward();
        }
      }
      break;
    case Kind::split:
      if (classic()) {
        split_ = std::clamp(split_ + kSplitStep * arg, kClassicSplitMin, kClassicSplitMax);
        VLK_LOG_INFO("app", "dual view split at x {}", split_);
        clear_satellite_hover();
        redraw_dual_panel();
      } else if (arg > 0) {
        open_overlay_menu(w);
      } else if (triple_) {
        close_view(2);
      } else if (w == 1 && triple_layout()) {
        open_third_view();
      } else {
        set_wide_split(panel_geometry(1).x_sat - kSplitStep);
      }
      break;
    case Kind::sat_map: {
      const SatelliteView& sat = sats_[static_cast<std::size_t>(w)];
      if (!sat.drawn()) break;
      const int zoom = v.zoom == 2 ? 2 : 1;
      const std::optional<std::int32_t> shift = column_shift(w);
      const int adjust = shift ? zoom * (*shift / 32) : 0;
      const render::Point cell =
          render::satellite_click_camera(sat.geometry(), v.sat_scroll, input().position(), window_rect(w), zoom, adjust);
      render::Camera& camera = window_camera(w);
      camera = render::Camera{};
      camera.cell_x = cell.x;
      camera.cell_y = cell.y;
      camera_changed(w, true);
      VLK_LOG_DEBUG("app", "satellite click: window {} camera ({}, {})", w, camera.cell_x, camera.cell_y);
      break;
    }
    case Kind::sat_bar:
      if (!sats_[static_cast<std::size_t>(w)].drawn() || res_.tables == nullptr) break;
      set_sat_scroll(w, input().position().x);
      // The Modern canvas keeps following the pointer while the button stays down.
      if (!classic() && input().left_down()) bar_drag_ = w;
      break;
    case Kind::pad:
      if (w == 0) {
        (void)scroller_.scroll_code(camera_, static_cast<std::uint16_t>(arg), bounds());
      } else if (const std::optional<render::ScrollDir> dir = render::scroll_dir_from_code(static_cast<std::uint16_t>(arg))) {
        v.camera = render::scroll_cells(v.camera, *dir, v.step, window_bounds(w));
      }
      camera_changed(w, true);
      break;
    case Kind::step: {
      const int before = v.step;
      (void)apply_step_event(v, arg);
      // The main view's pad scrolls by its step through the scroll options.
      if (w == 0) apply_scroll_options();
      const formats::BitmapFont* font = res_.ui.fonts.asc16l;
      if (v.step != before && desk_ && font != nullptr) {
        const ui::CursorPause pause(*desk_);
        const bool hover = desk_->hover().suspend(desk_->canvas());
        draw_movement_index(desk_->canvas(), *font, window_right_edge(w), v.step);
        desk_->hover().resume(desk_->canvas(), hover);
      }
      break;
    }
  }
  return true;
}

bool GameApp::tool_panel_accepts(std::uint16_t code) const {
  if (!on_map() || !session_) return false;
  if (code == code::overlay) return overlay_allowed();
  if (game_windows_.panel_reports(code)) return true;
  const std::optional<PanelAction> action = decode_panel_event(code, dual_, triple_);
  if (!action) return false;
  // A tool never starts fast forward.
  return action->kind != Kind::button || action->arg != kFastForwardButton;
}

void GameApp::tool_panel_event(std::uint16_t code) {
  if (!tool_panel_accepts(code)) {
    VLK_LOG_DEBUG("app", "panel event {:#x} of a map tool refused", code);
    return;
  }
  if (game_windows_.offer_panel(window_context(), code)) return;
  (void)panel_event(code);
}

void GameApp::draw_panel(int window, bool pictures, bool satellite) {
  if (!desk_) return;
  const int w = std::clamp(window, 0, 2);
  const ui::CursorPause pause(*desk_);
  ui::Canvas& canvas = desk_->canvas();
  const bool hover = desk_->hover().suspend(canvas);
  const PanelGeometry g = panel_geometry(w);
  const int stage = std::clamp(g.stage, 1, 3);
  SatelliteView& sat = sats_[static_cast<std::size_t>(w)];

  if (pictures) {
    (void)desk_->draw_picture("MENUSAT" + std::to_string(stage) + ".256", g.x_sat, kUpperPictureY, -1);
    const std::string lower = std::string("MENUSAT") + static_cast<char>('A' + stage - 1) + ".256";
    const std::int32_t bottom = classic() ? layout_.bottom_row.y : layout_.screen.h;
    ui::PictureSource* source = desk_->resources().pictures;
    const formats::IndexedImage* image =
        w != 0 && bottom > kNaturalBottom && source != nullptr ? source->picture(lower) : nullptr;
    if (image != nullptr) {
      const ui::Extension ext{{g.x_sat, kLowerPictureY}, {0, bottom - kNaturalBottom}, {0, kStretchRow}, {0, kStretchSource}};
      ui::draw_picture_extended(canvas, *image, ext);
      redraw_bar_over(window_column(w));
    } else {
      (void)desk_->draw_picture(lower, g.x_sat, kLowerPictureY, -1);
    }
    // The pictures covered the marker and the hover band.
    sat.lose_overlays();
  }

  draw_satellite_credit(g);

  if (satellite && session_ && res_.tables != nullptr) {
    try {
      const render::SatelliteMap map(res_.tables->satellite);
      const render::SatelliteGeometry geometry = render::satellite_geometry(g.stage, {g.x_sat, kUpperPictureY}, g.wide_box);
      const render::Camera& camera = w == 0 ? camera_ : views_[static_cast<std::size_t>(w)].camera;
      sat.draw(canvas_, map, session_->map_data(), geometry, view(w), {camera.cell_x, camera.cell_y}, window_rect(w));
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("app", "satellite of map window {} not drawn: {}", w, e.what());
    }
  }

  if (const formats::BitmapFont* font = res_.ui.fonts.asc16l) {
    // The Classic canvas shows one step number for windows 0 and 1: the left view's in a dual view.
    int shown = w;
    if (classic() && w < 2) shown = dual_ ? 1 : 0;
    draw_movement_index(canvas, *font, window_right_edge(shown), view(shown).step);
  }

  if (pictures) {
    draw_picture_label(true, w);
    draw_overlay_button(true, w);
    if (window_ctx_) game_windows_.panel_redrawn(window_context(), w);
  }
  desk_->hover().resume(canvas, hover);
}

void GameApp::draw_satellite_credit(const PanelGeometry& g) {
  if (!desk_ || classic() || g.stage != 3) return;
  std::int32_t length = -1;
  for (const char c : kCredit) length += credit_advance(c);
  std::int32_t baseline = kCreditCentre - (kCreditSpan - length) / 2;
  ui::Canvas& canvas = desk_->canvas();
  for (const char c : kCredit) {
    if (const Glyph* glyph = credit_glyph(c)) {
      for (std::size_t j = 0; j < glyph->rows.size(); ++j) {
        const std::string_view row = glyph->rows[j];
        for (std::size_t k = 0; k < row.size(); ++k) {
          if (row[k] != '#') continue;
          canvas.pixel(g.x_sat + kCreditColumn + static_cast<std::int32_t>(j), baseline - static_cast<std::int32_t>(k),
                       kCreditColour);
        }
      }
    }
    baseline -= credit_advance(c);
  }
}

void GameApp::redraw_bar_over(render::Rect area) {
  const render::Rect r = render::intersect(area, layout_.bottom_row);
  if (r.empty() || !desk_) return;
  ui::Canvas& canvas = desk_->canvas();
  const ui::ClipRect before = canvas.clip();
  canvas.set_clip({r.x, r.y, r.x + r.w - 1, r.y + r.h - 1});
  ui::draw_bottom_bar(*desk_, layout_);
  canvas.set_clip(before);
}

}  // namespace vlk::app
