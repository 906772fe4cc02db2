// The options of one map window and two more children of the map screen: ANZEIGE (zoom), 180 GRAD
// (the turned view), EBENE (the deepest level drawn, picked on a level column), the level peek
// (the same column while Alt and the wheel change the level), the fast-forward banner with the
// label of the current step, and the CODES window with the player's I.D. and the result code.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/rules/rule_window.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/ui/desktop.hpp>

#include "../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Point;
using Settings = WindowContext::MapViewSettings;

// These values are palette indices that work in pairs: marking turns kGrey into kMarked, and
// unmarking turns kMarked back into kGrey and kMarkedInk back into kInk. Picture pixels are
// compared with them directly, so a changed value must match what is already drawn on the screen.
constexpr std::uint8_t kGrey = 11;
constexpr std::uint8_t kBackground = 12;
constexpr std::uint8_t kInk = 187;
constexpr std::uint8_t kMarked = 203;
constexpr std::uint8_t kMarkedInk = 191;
constexpr std::int32_t kPanelGap = 48;
// Levels run from 0 to 15, which makes 16 rows. Row 0 is at the top and stands for level 15, so
// row and level convert by 15 - value in both directions.
constexpr int kTopLevel = 15;
constexpr Point kColumnOffset{35, 35};
constexpr Point kLabelOffset{64, 14};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

ui::FmtDrawOptions redraw_options(WindowContext& ctx) {
  ui::FmtDrawOptions options = ctx.desktop().window_defaults;
  options.satellite_stage = ctx.satellite_stage();
  return options;
}

// The window table's window `id`, when the desktop has a table holding it.
const formats::FmtWindow* table_window(ui::Desktop& desktop, std::uint32_t id) {
  const formats::T6Fmt* fmt = desktop.resources().fmt;
  // The id is used as an index into the table, so it is checked against the size before window(id)
  // is asked for.
  if (fmt == nullptr || id >= fmt->windows().size()) return nullptr;
  return &fmt->window(id);
}

// Draws a window of the table again at `at` and marks choice `chosen` of it, unmarking the others.
void redraw_marked(WindowContext& ctx, std::uint32_t id, Point at, std::size_t chosen) {
  // The whole window is painted anew and then recoloured in place. It does not go through
  // draw_fmt, so it can run again for each new choice while the window stays open.
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause cursor(desktop);
  ui::Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  const formats::FmtWindow* window = table_window(desktop, id);
  if (window == nullptr) return;
  desktop.fmt().draw(canvas, id, at.x, at.y, redraw_options(ctx));
  constexpr std::string_view kChoiceTypes = "ABCbcI";
  std::size_t n = 0;
  for (const formats::FmtRecord& r : window->records) {
    // Only records of these types with four numbers and a positive width count as choices. `n`
    // moves on for those alone, so `chosen` is a position among the choices, not among the
    // records: with records D, A, B, choice 1 is B.
    if (kChoiceTypes.find(r.type) == std::string_view::npos || r.numbers.size() < 4 || r.numbers[2] <= 0) continue;
    if (n == chosen) {
      sysui::paint_chosen(canvas, desktop.resources().fonts, *window, at, n);
    } else {
      const std::int32_t x1 = at.x + r.numbers[0];
      const std::int32_t y1 = at.y + r.numbers[1];
      // The numbers are x, y, width and height, while replace_colour takes inclusive corners,
      // hence the - 1: x 10 and width 20 end at 29.
      const std::int32_t x2 = x1 + r.numbers[2] - 1;
      const std::int32_t y2 = y1 + r.numbers[3] - 1;
      replace_colour(canvas, x1, y1, x2, y2, kMarked, kGrey);
      replace_colour(canvas, x1, y1, x2, y2, kMarkedInk, kInk);
    }
    ++n;
  }
}

