/*
 * Runs the part that the map tools share: it draws a tool's window, turns pointer and key input
 * into press, release, cursor and mode calls for the tool, and issues its commands. Events set
 * flags such as pressed_ and refresh_, and on_poll then compares the pointer, keys and button with
 * the remembered state to decide what to call. Outline, lines, ghost and reservations are drawn
 * straight onto the framebuffer over the map. They therefore have to come off before the map or
 * window beneath is repainted, and go back on afterwards.
 */
#include <vlk/app/tools/map_tool.hpp>

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

#include <vlk/app/messages/message_log.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/map_panel.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "draw_pause.hpp"

namespace vlk::app::tools {
namespace {

using render::Point;
using render::Rect;

// Palette indexes used in pairs by mark_buttons: grey turns green and black turns white on the
// selected button, and back on the others.
constexpr std::uint8_t kGrey = 11;
constexpr std::uint8_t kGreen = 203;
constexpr std::uint8_t kBlack = 187;
constexpr std::uint8_t kWhite = 191;

// One flag per tool for the whole program, so a mode outlives the tool's window until
// reset_tool_modes clears it.
std::array<bool, kToolCount>& modes() {
  static std::array<bool, kToolCount> flags{};
  return flags;
}

}  // namespace

// An index out of range lands on the first or last tool instead of outside the array. The result
// is a reference, which on_event assigns to.
bool& tool_mode(std::int32_t k) { return modes()[static_cast<std::size_t>(std::clamp(k, 0, kToolCount - 1))]; }

void reset_tool_modes() { modes().fill(false); }

// A missing table or an unknown window gives a size of zero instead of an exception.
render::Size fmt_window_size(WindowContext& ctx, std::uint32_t id) {
  const formats::T6Fmt* table = ctx.desktop().resources().fmt;
  if (table == nullptr) return {};
  try {
    const formats::FmtWindow& w = table->window(id);
    return {static_cast<std::int32_t>(w.width), static_cast<std::int32_t>(w.height)};
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "window {} has no size ({})", id, e.what());
    return {};
  }
}

// Puts the window 4 pixels right of the menu if it fits the screen and leaves at least 160 pixels
// of the view to its right; otherwise x is 16. With the menu edge at 100, a view ending at 640 and
// enough screen, width 200 gives 104 (104 + 200 + 159 = 463), while width 400 reaches 663 and
// falls back to 16.
std::int32_t better_menus_x(std::int32_t menu_right, std::int32_t width, std::int32_t height, render::Size screen,
                            Rect view) {
  const std::int32_t x = menu_right + 4;
  if (x <= 16 || width + x > screen.w || height + 16 > screen.h || width + x + 159 >= view.x + view.w) return 16;
  return x;
}

Point window_origin(WindowContext& ctx, render::Size size) {
  if (!ctx.better_menus()) return {16, 16};
  const render::Framebuffer8& fb = ctx.desktop().canvas().framebuffer();
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  // Without a map a view ending at x 480 is assumed. Its zero height does no harm, as
  // better_menus_x reads only x and w.
  const Rect v = view ? view->redraw : Rect{32, 0, 448, 0};
  const std::int32_t x = better_menus_x(ctx.menu_right(), size.w, size.h, fb.size(), v);
  VLK_LOG_DEBUG("app", "better menus: menu edge {}, window {} x {} -> x {}", ctx.menu_right(), size.w, size.h, x);
  return {x, 16};
}

bool draw_route_map(WindowContext& ctx, Point at) {
  const world::GameTables* tables = ctx.game_tables();
  const GameSession* session = ctx.session();
  if (tables == nullptr || session == nullptr) return false;
  const render::SatelliteMap satellite(tables->satellite);
  satellite.draw_route_map(ctx.desktop().canvas().framebuffer(), session->map_data(), at);
  return true;
}

// The tool number is the event less 256, so event 258 is tool 2; it is also the index of the
// tool's flag in tool_mode.
MapToolWindow::MapToolWindow(const WindowEntry& entry)
    : tool_(static_cast<std::int32_t>(entry.event) - 256), window_id_(static_cast<std::uint32_t>(entry.fmt_id)) {}

Point MapToolWindow::pointer(WindowContext& ctx) const { return ctx.desktop().input().position(); }

ui::DrawnWindow MapToolWindow::draw_window(WindowContext& ctx) { return draw_fmt(ctx, window_id_, origin(), 0); }
// Defaults for tools that do not use these hooks: false and nullopt report that nothing was
// changed, and the empty ones ignore the call.
bool MapToolWindow::cycle_variant(WindowContext&, int) { return false; }
std::optional<int> MapToolWindow::step_build_height(WindowContext&, int) { return std::nullopt; }
void MapToolWindow::on_level(WindowContext&) {}
void MapToolWindow::on_window_drawn(WindowContext&) {}
void MapToolWindow::on_ctrl(WindowContext&, bool, std::optional<ScreenCell>) {}
void MapToolWindow::on_mode(WindowContext&) {}
void MapToolWindow::on_release(WindowContext&, std::optional<ScreenCell>) {}

Step MapToolWindow::open(WindowContext& ctx) {
  VLK_LOG_SCOPE("MapToolWindow::open", "tool={} window={}", tool_, window_id_);
  // The shift must be known before build_window, since prices and counts are placed relative to
  // it. It is measured from the usual x of 16, so a window at 104 has a shift of 88.
  dx_ = 0;
  if (placeable() && ctx.better_menus()) dx_ = window_origin(ctx, window_size(ctx)).x - 16;
  // Read before drawing, so a tool opened with the key already down starts in the right mode and
  // the first poll sees no change.
  remove_held_ = ctrl_switches_mode() && ctx.remove_key_held();
  return build_window(ctx) ? Step::keep : Step::close;
}

