// The balance report: five panels (assets, expenses, liabilities, capital, revenues), windows 73
// to 77, each with a twelve-month chart, the value of the current month and its rows of figures.
// One window serves the bottom bar's report and the annual report; it only reads the game.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <span>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "../../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Point;
using Column = std::array<std::int64_t, 12>;

// The highest magnitude a scaled bar may have. It lies below INT32_MAX, so a column divided down
// to it fits the 32-bit bars.
constexpr std::int64_t kChartLimit = 1000000000;
constexpr std::uint32_t kRows = 14;

// One figure of a panel: y counts from the panel's top edge, and sign picks the signed number
// format when the row is drawn.
struct Row {
  std::int32_t y = 0;
  std::int64_t value = 0;
  bool sign = false;
};

// Everything open() needs to draw one panel, already read from the game state. The point at is
// relative to the bottom bar origin, and only the first row_count rows are filled.
struct Panel {
  std::uint32_t fmt_id = 0;
  Point at{};
  int series = 0;
  bool total_sign = false;
  Column column{};
  std::array<Row, 7> rows{};
  std::size_t row_count = 0;
};

// Copies twelve narrower values into a 64-bit column, so that chart_values() and the month's total
// handle every panel alike.
template <typename T>
Column widen(const std::array<T, 12>& values) {
  Column c{};
  std::copy(values.begin(), values.end(), c.begin());
  return c;
}

// Fills rows in the order given and counts them. There is no bounds check: seven rows is the
// limit, and the expenses panel already uses all seven, so an eighth needs a larger array in
// Panel.
Panel panel(std::uint32_t id, Point at, int series, bool total_sign, Column column,
            std::initializer_list<Row> rows) {
  Panel p{id, at, series, total_sign, column, {}, 0};
  for (const Row& r : rows) p.rows[p.row_count++] = r;
  return p;
}

std::array<Panel, 5> panels(const sim::GameState& s) {
  // Index 2 is the period that the sales bar captions as twelve years, and slot 0 is the entry
  // that bar prints as its figure.
  const auto in = [&](std::size_t c) { return std::int64_t{s.income[c][2][0]}; };
  const auto out = [&](std::size_t c) { return std::int64_t{s.expense[c][2][0]}; };
  return {
      panel(73, {32, 16}, 3, true, s.aktiva,
            {{35, s.cash, true},
             {63, s.land, true},
             {82, s.buildings, true},
             {101, s.vehicles, true},
             {148, s.subsidiaries, true},
             {167, s.shares, true}}),
      panel(74, {32, 216}, 4, false, widen(s.expenses_col),
            {{35, out(0), false},
             {54, out(1), false},
             {73, out(2), false},
             {111, s.expense_misc, false},
             {130, s.expense_fees, false},
             {168, s.expense_loan_interest, false},
             {206, s.ytd_profit, true}}),
      panel(75, {312, 16}, 5, false, widen(s.liabilities),
            {{35, s.loans, false}, {73, s.income_tax, false}, {111, s.wealth_tax, false}}),
      panel(76, {312, 156}, 6, true, s.capital, {{54, s.stammkapital, true}, {73, s.profit, true}}),
      panel(77, {312, 256}, 7, false, widen(s.revenue_col),
            {{35, in(0), false},
             {54, in(1), false},
             {92, in(2), false},
             {130, s.sales_gain, false},
             {168, s.interest_income, false}}),
  };
}

