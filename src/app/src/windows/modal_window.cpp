/*
 * Draws the modal windows and runs the single one that a WindowHost holds at a time. Opening saves
 * the screen under the window, and closing restores it and then calls on_closed. On each update
 * the slider comes first, then on_poll, then one poll of the hit table made by the last draw,
 * whose result goes to the hover, enter, escape, click or key callback. Most callbacks answer with
 * a WindowAction that apply() carries out. Since a callback may close or replace the window,
 * window_ is checked again before it is used further.
 */
#include <vlk/app/windows/modal_window.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

constexpr std::uint8_t kFill = 15;
constexpr std::uint8_t kOutline = 187;
constexpr std::uint8_t kCorner = 144;
constexpr std::uint8_t kTitle = 191;
constexpr std::uint8_t kButton = 11;
constexpr std::uint8_t kText = 187;
constexpr std::uint8_t kValue = 191;
// The id of the one box that covers the screen while a notice is open.
constexpr std::int32_t kNoticeId = 32;

// A box and an outline on the same rectangle, the box one pixel inside the outline.
void framed_box(ui::Canvas& canvas, render::Rect r, std::uint8_t fill, std::uint8_t edge) {
  // x2 and y2 lie one past the rectangle, while the canvas calls take inclusive corners: for x 0
  // and width 100 the outline covers 0 to 99 and the fill 1 to 98.
  const std::int32_t x2 = r.x + r.w;
  const std::int32_t y2 = r.y + r.h;
  canvas.box(r.x + 1, r.y + 1, x2 - 2, y2 - 2, fill);
  canvas.outline(r.x, r.y, x2 - 1, y2 - 1, edge);
}

render::Rect shifted(render::Rect r, render::Point by) { return {r.x + by.x, r.y + by.y, r.w, r.h}; }

// Calls a copy of the window's callback: the callback may close the window that holds it.
template <class F, class... Args>
auto call(const F& callback, Args... args) {
  // The arguments are passed by value, so something that must not be copied has to be wrapped, as
  // update() does with std::ref for the desktop.
  F copy = callback;
  return copy(args...);
}

}  // namespace

void draw_window_frame(ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Rect r, std::string_view caption) {
  const std::int32_t x2 = r.x + r.w;
  const std::int32_t y2 = r.y + r.h;
  framed_box(canvas, r, kFill, kOutline);
  canvas.pixel(r.x + 1, r.y + 1, kCorner);
  canvas.pixel(x2 - 2, r.y + 1, kCorner);
  canvas.pixel(r.x + 1, y2 - 2, kCorner);
  canvas.pixel(x2 - 2, y2 - 2, kCorner);
  canvas.box(r.x + 9, r.y + 10, x2 - 10, r.y + 20, kTitle);
  canvas.outline(r.x + 8, r.y + 9, x2 - 9, r.y + 21, kButton);
  if (fonts.asc08l != nullptr) ui::draw_text8(canvas, *fonts.asc08l, to_small_text(caption), r.x + 24, r.y + 12, kText, false);
}

void draw_button(ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Rect r, std::string_view label) {
  framed_box(canvas, r, kButton, kButton);
  if (fonts.asc16l == nullptr) return;
  const std::int32_t x = r.x + 1 + ui::FmtRenderer::centred_text_offset(r.w, label.size());
  ui::draw_text16(canvas, *fonts.asc16l, label, x, r.y + 4, kText, false);
}

void draw_arrow_button(ui::Canvas& canvas, render::Rect r, ButtonArrow arrow) {
  framed_box(canvas, r, kButton, kButton);
  const std::int32_t cx = r.x + r.w / 2;
  const std::int32_t y0 = r.y + (r.h - 6) / 2;
  for (std::int32_t i = 0; i < 6; ++i) {
    // The arrow has six rows, and `e` is half the width of a row: for up it grows from 0 to 5, so
    // rows go from 1 to 11 pixels wide; for down the order is reversed.
    const std::int32_t e = arrow == ButtonArrow::up ? i : 5 - i;
    canvas.line(cx - e, y0 + i, cx + e, y0 + i, kText);
  }
}

void draw_value_box(ui::Canvas& canvas, render::Rect r) { framed_box(canvas, r, kValue, kButton); }

void draw_label(ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point at, std::string_view text) {
  if (fonts.asc16l != nullptr) ui::draw_text16(canvas, *fonts.asc16l, text, at.x, at.y, kText, false);
}

void draw_label_right(ui::Canvas& canvas, const ui::FmtFonts& fonts, std::int32_t right, std::int32_t y,
                      std::string_view text) {
  // Each character takes 8 pixels, so four characters ending at 200 start at 168. The sum is done
  // in 64 bits and clamped, so a very long text cannot overflow the coordinate.
  const auto width = static_cast<std::int64_t>(text.size()) * 8;
  const auto x = std::clamp<std::int64_t>(right - width, std::numeric_limits<std::int32_t>::min(), right);
  draw_label(canvas, fonts, {static_cast<std::int32_t>(x), y}, text);
}