// Fails only if drawing the window throws; without a map it still succeeds, with the buttons
// alone. Also used to rebuild a window that release_window has taken down.
bool MapToolWindow::build_window(WindowContext& ctx) {
  ui::DrawnWindow drawn;
  try {
    drawn = draw_window(ctx);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "tool {}: T6.FMT window {} not drawn ({}); tool not opened", tool_, window_id_, e.what());
    return false;
  }
  // Has to be set before pick_rects, which keeps the area of the tool window out of the map.
  window_rect_ = drawn.rect;
  if (ctx.map_viewport()) {
    const std::vector<Rect> rects = pick_rects(ctx);
    if (!rects.empty()) {
      ui::HitTable table;
      // Each free piece of the map becomes a box with the id 160, which on_event takes as a press
      // on the map. Box corners are inclusive, hence the - 1.
      for (const Rect& r : rects) table.push_back(ui::make_box(1, 160, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, 0));
      table.push_back(ui::HitEntry{});
      add_hit_table(std::move(table));
    }
  } else {
    VLK_LOG_WARN("app", "tool {}: no map view; only the window's buttons work", tool_);
  }
  on_window_drawn(ctx);
  draw_state(ctx);
  // cursor_ and build_over_ are stored before update_cursor, so the next poll does not take the
  // same state for a change.
  cursor_ = cell_at(ctx, pointer(ctx));
  build_over_ = ctx.build_over_held() || ctx.reserve_held();
  show_reservations(ctx);
  update_cursor(ctx, cursor_);
  return true;
}

void MapToolWindow::redo_window(WindowContext& ctx) {
  // Matters if drawing fails: cursor_ then stays empty, and the next poll with a cell under the
  // pointer counts as a move.
  cursor_.reset();
  refresh_ = true;
  if (!build_window(ctx)) {
    VLK_LOG_ERROR("app", "tool {}: window {} not drawn again after a panel event", tool_, window_id_);
  }
}

// Clearing the outline also lifts and forgets the ghost. Reservations stay, so callers that
// repaint the map have to lift those themselves.
void MapToolWindow::clear_marks(WindowContext& ctx) {
  show_outline(ctx, {});
  show_lines(ctx, {});
}

// Takes things off in the reverse order of painting: marks and ghost first, then the reservations
// beneath them, then the window. Afterwards the screen can be repainted without old saved pixels
// being written into it.
void MapToolWindow::release_window(WindowContext& ctx) {
  clear_marks(ctx);
  reserved_.lift_picture(ctx);
  reserved_.forget();
  close_fmt_windows(ctx);
}

void MapToolWindow::close(WindowContext& ctx) { release_window(ctx); }

// Codes are tried in order: the variant and level keys of the modern interface, a press on the map
// (160), the two mode buttons, and last the tool's own buttons.
Step MapToolWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  const int ch = key_char(KeyAction::tool_variant);
  if (ch != 0 && (code == ch || code == std::toupper(ch)) && ctx.modern_ui()) {
    // While a button is down the key is swallowed without effect, so the variant cannot change in
    // the middle of a drag.
    if (!pressed_ && !button_held_) {
      // The upper case letter steps backwards, the lower case one forwards.
      const int d = code == std::toupper(ch) ? -1 : 1;
      if (cycle_variant(ctx, d)) VLK_LOG_DEBUG("app", "tool {}: variant cycled {}", tool_, d);
    }
    return Step::keep;
  }
  const bool up = key_code_matches(KeyAction::level_up, code);
  if ((up || key_code_matches(KeyAction::level_down, code)) && ctx.modern_ui()) {
    if (!pressed_ && !button_held_) step_level(ctx, up ? 1 : -1);
    return Step::keep;
  }
  if (code == 160) {
    // The press lasts until on_poll sees the button up; map events arriving before that belong to
    // the same press.
    if (pressed_) return Step::keep;
    // Set even when no cell is under the pointer, so on_release may be called without an on_press
    // before it.
    pressed_ = true;
    refresh_ = true;
    if (const std::optional<ScreenCell> cell = cell_at(ctx, pointer(ctx))) {
      VLK_LOG_DEBUG("app", "tool {}: press at screen cell ({}, {})", tool_, cell->x, cell->ys);
      on_press(ctx, *cell);
    }
    return Step::keep;
  }
  if (pressed_ || button_held_) return Step::keep;
  refresh_ = true;
  // Remembers that the mouse went down on a button. Until on_poll sees it released, further button
  // codes are dropped and the level and variant keys do nothing.
  button_held_ = ctx.desktop().input().left_down();
  if (code == 1000 || code == 1001) {
    // 1001 switches the flag on and 1000 switches it off; the flag is set first because on_mode
    // and draw_state depend on the mode.
    tool_mode(tool_) = code == 1001;
    VLK_LOG_DEBUG("app", "tool {}: mode {}", tool_, code == 1001);
    on_mode(ctx);
    draw_state(ctx);
    return Step::keep;
  }
  on_button(ctx, code);
  return Step::keep;
}

