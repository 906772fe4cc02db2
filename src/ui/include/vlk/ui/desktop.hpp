#pragma once
// The game's screen as one object: canvas, software cursor, hover highlight, saved backgrounds,
// input router and what windows are drawn with. Every window operation takes the cursor and the
// highlight off the screen first, so they never end up in a saved background.

#include <cstdint>
#include <optional>
#include <string_view>

#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/ui/input.hpp>
#include <vlk/ui/layers.hpp>
#include <vlk/ui/picture_source.hpp>
#include <vlk/ui/tile_pictures.hpp>

namespace vlk::ui {

// What the desktop draws with; nothing is owned, any may be missing.
struct UiResources {
  const formats::T6Fmt* fmt = nullptr;
  FmtFonts fonts{};
  const formats::MessageTable* dial = nullptr;   // dialogue texts
  const formats::MessageTable* pname = nullptr;  // speaker names
  PictureSource* pictures = nullptr;
  TilePictures* tile_pictures = nullptr;
};

class Desktop;

// Hides the desktop's cursor for its lifetime and shows it again at the end if it was shown.
class CursorPause {
 public:
  explicit CursorPause(Desktop& desktop);
  ~CursorPause();
  CursorPause(const CursorPause&) = delete;
  CursorPause& operator=(const CursorPause&) = delete;
  bool was_visible() const { return was_visible_; }

 private:
  Desktop& desktop_;
  bool was_visible_;
};

class Desktop {
 public:
  static constexpr render::Point kStartPointer{420, 300};

  // The frame buffer and everything in `resources` must outlive the desktop. The cursor is at
  // (420, 300) and hidden until `show_cursor`.
  Desktop(render::Framebuffer8& fb, const UiResources& resources, const CursorImage& cursor);
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Replaces the window table and both message tables; without a table nothing changes (logged).
  void set_texts(const formats::T6Fmt* fmt, const formats::MessageTable* dial, const formats::MessageTable* pname);

  // Saves the background under the window (id = window number) and draws it. An unknown window
  // number throws the table's FormatError.
  DrawnWindow open_window(std::size_t number, std::int32_t x, std::int32_t y, const FmtDrawOptions& options);
  DrawnWindow open_window(std::size_t number, std::int32_t x, std::int32_t y) {
    return open_window(number, x, y, window_defaults);
  }
  // A window record built at run time, saved under its own id. The record is the tile
  // pictures' cache key for its strips.
  DrawnWindow open_window(const formats::FmtWindow& window, std::int32_t x, std::int32_t y,
                          const FmtDrawOptions& options);
  DrawnWindow open_window(const formats::FmtWindow& window, std::int32_t x, std::int32_t y) {
    return open_window(window, x, y, window_defaults);
  }
  void close_window(std::int32_t id, std::int32_t x, std::int32_t y);
  // Saves the background under `save_id` first when it is 0 or more.
  void draw_image(const formats::IndexedImage& image, std::int32_t x, std::int32_t y, std::int32_t save_id);
  // False (logged) when there is no picture source or no such picture.
  bool draw_picture(std::string_view name, std::int32_t x, std::int32_t y, std::int32_t save_id);
  // One poll of the input router; moves the cursor and updates the hover highlight.
  PollResult poll(const PollArgs& args);

  Canvas& canvas() { return canvas_; }
  SoftwareCursor& cursor() { return cursor_; }
  InputRouter& input() { return input_; }
  BackgroundStack& stack() { return stack_; }
  HoverHighlight& hover() { return hover_; }
  const UiResources& resources() const { return res_; }
  const FmtRenderer& fmt() const { return fmt_; }
  void set_screen_area(std::optional<render::Rect> area) { screen_area_ = area; }
  const std::optional<render::Rect>& screen_area() const { return screen_area_; }
  void show_cursor() { cursor_.show(canvas_.framebuffer()); }
  void hide_cursor() { cursor_.hide(canvas_.framebuffer()); }
  void set_cursor_image(const CursorImage& image) { cursor_.set_image(canvas_.framebuffer(), image); }
  // A new number for a window that comes on top of the screen, larger than every number taken
  // before on this desktop: of the windows open, the one with the largest number lies on top and
  // is the one that takes the input. The window is not on the player's screen yet, so the presses
  // that no poll has read were made on what lay there before: they are dropped, and a click never
  // lands on a window the player has not seen.
  std::uint64_t take_stamp() {
    input_.clear_presses();
    return ++stamps_;
  }
  // A window that one press answers or sends away (a message, a picture page, a question, the
  // quit window) often comes while the player is clicking at something else, and nobody reacts
  // to a picture within a tenth of a second: a press in such a window's first quarter second on
  // the screen was aimed at what lay under it. Its opening calls this before it saves its
  // background; from the frame that shows the window, presses are dropped for kEarlyPressUs of
  // frame time while that background is on the stack, so a window closed by a key leaves the
  // next press alone. Keys act at once.
  static constexpr std::int64_t kEarlyPressUs = 250'000;
  void ignore_early_presses() {
    early_pending_ = true;
    early_since_ = stack_.next_sequence();
  }
  // The owner's frame around the polls: `begin_frame` with the frame's elapsed time after the
  // input of the frame was handed in, `frame_shown` when the canvas goes to the screen. A window
  // that came on top between the two (while the input was handed in: a key that opens a window,
  // the window's close button) was not shown when the presses that followed it were made, so
  // `begin_frame` drops them as well, and the early presses above too.
  void begin_frame(std::int64_t elapsed_us);
  void frame_shown();

  FmtDrawOptions window_defaults{};

 private:
  Canvas canvas_;
  SoftwareCursor cursor_;
  HoverHighlight hover_;
  BackgroundStack stack_;
  InputRouter input_;
  UiResources res_;
  FmtRenderer fmt_;
  std::optional<render::Rect> screen_area_;
  std::uint64_t stamps_ = 0;
  std::uint64_t shown_stamps_ = 0;  // the stamps taken when the last frame went to the screen
  std::int64_t clock_us_ = 0;       // the frame time counted so far
  bool early_pending_ = false;      // a window that ignores early presses waits to be shown
  std::int64_t early_until_us_ = 0;  // its presses are dropped while the clock is below this
  std::uint64_t early_since_ = 0;    // the stack sequence of its background
};

}  // namespace vlk::ui
