#pragma once
// The base of every in-game window drawn in the manner of the DOS game: it draws windows of the
// game's window table through the desktop, keeps each one with its hit table, and answers the
// event codes, wheel turns and notifications that the window manager hands it. A window never
// closes itself: it answers `Step::close` and the manager closes it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::app {

class WindowContext;

enum class Step : std::uint8_t { keep = 0, close = 1 };

enum class CloseRule : std::uint8_t {
  escape_only = 0,  // only Escape, or the window's own answer, closes it
  any_event = 1,    // every event that reaches the window closes it instead of being handled
};

class GameWindow {
 public:
  // One window of the table that this window drew.
  struct Drawn {
    std::uint32_t id = 0;
    render::Point at{};
    render::Rect rect{};
    bool operator==(const Drawn&) const = default;
  };

  GameWindow() = default;
  GameWindow(const GameWindow&) = default;
  GameWindow(GameWindow&&) = default;
  GameWindow& operator=(const GameWindow&) = default;
  GameWindow& operator=(GameWindow&&) = default;
  virtual ~GameWindow();

  // Draws the window when it opens; `close` closes it at once.
  virtual Step open(WindowContext& ctx) = 0;
  // A click on one of its hit entries, a key code, Escape (27).
  virtual Step on_event(WindowContext& ctx, std::uint16_t code);
  // A wheel turn while the window is the top modal window; notches are positive away from the
  // player. By default sends the wheel codes (see `set_wheel_codes`).
  virtual Step on_wheel(WindowContext& ctx, int notches, render::Point pointer);
  virtual std::optional<int> on_level_wheel(WindowContext& ctx, int direction);
  virtual std::optional<int> on_build_height(WindowContext& ctx, int direction);
  // Whether the window's list can still scroll that way (-1 away, +1 toward the player).
  virtual bool wheel_can_scroll(WindowContext& ctx, int direction);
  // Takes a wheel step that cannot scroll; true when it did.
  virtual bool wheel_select(WindowContext& ctx, int direction);
  // Typed text (UTF-8, as the keyboard layout made it, capitals included) while the window is the
  // top modal window; true when the window takes text. By default it takes none.
  virtual bool on_text(WindowContext& ctx, std::string_view text);
  virtual void on_day(WindowContext& ctx);
  virtual void on_hour(WindowContext& ctx);
  // A player command issued through the context has run (built, bought, sold or been refused);
  // a window that shows the game's figures draws them anew.
  virtual void on_command_done(WindowContext& ctx);
  virtual void on_map_redrawn(WindowContext& ctx);
  virtual void on_map_part_redrawn(WindowContext& ctx, render::Rect part);
  // The row that opened this non-modal window was triggered again.
  virtual Step retrigger(WindowContext& ctx);
  // The window above this one closed and this one is on top again.
  virtual Step on_resume(WindowContext& ctx);
  virtual void on_screen_redraw(WindowContext& ctx);
  // Once per update of the top modal window, before its input is polled.
  virtual void on_poll(WindowContext& ctx);
  // The window is being closed: it removes what it drew (by default `close_fmt_windows`).
  virtual void close(WindowContext& ctx);
  virtual bool modal() const;
  virtual CloseRule close_rule() const;
  // Escape goes to `on_event` instead of closing the window.
  virtual bool captures_escape() const;
  // The code that Enter sends in the Modern interface when the pointer is over nothing of the
  // window's (over something, Enter clicks it, as in the DOS game); 0 for none.
  virtual std::uint16_t enter_confirm_code() const;
  // Enter sends `enter_confirm_code` wherever the pointer is (the name window: over its character
  // grid Enter would type the character under the pointer).
  virtual bool enter_always_confirms() const;
  // The window answers to letters (a question's J, Y and N): one typed with Shift reaches
  // `on_event` as its capital's code, which a poll would not pass.
  virtual bool answers_shifted_letters() const;
  virtual bool report_on_press() const;
  virtual bool passes_menu_clicks() const;
  virtual bool passes_panel_events() const;
  virtual bool on_right_panel() const;
  // A side-panel code that runs while the window stays open (by default the context's
  // `tool_panel_event`).
  virtual void panel_event(WindowContext& ctx, std::uint16_t code);
  virtual bool shrinks_map_view() const;
  virtual std::int32_t map_view_cut() const;
  virtual void on_layout_changed(WindowContext& ctx);
  virtual void on_panel_redraw(WindowContext& ctx, int view);
  virtual void on_pick_view_changed(WindowContext& ctx);
  virtual bool follows_pick_view() const;
  // The screen rectangles that the window covers (by default those of its drawn windows).
  virtual std::vector<render::Rect> drawn_rects() const;

  // Draws window `number` of the table at `at`; its clickable records report 1000 + hit_base +
  // their number. The window and its hit table are kept. Throws the table's FormatError for a
  // number it does not hold.
  ui::DrawnWindow draw_fmt(WindowContext& ctx, std::uint32_t number, render::Point at, std::int32_t hit_base);
  // The same for a window record the program built.
  ui::DrawnWindow draw_fmt(WindowContext& ctx, const formats::FmtWindow& window, render::Point at,
                           std::int32_t hit_base);
  // Closes every drawn window on the desktop, last drawn first, and drops the hit tables.
  void close_fmt_windows(WindowContext& ctx);

  const std::vector<ui::HitTable>& hit_tables() const { return tables_; }
  const std::vector<Drawn>& drawn() const { return drawn_; }
  render::Point hit_offset() const { return offset_; }
  void set_hit_offset(render::Point offset) { offset_ = offset; }
  void add_hit_table(ui::HitTable table) { tables_.push_back(std::move(table)); }
  void set_hit_table(ui::HitTable table);
  void set_wheel_codes(std::uint16_t away, std::uint16_t toward) { wheel_codes_ = std::pair{away, toward}; }

 protected:
  std::vector<Drawn> drawn_;
  std::vector<ui::HitTable> tables_;
  render::Point offset_{};
  std::optional<std::pair<std::uint16_t, std::uint16_t>> wheel_codes_;

 private:
  ui::FmtDrawOptions draw_options(WindowContext& ctx, std::int32_t hit_base) const;
  void keep(const ui::DrawnWindow& drawn, std::uint32_t id, render::Point at);
};

}  // namespace vlk::app
