// The map screen's side of the overlays: when they are shown, which view the player means, the
// overlay button with its icon, the overlay menu, changing and cycling a view's kind, refreshing
// the overlays as the game runs (with the station under the pointer for the catchment overlay),
// tinting a view's drawn map, and the legend beside the button under the pointer.
#include <vlk/app/game_app.hpp>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/sim/currency.hpp>

namespace vlk::app {
namespace {

using render::OverlayKind;
using render::Point;
using render::Rect;

constexpr std::int32_t kButtonDx = 26;
constexpr std::int32_t kButtonY = 385;
constexpr std::int32_t kButtonW = 15;
constexpr std::int32_t kButtonH = 17;
// 15 by 17 gives 255 pixels. A saved background of exactly this size counts as captured; an empty
// one does not.
constexpr std::size_t kButtonPixels = static_cast<std::size_t>(kButtonW) * kButtonH;
constexpr std::uint8_t kIconFrame = 187;
// Stands in for a matched icon colour when no palette can be resolved.
constexpr std::uint8_t kNoPaletteColour = 144;

// The right and bottom edges are outside: with x 10 and w 5, 10 to 14 are in and 15 is not. The
// sums are made in 64 bits so that a rectangle near the int32 limit cannot overflow.
bool inside(const Rect& r, Point p) {
  return p.x >= r.x && p.y >= r.y && std::int64_t{p.x} < std::int64_t{r.x} + r.w &&
         std::int64_t{p.y} < std::int64_t{r.y} + r.h;
}

bool overlaps(const Rect& a, const Rect& b) { return rects_overlap(a, b); }

}  // namespace

// Null when there is no palette lookup or the lookup finds nothing, so callers have to test the
// result.
const formats::Palette* GameApp::resolved_palette() const {
  if (!res_.palettes) return nullptr;
  const PaletteChoice c = palette();
  return res_.palettes(c.file, c.bank);
}

// Once this is true, session_ and desk_ may be dereferenced; several methods below rely on it for
// that.
bool GameApp::overlay_allowed() const { return !classic() && screen_ == Screen::map && session_ && desk_; }

// The button moves sideways with the panel column of its view, while its rows are fixed.
Rect GameApp::overlay_button_rect(int window) const {
  return {panel_geometry(window).column + kButtonDx, kButtonY, kButtonW, kButtonH};
}

// Falls back to view 0 when the map is not split or the pointer is over no view. The clamp keeps
// the index within the views in use: with two views an index of 2 becomes 1.
int GameApp::overlay_view() const {
  if (!dual_ || !desk_) return 0;
  const std::optional<int> v = view_at(desk_->input().position());
  if (!v) return 0;
  return std::clamp(*v, 0, triple_ ? 2 : 1);
}

// The second and third slots count only while their views are on, since a slot can still hold an
// overlay kind when its view is not.
bool GameApp::any_overlay_active() const {
  return overlays_[0].active() || (dual_ && overlays_[1].active()) || (triple_ && overlays_[2].active());
}

void GameApp::open_overlay_menu(int window) {
  if (!overlay_allowed()) return;
  // Set before the menu opens, because the window context reads and changes the overlay kind of
  // the view named by panel_window_.
  panel_window_ = window;
  // The legend is taken off and the map redrawn before the menu opens. legend_kind_ is left as it
  // was, which is why the hide step in update_overlay_legend tests more than the view number.
  if (legend_view_ >= 0) {
    legend_view_ = -1;
    legend_rect_ = {};
    redraw_map_view();
  }
  if (const WindowEntry* row = find_window("overlay_menu")) {
    clear_satellite_hover();
    open_registered(*row);
  }
}

void GameApp::cycle_overlay(int window) {
  if (!overlay_allowed()) {
    VLK_LOG_DEBUG("app", "map overlay not changed (classic {}, screen {}, game {})", classic(),
                  static_cast<int>(screen_), session_ != nullptr);
    return;
  }
  const std::size_t w = view_slot(window);
  overlays_[w].cycle();
  VLK_LOG_INFO("app", "map overlay of view {}: {}", w, overlay_id(overlays_[w].kind()));
  // Forgets the last pointer position, so that refresh_overlay looks for a station again even if
  // the pointer has not moved.
  overlay_mouse_[w] = {-1, -1};
  refresh_overlay(window);
  map_dirty_ = true;
  // False restores the saved button background first, so the former icon does not show through the
  // new one.
  draw_overlay_button(false, window);
}

void GameApp::set_overlay_kind(OverlayKind kind, int window) {
  if (!overlay_allowed()) return;
  const std::size_t w = view_slot(window);
  // Choosing the kind already set costs no refresh and no redraw.
  if (kind == overlays_[w].kind()) return;
  overlays_[w].set_kind(kind);
  VLK_LOG_INFO("app", "map overlay of view {}: {}", w, overlay_id(kind));
  overlay_mouse_[w] = {-1, -1};
  refresh_overlay(window);
  map_dirty_ = true;
  draw_overlay_button(false, window);
}

// A newly opened view starts with the overlay and station of the slot before it, so slot 2 copies
// slot 1. Slot 0 has none before it and stays as it is. The pointer position is not copied, which
// lets the new view pick its own station.
void GameApp::open_view_overlay(int window) {
  const std::size_t w = view_slot(window);
  if (w == 0) return;
  overlays_[w] = overlays_[w - 1];
  overlay_station_[w] = overlay_station_[w - 1];
  overlay_mouse_[w] = {-1, -1};
}

// Returns what the overlay's own refresh reports, or false when the overlay is off or not allowed.
// For the catchment kind the station under the pointer is settled first, because the refresh takes
// it as input.
bool GameApp::refresh_overlay(int window) {
  const std::size_t w = view_slot(window);
  MapOverlay& overlay = overlays_[w];
  if (!overlay.active() || !overlay_allowed()) return false;

  const sim::transport::Network* net = session_->network();
  if (net != nullptr && overlay.kind() == OverlayKind::catchment) {
    const Point at = desk_->input().position();
    const Rect area = dual_ ? window_rect(window) : layout_.map_view;
    // The pick runs only after the pointer has moved inside this view. Elsewhere the last station
    // stays, so the catchment does not vanish when the pointer leaves the map.
    if (at != overlay_mouse_[w] && inside(area, at)) {
      // Stored before the pick, so a position without a station is not tried again on the next
      // refresh.
      overlay_mouse_[w] = at;
      std::optional<render::MapViewport> view;
      Point p = at;
      if (dual_) {
        view = window_viewport(window);
      } else {
        view = pick_viewport();
        const render::Magnifier magnifier{layout_.map_view, zoom_level_.magnify};
        // A magnified map shows source pixels enlarged, so the pointer is converted back to the
        // unmagnified position before a cell is picked.
        if (magnifier.factor > 1) p = magnifier.to_source(at);
      }
      if (view) {
        if (const std::optional<render::Pick> pick = render::pick_cell(*view, net->map.mh, p, std::nullopt)) {
          // With no station near the cell the earlier choice is kept.
          if (const std::optional<StationRef> stop = station_near(*net, pick->cell.x, pick->cell.y)) {
            overlay_station_[w] = stop;
          }
        }
      }
    }
  }

  // Looks for the first lower slot with the same kind; if slots 0 and 2 share a kind and slot 1
  // differs, slot 2 gets slot 0. A slot is never its own peer, and null means that no lower slot
  // matches.
  const MapOverlay* peer = nullptr;
  for (std::size_t o = 0; o < w; ++o) {
    if (overlays_[o].kind() == overlay.kind()) {
      peer = &overlays_[o];
      break;
    }
  }
  return overlay.refresh(*session_, overlay_station_[w], peer);
}

// Goes from slot 0 upwards, so a peer handed to a later slot has already had its turn.
bool GameApp::refresh_overlays() {
  bool changed = refresh_overlay(0);
  // The call stands left of the ||, so it runs even when an earlier view has already changed.
  // Swapping the operands would skip it.
  if (dual_) changed = refresh_overlay(1) || changed;
  if (triple_) changed = refresh_overlay(2) || changed;
  return changed;
}

// Works on a frame that already holds the drawn map. The palette is needed because the frame
// stores colour indices; without a palette or network the frame is left untouched.
void GameApp::tint_overlay(render::Framebuffer8& frame, const render::MapViewport& view, int window) {
  MapOverlay& overlay = overlays_[view_slot(window)];
  if (!overlay.active() || !overlay_allowed() || !res_.palettes) return;
  const formats::Palette* palette = resolved_palette();
  const sim::transport::Network* net = session_->network();
  if (palette == nullptr || net == nullptr) return;
  overlay.tint(frame, view, net->map.mh, *palette);
}

// With fresh set, the pixels now at the button are saved as its plain background, so the panel
// must have been drawn without an icon beforehand; saving over an icon would make that icon
// permanent. Without fresh, the saved pixels are put back and the icon of the current kind is
// drawn on top.
void GameApp::draw_overlay_button(bool fresh, int window) {
  if (classic() || screen_ != Screen::map || !session_) {
    if (desk_) {
      const bool hover = desk_->hover().suspend(desk_->canvas());
      // No button applies in this state, so the list of kept areas is emptied.
      desk_->hover().set_keep({});
      desk_->hover().resume(desk_->canvas(), hover);
    }
    return;
  }
  if (!desk_ || window < 0 || window > 2 || !view_present(window)) return;
  const std::size_t w = view_slot(window);
  const std::int32_t column = panel_geometry(window).column;
  ui::CursorPause pause(*desk_);
  // Suspended before the first pixel is read and resumed after the last one is written; the
  // returned flag has to be handed back to resume.
  const bool hover = desk_->hover().suspend(desk_->canvas());
  render::Framebuffer8& fb = canvas_;
  // A position outside the canvas reads as 0, so a capture always has its full number of pixels,
  // even if the button is partly off the canvas.
  const auto pixel_at = [&fb](std::int32_t x, std::int32_t y) -> std::uint8_t {
    if (x < 0 || y < 0 || x >= fb.width() || y >= fb.height()) return 0;
    return fb.at({x, y});
  };

  std::vector<std::uint8_t>& base = overlay_base_[w];
  if (fresh) {
    base.clear();
    base.reserve(kButtonPixels);
    for (std::int32_t y = kButtonY; y < kButtonY + kButtonH; ++y)
      for (std::int32_t x = column + kButtonDx; x < column + kButtonDx + kButtonW; ++x) base.push_back(pixel_at(x, y));
  } else if (base.size() == kButtonPixels) {
    std::size_t i = 0;
    for (std::int32_t y = kButtonY; y < kButtonY + kButtonH; ++y)
      for (std::int32_t x = column + kButtonDx; x < column + kButtonDx + kButtonW; ++x) fb.put({x, y}, base[i++]);
  }

  const OverlayKind kind = overlays_[w].kind();
  if (kind != OverlayKind::none) {
    const formats::Palette* palette = resolved_palette();
    const auto nearest = [palette](formats::Rgb c) {
      return palette != nullptr ? nearest_palette_entry(*palette, c) : kNoPaletteColour;
    };
    // Levels 1 to 5 sit at indices 0 to 4, matching the icon letters 'a' to 'e': 'c' gives index
    // 2, which holds level 3.
    std::array<std::uint8_t, 5> ramp{};
    for (int level = 1; level <= 5; ++level) {
      ramp[static_cast<std::size_t>(level - 1)] = nearest(render::overlay_colour(kind, level));
    }
    // The fixed colours are matched to the current palette at each drawing, since their indices
    // depend on it.
    const std::uint8_t yellow = nearest({235, 211, 81});
    const std::uint8_t orange = nearest({227, 162, 81});
    const std::uint8_t dark_blue = nearest({16, 49, 150});
    const std::uint8_t mid_blue = nearest({113, 138, 194});
    const sim::Currency currency = sim::currency_rules(session_->rules().params.currency).id;
    const OverlayIcon icon = overlay_icon(kind, currency);
    // The icon's ground is taken from the button itself: index 32 is 2 * 15 + 2, the third pixel
    // of the third row.
    const std::uint8_t ground = base.size() == kButtonPixels ? base[32] : std::uint8_t{15};

    // The 8 by 7 ground laid inside this 10 by 9 block leaves a frame one pixel wide.
    fb.fill_rect({column + 28, 389, 10, 9}, kIconFrame);
    fb.fill_rect({column + 29, 390, 8, 7}, ground);
    for (std::size_t r = 0; r < icon.rows.size(); ++r) {
      const std::string_view row = icon.rows[r];
      for (std::size_t k = 0; k < row.size(); ++k) {
        std::optional<std::uint8_t> colour;
        switch (row[k]) {
          case '#': colour = kIconFrame; break;
          case 'a': case 'b': case 'c': case 'd': case 'e':
            colour = ramp[static_cast<std::size_t>(row[k] - 'a')];
            break;
          case 'Y': colour = yellow; break;
          case 'O': colour = orange; break;
          case 'B': colour = dark_blue; break;
          case 'C': colour = mid_blue; break;
          // Any other character leaves the ground visible.
          default: break;
        }
        if (colour) {
          fb.put({column + 29 + static_cast<std::int32_t>(k), 390 + static_cast<std::int32_t>(r)}, *colour);
        }
      }
    }
  }

  // The list covers the icons of all three views, not just the one drawn here, because it is
  // handed over as a whole.
  std::vector<Rect> keep;
  for (int v = 0; v < 3; ++v) {
    if (view_present(v) && overlays_[static_cast<std::size_t>(v)].active()) {
      keep.push_back({panel_geometry(v).column + 28, 389, 10, 9});
    }
  }
  desk_->hover().set_keep(std::move(keep));
  desk_->hover().resume(desk_->canvas(), hover);
}

// ---------------------------------------------------------------------------------------------
// The legend

void GameApp::update_overlay_legend() {
  // Marks the map for redrawing only if some legend state was still set, so repeated calls without
  // a legend cost no redraw.
  const auto hide = [this] {
    if (legend_view_ != -1 || legend_kind_ != OverlayKind::none || legend_picked_) {
      legend_view_ = -1;
      legend_rect_ = {};
      legend_kind_ = OverlayKind::none;
      legend_picked_ = false;
      map_dirty_ = true;
    }
  };
  // A map tool alone does not count as a modal window.
  const bool tool_only = game_windows_.top_passes_panel_events() && !help_.is_open() && !keybind_.is_open() &&
                         !log_window_.is_open() && !insight_.is_open() && flow_idle() && !windows_.is_open() &&
                         notices_.empty() && !picture_show_->is_open() && mod_dialogs_.empty();
  // An open modal window hides the legend, except when a map tool that lets panel events through
  // is the sole reason for it.
  if (classic() || screen_ != Screen::map || !session_ || !desk_ || (modal_open() && !tool_only)) return hide();

  const Point pointer = desk_->input().position();
  int target = -1;
  for (int v = 0; v < 3 && target < 0; ++v) {
    if (!view_present(v) || !overlays_[static_cast<std::size_t>(v)].active()) continue;
    const std::int32_t dx = pointer.x - overlay_button_rect(v).x;
    const std::int32_t dy = pointer.y - kButtonY;
    // 0 to 14 and 0 to 16 are the button's 15 columns and 17 rows. The loop ends at the first view
    // that matches.
    if (dx >= 0 && dx <= 14 && dy >= 0 && dy <= 16) target = v;
  }
  if (target < 0) return hide();

  const MapOverlay& overlay = overlays_[static_cast<std::size_t>(target)];
  // The same view, kind and station state mean that the legend in place is still right, so it is
  // neither measured nor placed again.
  if (legend_view_ == target && legend_kind_ == overlay.kind() && legend_picked_ == overlay.station_picked()) return;
  legend_view_ = target;
  legend_kind_ = overlay.kind();
  legend_picked_ = overlay.station_picked();
  legend_rect_ = {};
  // Used for placing when the font or palette is missing; in that case draw_overlay_legend draws
  // nothing.
  render::Size size{170, 70};
  const formats::BitmapFont* font = desk_->resources().fonts.asc08s;
  const formats::Palette* palette = resolved_palette();
  if (font != nullptr && palette != nullptr) {
    // Called here for the size alone, which the placement needs; the drawing call passes false as
    // the last argument.
    size = vlk::app::draw_overlay_legend(desk_->canvas(), *font, *palette, {0, 0}, legend_kind_, language(),
                                         legend_picked_, true);
  }
  legend_rect_ = place_overlay_legend(target, size);
  VLK_LOG_DEBUG("app", "overlay legend of view {} at {},{} {}x{}", target, legend_rect_.x, legend_rect_.y,
                legend_rect_.w, legend_rect_.h);
  map_dirty_ = true;
}

// Collects what the legend should keep clear of: the open game windows, the bottom row, the view's
// own overlay button and the panel strip of every view present, over the full canvas height.
Rect GameApp::place_overlay_legend(int window, render::Size size) const {
  const Rect view = window_rect(window);
  // The legend's lower limit is the view's bottom or the top of the bottom row, whichever is
  // higher on the screen, but never above the view's top. A view from 0 to 480 with the row at 440
  // gives 440.
  const std::int32_t bottom = std::max(view.y, std::min(view.y + view.h, layout_.bottom_row.y));
  std::vector<Rect> blocked = game_windows_.rects();
  blocked.push_back(layout_.bottom_row);
  blocked.push_back(overlay_button_rect(window));
  for (int v = 0; v < 3; ++v) {
    if (!view_present(v)) continue;
    const std::int32_t x = panel_geometry(v).x_sat;
    blocked.push_back({x, 0, window_right_edge(v) - x, canvas_.height()});
  }
  return place_legend_box(view, bottom, blocked, size);
}

// The clip only decides whether to draw: a legend that touches it is drawn whole. Kind and station
// state come from the values stored when the size was measured, so the box matches legend_rect_.
void GameApp::draw_overlay_legend(Rect clip) {
  if (legend_view_ < 0 || !overlay_allowed() || !res_.palettes || !overlaps(legend_rect_, clip)) return;
  const formats::BitmapFont* font = desk_->resources().fonts.asc08s;
  const formats::Palette* palette = resolved_palette();
  if (font == nullptr || palette == nullptr) return;
  vlk::app::draw_overlay_legend(desk_->canvas(), *font, *palette, {legend_rect_.x, legend_rect_.y}, legend_kind_,
                                language(), legend_picked_, false);
}

// ---------------------------------------------------------------------------------------------
// The window context's overlay of the view whose panel was used last

render::OverlayKind AppWindowContext::overlay_kind() { return app_.overlays_[GameApp::view_slot(app_.panel_window_)].kind(); }

// Goes through the application's setter, so a choice from the menu also refreshes the overlay and
// redraws the button.
void AppWindowContext::set_overlay_kind(render::OverlayKind kind) { app_.set_overlay_kind(kind, app_.panel_window_); }

}  // namespace vlk::app