// Works in a fixed order: a pending rebuild, the mode key, the pointer, the right click and last
// the release of the left button. The release comes last so that the tool has already been told
// the latest cell.
void MapToolWindow::on_poll(WindowContext& ctx) {
  // Finishes what panel_event put off for buttons 150 to 153. The whole map is painted before the
  // window is drawn again on top of it.
  if (dialog_pending_) {
    dialog_pending_ = false;
    release_window(ctx);
    const render::Size size = ctx.desktop().canvas().framebuffer().size();
    ctx.paint_map({0, 0, size.w, size.h});
    redo_window(ctx);
  }
  const std::optional<ScreenCell> cell = cell_at(ctx, pointer(ctx));
  const bool held = ctrl_switches_mode() && ctx.remove_key_held();
  if (held != remove_held_) {
    remove_held_ = held;
    VLK_LOG_DEBUG("app", "tool {}: Ctrl {}: {} mode", tool_, held ? "held" : "released",
                  remove_mode() ? "remove" : "build");
    // Storing the new state here keeps the move check further down from updating the same cell a
    // second time; on_mode is the call that refreshes the tool's preview.
    cursor_ = cell;
    build_over_ = ctx.build_over_held() || ctx.reserve_held();
    draw_state(ctx);
    on_mode(ctx);
    // Needed both when the removal highlight should appear and when an existing one has to go
    // after the key is released.
    if (cell && (hover_ || hover_removal_applies(ctx))) update_cursor(ctx, cell);
    refresh_ = true;
  }
  // Tools whose mode follows the key have been served above, so only the others are told about it
  // through on_ctrl.
  const bool seen = ctrl_switches_mode() ? false : ctx.remove_key_held();
  if (seen != ctrl_seen_) {
    ctrl_seen_ = seen;
    on_ctrl(ctx, seen, cell);
  }
  const bool over = ctx.build_over_held() || ctx.reserve_held();
  const ui::InputRouter& input = ctx.desktop().input();
  // Pressing or releasing the build-over or reserve key changes what would be built, so it counts
  // like a move to another cell.
  if (cell != cursor_ || over != build_over_) {
    build_over_ = over;
    cursor_ = cell;
    update_cursor(ctx, cell);
    refresh_ = false;
  } else if (refresh_ && !pressed_ && !input.left_down()) {
    cursor_ = cell;
    if (hover_ || hover_removal_applies(ctx)) update_cursor(ctx, cell);
    refresh_ = false;
  }
  if (right_click_removal(ctx)) return;
  // A press that is still waiting to be delivered counts as held, so a quick click is not taken as
  // released too early.
  const bool released = !input.left_down() && !input.left_pressed_pending();
  if (button_held_) {
    if (released) button_held_ = false;
    // Letting go of a window button is not a release on the map, unless a map press is open as
    // well.
    if (!pressed_) return;
  }
  if (pressed_ && released) {
    pressed_ = false;
    const Point p = pointer(ctx);
    // The area is tested separately because cell_at may give a cell outside it when
    // drag_follows_mouse is set. The tool gets nullopt for a release there.
    on_release(ctx, in_pick_area(ctx, p) ? cell_at(ctx, p) : std::nullopt);
  }
}

// Handles a panel code in one of three ways: put the rebuild off to the next poll, take the window
// down around the event, or only repaint the free map. Marks are cleared first in each case, while
// the pixels under them are still the old ones.
void MapToolWindow::panel_event(WindowContext& ctx, std::uint16_t code) {
  clear_marks(ctx);
  const std::optional<PanelAction> action = decode_panel_event(code, true, false);
  using Kind = PanelAction::Kind;
  if (action && action->kind == Kind::button && action->arg >= 150 && action->arg <= 153) {
    ctx.tool_panel_event(code);
    dialog_pending_ = true;
    return;
  }
  if (action && (action->kind == Kind::button || action->kind == Kind::stage || action->kind == Kind::split)) {
    // The window and reservations must be gone before the panel acts, since the redraw may replace
    // the screen beneath them. The flush completes that redraw before the window is drawn on top.
    release_window(ctx);
    ctx.tool_panel_event(code);
    ctx.flush_screen_redraw();
    redo_window(ctx);
    return;
  }
  ctx.tool_panel_event(code);
  for (const Rect& r : pick_rects(ctx)) ctx.paint_map(r);
  // An empty cursor_ makes the next poll treat the cell under the pointer as new and draw the
  // marks cleared above.
  cursor_.reset();
  refresh_ = true;
}

void MapToolWindow::on_pick_view_changed(WindowContext& ctx) {
  // During a press the marks belong to the running drag and are left alone.
  if (pressed_) return;
  clear_marks(ctx);
  cursor_.reset();
  refresh_ = true;
}

// Returns the level after the step, or the present level if a held button prevented it, so the
// caller has a value to show. Only a missing map window gives nullopt.
std::optional<int> MapToolWindow::on_level_wheel(WindowContext& ctx, int direction) {
  if (!pressed_ && !button_held_) step_level(ctx, direction);
  const std::optional<WindowContext::MapViewSettings> s = ctx.map_view_settings(ctx.pick_window());
  if (!s) return std::nullopt;
  return s->level;
}

std::optional<int> MapToolWindow::on_build_height(WindowContext& ctx, int direction) {
  // With a button down the direction becomes 0, so the tool is still asked for its height but told
  // not to step.
  return step_build_height(ctx, pressed_ || button_held_ ? 0 : direction);
}

std::int32_t MapToolWindow::view_level(WindowContext& ctx) const {
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  return view ? view->deepest_level : kDeepestLevel;
}

// Moves the view of the picked map window to another level and returns true only if the level
// really changed.
bool MapToolWindow::set_view_level(WindowContext& ctx, std::int32_t target) {
  const int window = ctx.pick_window();
  std::optional<WindowContext::MapViewSettings> settings = ctx.map_view_settings(window);
  if (!settings) {
    VLK_LOG_WARN("app", "tool {}: view level {} without a map window; ignored", tool_, target);
    return false;
  }
  // Stepping beyond 0 or 15 gives the present level, and the function returns before on_level, so
  // an open drag survives it.
  const std::int32_t level = std::clamp(target, 0, 15);
  if (level == settings->level) {
    VLK_LOG_DEBUG("app", "tool {}: map window {} already at level {}", tool_, window, level);
    return false;
  }
  VLK_LOG_INFO("app", "tool {}: map window {} level {} -> {}", tool_, window, settings->level, level);
  // Both calls come before the new settings, because the tool's marks were drawn on the old view
  // and have to be taken off it.
  on_level(ctx);
  clear_marks(ctx);
  {
    ui::Desktop& desktop = ctx.desktop();
    // Pointer and hover highlight stay off the screen while pixels are copied, so neither ends up
    // in the copy. The inner block ends the pause before the cursor is updated.
    const DrawPause pause(desktop);
    render::Framebuffer8& fb = desktop.canvas().framebuffer();
    const render::Size size = fb.size();
    const std::int32_t x0 = std::max(window_rect_.x, 0);
    const std::int32_t y0 = std::max(window_rect_.y, 0);
    const std::int32_t x1 = std::min(window_rect_.x + window_rect_.w, size.w);
    const std::int32_t y1 = std::min(window_rect_.y + window_rect_.h, size.h);
    // Changing the settings may repaint the map across the tool window, so its pixels are kept
    // here and put back afterwards. Both loops use the same clipped bounds and order, which is
    // what lets i match each pixel to its copy.
    std::vector<std::uint8_t> copy;
    for (std::int32_t y = y0; y < y1; ++y) {
      for (std::int32_t x = x0; x < x1; ++x) copy.push_back(fb.at({x, y}));
    }
    settings->level = level;
    ctx.set_map_view_settings(window, *settings);
    std::size_t i = 0;
    for (std::int32_t y = y0; y < y1; ++y) {
      for (std::int32_t x = x0; x < x1; ++x) fb.put({x, y}, copy[i++]);
    }
  }
  cursor_ = cell_at(ctx, pointer(ctx));
  build_over_ = ctx.build_over_held();
  update_cursor(ctx, cursor_);
  return true;
}