// The bars of a column: divided by the smallest power of ten that brings the largest magnitude
// to a billion at most, once some value does not fit in 32 bits.
std::array<std::int32_t, 12> chart_values(const Column& column) {
  std::int64_t largest = 0;
  // Scaling depends on the 32-bit range, not on the limit alone: a largest value of 2000000000
  // still fits and is drawn undivided, although it exceeds kChartLimit.
  bool wide = false;
  for (const std::int64_t v : column) {
    // INT64_MIN has no positive counterpart, so its magnitude is taken as INT64_MAX instead of
    // being negated.
    const std::int64_t m = v < 0 ? (v == INT64_MIN ? INT64_MAX : -v) : v;
    largest = std::max(largest, m);
    wide = wide || v < INT32_MIN || v > INT32_MAX;
  }
  // With a largest value of 25000000000 the quotients are 25000000000, 2500000000 and 250000000,
  // so d ends at 100. One divisor serves all twelve bars and keeps their proportions, apart from
  // the fraction lost in the division.
  std::int64_t d = 1;
  if (wide && largest > kChartLimit) {
    while (largest / d > kChartLimit) d *= 10;
  }
  std::array<std::int32_t, 12> bars{};
  for (std::size_t i = 0; i < 12; ++i) {
    bars[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(column[i] / d, INT32_MIN, INT32_MAX));
  }
  return bars;
}

class ReportWindow : public GameWindow {
 public:
  explicit ReportWindow(const WindowEntry& row) : entry_(&row) {}

  Step open(WindowContext& ctx) override;
  bool shrinks_map_view() const override { return true; }

 private:
  // Points at the registry row handed to the factory, which must outlive the window. It is used
  // for the name in log messages.
  const WindowEntry* entry_;
};

Step ReportWindow::open(WindowContext& ctx) {
  GameSession* session = ctx.session();
  if (session == nullptr) {
    VLK_LOG_WARN("app", "window '{}': no game running, nothing to report", entry_->name);
    return Step::close;
  }
  const sim::GameState& state = session->state();
  // The column runs backwards through the months: month 4 gives 11 - 0 = 11, month 5 gives 10 and
  // month 3 gives 11 - 11 = 0. The remainder keeps the index within 0 to 11.
  const std::size_t col = 11 - ((state.month + 8u) % 12);
  VLK_LOG_SCOPE("ReportWindow::open", "name={} year={} month={} col={} cash={}", entry_->name, state.year,
                state.month, col, state.cash);
  const Point o = ctx.bottom_bar_origin();
  set_hit_offset({o.x + 32, o.y + 16});
  ui::Desktop& desktop = ctx.desktop();
  try {
    const tools::DrawPause pause(desktop);
    ui::Canvas& canvas = desktop.canvas();
    const formats::BitmapFont* large = desktop.resources().fonts.asc16l;
    for (const Panel& p : panels(state)) {
      const Point at{o.x + p.at.x, o.y + p.at.y};
      draw_fmt(ctx, p.fmt_id, at, 0);
      chart::draw_grid(canvas, at.x + 228, at.y + 20, p.series);
      const std::array<std::int32_t, 12> bars = chart_values(p.column);
      chart::draw_chart(canvas, desktop.resources().fonts.asc08s, at.x + 228, at.y + 20, p.series, bars);
      // Without the large font the grid and chart just drawn stay, and the loop goes on, so the
      // other panels still get theirs.
      if (large == nullptr) {
        VLK_LOG_ERROR("app", "report window {}: ASC16L missing, numbers not drawn", p.fmt_id);
        continue;
      }
      // The month's total comes from the undivided column, not from bars, which may have been
      // scaled down for the chart.
      ui::draw_number(canvas, *large, p.column[col], at.x + 200, at.y + 13, 14,
                      p.total_sign ? ui::number_format::box_signed : ui::number_format::box, kRows);
      for (std::size_t i = 0; i < p.row_count; ++i) {
        const Row& r = p.rows[i];
        ui::draw_number(canvas, *large, r.value, at.x + 200, at.y + r.y, 14,
                        r.sign ? ui::number_format::grey_signed : ui::number_format::grey, kRows);
      }
    }
  } catch (const std::exception& e) {
    // An exception in one panel ends the whole report: the window asks to be closed rather than
    // staying half drawn.
    VLK_LOG_ERROR("app", "window '{}' (T6.FMT 73-77) cannot be drawn: {}", entry_->name, e.what());
    return Step::close;
  }
  return Step::keep;
}

}  // namespace

namespace factory {

std::unique_ptr<GameWindow> report(const WindowEntry& row) { return std::make_unique<ReportWindow>(row); }

}  // namespace factory
}  // namespace vlk::app