int slider_value(std::int32_t pointer_x, std::int32_t left, std::int32_t width, int max, int step) {
  if (max <= 0 || step <= 0 || width <= 0) return 0;
  const std::int64_t w = width;
  const std::int64_t m = max;
  const std::int64_t s = step;
  const std::int64_t d = static_cast<std::int64_t>(pointer_x) - left;
  const std::int64_t scaled = d < 0 ? 0 : std::min(d, w) * m;
  // The position is rounded to the nearest value and then to the nearest step. With left 100,
  // width 200, max 10 and step 1, a pointer at 150 gives (500 + 100) / 200 = 3. Positions outside
  // the track count as its ends.
  std::int64_t v = (scaled + w / 2) / w + s / 2;
  v -= v % s;
  // Rounding up may pass a largest value that is not a multiple of the step: the last multiple
  // below it is the end of the scale then.
  return static_cast<int>(std::min(v, m - m % s));
}

void WindowHost::open(ui::Desktop& desktop, ModalWindow window) {
  VLK_LOG_SCOPE("WindowHost::open", "name={} at={},{} size={}x{}", window.name, window.rect.x, window.rect.y,
                window.rect.w, window.rect.h);
  // The old window's `on_closed` may open the next window itself; that one is closed as well, so
  // that no window is dropped without its background and its `on_closed`.
  while (window_) close(desktop);
  {
    const ui::CursorPause pause(desktop);
    // The hover highlight is removed before the background is saved; otherwise it would be saved
    // too and come back when the window closes.
    desktop.hover().clear(desktop.canvas());
    (void)desktop.stack().save(desktop.canvas(), window.save_id, window.rect.x, window.rect.y, window.rect.w,
                               window.rect.h);
  }
  window_ = std::move(window);
  stamp_ = desktop.take_stamp();
  dragging_ = false;
  // No hover is reported as 0, so -1 makes the first update() call on_hover even when the pointer
  // is over nothing.
  hover_id_ = -1;
  draw(desktop);
  VLK_LOG_DEBUG("app", "window '{}' opened", window_->name);
}

void WindowHost::draw(ui::Desktop& desktop) {
  if (!window_) return;
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  // draw_all and paint run on the window in place, not through call(), so they must not close or
  // replace it. draw_all does the whole job: neither frame, buttons nor paint follow it.
  const ModalWindow& w = *window_;
  const render::Point origin{w.rect.x, w.rect.y};
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  if (w.draw_all) {
    hits_ = w.draw_all(origin);
    return;
  }
  if (!w.layout) {
    draw_window_frame(canvas, fonts, w.rect, w.caption);
    hits_.clear();
    for (const WindowButton& b : w.buttons) {
      const render::Rect at = shifted(b.rect, origin);
      if (b.arrow != ButtonArrow::none) {
        draw_arrow_button(canvas, at, b.arrow);
      } else {
        draw_button(canvas, fonts, at, b.label);
      }
      // The box is stored relative to the window, although the button was painted at its screen
      // position: update() passes the window's corner as dx and dy to the poll. Tables returned by
      // draw_all are shifted in the same way.
      hits_.push_back(ui::make_box(2, b.id, b.rect.x, b.rect.y, b.rect.x + b.rect.w - 1, b.rect.y + b.rect.h - 1,
                                   ui::kHoverSwap));
    }
    hits_.push_back(ui::HitEntry{});
  } else {
    const ui::FmtRenderer renderer(*w.layout, fonts, nullptr);
    hits_ = renderer.draw(canvas, 0, origin.x, origin.y, desktop.window_defaults).hits;
  }
  if (w.paint) w.paint(canvas, fonts, origin);
}

void WindowHost::redraw(ui::Desktop& desktop) { draw(desktop); }

void WindowHost::apply(ui::Desktop& desktop, WindowAction action) {
  if (!window_) return;
  if (action == WindowAction::close) {
    close(desktop);
  } else if (action == WindowAction::redraw) {
    draw(desktop);
  }
}

void WindowHost::close(ui::Desktop& desktop) {
  if (!window_) return;
  {
    const ui::CursorPause pause(desktop);
    desktop.hover().clear(desktop.canvas());
    (void)desktop.stack().restore(desktop.canvas(), window_->save_id, window_->rect.x, window_->rect.y);
  }
  VLK_LOG_DEBUG("app", "window '{}' closed", window_->name);
  // The callback is moved out and window_ emptied before the call, so on_closed finds no window
  // open and may open the next one itself.
  std::function<void()> closed = std::move(window_->on_closed);
  window_.reset();
  hits_.clear();
  dragging_ = false;
  if (closed) closed();
}