// Draws a window of the table through the window base; false (logged) when the table lacks it.
bool draw_table_window(GameWindow& w, WindowContext& ctx, std::uint32_t id, Point at, std::string_view what) {
  // Only a FormatError is turned into false; other exceptions pass through. What a failure means
  // is left to the caller: the option windows close, while the fast-forward banner stays open
  // without its picture.
  try {
    w.draw_fmt(ctx, id, at, 0);
    return true;
  } catch (const formats::FormatError& e) {
    VLK_LOG_ERROR("app", "{}: T6.FMT window {} not drawn ({})", what, id, e.what());
    return false;
  }
}

// `corner` is the top left corner of the level window on the screen. The column must have been
// painted by show_column before, because the level is shown by recolouring its pixels.
void show_level(WindowContext& ctx, Point corner, int level) {
  ui::Desktop& desktop = ctx.desktop();
  const tools::DrawPause pause(desktop);
  draw_level_indicator(desktop.canvas(), desktop.resources().fonts.asc16l, corner + kLabelOffset,
                       corner + kColumnOffset, level);
}

// This paints the column with no level marked, so a show_level call has to follow before a level
// can be seen on it.
void show_column(WindowContext& ctx, Point corner) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause cursor(desktop);
  const Point c = corner + kColumnOffset;
  draw_level_column(desktop.canvas(), desktop.resources().fonts.asc08s, c.x, c.y);
}

// A window of the map panel's options: it works on the view settings of the panel's map window.
class PanelOptionWindow : public GameWindow {
 protected:
  // Takes the panel's map window and its view settings; false when the window has none.
  bool take_settings(WindowContext& ctx) {
    // The settings are a copy, so edits stay inside the window until set_map_view_settings is
    // called. The window number is kept with them so that the result goes back to the map window
    // it was read from, even if the panel's window has changed since.
    const std::optional<Settings> s = ctx.map_view_settings(ctx.panel_window());
    if (!s) return false;
    window_ = ctx.panel_window();
    settings_ = *s;
    return true;
  }
  int window_ = 0;
  // With these defaults close() has nothing to apply after a take_settings that failed: the view
  // is not turned, and the level equals the starting value of before_ in LevelWindow.
  Settings settings_{1, false, kTopLevel};
};

// ---- ANZEIGE ----

class DisplayWindow final : public PanelOptionWindow {
 public:
  Step open(WindowContext& ctx) override {
    if (!take_settings(ctx)) return Step::close;
    at_ = {panel_window_x(ctx, kWidth), kY};
    set_hit_offset(at_);
    if (!draw_table_window(*this, ctx, kId, at_, "display window")) return Step::close;
    // Zoom 2 marks the second choice; every other value marks the first.
    redraw_marked(ctx, kId, at_, settings_.zoom == 2 ? 1 : 0);
    return Step::keep;
  }
  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    if (code != 1000 && code != 1001) return Step::keep;
    // Code 1000 gives zoom 1 and marks choice 0; code 1001 gives zoom 2 and marks choice 1. The
    // map is not touched here: apply_ tells close() to hand the zoom over.
    settings_.zoom = code - 999;
    redraw_marked(ctx, kId, at_, code - 1000U);
    apply_ = true;
    return Step::close;
  }
  void close(WindowContext& ctx) override {
    // The window is taken down before the new zoom goes to the map. Any pick is handed over, even
    // one equal to the zoom already set, while closing without a pick changes nothing.
    close_fmt_windows(ctx);
    if (apply_) ctx.set_map_view_settings(window_, settings_);
  }

 private:
  static constexpr std::uint32_t kId = 20;
  static constexpr std::int32_t kWidth = 240;
  static constexpr std::int32_t kY = 320;
  Point at_{};
  bool apply_ = false;
};

// ---- 180 GRAD ----