bool MapToolWindow::step_level(WindowContext& ctx, int direction) {
  const std::optional<WindowContext::MapViewSettings> s = ctx.map_view_settings(ctx.pick_window());
  if (!s) {
    VLK_LOG_WARN("app", "tool {}: level key without a map window; ignored", tool_);
    return false;
  }
  return set_view_level(ctx, s->level + direction);
}

Rect MapToolWindow::view_clip(WindowContext& ctx) const { return map_view_rect(ctx); }

// In the classic interface the map starts at the right edge of the tool window; in the modern one
// the window floats over the whole view and covered_rects deals with it. With a view from 32 to
// 480 and a window ending at 200, the classic clip starts at 200 and is 280 wide.
Rect MapToolWindow::map_clip(WindowContext& ctx) const {
  if (!ctx.map_viewport()) return {};
  const Rect v = view_clip(ctx);
  const std::int32_t edge = ctx.modern_ui() ? v.x : window_rect_.x + window_rect_.w;
  const std::int32_t left = std::max(edge, v.x);
  return {left, v.y, v.x + v.w - left, v.h};
}

// Empty in the classic interface, where map_clip and pick_rects already cut the window away by its
// right edge.
std::vector<Rect> MapToolWindow::covered_rects(WindowContext& ctx) const {
  if (!ctx.modern_ui()) return {};
  std::vector<Rect> rects = ctx.ui_overlay_rects();
  rects.push_back(window_rect_);
  return rects;
}

// Gives the parts of the map where a press counts, as rectangles with nothing covered in them.
// They serve as hit boxes and also as the areas to repaint after a change. Without separate map
// windows the single map_clip is used.
std::vector<Rect> MapToolWindow::pick_rects(WindowContext& ctx) const {
  std::vector<Rect> rects = ctx.map_pick_rects();
  if (!rects.empty()) {
    if (!ctx.modern_ui()) {
      const std::int32_t edge = window_rect_.x + window_rect_.w;
      for (Rect& r : rects) {
        if (r.x < edge) {
          // The width may drop to zero or below if the window covers the whole rectangle; the
          // erase below removes those.
          r.w -= edge - r.x;
          r.x = edge;
        }
      }
    }
  } else {
    rects.push_back(map_clip(ctx));
  }
  std::erase_if(rects, [](const Rect& r) { return r.w < 1 || r.h < 1; });
  // Every covering rectangle is cut from the pieces left by the one before, so overlapping covers
  // are handled too.
  for (const Rect& cut : covered_rects(ctx)) {
    std::vector<Rect> parts;
    for (const Rect& r : rects) {
      const std::vector<Rect> pieces = subtract_rect(r, cut);
      parts.insert(parts.end(), pieces.begin(), pieces.end());
    }
    rects = std::move(parts);
  }
  return rects;
}

// Answers for one point what pick_rects describes as rectangles, but from map_clip alone, not from
// the separate map windows.
bool MapToolWindow::in_pick_area(WindowContext& ctx, Point p) const {
  if (!map_clip(ctx).contains(p)) return false;
  const std::vector<Rect> covered = covered_rects(ctx);
  return std::none_of(covered.begin(), covered.end(), [&](const Rect& r) { return r.contains(p); });
}

void MapToolWindow::drop_covered(WindowContext& ctx, std::vector<Point>& points) const {
  const std::vector<Rect> covered = covered_rects(ctx);
  if (covered.empty()) return;
  std::erase_if(points, [&](Point p) {
    return std::any_of(covered.begin(), covered.end(), [&](const Rect& r) { return r.contains(p); });
  });
}

// Turns a screen position into the cell on the flat plane, whatever the land height there. Gives
// nullopt without a map, and outside the free area unless the tool lets a drag follow the mouse.
std::optional<ScreenCell> MapToolWindow::cell_at(WindowContext& ctx, Point p) const {
  std::optional<render::MapViewport> view = ctx.map_viewport();
  if (!view) return std::nullopt;
  if (!drag_follows_mouse() && !in_pick_area(ctx, p)) return std::nullopt;
  const render::Magnifier m = ctx.map_magnifier();
  // The area was tested with the real screen position; picking needs the position in the
  // unmagnified picture.
  if (m.factor > 1) p = m.to_source(p);
  if (drag_follows_mouse()) {
    // Widens the local copy of the view just enough to hold the point, so a drag can go on beyond
    // the map. With a view from 32 to 480 and the pointer at x 500, right becomes 501 and the
    // width 469.
    Rect& r = view->redraw;
    const std::int32_t right = std::max(r.x + r.w, p.x + 1);
    const std::int32_t bottom = std::max(r.y + r.h, p.y + 1);
    r.x = std::min(r.x, p.x);
    r.y = std::min(r.y, p.y);
    r.w = right - r.x;
    r.h = bottom - r.y;
  }
  const std::optional<render::Pick> pick = render::pick_cell(*view, flat_heights(), p, kPlaneLevel);
  if (!pick) return std::nullopt;
  // Undoes the 6 rows that cell_pixels adds: map cell (20, 30) is screen cell (20, 24).
  return ScreenCell{pick->cell.x, pick->cell.y - 6};
}

