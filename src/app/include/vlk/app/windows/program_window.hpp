#pragma once
// What the program's own list windows of the Modern presentation (key help, key rebinding,
// message log, insight tables) have in common: a rectangle centred on the canvas over a saved
// background slot, a first shown line and a number of line rows, a hit table relative to the
// window's corner, and a scroll column that follows the arrows, the wheel, the keys and a drag on
// its track. Each window draws itself; this base keeps the state and the shared steps.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/render/framebuffer.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/ui/input.hpp>
#include <vlk/ui/list_window.hpp>

namespace vlk::ui {
class Canvas;
class Desktop;
struct FmtFonts;
}  // namespace vlk::ui

namespace vlk::app {

// A text in German and in English.
struct TextPair {
  std::string_view de;
  std::string_view en;
  constexpr std::string_view operator()(Language language) const { return language == Language::de ? de : en; }
};

// UTF-8 text as the small 8-pixel font draws it: game text with the sharp s spelt out.
std::string small_game_text(std::string_view utf8);

// Two hint lines in small-font text: `first`, then `close`; when the user changed the key of
// `key`, the second line is instead "SCHLIESSEN: ESC, RECHTSKLICK, <key> ODER OK" /
// "CLOSE: ESC, RIGHT CLICK, <key> OR OK" with the key in force.
std::vector<std::string> close_hints(Language language, TextPair first, KeyAction key, TextPair close);

// Whether either Shift key, Ctrl or Alt is held.
bool has_modifier(const ui::KeyInput& key) noexcept;

// The window's rectangle of `size` on a canvas: centred across (truncated toward zero), centred
// down when more than 33 pixels are left over, else 16 from the top.
render::Rect centred_window(render::Size canvas, std::int32_t width, std::int32_t height) noexcept;

// Rows and height of a window of `lines` lines with a 74-pixel frame around 16-pixel rows on a
// canvas `canvas_h` high: as many rows as fit in canvas_h - 32, one row in a 90-pixel window when
// fewer than two fit.
struct LineRows {
  std::size_t rows = 1;
  std::int32_t height = 90;
};
LineRows line_rows(std::size_t lines, std::int32_t canvas_h) noexcept;

// The hint lines in the small font, 11 pixels apart, in colour 187; nothing without that font.
void draw_hint_lines(ui::Canvas& canvas, const ui::FmtFonts& fonts, std::span<const std::string> lines,
                     render::Point at);

// A heading between two rules: the text centred in a field of `field` pixels from `left`, the
// rules in colour 11 at the text's middle from `left` to 8 before the text and from 6 after it to
// `right`. Game text.
void draw_heading(ui::Canvas& canvas, const ui::FmtFonts& fonts, std::string_view text, std::int32_t left,
                  std::int32_t field, std::int32_t right, std::int32_t row_top);

class ProgramWindow {
 public:
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;
  virtual ~ProgramWindow() = default;

  bool is_open() const noexcept { return open_; }
  // The window's name in log lines ("insight window", "message log", ...).
  std::string_view name() const noexcept { return name_; }
  const render::Rect& rect() const noexcept { return rect_; }
  std::size_t top() const noexcept { return top_; }
  std::size_t visible() const noexcept { return visible_; }
  // More lines than rows.
  bool scrolls() const { return item_count() > visible_; }
  // Line count minus rows, or 0.
  std::size_t max_top() const;
  // The boxes of the last draw, relative to the window's corner, ending with an empty entry.
  const ui::HitTable& hits() const noexcept { return hits_; }

  // Forgets the open window without touching the canvas or the background stack, for a caller
  // that rebuilds the whole screen. The slot stays in the stack until the next `open`, which
  // discards it before saving anew.
  void drop() noexcept;
  // When open, scrolls by minus the notches: a positive count shows earlier lines.
  void wheel(ui::Desktop& desktop, int notches);
  // Moves the first shown line by `lines`, kept within 0..max_top; draws only when it changed.
  void scroll(ui::Desktop& desktop, long lines);
  virtual void draw(ui::Desktop& desktop) = 0;
  // Puts the screen back; nothing when closed.
  virtual void close(ui::Desktop& desktop) = 0;

 protected:
  ProgramWindow(std::int32_t save_id, std::string_view name) : save_id_(save_id), name_(name) {}

  // The number of lines (or rows) the window lists.
  virtual std::size_t item_count() const = 0;
  // After the first shown line changed, before the window is drawn again.
  virtual void scrolled() {}

  // Places a window of `width` for `lines` lines of 16 pixels in a 74-pixel frame (`line_rows`)
  // on the canvas, from the first line.
  void place_lines(ui::Desktop& desktop, std::size_t lines, std::int32_t width);
  // Saves the background and, when a slot was free, marks the window open and draws it.
  bool show(ui::Desktop& desktop);
  // Saves the canvas under `rect_` in the slot of the window's id, the cursor hidden and the
  // hover highlight cleared meanwhile. A slot that a dropped window left under the same id is
  // discarded first. False, with the warning "<name> not opened: no free background slot (<n>
  // used)", when no slot is free.
  bool save_background(ui::Desktop& desktop);
  // Paints the saved slot back at the window's corner and frees it; marks the window closed.
  void restore_background(ui::Desktop& desktop);

  // The scroll of a key: Up -1, Down +1, Page Up / Down a page (rows - 1, at least 1), Home and
  // End the whole list; none for other keys.
  std::optional<long> key_scroll(const ui::KeyInput& key) const;
  // Takes every queued key: the key of `own` (with any modifiers) and Escape or Delete (without)
  // close the window, drop the frame's clicks and give false; the scroll keys scroll; other keys
  // without modifiers go to `plain`, when given. True while the window stays open.
  bool take_keys(ui::Desktop& desktop, KeyAction own, const std::function<void(const ui::KeyInput&)>& plain = {});
  // Lets a drag on the scroll track move the list, and redraws the thumb when its held look
  // changes; nothing when all lines fit.
  void follow_track(ui::Desktop& desktop);
  // The bottom of the window: a rule in colour 11 at `rule_y` (relative) across the window, the
  // hint lines 8 pixels below it, the OK button (64 x 22) 9 pixels below it at the right with its
  // box, the end entry, and, when the lines do not fit, the scroll column with its arrows at
  // `column` (13 x 21 at the first row and at the last, the track between).
  void draw_footer(ui::Desktop& desktop, Language language, std::int32_t rule_y, std::span<const std::string> hints,
                   std::uint16_t ok_id, render::Point column, std::uint16_t up_id, std::uint16_t down_id);
  // The window's corner on the canvas.
  render::Point origin() const noexcept { return {rect_.x, rect_.y}; }
  // Polls the desktop with the window's own hit table at its corner, clicks reported on press and
  // a right click as 27; the event code.
  std::uint16_t poll_hits(ui::Desktop& desktop) const;
  // Clears the router's pending presses, so that no click of this frame reaches the screen below.
  static void drop_clicks(ui::Desktop& desktop);

  bool open_ = false;
  render::Rect rect_{};
  std::size_t top_ = 0;
  std::size_t visible_ = 1;
  ui::HitTable hits_;
  ui::ScrollColumn column_{};
  ui::ScrollTrackDrag drag_{};

 private:
  std::int32_t save_id_;
  std::string_view name_;
};

}  // namespace vlk::app