class RotateWindow final : public PanelOptionWindow {
 public:
  Step open(WindowContext& ctx) override {
    if (!take_settings(ctx)) return Step::close;
    at_ = {panel_window_x(ctx, kWidth), kY};
    set_hit_offset(at_);
    if (!draw_table_window(*this, ctx, kId, at_, "rotate window")) return Step::close;
    redraw_marked(ctx, kId, at_, settings_.rotated ? 1 : 0);
    return Step::keep;
  }
  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    if (code < 1000 || code > 1002) return Step::keep;
    const bool before = settings_.rotated;
    // Code 1000 asks for the normal view, 1001 for the turned one, and 1002 flips the present
    // state: a turned view answers 1002 with the normal view.
    settings_.rotated = code == 1002 ? !before : code == 1001;
    // The window is taken off, the map is changed, and the window is drawn again, in that order,
    // so that it lies on top of the new view. It is drawn again even when the state stayed the
    // same, and if that fails the window closes.
    close_fmt_windows(ctx);
    if (settings_.rotated != before) ctx.set_map_view_settings(window_, settings_);
    if (!draw_table_window(*this, ctx, kId, at_, "rotate window")) return Step::close;
    redraw_marked(ctx, kId, at_, settings_.rotated ? 1 : 0);
    return Step::keep;
  }
  // The turned view lasts only while the window is open.
  void close(WindowContext& ctx) override {
    close_fmt_windows(ctx);
    // The test uses the present state, not the one found on opening, so a view that was already
    // turned when the window opened is turned back as well.
    if (!settings_.rotated) return;
    settings_.rotated = false;
    ctx.set_map_view_settings(window_, settings_);
  }

 private:
  static constexpr std::uint32_t kId = 21;
  static constexpr std::int32_t kWidth = 224;
  static constexpr std::int32_t kY = 320;
  Point at_{};
};

// ---- EBENE ----

class LevelWindow final : public PanelOptionWindow {
 public:
  Step open(WindowContext& ctx) override {
    if (!take_settings(ctx)) return Step::close;
    // The level found on opening is kept so that close() can tell whether anything changed.
    before_ = settings_.level;
    at_ = {panel_window_x(ctx, kWidth), kY};
    // The offset is zero because the grid below already carries the window's position in x0 and
    // y0; the other two option windows pass at_ instead.
    set_hit_offset({0, 0});
    if (!draw_table_window(*this, ctx, kId, at_, "level window")) return Step::close;
    ui::HitEntry grid;
    grid.kind = kGridKind;
    grid.columns = 1;
    grid.rows = kTopLevel + 1;
    // A cell 7 high with a gap of 1 repeats every 8 pixels, the same distance as between the lines
    // of draw_level_column, so each cell matches one level. Changing one of the two means changing
    // the other.
    grid.cell_w = 25;
    grid.cell_h = 7;
    grid.gap_x = 1;
    grid.gap_y = 1;
    grid.x0 = at_.x + 1035;  // absolute
    grid.y0 = at_.y + 1036;
    grid.flags = ui::kHoverSwap;
    // The empty entry ends the table, as in the other hit tables here.
    add_hit_table({grid, ui::HitEntry{}});
    // The order matters: the column is painted first in plain grey, then show_level marks the part
    // up to the current level.
    show_column(ctx, at_);
    show_level(ctx, at_, settings_.level);
    return Step::keep;
  }
  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    if (code >= kTopCode && code <= kTopCode + kTopLevel) {
      // The top cell answers 556 and gives level 15, the bottom cell answers 571 and gives level
      // 0. Only the display follows the click; the map gets the level in close().
      settings_.level = kTopCode + kTopLevel - code;
      show_level(ctx, at_, settings_.level);
    }
    return Step::keep;
  }
  std::optional<int> on_level_wheel(WindowContext& ctx, int steps) override {
    // The sum is held within 0 to 15, so a large step stops at the end: level 14 with 3 steps
    // gives 15. The level returned is the one really set, not the one asked for.
    settings_.level = std::clamp(settings_.level + steps, 0, kTopLevel);
    show_level(ctx, at_, settings_.level);
    return settings_.level;
  }
  void close(WindowContext& ctx) override {
    close_fmt_windows(ctx);
    // Comparing with the starting level means that moving away and back again leaves the map's
    // settings alone.
    if (settings_.level != before_) ctx.set_map_view_settings(window_, settings_);
  }

 private:
  static constexpr std::uint32_t kId = 22;
  static constexpr std::int32_t kWidth = 96;
  static constexpr std::int32_t kY = 272;
  static constexpr int kGridKind = 310;  // cells answer 556 + row
  static constexpr int kTopCode = kGridKind + 246;
  int before_ = kTopLevel;
  Point at_{};
};