std::vector<Point> MapToolWindow::cell_pixels(WindowContext& ctx, const std::vector<ScreenCell>& cells, bool fill,
                                              std::optional<Rect> clip) const {
  std::vector<Point> map_cells;
  map_cells.reserve(cells.size());
  for (const ScreenCell c : cells) map_cells.push_back({c.x, c.ys + 6});
  // With a clip given, covered points are kept, as for the ghost, whose painting cuts them out
  // later. Without one the points go straight to the screen, so they are trimmed here.
  if (clip) return map_cell_pixels(ctx, map_cells, kPlaneLevel, fill, *clip);
  std::vector<Point> points = map_cell_pixels(ctx, map_cells, kPlaneLevel, fill, map_clip(ctx));
  drop_covered(ctx, points);
  return points;
}

// Draws a dragged line as one stroke or as two parallel ones beside it, wider apart for a road.
// Gives no points without a map or when either end has no screen position.
std::vector<Point> MapToolWindow::drag_line_pixels(WindowContext& ctx, ScreenCell start, ScreenCell end,
                                                   std::int32_t level, bool road) const {
  static constexpr std::array<std::int32_t, 9> kDragLineIndex{1, 0, 7, 2, -1, 6, 3, 4, 5};
  static constexpr std::array<std::array<std::int32_t, 4>, 9> kDragLineOffsets{{{6, 3, 4, 5},
                                                                                 {-2, 0, 2, 0},
                                                                                 {-1, 1, 1, -1},
                                                                                 {0, -2, 0, 2},
                                                                                 {-1, -1, 1, 1},
                                                                                 {-2, 0, 2, 0},
                                                                                 {-1, 1, 1, -1},
                                                                                 {0, -2, 0, 2},
                                                                                 {-1, -1, 1, 1}}};
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  if (!view) return {};
  std::optional<Point> s = cell_screen(ctx, {start.x, start.ys + 2 * level});
  std::optional<Point> e = cell_screen(ctx, {end.x, end.ys + 2 * level});
  if (!s || !e) return {};
  std::int32_t q = 1;
  // Height of the level in pixels, 16 per level: level 1 gives 8 and level 3 gives 40. At zoom 2
  // these are halved to 4 and 20.
  std::int32_t lift = 8 + 16 * (level - 1);
  if (view->zoom == 2) {
    const Point o = view->origin;
    // Halves the distance to the view origin. The extra - 8 turns the + 16 used for the segments
    // below into + 8, half a cell at this zoom.
    for (Point* p : {&*s, &*e}) *p = {o.x + (p->x - o.x) / 2 - 8, o.y + (p->y - o.y) / 2};
    q = 2;
    lift = 4 + 8 * (level - 1);
  }
  const std::int32_t f = road ? 3 : 1;
  // Numbers the nine directions by column and row. A line going right and down has i 0, table
  // value 1 and so row 2 of the offsets, {-1, 1, 1, -1}. Equal end points have i 4 and the value
  // -1, which the + 1 turns into row 0.
  const std::int32_t i = (s->x < e->x ? 0 : s->x == e->x ? 1 : 2) + (s->y < e->y ? 0 : s->y == e->y ? 3 : 6);
  std::array<std::int32_t, 4> a = kDragLineOffsets[static_cast<std::size_t>(kDragLineIndex[static_cast<std::size_t>(i)] + 1)];
  // Integer division drops the fraction: for a road at zoom 2 an offset of 1 becomes 3 / 2 = 1,
  // while otherwise 1 / 2 becomes 0. Both strokes of a slanted line then have the same x offset
  // and a single one is drawn.
  for (std::int32_t& v : a) v = v * f / q;
  std::vector<Segment> segments;
  if (a[0] == a[2]) {
    segments.push_back({{s->x + 16, s->y - lift}, {e->x + 16, e->y - lift}});
  } else {
    segments.push_back({{s->x + a[0] + 16, s->y + a[1] - lift}, {e->x + a[0] + 16, e->y + a[1] - lift}});
    segments.push_back({{s->x + a[2] + 16, s->y + a[3] - lift}, {e->x + a[2] + 16, e->y + a[3] - lift}});
  }
  const std::vector<Point> points = xor_line_points(segments);
  return finish_points(ctx, points, view_clip(ctx));
}

