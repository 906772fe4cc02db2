#pragma once
// Windows that the program describes itself and shows in the DOS game's look: a value that holds
// the rectangle, caption, buttons, an optional slider or window layout and the callbacks, a host
// that shows one such window at a time over a saved background and turns input into the
// callbacks, and the drawing functions that give every such window the same frame, buttons,
// value boxes and labels.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {
class Desktop;
}  // namespace vlk::ui

namespace vlk::app {

enum class ButtonArrow : std::uint8_t { none = 0, up = 1, down = 2 };

// The answer of every input callback of a program-drawn window.
enum class WindowAction : std::uint8_t { keep = 0, redraw = 1, close = 2 };

struct WindowButton {
  std::int32_t id = 0;     // the event code a click sends; above 999
  render::Rect rect{};     // relative to the window's top left
  std::string label;       // game text, drawn in the 16-pixel font
  ButtonArrow arrow = ButtonArrow::none;  // an arrow instead of the label
  bool scrolls = false;    // the wheel may press it
};

// A button with a label that the wheel may press.
inline WindowButton scrolling_button(std::int32_t id, render::Rect rect, std::string label) {
  return WindowButton{id, rect, std::move(label), ButtonArrow::none, true};
}

struct WindowSlider {
  render::Rect track{};  // relative to the window's top left
  int max = 0;           // values run from 0 to max
  int step = 1;          // values are multiples of the step
  std::function<WindowAction(int)> on_change;
};

struct ModalWindow {
  std::string name;          // for log lines
  std::int32_t save_id = 0;  // background-stack slot id of the screen behind the window
  render::Rect rect{};
  std::string caption;  // game text; drawn when the window has no layout
  std::vector<WindowButton> buttons;
  // When set, the window is window 0 of this table instead of the drawn frame and buttons.
  std::shared_ptr<const formats::T6Fmt> layout;
  std::function<void(ui::Canvas&, const ui::FmtFonts&, render::Point)> paint;
  // When set, draws the whole window and returns its window-relative hit table; frame, buttons,
  // layout and `paint` are then not used.
  std::function<ui::HitTable(render::Point)> draw_all;
  std::function<WindowAction(std::int32_t)> on_hover;  // id under the pointer, 0 for none
  std::function<WindowAction(std::int32_t)> on_click;  // button code
  std::function<WindowAction(std::uint16_t)> on_key;
  std::function<WindowAction(int, render::Point)> on_wheel;  // notches, window-relative pointer
  std::function<bool()> on_enter;   // true when Enter was used
  std::function<bool()> on_escape;  // true when Escape was used and the window stays open
  std::optional<WindowSlider> slider;
  std::function<WindowAction(ui::Desktop&)> on_poll;  // every update
  bool any_event_closes = false;  // a notice: any click or key closes it
  std::function<void()> on_closed;  // after the window has been closed and removed
};

class WindowHost {
 public:
  // Shows the window; an open window is closed first (and again while its `on_closed` opened
  // another one), so its `on_closed` runs before the new window is drawn.
  void open(ui::Desktop& desktop, ModalWindow window);
  // One frame of input; true while a window is open afterwards.
  bool update(ui::Desktop& desktop);
  // True when the open window used the wheel turn.
  bool wheel(ui::Desktop& desktop, int notches, render::Point pointer);
  void redraw(ui::Desktop& desktop);
  void close(ui::Desktop& desktop);
  void apply(ui::Desktop& desktop, WindowAction action);

  bool is_open() const { return window_.has_value(); }
  // The open window; only while `is_open`.
  const ModalWindow& window() const { return *window_; }
  // The open window for changes; the caller redraws. Only while `is_open`.
  ModalWindow& mutable_window() { return *window_; }
  const ui::HitTable& hits() const { return hits_; }
  // The desktop stamp taken when the open window opened; 0 while none is open.
  std::uint64_t stamp() const { return window_ ? stamp_ : 0; }

  void draw(ui::Desktop& desktop);
  void update_slider(ui::Desktop& desktop);

 private:
  std::optional<ModalWindow> window_;
  bool dragging_ = false;
  std::int32_t hover_id_ = -1;
  ui::HitTable hits_;
  std::uint64_t stamp_ = 0;
};

// Rectangles are on the canvas.
void draw_window_frame(ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Rect rect, std::string_view caption);
void draw_button(ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Rect rect, std::string_view label);
void draw_arrow_button(ui::Canvas& canvas, render::Rect rect, ButtonArrow arrow);
void draw_value_box(ui::Canvas& canvas, render::Rect rect);
// Game text in the 16-pixel font in colour 187; nothing without that font.
void draw_label(ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point at, std::string_view text);
// The same, ending at `right` (8 pixels a byte).
void draw_label_right(ui::Canvas& canvas, const ui::FmtFonts& fonts, std::int32_t right, std::int32_t y,
                      std::string_view text);
// The value a slider over [left, left + width) shows for the pointer's x: its share of `max`
// rounded to the nearest whole number and then to the nearest multiple of `step`, within 0..max;
// 0 when max, step or width is not positive.
int slider_value(std::int32_t pointer_x, std::int32_t left, std::int32_t width, int max, int step);

}  // namespace vlk::app