// ---- SCHNELLGANG ----

// The label box of the fast-forward step: a built window with one title record.
formats::FmtWindow turbo_window(std::uint32_t id, const std::string& label) {
  // The id is a parameter because the box is used in two ways: under kTurboId when drawn through
  // the window base, and as window 0 of a table of its own in draw_turbo.
  formats::FmtWindow window;
  window.id = id;
  window.width = 56;
  window.height = 40;
  formats::FmtRecord r;
  r.type = 'D';
  r.kind = formats::FmtKind::title;
  r.numbers = {8, 10, 40, 20};
  r.text = label;
  window.records.push_back(std::move(r));
  return window;
}

// The banner lies over a map that goes on being redrawn, so it must be able to paint itself again
// at any time. open() draws through the window base once; later repaints go straight to the
// canvas.
class FastForwardBanner final : public GameWindow {
 public:
  Step open(WindowContext& ctx) override {
    at_ = ctx.dialog_origin() + Point{152, 208};
    // A missing banner picture does not close the window. turbo_ then stays false, which keeps the
    // label box off the screen too.
    if (!draw_table_window(*this, ctx, kId, at_, "fast-forward banner")) return Step::keep;
    const std::string label = ctx.fast_forward_label();
    if (!label.empty()) {
      draw_fmt(ctx, turbo_window(kTurboId, label), at_ + kTurboOffset, 0);
      // This is set only here, so a banner opened while the label was empty shows no label box
      // later either, even when a label appears.
      turbo_ = true;
    }
    return Step::keep;
  }
  void on_map_redrawn(WindowContext& ctx) override {
    ui::Desktop& desktop = ctx.desktop();
    const ui::CursorPause cursor(desktop);
    // The banner is painted first and the label box after it, since the box lies at an offset
    // inside the banner and would otherwise be covered.
    if (table_window(desktop, kId) != nullptr) {
      desktop.fmt().draw(desktop.canvas(), kId, at_.x, at_.y, redraw_options(ctx));
    }
    draw_turbo(ctx);
  }
  Step retrigger(WindowContext& ctx) override {
    draw_turbo(ctx);
    return Step::keep;
  }
  bool modal() const override { return false; }

  // Draws the label box again with the current label; nothing is recorded or made clickable.
  void draw_turbo(WindowContext& ctx) const {
    if (!turbo_) return;
    const std::string label = ctx.fast_forward_label();
    if (label.empty()) return;
    ui::Desktop& desktop = ctx.desktop();
    // The renderer needs a table to read from, so a table with this single window is built for one
    // draw. Both locals stay alive until the drawing is done.
    const formats::T6Fmt one({turbo_window(0, label)});
    const ui::FmtRenderer renderer(one, desktop.resources().fonts, nullptr);
    const Point p = at_ + kTurboOffset;
    renderer.draw(desktop.canvas(), 0, p.x, p.y, redraw_options(ctx));
  }

 private:
  static constexpr std::uint32_t kId = 27;
  static constexpr std::uint32_t kTurboId = 2134;
  static constexpr Point kTurboOffset{148, 44};
  Point at_{};
  bool turbo_ = false;
};

// ---- CODES ----