// Accepts the corners in any order and sorts them by their place on the screen. One corner outside
// 0 to 127, or without a screen position, drops the whole rectangle instead of drawing part of it.
std::vector<Point> MapToolWindow::rectangle_pixels(WindowContext& ctx, const std::array<ScreenCell, 4>& corners) const {
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  if (!view) return {};
  std::array<Point, 4> p{};
  for (std::size_t k = 0; k < 4; ++k) {
    const ScreenCell c = corners[k];
    if (c.x < 0 || c.x > 127 || c.ys < 0 || c.ys > 127) return {};
    const std::optional<Point> at = cell_screen(ctx, c);
    if (!at) return {};
    // The middle of the cell's upper edge, which is the top point of its diamond; the other three
    // points are reached from there further down.
    p[k] = {at->x + 16, at->y};
  }
  std::size_t top = 0;
  for (std::size_t k = 1; k < 4; ++k) {
    if (p[k].y < p[top].y) top = k;
  }
  // Starting from an index other than top keeps the two apart even if all corners coincide, so
  // each corner gets exactly one role.
  std::size_t bottom = top == 0 ? 1 : 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (k != top && p[k].y > p[bottom].y) bottom = k;
  }
  std::array<std::size_t, 2> rest{};
  std::size_t n = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (k != top && k != bottom) rest[n++] = k;
  }
  const std::size_t right = p[rest[1]].x > p[rest[0]].x ? rest[1] : rest[0];
  const std::size_t left = right == rest[0] ? rest[1] : rest[0];
  // Moves each corner to the outer point of its diamond, 32 wide and 16 high. One cell at (100,
  // 50) gives all corners (116, 50), which become top (116, 50), bottom (116, 66), right (132, 58)
  // and left (100, 58).
  p[bottom].y += 16;
  p[right] = {p[right].x + 16, p[right].y + 8};
  p[left] = {p[left].x - 16, p[left].y + 8};
  // Done after the outer points are set, so their offsets are halved along with the positions.
  if (view->zoom == 2) {
    const Point o = view->origin;
    for (Point& v : p) v = {o.x + (v.x - o.x) / 2, o.y + (v.y - o.y) / 2};
  }
  const std::vector<Segment> segments{
      {p[top], p[right]}, {p[top], p[left]}, {p[bottom], p[right]}, {p[bottom], p[left]}};
  std::vector<Point> points = finish_points(ctx, xor_line_points(segments), map_clip(ctx));
  drop_covered(ctx, points);
  return points;
}

// Switches the outline on or off, so calls come in pairs around any change to outline_ or to the
// pixels under it. Saved pixels mean it is showing in solid ink and are written back; otherwise it
// is drawn in ink or, without ghosts or in the classic interface, by inverting bits.
void MapToolWindow::xor_outline(WindowContext& ctx) {
  render::Framebuffer8& fb = ctx.desktop().canvas().framebuffer();
  if (!outline_saved_.empty()) {
    outline_saved_.restore(fb);
    return;
  }
  if (ctx.ghost_preview() && ctx.modern_ui()) {
    for (const Point p : outline_) outline_saved_.put(fb, p, kOutlineInk);
    return;
  }
  const Rect all{0, 0, fb.size().w, fb.size().h};
  for (const Point p : outline_) {
    // Applying the same value a second time gives back the old pixel, so nothing has to be saved.
    if (all.contains(p)) fb.put(p, static_cast<std::uint8_t>(fb.at(p) ^ kOutlineXor));
  }
}

// Undoes itself when called again, as long as lines_ and the pixels beneath have not been changed
// in between.
void MapToolWindow::xor_lines(WindowContext& ctx) const {
  render::Framebuffer8& fb = ctx.desktop().canvas().framebuffer();
  const Rect all{0, 0, fb.size().w, fb.size().h};
  for (const Point p : lines_) {
    if (all.contains(p)) fb.put(p, static_cast<std::uint8_t>(fb.at(p) ^ kLineXor));
  }
}

// Replaces the outline, and an empty list clears it. The ghost belonged to the old cells, so it is
// lifted and forgotten; a caller that wants one calls show_ghost afterwards.
void MapToolWindow::show_outline(WindowContext& ctx, const std::vector<ScreenCell>& cells) {
  // The ghost plan is tested as well, because a ghost may be showing with no outline, and this is
  // where it is removed.
  if (outline_.empty() && cells.empty() && !ghost_.plan()) return;
  const ui::CursorPause pause(ctx.desktop());
  xor_outline(ctx);
  xor_lines(ctx);
  ghost_.lift_picture(ctx);
  ghost_.forget();
  outline_ = cell_pixels(ctx, cells, false, std::nullopt);
  xor_outline(ctx);
  xor_lines(ctx);
}

void MapToolWindow::show_lines(WindowContext& ctx, std::vector<Point> points) {
  if (lines_.empty() && points.empty()) return;
  const ui::CursorPause pause(ctx.desktop());
  // The first call has to run with the old points to erase them, the second with the new ones to
  // draw them.
  xor_lines(ctx);
  lines_ = std::move(points);
  xor_lines(ctx);
}

// Issues the command, tells the player about it and repaints the map if it was accepted. A refusal
// leaves map and marks untouched. After success there is no outline or ghost, so the caller has to
// refresh the cursor.
sim::cmd::Result MapToolWindow::build(WindowContext& ctx, const sim::cmd::Command& command) {
  const sim::cmd::Result r = ctx.issue(command);
  VLK_LOG_INFO("app", "tool {}: {} -> {} (amount {}, code {})", tool_, sim::cmd::to_string(command),
               sim::cmd::reason_name(r.reason), r.amount, r.code);
  // Messages are shown for accepted commands too; only a refusal that brings none gets the general
  // wording.
  if (r.message_a != 0 || r.message_b != 0) {
    if (const std::optional<LogSite> site = command_site(command)) ctx.note_site(site->x, site->y, site->level);
    ctx.message(r.message_a, r.message_b);
  } else if (r.reason != sim::cmd::Reason::none) {
    VLK_LOG_WARN("app", "tool {}: {} refused ({}) without a message of the original", tool_, sim::cmd::name(command),
                 sim::cmd::reason_name(r.reason));
    say_not_possible(ctx, r);
  }
  if (r.reason != sim::cmd::Reason::none) return r;
  // The marks, ghost and reservations come off before the repaint, or their saved pixels would
  // later bring back the map from before the construction. Reservations are then planned anew, as
  // the command may have changed them.
  clear_marks(ctx);
  reserved_.lift_picture(ctx);
  reserved_.forget();
  for (const Rect& rect : pick_rects(ctx)) ctx.paint_map(rect);
  show_reservations(ctx);
  return r;
}

void MapToolWindow::say_not_possible(WindowContext& ctx, const sim::cmd::Result& refused,
                                     std::optional<Text> why) const {
  say_not_possible_text(ctx, refused, why ? text_id_name(*why) : "no reason",
                        why ? text(*why, ctx.language()) : std::string());
}

