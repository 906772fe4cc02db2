/*
 * Supplies what a game window does when its class overrides nothing, and keeps the books on the
 * FMT windows it has opened. Both draw_fmt forms take their options from draw_options, let the
 * desktop open the window and pass the result to keep, which stores its id, place, rectangle and
 * hit table. close_fmt_windows later walks that list backwards, so a window has to go through keep
 * to be closed with the rest. Wheel turns go through on_wheel to on_event, one code a notch, with
 * the wheel hooks asked first where the scroll test applies.
 */
#include <vlk/app/windows/game_window.hpp>

#include <cstdlib>

#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

// Leaves out the closing entry, so a table of three boxes and its end entry counts 3. The empty
// check keeps size() - 1 from wrapping round.
std::size_t hit_boxes(const ui::HitTable& table) { return table.empty() ? 0 : table.size() - 1; }

}  // namespace

GameWindow::~GameWindow() = default;

Step GameWindow::on_event(WindowContext&, std::uint16_t code) {
  VLK_LOG_TRACE("app", "window event {:#x} ignored", code);
  return Step::keep;
}

// Turning away gives the first code and direction -1, turning back the second code and direction
// 1: notches = -3 sends the second code up to three times.
Step GameWindow::on_wheel(WindowContext& ctx, int notches, render::Point) {
  if (!wheel_codes_ || notches == 0) return Step::keep;
  const bool away = notches > 0;
  const std::uint16_t code = away ? wheel_codes_->first : wheel_codes_->second;
  const int direction = away ? -1 : 1;
  // The window's own scroll test belongs to the Modern interface; the Classic canvas sends the
  // code for every notch, as the DOS game does.
  SystemServices* system = ctx.system();
  const bool scroll_test = system == nullptr || !system->settings().extras.classic_canvas;
  const int steps = std::abs(notches);
  for (int i = 0; i < steps; ++i) {
    if (scroll_test && !wheel_can_scroll(ctx, direction)) {
      // The test is repeated for each notch because the event before it may have moved the view to
      // its end. A notch that wheel_select takes is used up; if it declines, the remaining notches
      // are dropped.
      if (wheel_select(ctx, direction)) continue;
      return Step::keep;
    }
    // Stops at once, so no further notch reaches a window that has asked to close.
    if (on_event(ctx, code) == Step::close) return Step::close;
  }
  return Step::keep;
}

std::optional<int> GameWindow::on_level_wheel(WindowContext&, int) { return std::nullopt; }
std::optional<int> GameWindow::on_build_height(WindowContext&, int) { return std::nullopt; }
bool GameWindow::wheel_can_scroll(WindowContext&, int) { return true; }
bool GameWindow::wheel_select(WindowContext&, int) { return false; }
void GameWindow::on_day(WindowContext&) {}
void GameWindow::on_hour(WindowContext&) {}
void GameWindow::on_command_done(WindowContext&) {}
void GameWindow::on_map_redrawn(WindowContext&) {}
void GameWindow::on_map_part_redrawn(WindowContext&, render::Rect) {}
Step GameWindow::retrigger(WindowContext&) { return Step::keep; }
bool GameWindow::on_text(WindowContext&, std::string_view) { return false; }
Step GameWindow::on_resume(WindowContext&) { return Step::keep; }
void GameWindow::on_screen_redraw(WindowContext&) {}
void GameWindow::on_poll(WindowContext&) {}
// An override with closing work of its own still has to call this, as LeftPanelWindow does, or the
// FMT windows stay on the list unclosed.
void GameWindow::close(WindowContext& ctx) { close_fmt_windows(ctx); }
bool GameWindow::modal() const { return true; }
CloseRule GameWindow::close_rule() const { return CloseRule::escape_only; }
bool GameWindow::captures_escape() const { return false; }
std::uint16_t GameWindow::enter_confirm_code() const { return 0; }
bool GameWindow::enter_always_confirms() const { return false; }
bool GameWindow::answers_shifted_letters() const { return false; }
bool GameWindow::report_on_press() const { return true; }
bool GameWindow::passes_menu_clicks() const { return false; }
bool GameWindow::passes_panel_events() const { return false; }
bool GameWindow::on_right_panel() const { return false; }
void GameWindow::panel_event(WindowContext& ctx, std::uint16_t code) { ctx.tool_panel_event(code); }
bool GameWindow::shrinks_map_view() const { return false; }
std::int32_t GameWindow::map_view_cut() const { return 0; }
void GameWindow::on_layout_changed(WindowContext&) {}
void GameWindow::on_panel_redraw(WindowContext&, int) {}
void GameWindow::on_pick_view_changed(WindowContext&) {}
bool GameWindow::follows_pick_view() const { return false; }

std::vector<render::Rect> GameWindow::drawn_rects() const {
  std::vector<render::Rect> rects;
  rects.reserve(drawn_.size());
  for (const Drawn& d : drawn_) rects.push_back(d.rect);
  return rects;
}

ui::FmtDrawOptions GameWindow::draw_options(WindowContext& ctx, std::int32_t hit_base) const {
  ui::FmtDrawOptions options = ctx.desktop().window_defaults;
  options.satellite_stage = ctx.satellite_stage();
  options.hit_base = hit_base;
  options.hit_origin = offset_;
  return options;
}

void GameWindow::keep(const ui::DrawnWindow& drawn, std::uint32_t id, render::Point at) {
  drawn_.push_back(Drawn{id, at, drawn.rect});
  tables_.push_back(drawn.hits);
}

ui::DrawnWindow GameWindow::draw_fmt(WindowContext& ctx, std::uint32_t number, render::Point at,
                                     std::int32_t hit_base) {
  const ui::FmtDrawOptions options = draw_options(ctx, hit_base);
  ui::DrawnWindow drawn = ctx.desktop().open_window(number, at.x, at.y, options);
  keep(drawn, number, at);
  VLK_LOG_DEBUG("app", "T6.FMT window {} at {},{}: {} hit boxes from id {}, {} records skipped", number, at.x, at.y,
                hit_boxes(drawn.hits), hit_base + 1000, drawn.skipped_records);
  return drawn;
}

ui::DrawnWindow GameWindow::draw_fmt(WindowContext& ctx, const formats::FmtWindow& window, render::Point at,
                                     std::int32_t hit_base) {
  const ui::FmtDrawOptions options = draw_options(ctx, hit_base);
  ui::DrawnWindow drawn = ctx.desktop().open_window(window, at.x, at.y, options);
  keep(drawn, window.id, at);
  VLK_LOG_DEBUG("app", "built window {} at {},{}: {} hit boxes", window.id, at.x, at.y, hit_boxes(drawn.hits));
  return drawn;
}

// Closes in reverse order of opening. The tables are cleared even when drawn_ is empty, because
// set_hit_table can fill tables_ without any window having been drawn.
void GameWindow::close_fmt_windows(WindowContext& ctx) {
  if (!drawn_.empty()) {
    ui::Desktop& desktop = ctx.desktop();
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
      desktop.close_window(static_cast<std::int32_t>(it->id), it->at.x, it->at.y);
    }
  }
  drawn_.clear();
  tables_.clear();
}

// Replaces all tables but leaves drawn_ alone, so the windows are still closed later. Entries of
// the two lists therefore need not match by index.
void GameWindow::set_hit_table(ui::HitTable table) {
  tables_.clear();
  tables_.push_back(std::move(table));
}

}  // namespace vlk::app