void WindowHost::update_slider(ui::Desktop& desktop) {
  if (!window_ || !window_->slider) return;
  const render::Rect track = shifted(window_->slider->track, {window_->rect.x, window_->rect.y});
  ui::InputRouter& input = desktop.input();
  const render::Point p = input.position();
  if (!dragging_) {
    // A drag starts only with a press on the track, but goes on when the pointer leaves it, until
    // the button is released.
    if (!track.contains(p) || !input.left_pressed_pending()) return;
    dragging_ = true;
  }
  const WindowSlider& slider = *window_->slider;
  const int value = slider_value(p.x, track.x, track.w, slider.max, slider.step);
  VLK_LOG_TRACE("app", "window '{}': slider {} at x={}", window_->name, value, p.x);
  const WindowAction answer = slider.on_change ? call(slider.on_change, value) : WindowAction::keep;
  // The release is looked at after the value was reported, so the position at which the button is
  // let go still counts.
  if (!input.left_down()) dragging_ = false;
  apply(desktop, answer);
}

bool WindowHost::update(ui::Desktop& desktop) {
  if (!window_) return false;
  if (window_->any_event_closes) {
    const render::Size size = desktop.canvas().framebuffer().size();
    // One box over the whole screen makes a click anywhere return a code, and every code other
    // than 0 closes the notice. None of the window's other callbacks are asked in this mode.
    const ui::HitTable notice{ui::make_box(1, kNoticeId, 0, 0, size.w - 1, size.h - 1, 0), ui::HitEntry{}};
    const ui::HitTable* tables[] = {&notice};
    ui::PollArgs args;
    args.report_on_press = true;
    args.tables = tables;
    if (desktop.poll(args).code != 0) close(desktop);
    return is_open();
  }
  if (window_->slider) {
    update_slider(desktop);
    if (!window_) return false;
  }
  if (window_->on_poll) {
    apply(desktop, call(window_->on_poll, std::ref(desktop)));
    if (!window_) return false;
  }
  const ui::HitTable* tables[] = {&hits_};
  ui::PollArgs args;
  args.dx = window_->rect.x;
  args.dy = window_->rect.y;
  args.report_on_press = true;
  args.tables = tables;
  const ui::PollResult polled = desktop.poll(args);

  const std::int32_t hover = polled.hover ? polled.hover->id : 0;
  if (window_->on_hover && hover != hover_id_) {
    hover_id_ = hover;
    apply(desktop, call(window_->on_hover, hover));
    if (!window_) return false;
  }
  // When on_enter answers true, the window is redrawn and the rest of this poll is dropped.
  // Otherwise the code is handled below, unless the callback closed the window.
  if (polled.enter && window_->on_enter && call(window_->on_enter)) {
    draw(desktop);
    return is_open();
  }
  if (!window_) return false;
  const std::uint16_t code = polled.code;
  if (code == 0) return true;
  if (code == ui::kCodeEsc) {
    // on_escape can keep the window open by answering true; without it, or on false, Esc closes
    // the window. The result is still is_open(), because on_closed may have opened another one.
    if (window_->on_escape && call(window_->on_escape)) {
      draw(desktop);
      return is_open();
    }
    close(desktop);
    return is_open();
  }
  // Codes from 1000 up are buttons, and a window without on_click closes on any of them. Smaller
  // codes go to on_key, if there is one.
  if (code > 999) {
    VLK_LOG_DEBUG("app", "window '{}': button {}", window_->name, code);
    if (!window_->on_click) {
      close(desktop);
    } else {
      apply(desktop, call(window_->on_click, static_cast<std::int32_t>(code)));
    }
  } else if (window_->on_key) {
    apply(desktop, call(window_->on_key, code));
  }
  return is_open();
}

bool WindowHost::wheel(ui::Desktop& desktop, int notches, render::Point pointer) {
  if (!window_ || notches == 0 || window_->any_event_closes) return false;
  const render::Point rel{pointer.x - window_->rect.x, pointer.y - window_->rect.y};
  if (window_->on_wheel) {
    apply(desktop, call(window_->on_wheel, notches, rel));
    return true;
  }
  const ButtonArrow wanted = notches > 0 ? ButtonArrow::up : ButtonArrow::down;
  const WindowButton* best = nullptr;
  std::int64_t best_distance = 0;
  for (const WindowButton& b : window_->buttons) {
    if (!b.scrolls || b.arrow != wanted) continue;
    const std::int64_t c = static_cast<std::int64_t>(b.rect.x) + b.rect.w / 2;
    // Buttons at or right of the pointer come before those left of it.
    const std::int64_t distance = c >= rel.x ? c - rel.x : rel.x - c + 100000;
    if (best == nullptr || distance < best_distance) {
      best = &b;
      best_distance = distance;
    }
  }
  if (best == nullptr || !window_->on_click) return false;
  // The id is copied because `best` points into the window's buttons, which on_click may destroy.
  const std::int32_t id = best->id;
  // The smallest int has no positive counterpart, so it is replaced by the largest one instead of
  // being passed to std::abs.
  const int times = notches == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(notches);
  for (int i = 0; i < times && window_; ++i) {
    VLK_LOG_DEBUG("app", "window '{}': wheel -> button {}", window_->name, id);
    apply(desktop, call(window_->on_click, id));
  }
  return true;
}

}  // namespace vlk::app