// Stays silent in the classic interface, when the command brought its own message, and for
// refusals other than the two about position and start.
void MapToolWindow::say_not_possible_text(WindowContext& ctx, const sim::cmd::Result& refused, std::string_view reason,
                                          const std::string& why) const {
  using sim::cmd::Reason;
  if (!ctx.modern_ui() || refused.message_a != 0 || refused.message_b != 0) return;
  if (refused.reason != Reason::position_refused && refused.reason != Reason::start_refused) return;
  VLK_LOG_DEBUG("app", "tool {}: refused ({}, code {}) here; the player is told {}", tool_,
                sim::cmd::reason_name(refused.reason), refused.code, reason);
  std::string message = text(Text::ghost_refused, ctx.language());
  if (!why.empty()) message += " " + why;
  ctx.own_message(std::move(message));
}

// Screen rows are two per level higher than map rows: y 30 at level 2 becomes ys 26.
std::vector<ScreenCell> plan_cells(const sim::cmd::DemolishPlan& plan) {
  std::vector<ScreenCell> cells;
  cells.reserve(plan.cells.size());
  for (const sim::transport::Cell& c : plan.cells) cells.push_back({c.x, c.y - 2 * plan.level});
  return cells;
}

// Replaces the ghost while outline and lines are off the screen, so that neither is saved as part
// of the map beneath it. If planning gives nothing, the old ghost is still lifted and none takes
// its place.
void MapToolWindow::show_ghost(WindowContext& ctx, const sim::cmd::Command& command, bool remove,
                               const std::vector<ScreenCell>& footprint) {
  if (!ctx.ghost_preview()) return;
  const ui::CursorPause pause(ctx.desktop());
  xor_outline(ctx);
  xor_lines(ctx);
  ghost_.lift_picture(ctx);
  const Rect view = map_view_rect(ctx);
  // The filled footprint is only the last resort of plan_ghost, tinted if there is no picture to
  // show.
  std::vector<Point> pixels = cell_pixels(ctx, footprint, true, view);
  std::optional<GhostPlan> plan = plan_ghost(ctx, command, remove, std::move(pixels), view);
  if (plan) {
    plan->exclude = window_rect_;
    // Only an accepted removal changes its colour; a refused one keeps the refused style even
    // while green_removal_ is set.
    if (green_removal_ && plan->style == render::GhostStyle::remove) plan->style = render::GhostStyle::remove_ok;
  }
  ghost_.set(std::move(plan));
  ghost_.paint_picture(ctx);
  xor_outline(ctx);
  xor_lines(ctx);
}

// Keeps the reservations beneath the ghost: the ghost is lifted first and painted last. Its plan
// is not touched, so it comes back as it was.
void MapToolWindow::show_reservations(WindowContext& ctx) {
  const Rect view = map_view_rect(ctx);
  std::optional<MapPreview> preview = ctx.reservation_preview(view);
  // With nothing to show and nothing showing, the screen is left alone.
  if (!preview && !reserved_.plan()) return;
  const ui::CursorPause pause(ctx.desktop());
  xor_outline(ctx);
  xor_lines(ctx);
  ghost_.lift_picture(ctx);
  reserved_.lift_picture(ctx);
  if (preview) {
    GhostPlan plan;
    plan.preview = std::move(*preview);
    plan.style = render::GhostStyle::place_faint;
    plan.clip = view;
    plan.exclude = window_rect_;
    reserved_.set(std::move(plan));
  } else {
    reserved_.set(std::nullopt);
  }
  reserved_.paint_picture(ctx);
  ghost_.paint_picture(ctx);
  xor_outline(ctx);
  xor_lines(ctx);
}

sim::cmd::DemolishPlan MapToolWindow::removal_plan(WindowContext& ctx, ScreenCell cell,
                                                   sim::cmd::DemolishScope scope) const {
  const sim::transport::Network* net = ctx.network();
  const sim::GameState* state = ctx.game_state();
  // Without a network or state an otherwise default plan is returned, with the index -1.
  if (net == nullptr || state == nullptr) {
    sim::cmd::DemolishPlan empty;
    empty.result.index = -1;
    return empty;
  }
  // The planner tests its commands through the same check as the tool's previews, without issuing
  // any.
  const sim::cmd::CommandCheck check = [&ctx](const sim::cmd::Command& c) { return ctx.check(c); };
  return sim::cmd::plan_demolish(*net, ctx.city_model(), *state, cell.x, cell.ys, view_level(ctx), scope, check);
}

// Finds the own object under the cell in remove mode even if another variant is selected, provided
// it belongs to this tool. nullopt leaves the choice of command to the caller.
std::optional<sim::cmd::DemolishPlan> MapToolWindow::category_removal(WindowContext& ctx, ScreenCell cell) const {
  if (!ctrl_removes() || !remove_mode() || !ctx.hover_removal()) return std::nullopt;
  sim::cmd::DemolishPlan plan = removal_plan(ctx, cell, sim::cmd::DemolishScope::own_buildings);
  if (!plan.own || !plan.command || plan.tool != tool_) return std::nullopt;
  VLK_LOG_TRACE("app", "tool {}: remove mode takes the own object at ({}, {}) whatever the variant: {}", tool_, cell.x,
                cell.ys, sim::cmd::to_string(*plan.command));
  return plan;
}

// Asks for the held key, not for the mode button, and is false during a press, so a drag does not
// turn into a removal.
bool MapToolWindow::hover_removal_applies(WindowContext& ctx) const {
  return ctrl_removes() && remove_held_ && hover_removal_allowed() && !pressed_ && ctx.hover_removal();
}

