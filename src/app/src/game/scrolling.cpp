// Moving and zooming the map windows from the keyboard and the mouse: the map scroller's options
// from the settings, held scroll keys and the arrow keys, the wheel routed to whatever should take
// it (the help, key, log and insight windows, the title menu's list and speed entry, a modal
// window, the level of a map window with Alt, a map tool's build height with Shift, or the map),
// the zoom of the main view and of the secondary views, drag scrolling, the level peek shown while
// Alt is held over the map, and the view set up for a screenshot.
//
// Wheel input keeps fractional notches per purpose (zoom, windows and lists, level) and acts on
// whole notches only, so a touchpad's small steps add up.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include <vlk/app/windows/level_peek.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::app {

namespace {

constexpr std::int32_t kMapLeft = 32;
constexpr std::int32_t kMapClick = 160;
constexpr std::uint16_t kSpeedItem = 165;
constexpr int kTopLevel = 15;
// Levels run 0..15 and build heights are as few: more steps of one wheel event change nothing,
// so a wild wheel value from the platform never turns into a long loop.
constexpr int kMaxWheelSteps = 16;

bool inside(const render::Rect& r, render::Point p) {
  return p.x >= r.x && p.y >= r.y && std::int64_t{p.x} < std::int64_t{r.x} + r.w &&
         std::int64_t{p.y} < std::int64_t{r.y} + r.h;
}

// The scroller's key code of an arrow direction; 0 for the diagonals.
std::uint16_t arrow_code(render::ScrollDir dir) {
  switch (dir) {
    case render::ScrollDir::up: return 218;
    case render::ScrollDir::down: return 212;
    case render::ScrollDir::left: return 214;
    case render::ScrollDir::right: return 216;
    default: return 0;
  }
}

// A whole decimal number: an optional "-", then digits only, within 32 bits.
std::optional<std::int32_t> whole_number(std::string_view text) {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_items(std::string_view text) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t comma = text.find(',');
    items.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Options and keys

void GameApp::apply_scroll_options() {
  ui::ScrollOptions options;
  options.smooth = settings_.extras.smooth_scrolling;
  options.edge = settings_.extras.edge_scrolling;
  options.wheel = settings_.extras.wheel == WheelMode::scroll;
  options.step = views_[0].step;
  options.speed = 480;
  options.repeat_ms = 125;
  options.edge_margin = 2;
  options.drag = settings_.extras.drag_scrolling;

  // The Classic canvas never magnifies; the scroll wheel mode has no way to zoom back, so it
  // drops the magnification; a lower limit of magnification pulls it down.
  ui::MapZoom wanted = zoom_level_;
  if (classic()) {
    wanted.magnify = 1;
  } else if (zoom_level_.magnify > 1) {
    if (settings_.extras.wheel == WheelMode::zoom) {
      const std::int32_t limit = settings_.extras.max_magnify;
      wanted.magnify = limit < 1 ? 1 : std::min(zoom_level_.magnify, std::min(limit, 3));
    } else {
      wanted.magnify = 1;
    }
  }
  if (wanted != zoom_level_) set_zoom_level(wanted, {layout_.map_view.w / 2, layout_.map_view.h / 2});
  scroller_.set_options(options);
}

bool GameApp::side_window_open() const {
  return help_.is_open() || keybind_.is_open() || log_window_.is_open() || insight_.is_open();
}

void GameApp::scroll_key_held(render::ScrollDir dir, bool held) {
  if (held && side_window_open()) return;
  scroller_.set_key_held(dir, held);
}

bool GameApp::map_arrows_ready() const {
  if (classic() || !on_map() || windows_.is_open() || help_.is_open() || keybind_.is_open() ||
      game_windows_.modal_open()) {
    return false;
  }
  return flow_idle();
}

bool GameApp::arrow_scroll(render::ScrollDir dir, bool down, bool repeat) {
  const bool smooth = settings_.extras.smooth_scrolling;
  if (!map_arrows_ready()) {
    // A key let go while something else took the keys must not stay held.
    if (smooth && !repeat) scroller_.set_key_held(dir, false);
    return false;
  }
  if (smooth) {
    if (!repeat) scroller_.set_key_held(dir, down);
    return true;
  }
  if (!down) return true;
  const std::uint16_t code = arrow_code(dir);
  if (code != 0 && scroller_.scroll_code(camera_, code, bounds())) map_dirty_ = true;
  return true;
}

void GameApp::release_scroll_keys() { scroller_.release_keys(); }

// ---------------------------------------------------------------------------------------------
// The wheel

void GameApp::wheel(float dx, float dy, bool shift, render::Point at) {
  if (!desk_) return;
  const InputLayer top = input_layer();
  // The wheel of the open modal window: the program-drawn one unless a game window lies on top
  // of it, else the game windows'.
  const auto modal_wheel = [&] {
    const int n = ui::take_wheel_notches(modal_rest_, dy);
    if (n == 0) return;
    if (windows_.is_open() && top != InputLayer::game) {
      windows_.wheel(*desk_, n, at);
    } else {
      game_windows_.wheel(window_context(), n, at);
    }
  };

  if (top == InputLayer::side) {
    const int n = ui::take_wheel_notches(modal_rest_, dy);
    if (n != 0) {
      help_.wheel(*desk_, n);
      keybind_.wheel(*desk_, n);
      log_window_.wheel(*desk_, n);
      insight_.wheel(*desk_, n);
    }
    return;
  }
  if (flow_.state() == ui::TitleFlow::State::list_window) {
    if (top != InputLayer::flow) {
      modal_wheel();
    } else if (const int n = ui::take_wheel_notches(modal_rest_, dy); n != 0) {
      flow_.scroll_list(*desk_, -std::int64_t{n});
    }
    return;
  }
  // A message box on top takes the wheel and does nothing with it: a window under it that
  // scrolled would paint over the box, and the box's saved background would bring the old rows
  // back when it closes.
  if (top == InputLayer::flow && flow_.message_open()) return;

  const bool idle = flow_idle();
  const bool modern_map = !classic() && on_map();
  // Where the Alt step hands on: the Shift step, only its modal test, or the modal game window.
  enum class Next : std::uint8_t { shift_step, modal_test, game_window };
  Next next = Next::shift_step;
  if (alt_held_ && modern_map) {
    if (windows_.is_open()) {
      modal_wheel();
      return;
    }
    if (idle) {
      if (wheel_over_map(at) && wheel_level(dy, at)) return;
    } else {
      next = shift ? Next::modal_test : Next::game_window;
    }
  }
  if (next != Next::game_window) {
    if (shift && modern_map) {
      if (next == Next::shift_step && windows_.is_open()) {
        modal_wheel();
        return;
      }
      if (game_windows_.modal_open() && wheel_build_height(dy)) return;
    }
    if (windows_.is_open()) {
      modal_wheel();
      return;
    }
  }
  if (game_windows_.modal_open()) {
    modal_wheel();
    return;
  }

  if (idle) {
    if (!on_map() || modal_open() || !wheel_over_map(at)) return;
    if (dual_ && !classic()) {
      if (const std::optional<int> window = view_at(at)) wheel_view(*window, dx, dy, shift, at);
      return;
    }
    if (!classic() && settings_.extras.wheel == WheelMode::zoom) {
      const int n = ui::take_wheel_notches(zoom_rest_, dy);
      const ui::MapZoom level = ui::step_map_zoom(zoom_level_, n, settings_.extras.max_magnify);
      if (level != zoom_level_) set_zoom_level(level, {at.x - layout_.map_view.x, at.y - layout_.map_view.y});
      return;
    }
    if (scroller_.wheel(camera_, dx, dy, shift, bounds())) map_dirty_ = true;
    return;
  }

  // The title menu's speed entry takes the wheel as two speed steps per notch.
  if (!classic() && flow_.menu_item_at(at) == kSpeedItem) {
    const int n = ui::take_wheel_notches(modal_rest_, dy);
    if (n == 0) return;
    const std::int64_t speed = std::clamp<std::int64_t>(std::int64_t{settings_.speed} + 2 * std::int64_t{n}, 0, 80);
    set_speed(static_cast<int>(speed));
    settings_changed();
  }
}

bool GameApp::wheel_over_map(render::Point at) const {
  if (dual_ && !classic()) {
    if (!view_at(at)) return false;
  } else if (dual_) {
    if (!inside(window_rect(1), at) && !inside(layout_.map_view, at)) return false;
  } else if (!inside(layout_.map_view, at)) {
    return false;
  }
  if (inside(layout_.bottom_row, at)) return false;
  const WindowContext::TableList tables = map_table_list();
  const std::optional<ui::HitResult> hit = ui::hit_test(tables, at, {0, 0});
  return !hit || hit->id == kMapClick;
}

void GameApp::wheel_view(int window, float dx, float dy, bool shift, render::Point at) {
  render::Camera& camera = window_camera(window);
  const render::Camera before = camera;
  if (settings_.extras.wheel == WheelMode::scroll) {
    const bool moved = scroller_.wheel(camera, dx, dy, shift, window_bounds(window));
    if (!moved && camera == before) return;
  } else {
    // A secondary view only switches between half and normal size.
    MapWindowView& v = view(window);
    const int n = ui::take_wheel_notches(zoom_rest_, dy);
    const ui::MapZoom old{v.zoom, 1};
    const ui::MapZoom level = ui::step_map_zoom(old, n, 1);
    if (level == old) return;
    VLK_LOG_DEBUG("app", "map window {}: wheel zoom {} -> {}", window, old.zoom, level.zoom);
    v.zoom = level.zoom;
    if (window == 0) zoom_level_ = level;
    camera = ui::zoom_camera(before, {at.x - kMapLeft, at.y - window_rect(window).y}, old, level,
                             window_bounds(window), settings_.extras.smooth_scrolling);
  }
  map_dirty_ = true;
  move_marker(window);
}

bool GameApp::wheel_level(float dy, render::Point at) {
  int window = 0;
  if (dual_) window = view_at(at).value_or(1);
  if (level_peek_ && peek_window_ != window) hide_level_peek();
  const bool open = game_windows_.contains("view_level");
  const int n = ui::take_wheel_notches(level_rest_, dy);
  int level = view(window).level;
  const bool modal = game_windows_.modal_open();
  bool consumed = false;
  if (!modal) {
    if (n == 0) {
      if (!open) show_level_peek(window, level);
      return true;
    }
  } else {
    consumed = open;
  }
  const int direction = n > 0 ? 1 : -1;
  const int steps = std::min(std::abs(n), kMaxWheelSteps);
  for (int i = 0; i < steps; ++i) {
    if (modal) {
      const std::optional<int> stepped = game_windows_.level_wheel(window_context(), direction);
      if (!stepped) return false;
      level = *stepped;
    } else {
      std::optional<WindowContext::MapViewSettings> s = window_context().map_view_settings(window);
      if (!s) return false;
      s->level = std::clamp(s->level + direction, 0, kTopLevel);
      level = s->level;
      set_view_settings(window, *s);
    }
    consumed = true;
  }
  if (!consumed) return false;
  if (!open) show_level_peek(window, level);
  return true;
}

bool GameApp::wheel_build_height(float dy) {
  if (!game_windows_.build_height(window_context(), 0)) return false;
  const int n = ui::take_wheel_notches(modal_rest_, dy);
  const int direction = n > 0 ? 1 : -1;
  const int steps = std::min(std::abs(n), kMaxWheelSteps);
  for (int i = 0; i < steps; ++i) {
    const std::optional<int> height = game_windows_.build_height(window_context(), direction);
    VLK_LOG_DEBUG("app", "Shift + wheel: build height {}", height.value_or(0));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The level peek

void GameApp::show_level_peek(int window, int level) {
  if (!desk_) return;
  const ui::CursorPause pause(*desk_);
  if (!level_peek_) {
    peek_window_ = panel_window_ = window;
    level_peek_ = std::make_unique<LevelPeek>();
    level_peek_->open(window_context());
  }
  level_peek_->set_level(window_context(), level);
  VLK_LOG_DEBUG("app", "level window shown for Alt + wheel: window {}, level {}", window, level);
}

render::Point GameApp::level_peek_at() const { return level_peek_ ? level_peek_->at() : render::Point{0, 0}; }

void GameApp::set_alt_held(bool held) {
  alt_held_ = held;
  if (!held) hide_level_peek();
}

// ---------------------------------------------------------------------------------------------
// Zoom and drag

void GameApp::set_zoom_level(ui::MapZoom level, render::Point anchor) {
  const ui::MapZoom old = zoom_level_;
  VLK_LOG_DEBUG("app", "map zoom {}/{}x -> {}/{}x around ({}, {})", old.zoom, old.magnify, level.zoom, level.magnify,
                anchor.x, anchor.y);
  views_[0].zoom = level.zoom;
  zoom_level_ = level;
  camera_ = ui::zoom_camera(camera_, anchor, old, level, bounds(), settings_.extras.smooth_scrolling);
  scroller_.set_magnify(level.magnify);
  map_dirty_ = true;
}

void GameApp::drag_begin(render::Point p) {
  if (!on_map() || modal_open()) return;
  drag_view_ = 0;
  if (dual_ && !classic()) drag_view_ = view_at(p).value_or(0);
  scroller_.drag_begin(p);
}

void GameApp::drag_move(render::Point p) {
  if (!scroller_.dragging() || !on_map() || modal_open()) return;
  if ((drag_view_ == 1 || drag_view_ == 2) && drag_view_ < map_views()) {
    if (scroller_.drag_move(view(drag_view_).camera, p, window_bounds(drag_view_))) {
      map_dirty_ = true;
      move_marker(drag_view_);
    }
    return;
  }
  if (scroller_.drag_move(camera_, p, bounds())) map_dirty_ = true;
}

void GameApp::drag_end() { scroller_.drag_end(); }

// ---------------------------------------------------------------------------------------------
// The view of a screenshot

void GameApp::shot_view(std::string_view text) {
  const std::vector<std::string_view> items = split_items(text);
  const std::optional<std::int32_t> x = items.size() >= 2 ? whole_number(items[0]) : std::nullopt;
  const std::optional<std::int32_t> y = items.size() >= 2 ? whole_number(items[1]) : std::nullopt;
  if (!x || !y) {
    VLK_LOG_ERROR("app", "--view expects x,y[,zoom[,level]], got '{}'", log::untrusted(text, 1024));
    return;
  }
  ui::MapZoom zoom = zoom_level_;
  if (items.size() >= 3 && !items[2].empty()) {
    if (items[2] == "half") {
      zoom = {2, 1};
    } else if (items[2] == "2x") {
      zoom = {1, 2};
    } else if (items[2] == "3x") {
      zoom = {1, 3};
    } else {
      zoom = {1, 1};
    }
  }
  int level = views_[0].level;
  if (items.size() >= 4) {
    const std::optional<std::int32_t> wanted = whole_number(items[3]);
    if (!wanted) {
      VLK_LOG_ERROR("app", "--view: bad level '{}'", log::untrusted(items[3], 1024));
      return;
    }
    level = *wanted;
  }
  set_zoom_level(zoom, {0, 0});
  set_view_settings(0, {zoom.zoom, views_[0].rotated, level});
  const render::Camera cell{*x, *y, {0, 0}};
  if (items.size() >= 5 && items[4] == "dual") {
    set_dual(true);
    views_[1].camera = render::clamp_camera(cell, window_bounds(1));
  }
  camera_ = render::clamp_camera(cell, bounds());
  full_redraw_ = true;
  map_dirty_ = true;
}

}  // namespace vlk::app