class CodesWindow final : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  void close(WindowContext& ctx) override;

 private:
  static constexpr std::int32_t kPictureId = 108;
  static constexpr Point kPicture{170, 150};

  Point o_{};
  std::uint32_t id_ = 0;
  std::uint32_t code_ = 0;
  // True only while the picture is on the screen; close() uses it to decide whether there is a
  // picture to take away.
  bool saved_ = false;
};

// Net assets of the month slot the result code reads: the assets (cut to the 32-bit range) less
// the liabilities, never below 0.
std::int64_t net_assets(const sim::GameState& state) {
  // The slot falls by one with each month and wraps from 0 to 11: month 3 gives 0, month 4 gives
  // 11, month 5 gives 10. For months from 0 up the index stays within 0 to 11.
  const auto k = static_cast<std::size_t>(11 - ((state.month + 8) % 12));
  const std::int64_t assets = state.aktiva.at(k);
  if (assets < std::numeric_limits<std::int32_t>::min()) return 0;
  // The cap is applied before the liabilities are taken off, so the order shows in the result:
  // assets of 3,000,000,000 less liabilities of 1,000,000,000 give 1,147,483,647. Assets below the
  // 32-bit range count as 0 at once, whatever the liabilities.
  const std::int64_t capped = std::min<std::int64_t>(assets, std::numeric_limits<std::int32_t>::max());
  return std::max<std::int64_t>(0, capped - state.liabilities.at(k));
}

// Both numbers are worked out before anything is drawn and kept in members, so that the picture,
// the log line and the spoken number agree.
Step CodesWindow::open(WindowContext& ctx) {
  o_ = ctx.dialog_origin();
  id_ = static_cast<std::uint32_t>(online_id(ctx.drive_serial()));
  if (GameSession* session = ctx.session()) {
    const sim::GameState& state = session->state();
    int majorities = 0;
    if (const sim::city::City* city = session->city()) {
      // Each set bit is one majority. The mask leaves out bit 0 of the first word only: majority_a
      // 0x0007 counts 2 and majority_b 0x0003 counts 2, 4 in all. Without a city the count stays
      // 0.
      majorities = std::popcount(static_cast<unsigned>(city->state.market.majority_a & 0xFFFEu)) +
                   std::popcount(static_cast<unsigned>(city->state.market.majority_b));
    }
    const bool lost = state.year_overflow || state.takeover;
    const sim::Currency currency = sim::currency_rules(session->rules().params.currency).id;
    code_ = end_code(session->end_code_word(), lost, state.year, majorities, net_assets(state), currency);
  } else {
    // Without a session the code is built from year 1 and nothing else. The asset class is then 1
    // and the check digit (3 + 9) % 10 = 2, so the digits read 1200001 and the code is 15521912.
    code_ = end_code(0, false, 1, 0, 0, sim::Currency::dm);
  }
  VLK_LOG_INFO("app", "CODES: I.D. {:05}, code {:08}", id_, code_);

  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause cursor(desktop);
  ui::Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  const Point picture = o_ + kPicture;
  // If the picture cannot be drawn, saved_ is still false and close() leaves the screen as it is.
  if (!desktop.draw_picture("ONLINE.256", picture.x, picture.y, kPictureId)) return Step::close;
  saved_ = true;
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font != nullptr) ui::draw_text16(canvas, *font, fmt::format("{:05}", id_), o_.x + 337, o_.y + 227, kInk, false);
  desktop.draw_picture("SELECT.256", o_.x + 253, o_.y + 293, -1);
  if (font != nullptr) ui::draw_text16(canvas, *font, fmt::format("{:08}", code_), o_.x + 330, o_.y + 299, kInk, false);
  constexpr std::uint16_t kHover = 12;
  // Boxes 7 and 8 lie beside the I.D. and the code and have them spoken in on_event; box 9 closes
  // the window.
  add_hit_table({ui::make_box(1, 7, o_.x + 462, o_.y + 224, o_.x + 515, o_.y + 246, kHover),
                 ui::make_box(1, 8, o_.x + 462, o_.y + 292, o_.x + 515, o_.y + 314, kHover),
                 ui::make_box(1, 9, o_.x + 313, o_.y + 356, o_.x + 393, o_.y + 377, kHover), ui::HitEntry{}});
  return Step::keep;
}