// Decides between the removal highlight and the tool's own preview. Only one of them runs, so
// on_cursor cannot draw over the highlight.
void MapToolWindow::update_cursor(WindowContext& ctx, std::optional<ScreenCell> cell) {
  // Cleared first, so that a right click cannot remove a building the pointer has already left.
  hover_.reset();
  if (cell && hover_removal_applies(ctx)) {
    sim::cmd::DemolishPlan plan = removal_plan(ctx, *cell, sim::cmd::DemolishScope::own_buildings);
    if (plan.own && plan.command && plan.tool == tool_) {
      VLK_LOG_TRACE("app", "tool {}: own building at ({}, {}) highlighted for removal: {}", tool_, cell->x, cell->ys,
                    sim::cmd::to_string(*plan.command));
      std::vector<ScreenCell> cells = plan_cells(plan);
      // A plan without cells still has to show what it refers to, so the cell under the pointer is
      // outlined.
      if (cells.empty()) cells.push_back(*cell);
      show_outline(ctx, cells);
      const sim::cmd::Result& r = plan.result;
      // If only the money is missing the price is known and worth showing; after other refusals a
      // dash takes its place.
      if (r.reason == sim::cmd::Reason::none || (r.reason == sim::cmd::Reason::cannot_afford && r.amount > 0)) {
        show_removal_price(ctx, static_cast<std::int32_t>(r.amount));
      } else {
        show_removal_price(ctx, std::nullopt);
      }
      const bool green = green_removal_;
      // Switched on just for this one call and put back after it, so the tool's own ghosts keep
      // their usual style.
      green_removal_ = true;
      show_ghost(ctx, *plan.command, true, cells);
      green_removal_ = green;
      hover_ = std::move(plan);
      return;
    }
    if (plan.own && plan.command) {
      VLK_LOG_TRACE("app", "tool {}: own object of tool {} at ({}, {}) not offered for removal", tool_, plan.tool,
                    cell->x, cell->ys);
    }
  }
  on_cursor(ctx, cell);
}

bool MapToolWindow::right_click_removal(WindowContext& ctx) {
  ui::InputRouter& input = ctx.desktop().input();
  if (!hover_ || input.right_presses() == 0 || !hover_removal_applies(ctx)) return false;
  // A copy, because hover_ is reset before the command is issued.
  const sim::cmd::Command command = *hover_->command;
  input.consume_right_click();
  input.mouse_button(ui::Button::right, false);
  VLK_LOG_INFO("app", "tool {}: right click removes the own building: {}", tool_, sim::cmd::to_string(command));
  // Reset before building, so the same target cannot be removed twice; update_cursor below looks
  // for a new one on the changed map.
  hover_.reset();
  build(ctx, command);
  cursor_ = cell_at(ctx, pointer(ctx));
  update_cursor(ctx, cursor_);
  return true;
}

void MapToolWindow::show_removal_price(WindowContext& ctx, std::optional<std::int32_t> price) {
  if (price) {
    show_price(ctx, *price, 11, std::nullopt);
  } else {
    show_price_dash(ctx, 104, 10);
  }
}

// The x names the cell of the last digit, so the number grows to the left from there. last_cell
// replaces the usual position, and the window shift is added in both cases.
void MapToolWindow::show_price(WindowContext& ctx, std::int32_t value, std::int32_t width,
                               std::optional<std::int32_t> last_cell) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  // A negative price_box_y_ stands for a window without a price box, where nothing is drawn.
  if (font == nullptr || price_box_y_ < 0) return;
  const ui::CursorPause pause(desktop);
  const ui::NumberFormat format{.units_cell = true, .separators = true, .sign = false, .white_box = true};
  ui::draw_number(desktop.canvas(), *font, value, last_cell.value_or(price_x_) + dx_, price_box_y_ + price_dy_ + 16,
                  width, format, 14);
}

void MapToolWindow::show_price_dash(WindowContext& ctx, std::int32_t last_cell, std::int32_t cells) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr || price_box_y_ < 0) return;
  const ui::CursorPause pause(desktop);
  const ui::NumberFormat format{.units_cell = true, .separators = true, .sign = true, .white_box = true};
  const std::int32_t x = last_cell + dx_;
  const std::int32_t y = price_box_y_ + price_dy_ + 16;
  // The zero is drawn to clear the whole width of the old price; the dash then replaces it in the
  // last cell.
  ui::draw_number(desktop.canvas(), *font, 0, x, y, cells, format, 14);
  desktop.canvas().glyph_inverse(*font, '-', x, y, 191, 14, 0);
}

// Recolours the pixels of the buttons in the given range of the window's first hit table, the
// selected one to green and white, the others back to grey and black. Pixels already in the right
// colour are left alone, so it can be repeated. The bright colours must not occur in the artwork
// of an unselected button, as they would be turned dark.
void MapToolWindow::mark_buttons(WindowContext& ctx, std::uint16_t selected, std::size_t first, std::size_t last) {
  if (tables_.empty()) return;
  ui::Desktop& desktop = ctx.desktop();
  const DrawPause pause(desktop);
  render::Framebuffer8& fb = desktop.canvas().framebuffer();
  const ui::HitTable& table = tables_.front();
  for (std::size_t i = first; i <= last && i < table.size(); ++i) {
    const ui::HitEntry& e = table[i];
    // An entry of kind 0 ends the table, even if the range goes further.
    if (e.kind == 0) break;
    if (e.kind != 1 && e.kind != 2) continue;
    const bool on = e.id == selected;
    // Box corners are inclusive, so the far ones are limited to the last column and row of the
    // screen.
    const std::int32_t x1 = std::max(e.x1, 0);
    const std::int32_t y1 = std::max(e.y1, 0);
    const std::int32_t x2 = std::min(e.x2, fb.size().w - 1);
    const std::int32_t y2 = std::min(e.y2, fb.size().h - 1);
    for (const auto& [from, to] : {std::pair{kGrey, kGreen}, std::pair{kBlack, kWhite}}) {
      for (std::int32_t y = y1; y <= y2; ++y) {
        for (std::int32_t x = x1; x <= x2; ++x) {
          const std::uint8_t v = fb.at({x, y});
          if (on && v == from) fb.put({x, y}, to);
          if (!on && v == to) fb.put({x, y}, from);
        }
      }
    }
  }
}

}  // namespace vlk::app::tools