Step CodesWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  if (code == 9) return Step::close;
  if (code == 7 || code == 8) {
    if (audio::AudioService* audio = ctx.audio()) audio->speak_number(code == 7 ? id_ : code_);
  }
  return Step::keep;
}

void CodesWindow::close(WindowContext& ctx) {
  close_fmt_windows(ctx);
  if (!saved_) return;
  const Point picture = o_ + kPicture;
  ctx.desktop().close_window(kPictureId, picture.x, picture.y);
  // Clearing the flag makes a second close() harmless to the screen.
  saved_ = false;
}

// ---- result code ----

// The year as a class of two digits: years below 50 as they are, then classes 5 years wide up to
// 249, then classes 100 years wide up to 849, then the overflow value 99.
int year_class(int year) {
  if (year < 0) return 0;
  if (year < 50) return year;
  // Years 50 to 54 give 50 and year 249 gives 89; years 250 to 349 give 90 and year 849 gives 95.
  // The result never has more than two digits, which end_code needs because it splits it into tens
  // and units.
  if (year < 250) return 50 + (year - 50) / 5;
  if (year < 850) return 90 + (year - 250) / 100;
  return 99;
}

// 0 and 1 majorities as they are, then classes 4 wide up to 9.
int majority_digit(int majorities) {
  if (majorities <= 1) return std::max(0, majorities);
  // Majorities 2 to 5 give 2, 6 to 9 give 3, and from 30 on the digit stays at 9.
  return std::min(9, 2 + (majorities - 2) / 4);
}

// Net assets in displayed money: below the currency's first threshold class 1, then one class a
// step up to class 79, then classes of 25 million up to class 98, above those class 0. The
// currency's threshold and step count in millions.
constexpr std::int64_t kAssetUnit = 1'000'000;
constexpr std::int64_t kCoarseClass = 25'000'000;
constexpr int kLastStepClass = 79;
constexpr int kLastCoarseClass = 98;

int asset_class(std::int64_t net_assets, sim::Currency currency) {
  const sim::CurrencyRules& money = sim::currency_rules(currency);
  // Negative assets count as 0, and the lower bound of 1 for the divisor, the threshold and the
  // step keeps the divisions below from dividing by zero.
  const std::int64_t shown = std::max<std::int64_t>(0, net_assets) / std::max(1, money.divisor);
  const std::int64_t first = std::max<std::int64_t>(1, money.end_code_first) * kAssetUnit;
  const std::int64_t step = std::max<std::int64_t>(1, money.end_code_step) * kAssetUnit;
  if (shown < first) return 1;
  const std::int64_t steps = (shown - first) / step;
  // With a threshold and step of 1 million each, 1,500,000 gives class 2 and 78,999,999 gives
  // class 79. At 79 million `steps` is 78 and the coarse classes begin.
  if (steps <= kLastStepClass - 2) return static_cast<int>(2 + steps);
  const std::int64_t past = shown - first - (kLastStepClass - 1) * step;
  const std::int64_t coarse = past / kCoarseClass;
  // `coarse` 0 to 18 becomes class 80 to 98. In the same example class 98 ends just below 554
  // million, and from there on the class is 0, which no smaller amount can give because the lowest
  // is 1.
  if (coarse <= kLastCoarseClass - kLastStepClass - 1) return static_cast<int>(kLastStepClass + 1 + coarse);
  return 0;
}

// n * 9 + 4721903 stays below 100,000,000 for every seven-digit n.
constexpr std::int32_t kCodeMultiplier = 9;
constexpr std::int32_t kCodeAddend = 4'721'903;

}  // namespace

// ---- shared functions ----

std::int32_t panel_window_x(WindowContext& ctx, std::int32_t width) {
  // The window ends 48 pixels left of the panel's right edge but never starts left of the screen:
  // an edge at 800 and a width of 240 give x 512.
  return std::max(0, ctx.panel_right_edge(ctx.panel_window()) - kPanelGap - width);
}

std::string level_label(int level) {
  // Level 3 is the zero of the labels: level 0 reads "-3", level 2 "-1", level 3 "00" and level 15
  // "12". Levels below 0 read like level 0.
  if (level < 3) return fmt::format("-{}", 3 - std::max(0, level));
  return fmt::format("{:02}", level - 3);
}

// Only pixels of exactly the colour `from` change, so lines and text in other colours survive. The
// corners are inclusive and may come in either order; the area is clipped to the screen, and one
// wholly outside changes nothing.
void replace_colour(ui::Canvas& canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::uint8_t from, std::uint8_t to) {
  render::Framebuffer8& fb = canvas.framebuffer();
  const std::int32_t left = std::max(0, std::min(x1, x2));
  const std::int32_t right = std::min(fb.w() - 1, std::max(x1, x2));
  const std::int32_t top = std::max(0, std::min(y1, y2));
  const std::int32_t bottom = std::min(fb.h() - 1, std::max(y1, y2));
  for (std::int32_t y = top; y <= bottom; ++y) {
    std::span<std::uint8_t> row = fb.row(y);
    for (std::int32_t x = left; x <= right; ++x) {
      auto& p = row[static_cast<std::size_t>(x)];
      if (p == from) p = to;
    }
  }
}

void draw_level_column(ui::Canvas& canvas, const formats::BitmapFont* small_font, std::int32_t cx, std::int32_t cy) {
  // The fill must be kGrey, since draw_level_indicator looks for that colour. The lines in kInk
  // are drawn over it and stay untouched when the level changes.
  canvas.box(cx, cy, cx + 24, cy + 128, kGrey);
  canvas.outline(cx, cy, cx + 24, cy + 128, kInk);
  for (int i = 0; i <= kTopLevel; ++i) {
    const std::int32_t y = cy + 8 + 8 * i;
    if (small_font != nullptr) {
      std::string left;
      if (i == 12) {
        left = "0";
      } else {
        // Each row is 4 units of height, with zero at row 12: row 0 reads "+48" beside "L12", row
        // 11 "+ 4" beside "L01", and row 15 "-12" beside "L-3".
        const int height = i < 12 ? 48 - 4 * i : 4 * i - 48;
        left = fmt::format("{}{}{}", i < 12 ? '+' : '-', height >= 10 ? static_cast<char>('0' + height / 10) : ' ',
                           static_cast<char>('0' + height % 10));
      }
      ui::draw_text8(canvas, *small_font, left, cx - 24, y - 6, kInk, false);
      ui::draw_text8(canvas, *small_font, "L" + level_label(kTopLevel - i), cx + 32, y - 6, kInk, false);
    }
    canvas.line(cx - 28, y, cx - 4, y, kGrey);
    canvas.line(cx, y, cx + 24, y, kInk);
    canvas.line(cx + 28, y, cx + 52, y, kGrey);
  }
}

void draw_level_indicator(ui::Canvas& canvas, const formats::BitmapFont* font, Point text, Point column, int level) {
  if (font != nullptr) {
    const std::string label = level_label(level);
    for (std::size_t i = 0; i < 2 && i < label.size(); ++i) {
      canvas.glyph_inverse(*font, static_cast<std::uint8_t>(label[i]), text.x + 8 * static_cast<std::int32_t>(i),
                           text.y, kBackground, 14, 0);
    }
  }
  // The mark reaches from the bottom up to `split`: level 15 puts it at the top of the column,
  // level 0 leaves the lowest 8 pixels marked. Both parts are recoloured, one to grey and one to
  // marked, so the level can move up or down without the column being painted again.
  const std::int32_t split = column.y + 120 - 8 * level;
  replace_colour(canvas, column.x, column.y, column.x + 24, split, kMarked, kGrey);
  replace_colour(canvas, column.x, split, column.x + 24, column.y + 128, kGrey, kMarked);
}

int online_id(std::uint32_t drive_serial) {
  const std::uint32_t upper = drive_serial >> 16;
  const std::uint32_t lower = drive_serial & 0xFFFFu;
  // The difference wraps within 16 bits, so it is never negative and fits five digits: 0x12345678
  // gives 0x1234 - 0x5678, which wraps to 0xBBBC or 48060.
  return static_cast<int>((upper - lower) & 0xFFFFu);
}

// The seven digits from the units up: year units, majorities, asset tens, year tens, scenario,
// check digit, asset units; then a fixed multiplier and addend.
std::uint32_t end_code(std::uint16_t end_code_word, bool lost, int year, int majorities, std::int64_t net_assets,
                       sim::Currency currency) {
  // A lost game drops the year altogether and adds 5 to the check sum instead, so it differs from
  // a running game in the same state even when the year class is 0.
  const int years = lost ? 0 : year_class(year);
  const int majority = majority_digit(majorities);
  const int assets = asset_class(net_assets, currency);
  // Only the low byte of the word counts, and of that the last decimal digit: 0x0117 gives 23 and
  // so 3.
  const int scenario = (end_code_word & 0xFF) % 10;
  const int check = (3 * years + 7 * majority + 9 * assets + scenario + (lost ? 5 : 0)) % 10;
  const std::array<int, 7> digits{years % 10, majority, assets / 10, years / 10, scenario, check, assets % 10};
  std::int32_t n = 0;
  // Reading from the back makes the last entry the leading digit, so the asset units come first in
  // the number and the year units last.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) n = n * 10 + *it;
  return static_cast<std::uint32_t>(n * kCodeMultiplier + kCodeAddend);
}

// ---- the level peek ----

Step LevelPeek::open(WindowContext& ctx) {
  // The 144 is the 48 pixel gap plus the level window's width of 96, so the peek appears in the
  // same place as LevelWindow.
  at_ = {std::max(0, ctx.panel_right_edge(ctx.panel_window()) - 144), 272};
  draw(ctx);
  return Step::keep;
}

void LevelPeek::draw(WindowContext& ctx) {
  set_hit_offset({0, 0});
  if (!draw_table_window(*this, ctx, 22, at_, "level peek")) return;
  show_column(ctx, at_);
}

void LevelPeek::set_level(WindowContext& ctx, int level) {
  // The level is kept because refresh() paints the column afresh and has to mark it again.
  level_ = std::clamp(level, 0, kTopLevel);
  show_level(ctx, at_, level_);
}

void LevelPeek::lift(WindowContext& ctx) { close_fmt_windows(ctx); }

void LevelPeek::refresh(WindowContext& ctx) {
  // The map under the peek was drawn anew: its saved background is stale.
  ctx.desktop().stack().discard(22);
  // The lists still describe the drawing that was just discarded; they are emptied so that draw()
  // starts anew and nothing is held twice.
  drawn_.clear();
  tables_.clear();
  draw(ctx);
  set_level(ctx, level_);
}

namespace factory {

std::unique_ptr<GameWindow> map_window_options(const WindowEntry& row) {
  switch (row.fmt_id) {
    case 20: return std::make_unique<DisplayWindow>();
    case 21: return std::make_unique<RotateWindow>();
    case 22: return std::make_unique<LevelWindow>();
    case 27: return std::make_unique<FastForwardBanner>();
    // Every id not listed above ends up here, so a new window needs its own case or it opens as
    // CODES.
    default: return std::make_unique<CodesWindow>();
  }
}

}  // namespace factory
}  // namespace vlk::app
